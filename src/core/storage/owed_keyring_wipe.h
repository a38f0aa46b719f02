#pragma once

#include "core/async/single_flight.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>

namespace korvel {

// The keyring part of a data wipe, and of leaving sync. A keyring that is
// locked answers a deletion with "no entry" as readily as one that has none,
// so the deletion counts only where the keyring proves, before and after,
// that it keeps and gives back a secret. Where it cannot, the deletion is
// owed: a preference says so (for a wipe, written after the wipe, so that
// the wipe of the preferences does not take it), and the program's secure
// store, guarded by OwedKeyringWipe::guard, uses none of its entries until
// the owed ones are gone.
class OwedKeyringWipe {
public:
    // The preference that says the entries of a wipe are still to be deleted.
    static const QString preferenceKey;
    // The preference that lists entries deleted for good (removeForGood of
    // the guarded store) that are still to be deleted.
    static const QString owedEntriesKey;

    // Deletes `entries` by name and proves them gone. Throws
    // SecureStoreError when the keyring does not keep a secret (locked,
    // refusing, silent) or a deletion fails. Where there is no keyring at
    // all, nothing can be kept, and the entries of this run's memory go.
    static QCoro::Task<void> deleteEntries(std::shared_ptr<SecureStore> store, QStringList entries);
    // Records that the entries are still to be deleted; failures are logged.
    static QCoro::Task<void> remember(PreferenceStoreFactory &preferences);

    // The secure store the program uses on this data folder: while the
    // preferences say entries are owed (all of `entries` after a wipe),
    // every use of the store first deletes them (once the keyring keeps a
    // secret again), and until then fails like a locked keyring. Reads after
    // a failed attempt fail at once; writes and deletions try again (they
    // come from someone's action, such as asking the keyring before a
    // sign-in). Its removeForGood() owes the deletion the keyring does not
    // prove, from then on; it fails only when that cannot be recorded.
    static QCoro::Task<std::shared_ptr<SecureStore>> guard(std::shared_ptr<SecureStore> store, QStringList entries,
                                                           PreferenceStoreFactory &preferences);
};

} // namespace korvel
