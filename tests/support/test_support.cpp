/*
 * Gives tests file access, scoped environment variables and a colour contrast figure. TempDataDir
 * and HomeFolder change the environment of the whole process and put it back on destruction, so
 * nested ones must end in reverse order. The runtime folder is different: the first call sets it
 * and no destructor here resets the variable.
 */
#include "support/test_support.h"

#include <QDir>
#include <cmath>
#include <QFile>

namespace korvel::test {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // These macros return from this function only; the caller runs on after a failure, with the
    // test marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void usePrivateRuntimeFolder()
{
    // Made with mode 0700, as a runtime folder must be; removed at exit. Set
    // once: a test may look at another session's folder for a while.
    static QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/korvel-runtime-XXXXXX"));
    static const bool set = runtime.isValid() && qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    Q_UNUSED(set);
}

TempDataDir::TempDataDir()
{
    usePrivateRuntimeFolder();
    // An unset variable and an empty one both read as empty bytes; the flag tells the destructor
    // which to restore.
    hadPrevious_ = qEnvironmentVariableIsSet("KORVEL_DATA_DIR");
    previous_ = qgetenv("KORVEL_DATA_DIR");
    qputenv("KORVEL_DATA_DIR", dir_.path().toUtf8());
}

TempDataDir::~TempDataDir()
{
    if (hadPrevious_)
        qputenv("KORVEL_DATA_DIR", previous_);
    else
        qunsetenv("KORVEL_DATA_DIR");
}

HomeFolder::HomeFolder(const QString &home)
    : home_(qgetenv("HOME"))
    , config_(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
}

HomeFolder::~HomeFolder()
{
    qputenv("HOME", home_);
    qputenv("XDG_CONFIG_HOME", config_);
}

double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    // White has luminance 1 and black 0, giving 1.05 / 0.05 = 21. Putting the lighter one on top
    // makes the arguments interchangeable.
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace korvel::test
