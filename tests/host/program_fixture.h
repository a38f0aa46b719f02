#pragma once

#include "support/fake_window_control.h"

#include <QProcess>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel::test {

// The program `korvel` built beside the tests.
QString hostProgram();

// The environment a real start of the program gets in tests: offscreen, on
// the data folder `dataRoot` (KORVEL_DATA_DIR), plus `extra`.
QProcessEnvironment programEnvironment(const QString &dataRoot, const QList<std::pair<QString, QString>> &extra = {});

// Starts the program; false when it could not be started.
bool startProgram(QProcess &program, const QString &dataRoot, const QStringList &arguments = {},
                  const QList<std::pair<QString, QString>> &extra = {});

// Asks a program that is still running to quit (SIGTERM, as the session does)
// and waits for it; true when it ended normally with status 0.
bool stopProgram(QProcess &program);
// Ends a program at once (SIGKILL), as a crash would, and waits for it.
void killProgram(QProcess &program);

// Waits until a program listens for later starts on the data folder
// `dataDirectory` (AppPaths::dataDirectory() of its KORVEL_DATA_DIR).
bool waitForListener(const QString &dataDirectory, int timeoutMs);

// Everything the program wrote to its error output so far, kept across calls.
QByteArray collectErrors(QProcess &program);

// Puts a movie into the library database of the current data folder (made
// when missing), with `cover` as its cover address when given.
void seedMovie(const QString &id, const QString &cover = {});

// One value of a database, read the way another tool would (a program may
// hold the file meanwhile); none when missing or NULL.
std::optional<qint64> storedInteger(const QString &databasePath, const char *sql);
std::optional<QString> storedText(const QString &databasePath, const char *sql);

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray fileHash(const QString &path);

} // namespace korvel::test
