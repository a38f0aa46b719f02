#pragma once

#include "core/state/cubit.h"
#include "features/account/data/account_service.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace korvel {

struct PairingState {
    // The code this device shows; compared by identity.
    ShownCodeRef shown;
    // A scanned code or an approval is being processed.
    bool busy = false;
    // A scanned request waiting for the user's confirmation.
    std::optional<PairingCode> pendingApproval;
    // The name the server gave for that request.
    std::optional<QString> pendingDeviceName;
    // Pairing finished; the screen closes.
    bool done = false;
    // The device that was added (chain side only).
    std::optional<QString> pairedDeviceName;
    // How the pairing ended: true when this device joined a chain (a claimed
    // request or an accepted offer), false when it added another device.
    // The screen's confirmation follows this, not the signed-in flag, which
    // has already turned by the time a joining device finishes.
    bool joined = false;
    // The last failure, shown on the screen.
    std::optional<AccountError> error;

    bool operator==(const PairingState &other) const
    {
        return shown == other.shown && busy == other.busy && pendingApproval == other.pendingApproval
            && pendingDeviceName == other.pendingDeviceName && done == other.done
            && pairedDeviceName == other.pairedDeviceName && joined == other.joined && error == other.error;
    }
    QString toString() const;
};

// Pairing on one screen: shows a code (an offer in a chain, a request
// outside), polls the server every 2 s for its outcome, replaces a code
// that expired, and handles a scanned code: accepting an offer, or asking
// the user about a request and approving it. Every failure becomes `error`
// and clears `busy`.
class PairingCubit final : public Cubit<PairingState> {
    Q_OBJECT
public:
    explicit PairingCubit(std::shared_ptr<AccountService> account,
                          std::chrono::milliseconds pollInterval = std::chrono::seconds(2));
    ~PairingCubit() override;

    const std::shared_ptr<AccountService> &account() const { return account_; }

    // Shows a code and starts polling.
    QCoro::Task<void> start();
    // The text read from a scanned QR code.
    QCoro::Task<void> scanned(QString text);
    // The user confirmed the pending request.
    QCoro::Task<void> approve();
    // The user declined (or dismissed) the pending request; nothing is sent.
    void rejectPending();

protected:
    void onClose() override;

private:
    bool inChain() const { return account_->isSignedIn(); }
    QCoro::Task<void> show();
    QCoro::Task<void> poll();
    void finish(std::optional<QString> deviceName, bool joined);
    // The state with `error` for `failure`; failures that are not the
    // account layer's are also reported to the observer.
    void fail(const std::exception_ptr &failure, PairingState next);

    std::shared_ptr<AccountService> account_;
    QTimer pollTimer_;
    bool polling_ = false;
};

} // namespace korvel
