#pragma once

#include "core/platform/platform_services.h"

#include <QCoroTask>

namespace korvel {

// Fills the registry in its fixed order. Called at start-up and again after a
// data wipe; a failing creation (preferences, database) propagates.
QCoro::Task<void> configureDependencies(PlatformServices platform);

} // namespace korvel
