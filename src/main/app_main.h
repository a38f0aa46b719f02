#pragma once

#include "core/platform/platform_services.h"

#include <QCoroTask>

class QQuickWindow;

namespace korvel {

// The logic's entry: installs the state observer, fills the registry, shows
// the window and mounts the root view. Throws when start-up fails; the window
// then stays hidden and the host reports the error.
QCoro::Task<void> appMain(PlatformServices platform, QQuickWindow &window);

// Releases every registered service (closes the database) before exit.
void appShutdown();

} // namespace korvel
