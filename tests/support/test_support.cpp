#include "support/test_support.h"

#include <QFile>

namespace korvel::test {

TempDataDir::TempDataDir()
{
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
