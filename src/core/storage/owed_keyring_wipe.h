#pragma once

#include "core/async/single_flight.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>

namespace korvel {

// The keyring part of a data wipe. A keyring that is locked answers a
// deletion with "no entry" as readily as one that has none, so the deletion
// counts only where the keyring proves, before and after, that it keeps and
// gives back a secret. Where it cannot, the wipe is owed: a preference
// written after the wipe (so that the wipe of the preferences does not take
// it) says so, and the program's secure store, guarded by
// OwedKeyringWipe::guard, uses none of those entries until they are gone.
class OwedKeyringWipe {
public:
    // The preference that says the entries are still to be deleted.
    static const QString preferenceKey;

    // Deletes `entries` by name and proves them gone. Throws
    // SecureStoreError when the keyring does not keep a secret (locked,
    // refusing, silent) or a deletion fails. Where there is no keyring at
    // all, nothing can be kept, and the entries of this run's memory go.
    static QCoro::Task<void> deleteEntries(std::shared_ptr<SecureStore> store, QStringList entries);
    // Records that the entries are still to be deleted; failures are logged.
    static QCoro::Task<void> remember(PreferenceStoreFactory &preferences);

    // The secure store the program uses on this data folder: while the
    // preferences say the entries are owed, every use of the store first
    // deletes them (once the keyring keeps a secret again), and until then
    // fails like a locked keyring. Reads after a failed attempt fail at
    // once; writes and deletions try again (they come from someone's
    // action, such as asking the keyring before a sign-in).
    static QCoro::Task<std::shared_ptr<SecureStore>> guard(std::shared_ptr<SecureStore> store, QStringList entries,
                                                           PreferenceStoreFactory &preferences);
};

} // namespace korvel
