/*
 * A plain, unsynchronised flag holds the state, and stopIfProgramEnding() turns it into an
 * exception that unwinds the calling work.
 */
#include "core/async/program_end.h"

namespace korvel {

namespace {
bool ending = false;
} // namespace

bool programEnding()
{
    return ending;
}

void setProgramEnding(bool value)
{
    ending = value;
}

StartupStopped::StartupStopped()
    : std::runtime_error("start-up stopped: the program is ending")
{
}

void stopIfProgramEnding()
{
    if (ending)
        throw StartupStopped();
}

} // namespace korvel
