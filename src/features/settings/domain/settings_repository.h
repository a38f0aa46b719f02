#pragma once

#include "features/settings/domain/app_settings.h"

#include <QCoroTask>

namespace korvel {

class SettingsRepository {
public:
    virtual ~SettingsRepository() = default;

    // The current settings; defaults for anything missing, unknown or out of range.
    virtual AppSettings load() const = 0;
    // Stores every field; fails with the first write that fails.
    virtual QCoro::Task<void> save(AppSettings settings) = 0;

    // False when the credential store keeps secrets in memory for this run only.
    virtual bool isCredentialPersistent() const = 0;
    // True while the stored credential could not be read (locked or failing
    // keyring): load() then reports no credential, and saving leaves the stored
    // one untouched until a new credential is entered.
    virtual bool isCredentialUnknown() const = 0;

    // True until the stored credential has been read: load() reports none
    // meanwhile, and so does isCredentialUnknown(). The keyring may take a
    // while (its bus, an unlock prompt), so a repository may read it only
    // when first asked.
    virtual bool isCredentialPending() const { return false; }
    // Completes once the stored credential is known (or found unreadable);
    // starts reading it when nothing has yet. Never fails.
    virtual QCoro::Task<void> readCredential() { co_return; }
};

} // namespace korvel
