#include "support/test_support.h"

#include <QDir>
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

} // namespace korvel::test
