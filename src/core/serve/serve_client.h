#pragma once

// Qt first: moc needs its configuration before the standard headers.
#include <QObject>

#include "core/async/shared_outcome.h"
#include "core/async/single_flight.h"
#include "core/serve/http_exchange.h"
#include "core/serve/serve_exceptions.h"
#include "core/serve/serve_session.h"
#include "core/serve/session_stores.h"
#include "core/storage/broadcast.h"
#include "core/time/clock.h"
#include "features/maintenance/data/maintenance_status.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvel {

// A request body in JSON: compact text of an object, or text the caller
// wrote itself (to keep a key order).
struct JsonBody {
    QByteArray text;
    JsonBody(const QJsonObject &object);
    static JsonBody fromText(QByteArray text);

private:
    JsonBody() = default;
};

struct ServeRequest {
    QString method = QStringLiteral("GET");
    // Begins with "/"; segments the caller percent-encoded stay encoded.
    QString path;
    QList<QPair<QString, QString>> query;
    std::optional<JsonBody> json;
    std::optional<QByteArray> bytes;
    std::optional<QString> contentType;
    // Fails with ServeAccountRequiredException while signed out.
    bool requireAccount = false;
    // Limits of this request instead of the client's own.
    std::optional<HttpLimits> limits;
};

struct ServeResponse {
    int status = 0;
    QByteArray body;

    QString text() const { return QString::fromUtf8(body); }
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// The "code" of an error body {"error": {"code": text}}; none for any other body.
std::optional<QString> serveErrorCode(const QByteArray &body);

struct ServeClientOptions {
    // Every request, session requests included.
    HttpLimits limits;
    // First wait before saving a renewed session again; doubles up to
    // maxSaveRetryDelay.
    std::chrono::milliseconds saveRetryDelay{2'000};
    std::chrono::milliseconds maxSaveRetryDelay{300'000};
    std::shared_ptr<Clock> clock = SystemClock::shared();
};

// The only client of the Korvel server. It keeps the anonymous and the
// account session, renews them, retries once after 401 and reports outages
// inside a published maintenance window as ServeMaintenanceException.
// Build it with std::make_shared: running requests keep it alive.
class ServeClient final : public QObject, public std::enable_shared_from_this<ServeClient> {
    Q_OBJECT
public:
    using Options = ServeClientOptions;

    static inline const QString anonymousPath = QStringLiteral("/api/v1/auth/anonymous");
    static inline const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
    static inline const QString tokenPath = QStringLiteral("/api/v1/auth/token");

    ServeClient(std::optional<AccountSession> account, std::shared_ptr<AccountSessionStore> accountStore, QUrl baseUrl,
                std::shared_ptr<QNetworkAccessManager> http, std::shared_ptr<MaintenanceStatus> maintenance,
                std::shared_ptr<ServeSessionStore> sessionStore, Options options = {});
    // The account is the one `accountStore` holds, read when first needed
    // (see accountRead()): the keyring it lives in may take its time.
    struct StoredAccount {};
    ServeClient(StoredAccount, std::shared_ptr<AccountSessionStore> accountStore, QUrl baseUrl,
                std::shared_ptr<QNetworkAccessManager> http, std::shared_ptr<MaintenanceStatus> maintenance,
                std::shared_ptr<ServeSessionStore> sessionStore, Options options = {});
    ~ServeClient() override;

    // None while signed out, and while the stored account is not read yet.
    const std::optional<AccountSession> &account() const { return current_; }
    // False until the stored account has been read.
    bool isAccountKnown() const { return !accountPending_; }
    // Completes once the stored account is known; starts reading it when
    // nothing has yet. Requests wait for it by themselves. Never fails: an
    // account that cannot be read leaves the device signed out
    // (accountUnread()).
    QCoro::Task<void> accountRead();
    // Sign-in, sign-out and changes of chain; never a renewal of the same account.
    Broadcast<std::optional<AccountSession>> &accountChanges() { return accountChanges_; }

    // Session request (or account request with requireAccount); every status
    // comes back except an outage inside a maintenance window.
    QCoro::Task<ServeResponse> send(ServeRequest request);
    QCoro::Task<ServeResponse> get(QString path, QList<QPair<QString, QString>> query = {});
    // POST without any token.
    QCoro::Task<ServeResponse> sendPublic(QString path, JsonBody json);
    // A request with the access token of `session`, which is not the current
    // account (one the device could not keep): no renewal, no retry.
    QCoro::Task<ServeResponse> sendAs(AccountSession session, ServeRequest request);

    // Stores the session, then makes it the current account.
    QCoro::Task<void> useAccount(AccountSession session);
    // Signs out: the stored session goes, then the current account.
    QCoro::Task<void> forgetAccount();
    // Whether an account signed in now would still be there at the next
    // start, as far as is known; checkKeyring() asks the store.
    KeyringState keyringState() const
    {
        return accountStore_ ? accountStore_->keyringState() : KeyringState::usable;
    }
    bool keepsAccount() const { return keyringState() == KeyringState::usable; }
    QCoro::Task<KeyringState> checkKeyring(bool again);
    // Whether the account could not be read at start (the store failed).
    bool accountUnread() const { return accountStore_ && accountStore_->lastLoadFailed(); }
    // Whether a sign-in was stored for this data folder and not deleted
    // since; none where that was never recorded.
    std::optional<bool> signInStored() const
    {
        return accountStore_ ? accountStore_->signInStored() : std::nullopt;
    }
    // Signed out: reads the stored account again and signs in with it when
    // there is one (a keyring that was locked at start has been unlocked).
    QCoro::Task<void> reloadAccount();

    void dispose();

    // The address of `path` on the server.
    QUrl address(const QString &path, const QList<QPair<QString, QString>> &query) const;

    // Whether a renewed session still waits to be written to the store.
    bool hasUnsavedAccount() const { return unsaved_; }

private:
    QCoro::Task<ServeResponse> watchOutage(ServeRequest request, bool withSession,
                                           std::optional<QString> token = std::nullopt);
    QCoro::Task<ServeResponse> requestProcedure(ServeRequest request);
    QCoro::Task<ServeResponse> transmit(ServeRequest request, std::optional<QString> token);

    QCoro::Task<ServeSession> obtainAnonymous();
    QCoro::Task<ServeSession> anonymousSession();
    QCoro::Task<ServeSession> requestAnonymous(QString path, std::optional<QString> token);

    QCoro::Task<AccountSession> usableAccount();
    QCoro::Task<AccountSession> renew(AccountSession session);
    QCoro::Task<AccountSession> renewNow(AccountSession session);

    static QCoro::Task<void> readStoredAccount(std::shared_ptr<ServeClient> self);
    void setCurrent(std::optional<AccountSession> next);
    // Brings the account store to the current account, one write at a time.
    QCoro::Task<void> saveCurrent();
    QCoro::Task<void> storeQueued(std::function<QCoro::Task<void>()> operation);
    void scheduleSaveRetry();

    std::shared_ptr<QNetworkAccessManager> http_;
    QUrl baseUrl_;
    std::shared_ptr<ServeSessionStore> sessionStore_;
    std::shared_ptr<AccountSessionStore> accountStore_;
    std::shared_ptr<MaintenanceStatus> maintenance_;
    Options options_;
    SingleFlight<ServeSession> pendingSession_;
    SingleFlight<AccountSession> pendingRenewal_;
    std::optional<AccountSession> current_;
    Broadcast<std::optional<AccountSession>> accountChanges_;
    // True until the stored account has been read; one read at a time.
    bool accountPending_ = false;
    SingleFlight<void> accountRead_;

    // Bumped by useAccount and forgetAccount: a renewal that started before
    // belongs to an account the user has left and is dropped.
    quint64 accountEpoch_ = 0;
    bool unsaved_ = false;
    bool disposed_ = false;
    std::optional<SharedOutcome<void>> storeTail_;
    QTimer saveRetry_;
    std::chrono::milliseconds nextSaveDelay_;
};

} // namespace korvel
