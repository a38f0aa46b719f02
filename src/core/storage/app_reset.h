#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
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
    // deleted once the keyring has proven that it answers, see
    // OwedKeyringWipe; nothing else of the keyring is touched), the cover
    // cache (then `forgetImages` drops pictures already decoded) and every
    // preference. Of the folders only the files the program wrote go (a
    // person's files there stay), and a link in a folder's or file's place
    // goes itself, never what it leads to.
    static std::shared_ptr<AppReset> device(std::shared_ptr<SecureStore> secureStore, QStringList secureEntries,
                                            std::shared_ptr<PreferenceStoreFactory> preferences,
                                            std::function<void()> forgetImages);

    const Actions &actions() const { return actions_; }

    // Runs every action in order, going on past failures (each is written
    // to the debug log); answers the places whose action failed.
    QCoro::Task<std::set<AppDataLocation>> wipeAll();

private:
    Actions actions_;
};

// The record of a wipe under way, so that a program ended half-way finishes
// the wipe at its next start, and only that wipe. Before anything is deleted
// a random token goes into the preferences (which the wipe clears last) and
// then into the file `wipe-pending` beside the database. At a start the file
// finishes a wipe only when the preferences still hold its token. A file
// that matches nothing (an empty one, one a backup or folder-sync tool
// brought back or copied to another machine) is removed and nothing is
// deleted. Every step works on the disk off the UI thread.
class PendingWipe {
public:
    enum class State {
        none,    // no record
        foreign, // a record of no wipe of this data
        ours,    // the record of a wipe of this data that was cut short
        stuck,   // ours, but its file cannot be removed: finishing would leave
                 // it behind to be found again
    };

    static QString markerPath();

    // Writes the token everywhere, replacing whatever stands in the record's
    // place but a folder with something in it (WipeRecordBlocked). Throws
    // when any part cannot be written: then nothing may be deleted.
    static QCoro::Task<void> begin(PreferenceStoreFactory &preferences);
    // Rethrows the failure of a step before a wipe deletes anything (its
    // record, the sync bookkeeping): as WipeRecordBlocked when a folder that
    // cannot be written at all (a read-only mount, no write permission) kept
    // a file from being written, as no restart would change that; any other
    // failure as it is.
    static QCoro::Task<void> rethrowNotStarted(std::exception_ptr error);
    // What a start finds. Throws only when the preferences cannot be read.
    static QCoro::Task<State> inspect(PreferenceStoreFactory &preferences);
    // The wipe ran through: its file goes (the preferences went with the wipe).
    static QCoro::Task<void> end();
    // A record that is not to be finished: the preferences forget its token,
    // so it matches nothing again, and its file goes when it can (a folder
    // in its place only when empty: what is inside is not ours). Failures are
    // logged.
    static QCoro::Task<void> dismiss(PreferenceStoreFactory &preferences);

    // The token's key in the preferences. (Earlier versions also kept it in
    // the database's sync_state as "wipe_token"; nothing reads that any more.)
    static const QString preferenceKey;
};

// A wipe cannot record itself, and no restart changes that: something that
// is not the program's (a folder with files in it) stands where its record
// belongs, or a folder the record goes to is read-only. Nothing was deleted;
// the person has to move the thing away, or make the folder writable.
class WipeRecordBlocked : public std::runtime_error {
public:
    enum class Why { inTheWay, readOnly };

    explicit WipeRecordBlocked(QString path, Why why = Why::inTheWay);
    // What is in the way, or the read-only folder.
    const QString &path() const { return path_; }
    Why why() const { return why_; }

private:
    QString path_;
    Why why_;
};

} // namespace korvel
