#pragma once

#include "core/platform/platform_services.h"

#include <QCoroTask>

namespace korvel {

class ServiceLocator;

// The library's state holders, each a new instance per screen, built from the
// library repositories, the id generator and the cover store already registered.
void registerLibraryStateHolders(ServiceLocator &locator);

// Fills the registry in its fixed order. Called at start-up and again after a
// data wipe; a failing creation (preferences, database) propagates.
QCoro::Task<void> configureDependencies(PlatformServices platform);

} // namespace korvel
