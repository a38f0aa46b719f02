#pragma once

#include "core/platform/platform_services.h"

#include "core/storage/app_reset.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>
#include <set>
#include <stdexcept>

namespace korvel {

class ServiceLocator;

// The library's state holders, each a new instance per screen, built from the
// library repositories, the id generator and the cover store already registered.
void registerLibraryStateHolders(ServiceLocator &locator);

// Fills the registry in its fixed order. Called at start-up and again after a
// data wipe; a failing creation (preferences, database) propagates.
QCoro::Task<void> configureDependencies(PlatformServices platform);

// The registry could not be emptied or filled again during a data wipe. The
// program must not go on with it: it reports and starts afresh.
class RegistryResetError : public std::runtime_error {
public:
    RegistryResetError(const std::string &what, std::set<AppDataLocation> notWiped)
        : std::runtime_error(what)
        , notWiped_(std::move(notWiped))
    {
    }
    // The places whose data is still there.
    const std::set<AppDataLocation> &notWiped() const { return notWiped_; }

private:
    std::set<AppDataLocation> notWiped_;
};

// Deletes every piece of local data: releases everything the registry made
// (the database is closed before its file goes), runs AppReset's actions and
// registers everything anew. Answers the places that could not be wiped.
// Throws RegistryResetError when the registry's reset or the new
// registration fails.
// A record of the wipe (PendingWipe) is written before anything is deleted
// and removed once every action has run.
QCoro::Task<std::set<AppDataLocation>> wipeAllData(PlatformServices platform);

// At start-up, before anything is opened: finishes a wipe of this data that
// was cut short (its record is still there and matches) and answers the
// places that could not be wiped; none when no wipe was pending. A record
// that matches nothing is dropped and nothing is deleted; one whose file
// cannot be removed is not finished (every place is answered) and no longer
// matches at the next start.
QCoro::Task<std::optional<std::set<AppDataLocation>>> finishPendingWipe(PlatformServices platform);

} // namespace korvel
