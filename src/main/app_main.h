#pragma once

#include "core/platform/platform_services.h"

#include <QCoroTask>

class QQuickWindow;

namespace korvel {

// Starts loading the root view's files and resolving their imports (the
// controls, their style) on the engine's loader thread, so that this goes on
// while the window, the platform services and the registry are made; neither
// needs the other until the view is made. Needs the application object;
// appMain does it itself when it was not called before.
void preloadRootView();

// The logic's entry: installs the state observer, fills the registry, shows
// the window and mounts the root view. Throws when start-up fails; the window
// then stays hidden and the host reports the error.
QCoro::Task<void> appMain(PlatformServices platform, QQuickWindow &window);

// Releases every registered service (closes the database) before exit.
void appShutdown();

} // namespace korvel
