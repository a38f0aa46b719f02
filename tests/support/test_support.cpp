#include "support/test_support.h"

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

} // namespace korvel::test
