#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace korvel {

class PreferenceStoreFactory;
class SecureStore;

// The places where the program keeps data, in the order a wipe report
// lists them.
enum class AppDataLocation { database, covers, coverCache, preferences, secureStorage };

// "database", "covers", "coverCache", "preferences", "secureStorage"
QString appDataLocationName(AppDataLocation location);

// Every place a wipe empties.
std::set<AppDataLocation> allAppDataLocations();

// The actions that return the program to the state right after
// installation, one per place, run in a fixed order.
class AppReset {
public:
    using Action = std::function<QCoro::Task<void>()>;
    using Actions = std::vector<std::pair<AppDataLocation, Action>>;

    explicit AppReset(Actions actions);

    // This device's places, in the order they are wiped: the database file,
    // the covers folder, this program's own secure-store entries (each
    // deleted by name: `secureEntries`; an entry that is not there counts as
    // deleted; nothing else of the keyring is touched), the cover cache
    // (then `forgetImages` drops pictures already decoded) and every
    // preference.
    static std::shared_ptr<AppReset> device(std::shared_ptr<SecureStore> secureStore, QStringList secureEntries,
                                            std::shared_ptr<PreferenceStoreFactory> preferences,
                                            std::function<void()> forgetImages);

    const Actions &actions() const { return actions_; }

    // Runs every action in order, going on past failures (each is written
    // to the debug log); answers the places whose action failed.
    QCoro::Task<std::set<AppDataLocation>> wipeAll();

    // A wipe under way is recorded in a file beside the database before
    // anything is deleted, and the record goes once every action has run: a
    // program ended in between finds it at its next start and finishes the
    // wipe before it opens anything. Each works on the disk: off the UI thread.
    static QString pendingMarkerPath();
    // Throws when the record cannot be written (then nothing may be deleted).
    static QCoro::Task<void> markPending();
    static QCoro::Task<bool> isPending();
    static QCoro::Task<void> clearPending();

private:
    Actions actions_;
};

} // namespace korvel
