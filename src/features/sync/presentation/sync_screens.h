#pragma once

#include "features/account/presentation/devices_cubit.h"
#include "features/account/presentation/recovery_entry.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace korvel {

class SyncCubit;

// The screens below reach the app-wide sync controller through these
// objects: QML calls a method, the object awaits the controller and shows
// the outcome as properties and signals. Each takes the registry's
// controller when it is made (tests hand in their own). Every failure ends
// the busy state and becomes a text; one that is not the account layer's
// own shows as "unexpected" and is reported to the controller's observer.

// The sync set-up screen: starting a new chain.
class SyncSetupScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The failure of the last start; empty without one.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // No keyring, or one that is locked or refuses: a sign-in would not
    // outlast this run, so nothing that signs in is sent (starting fails
    // with keyringMissing or keyringLocked). The screen asks the keyring
    // when it opens.
    Q_PROPERTY(bool keyringNeeded READ keyringNeeded NOTIFY changed)
    // The keyring is there but locked (or refused): trying again asks it again.
    Q_PROPERTY(bool keyringLocked READ keyringLocked NOTIFY changed)
    // Why this device, which was in a chain, is not any more (its session
    // was refused, or its data folder moved away from its sign-in); empty
    // otherwise.
    Q_PROPERTY(QString disconnectedText READ disconnectedText NOTIFY changed)
public:
    explicit SyncSetupScreen(QObject *parent = nullptr);
    explicit SyncSetupScreen(std::shared_ptr<SyncCubit> sync, QObject *parent = nullptr);
    ~SyncSetupScreen() override;

    bool busy() const { return busy_; }
    QString errorText() const;
    bool keyringNeeded() const;
    bool keyringLocked() const;
    QString disconnectedText() const;

    // Creates a chain; started() follows on success. Ignored while busy. A
    // sign-in a locked keyring held back is taken back instead, once the
    // keyring gives it (restored() follows).
    Q_INVOKABLE void startNew();
    // The words of the chain's key; empty while signed out.
    Q_INVOKABLE QStringList recoveryPhrase() const;

Q_SIGNALS:
    void changed();
    void started();
    // The keyring, asked when the screen opened, gave back the sign-in it
    // could not give at start: the device is in its chain again.
    void restored();

private:
    QCoro::Task<void> create();
    QCoro::Task<void> checkKeyring();

    std::shared_ptr<SyncCubit> sync_;
    bool busy_ = false;
    std::optional<AccountError> error_;
};

// The recovery-key entry: what the typed text makes up, and joining the
// chain its twelve words name.
class RecoveryEntryScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // "5 of 12 words"
    Q_PROPERTY(QString countText READ countText NOTIFY textChanged)
    // The unknown words joined by ", " (and "…" when there are more); empty
    // when there are none.
    Q_PROPERTY(QString unknownText READ unknownText NOTIFY textChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY textChanged)
    // Twelve list words: "Connect" may be pressed.
    Q_PROPERTY(bool ready READ ready NOTIFY textChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The failure of the last submission; it stays while the text is edited.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // As on the set-up screen: joining fails with keyringMissing or
    // keyringLocked unsent.
    Q_PROPERTY(bool keyringNeeded READ keyringNeeded NOTIFY changed)
    Q_PROPERTY(bool keyringLocked READ keyringLocked NOTIFY changed)
public:
    explicit RecoveryEntryScreen(QObject *parent = nullptr);
    explicit RecoveryEntryScreen(std::shared_ptr<SyncCubit> sync, QObject *parent = nullptr);
    ~RecoveryEntryScreen() override;

    QString text() const { return text_; }
    void setText(const QString &text);
    QString countText() const;
    QString unknownText() const;
    QStringList suggestions() const { return analysis_.suggestions; }
    bool ready() const { return analysis_.ready; }
    bool busy() const { return busy_; }
    QString errorText() const;
    bool keyringNeeded() const;
    bool keyringLocked() const;

    // The text with the word being typed completed to `word`.
    Q_INVOKABLE QString completed(const QString &word) const;
    // `text` without the controls of writing direction, for the field.
    Q_INVOKABLE static QString plain(const QString &text);
    // Joins the chain of the typed words; joined() follows on success (or
    // when the keyring, asked as the screen opened, gave back the sign-in it
    // held back at start). Ignored while busy or while the text is not
    // twelve list words, so such a text never reaches the server.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void textChanged();
    void changed();
    void joined();

private:
    QCoro::Task<void> recover(QStringList words);
    QCoro::Task<void> checkKeyring();

    std::shared_ptr<SyncCubit> sync_;
    QString text_;
    RecoveryEntryAnalysis analysis_;
    bool busy_ = false;
    std::optional<AccountError> error_;
};

// The sync screen: the status of the sync controller, the chain's devices
// (a DevicesCubit of its own, loaded when the object is made and closed
// when it goes) and the chain's actions.
class SyncScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY statusChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool statusFailed READ statusFailed NOTIFY statusChanged)
    // One map per device, in the server's order: id, title, subtitle,
    // symbol ("phone", "globe", "computer") and current.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(bool devicesLoaded READ devicesLoaded NOTIFY devicesChanged)
    // The failure of a load before any list arrived; empty otherwise.
    Q_PROPERTY(QString devicesErrorText READ devicesErrorText NOTIFY devicesChanged)
    // The chain is being deleted.
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
public:
    explicit SyncScreen(QObject *parent = nullptr);
    SyncScreen(std::shared_ptr<SyncCubit> sync, std::shared_ptr<DevicesCubit> devices, QObject *parent = nullptr);
    ~SyncScreen() override;

    bool signedIn() const;
    bool syncing() const;
    QString statusText() const;
    bool statusFailed() const;
    QVariantList devices() const;
    bool devicesLoaded() const;
    QString devicesErrorText() const;
    bool deleting() const { return deleting_; }

    // "phone" for names with android or ios, "globe" with web, else
    // "computer" (also without a name); any letter case.
    static QString deviceSymbol(const std::optional<QString> &deviceName);

    Q_INVOKABLE void load();
    Q_INVOKABLE void syncNow();
    // Ends the session of the device `id`; removeFailed(text) on failure.
    Q_INVOKABLE void remove(const QString &id);
    // Leaves the chain on this device.
    Q_INVOKABLE void signOut();
    // deleted() on success, deleteFailed(text) on failure (the device stays
    // signed in). Ignored while a deletion runs.
    Q_INVOKABLE void deleteChain();
    // The words of the chain's key; empty while signed out.
    Q_INVOKABLE QStringList recoveryPhrase() const;

Q_SIGNALS:
    void statusChanged();
    void devicesChanged();
    void deletingChanged();
    void removeFailed(const QString &message);
    void deleted();
    void deleteFailed(const QString &message);

private:
    void attach();
    QCoro::Task<void> removing(SyncDevice device);
    QCoro::Task<void> deletingChain();
    QCoro::Task<void> leaving();

    std::shared_ptr<SyncCubit> sync_;
    std::shared_ptr<DevicesCubit> devices_;
    bool deleting_ = false;
};

// Leaving sync before all data is deleted: stops sync on this device, or
// deletes the chain on the server first, and tells the caller whether the
// deletion may go on. A failure ends it with the failure's text; the device
// then stays signed in and nothing else happens.
class SyncLeaving : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Read when the question is asked and again right before leaving.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The stored sign-in is not read yet: leave() waits for it.
    Q_PROPERTY(bool reading READ reading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit SyncLeaving(QObject *parent = nullptr);
    explicit SyncLeaving(std::shared_ptr<SyncCubit> sync, QObject *parent = nullptr);
    ~SyncLeaving() override;

    bool signedIn() const;
    bool reading() const;
    bool busy() const { return busy_; }

    // Deletes the chain when `deleteChain`, else signs out; left() or
    // failed(text) follows. Signed out already, left() follows at once (once
    // the stored sign-in is read). Ignored while busy.
    Q_INVOKABLE void leave(bool deleteChain);

Q_SIGNALS:
    void changed();
    void left();
    void failed(const QString &message);

private:
    QCoro::Task<void> leaving(bool deleteChain);

    std::shared_ptr<SyncCubit> sync_;
    bool busy_ = false;
};

} // namespace korvel
