#pragma once

#include "core/storage/broadcast.h"
#include "features/account/presentation/pairing_cubit.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

// The state of one pairing screen: it takes a fresh PairingCubit from the
// registry when it is made, starts it, and closes it when it goes. The view
// reads what to show from here and sends scans and answers back through it.
class PairingScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The device belongs to a chain (it shows an offer and scans requests).
    Q_PROPERTY(bool inChain READ inChain NOTIFY inChainChanged)
    // The pairing code text the QR code carries; empty without a code.
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
    // "Valid for 4:59"; empty without a code.
    Q_PROPERTY(QString countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The failure's text; empty without one.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    // Outside a chain without a keyring, or with one that is locked or
    // refuses: no code is shown and no offer is taken, since the sign-in
    // would not outlast this run.
    Q_PROPERTY(bool keyringNeeded READ keyringNeeded NOTIFY changed)
    // The keyring is there but locked: scanning or the recovery key try again.
    Q_PROPERTY(bool keyringLocked READ keyringLocked NOTIFY changed)
public:
    explicit PairingScreen(QObject *parent = nullptr);
    // With a holder of its own (tests).
    explicit PairingScreen(std::shared_ptr<PairingCubit> cubit, QObject *parent = nullptr);
    ~PairingScreen() override;

    PairingCubit *cubit() const { return cubit_.get(); }

    bool inChain() const { return inChain_; }
    QString codeText() const;
    QString countdown() const { return countdown_; }
    bool busy() const;
    QString errorText() const;
    bool done() const;
    bool keyringNeeded() const;
    bool keyringLocked() const;

    // "m:ss" of the time left until `expiresAt`, never below 0:00.
    static QString durationText(std::chrono::seconds remaining);

    Q_INVOKABLE void scanned(const QString &text);
    Q_INVOKABLE void approve();
    Q_INVOKABLE void rejectPending();

Q_SIGNALS:
    void changed();
    void inChainChanged();
    void countdownChanged();
    // A scanned request waits for the user's answer.
    void approvalRequested(const QString &deviceName);
    // Pairing finished: the confirmation to show before the screen closes.
    void finished(const QString &message);

private:
    void attach();
    void stateChanged();
    void tick();

    std::shared_ptr<PairingCubit> cubit_;
    Subscription accountChanges_;
    QTimer countdownTimer_;
    QString countdown_;
    bool inChain_ = false;
    std::optional<PairingCode> pending_;
    bool finished_ = false;
};

} // namespace korvel
