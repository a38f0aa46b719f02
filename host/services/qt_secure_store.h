#pragma once

#include "core/platform/secure_store.h"
#include "core/storage/app_paths.h"

#include <QFuture>
#include <QHash>
#include <chrono>
#include <optional>

namespace korvel {

// Secrets in the desktop keyring through QtKeychain, under the service name of
// the data folder (AppPaths::keyringService: "korvel" for the standard one),
// never with QtKeychain's plain-text fallback. When no secret service is
// reachable on the session bus, secrets live in memory for this run only and
// isPersistent() turns false. Every keychain call is bounded by a time-out,
// after which it fails like a locked keyring.
class QtKeychainSecureStore final : public SecureStore {
public:
    struct Options {
        // Each data folder's entries are its own.
        QString service = AppPaths::keyringService();
        // Long enough for the user to answer a keyring unlock prompt.
        std::chrono::milliseconds timeout{std::chrono::seconds(60)};
        // For finding out whether a secret service is there at all.
        std::chrono::milliseconds probeTimeout{std::chrono::seconds(5)};
    };

    QtKeychainSecureStore();
    explicit QtKeychainSecureStore(Options options);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // True until a first call found no secret service.
    bool isPersistent() const override { return mode_ != Mode::memory; }

private:
    enum class Mode { unknown, keychain, memory };

    // Decides once whether the keyring can be used.
    QCoro::Task<void> ensureMode();

    Options options_;
    Mode mode_ = Mode::unknown;
    // Whether a secret service is on the session bus (see the .cpp).
    std::optional<QFuture<int>> probe_;
    QHash<QString, QString> memory_;
};

} // namespace korvel
