/*
 * Sends requests to one server with a session token, renews that token and keeps the account store
 * in step with it. Session requests pass through watchOutage, which judges failures, to
 * requestProcedure, which picks the account or the anonymous session and retries once after 401,
 * and on to transmit, which does a single exchange. Renewals and session fetches call transmit
 * directly, so they cannot loop back into requestProcedure. State may change at every co_await, so
 * the code compares accountEpoch_, disposed_ and current_ again after waiting. Writes to the
 * account store run one after another through storeQueued. The client must be owned by a
 * shared_ptr before its coroutines are called, because they take shared_from_this().
 */
#include "core/serve/serve_client.h"

#include "core/async/task.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace korvel {

using namespace std::chrono_literals;

namespace {
// Seven days, 604800 seconds. An anonymous session with more than this left is used as it is; with
// exactly this or less a refresh is tried first.
constexpr auto anonymousRefreshMargin = std::chrono::seconds(7 * 24 * 3600);
constexpr auto accountRenewalMargin = 60s;

// An unreadable status counts as no maintenance window, so the caller reports the failure it
// already had instead of this one. The pointer is taken by value, which keeps the status object
// alive while the check is suspended.
QCoro::Task<std::optional<Maintenance>> checkMaintenance(std::shared_ptr<MaintenanceStatus> maintenance)
{
    try {
        co_return co_await maintenance->check();
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Wartungsstatus nicht lesbar: ") + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
}
} // namespace

// QJsonObject sorts its keys, so {"b":1,"a":2} is sent as {"a":2,"b":1}. Where the order matters,
// fromText takes the bytes unchanged.
JsonBody::JsonBody(const QJsonObject &object)
    : text(QJsonDocument(object).toJson(QJsonDocument::Compact))
{
}

JsonBody JsonBody::fromText(QByteArray text)
{
    JsonBody body;
    body.text = std::move(text);
    return body;
}

// Each level is checked before it is opened: {"error":{"code":"busy"}} gives "busy", while
// {"error":"busy"}, a numeric code or an HTML page gives none. watchOutage relies on this to tell
// a 5xx the server worded itself from a bare one.
std::optional<QString> serveErrorCode(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue inner = document.object().value(QStringLiteral("error"));
    if (!inner.isObject())
        return std::nullopt;
    const QJsonValue code = inner.toObject().value(QStringLiteral("code"));
    if (!code.isString())
        return std::nullopt;
    return code.toString();
}

ServeClient::ServeClient(std::optional<AccountSession> account, std::shared_ptr<AccountSessionStore> accountStore,
                         QUrl baseUrl, std::shared_ptr<QNetworkAccessManager> http,
                         std::shared_ptr<MaintenanceStatus> maintenance, std::shared_ptr<ServeSessionStore> sessionStore,
                         Options options)
    : http_(std::move(http))
    , baseUrl_(std::move(baseUrl))
    , sessionStore_(std::move(sessionStore))
    , accountStore_(std::move(accountStore))
    , maintenance_(std::move(maintenance))
    , options_(std::move(options))
    , current_(std::move(account))
    , nextSaveDelay_(options_.saveRetryDelay)
{
    // Single shot, because scheduleSaveRetry() starts each wait anew with a different delay.
    saveRetry_.setSingleShot(true);
    connect(&saveRetry_, &QTimer::timeout, this, [this] { spawn(saveCurrent(), "saving the account session"); });
}

ServeClient::ServeClient(StoredAccount, std::shared_ptr<AccountSessionStore> accountStore, QUrl baseUrl,
                         std::shared_ptr<QNetworkAccessManager> http, std::shared_ptr<MaintenanceStatus> maintenance,
                         std::shared_ptr<ServeSessionStore> sessionStore, Options options)
    : ServeClient(std::nullopt, std::move(accountStore), std::move(baseUrl), std::move(http), std::move(maintenance),
                  std::move(sessionStore), std::move(options))
{
    // Without a store there is nothing to read, so the account counts as known at once and
    // accountRead() returns immediately.
    accountPending_ = accountStore_ != nullptr;
}

ServeClient::~ServeClient() = default;

QCoro::Task<void> ServeClient::accountRead()
{
    if (!accountPending_)
        co_return;
    // The read holds this client until it ends.
    std::shared_ptr<ServeClient> self = shared_from_this();
    // Callers that arrive during the read share it through accountRead_. The static function takes
    // the pointer as a parameter, so its own coroutine frame owns the client and does not depend
    // on the lambda's captures.
    co_await accountRead_.run([self] { return readStoredAccount(self); });
}

QCoro::Task<void> ServeClient::readStoredAccount(std::shared_ptr<ServeClient> self)
{
    // Taken before the load suspends; a different value afterwards means useAccount or
    // forgetAccount ran in between and the loaded session is out of date.
    const quint64 epoch = self->accountEpoch_;
    std::optional<AccountSession> stored;
    try {
        stored = co_await self->accountStore_->load();
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Konto-Sitzung nicht lesbar: ") + QString::fromUtf8(error.what());
    }
    // A sign-in or sign-out meanwhile has the last word. The stored account
    // is no sign-in: nobody is told of it, whoever needs it has waited.
    if (stored && !self->current_ && !self->disposed_ && epoch == self->accountEpoch_)
        self->current_ = std::move(stored);
    // Cleared after a failed load too, so requests go on signed out instead of reading again each
    // time. reloadAccount() is the way to try once more.
    self->accountPending_ = false;
}

// Joins the paths with a single slash: base path "/v/" and path "/x" give "/v/x". The base path is
// read fully encoded and set in tolerant mode, so an encoded "%2F" in either part stays one
// segment and is not encoded a second time.
QUrl ServeClient::address(const QString &path, const QList<QPair<QString, QString>> &query) const
{
    QUrl url = baseUrl_;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path, QUrl::TolerantMode);
    // With an empty list a query in the base address stays; otherwise it is replaced.
    if (!query.isEmpty())
        url.setQuery(encodeQuery(query), QUrl::TolerantMode);
    return url;
}

QCoro::Task<ServeResponse> ServeClient::send(ServeRequest request)
{
    // Held in the coroutine frame, this keeps the client alive until the request ends, even if its
    // owner lets go meanwhile.
    auto self = shared_from_this();
    co_return co_await watchOutage(std::move(request), true);
}

QCoro::Task<ServeResponse> ServeClient::get(QString path, QList<QPair<QString, QString>> query)
{
    ServeRequest request;
    request.path = path;
    request.query = query;
    auto self = shared_from_this();
    co_return co_await watchOutage(std::move(request), true);
}

QCoro::Task<ServeResponse> ServeClient::sendPublic(QString path, JsonBody json)
{
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.json = json;
    auto self = shared_from_this();
    co_return co_await watchOutage(std::move(request), false);
}

QCoro::Task<ServeResponse> ServeClient::sendAs(AccountSession session, ServeRequest request)
{
    auto self = shared_from_this();
    // Without a session the request skips requestProcedure, so a 401 comes back to the caller as a
    // plain answer and the current account stays untouched.
    co_return co_await watchOutage(std::move(request), false, session.accessToken);
}

// Decides what an unsuccessful request means. Evidence that the server answered is reported to the
// maintenance status; a failure that may be an outage asks for a published window and becomes
// ServeMaintenanceException if there is one. Outside a window the caller gets the original
// exception or answer.
QCoro::Task<ServeResponse> ServeClient::watchOutage(ServeRequest request, bool withSession, std::optional<QString> token)
{
    auto self = shared_from_this();
    auto maintenance = maintenance_;
    std::optional<ServeResponse> answer;
    std::exception_ptr failure;
    try {
        if (withSession)
            answer = co_await requestProcedure(std::move(request));
        else
            answer = co_await transmit(std::move(request), std::move(token));
    } catch (const ServeAccountRequiredException &) {
        // The cause is the missing account, so the maintenance status is neither asked nor told
        // anything.
        throw;
    } catch (const ServeKeyringException &) {
        // Nothing was sent: no outage, and the server said nothing.
        throw;
    } catch (const std::logic_error &) {
        // A programming fault, not an outage.
        throw;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and the
        // maintenance check has to suspend.
        failure = std::current_exception();
    }

    if (failure) {
        // An exception_ptr can only be examined by rethrowing it. A ServeAuthException with status
        // 403 proves that the server answered; one with 503, or a transport failure, leaves this
        // false.
        bool reachable = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ServeAuthException &refused) {
            reachable = refused.status() < 500;
        } catch (...) {
        }
        if (reachable) {
            maintenance->serveReachable();
            std::rethrow_exception(failure);
        }
        const std::optional<Maintenance> window = co_await checkMaintenance(maintenance);
        if (window)
            throw ServeMaintenanceException(*window, failure);
        std::rethrow_exception(failure);
    }

    // A 503 without an error code may come from an outage and leads to the check. A 503 with a
    // code counts as the server speaking, like any status below 500.
    if (answer->status >= 500 && !serveErrorCode(answer->body)) {
        const std::optional<Maintenance> window = co_await checkMaintenance(maintenance);
        if (window)
            throw ServeMaintenanceException(*window, answer->status);
        // No window is published: the 5xx goes back as an ordinary answer, without reporting the
        // server as reachable.
        co_return *answer;
    }
    maintenance->serveReachable();
    co_return *answer;
}

QCoro::Task<ServeResponse> ServeClient::requestProcedure(ServeRequest request)
{
    auto self = shared_from_this();
    // Which session a request takes depends on it.
    co_await accountRead();
    // Chosen only after accountRead(); before it, a stored account would look like being signed
    // out and the request would go out with an anonymous token.
    if (!current_) {
        if (request.requireAccount)
            throw ServeAccountRequiredException();
        auto store = sessionStore_;
        ServeSession session = co_await anonymousSession();
        ServeResponse answer = co_await transmit(request, session.token);
        if (answer.status != 401)
            co_return answer;
        // The refused session has to leave the store first: with more than seven days left,
        // obtainAnonymous() would hand out the same token again.
        co_await store->clear();
        session = co_await anonymousSession();
        // The second answer is final, even if it is another 401.
        co_return co_await transmit(request, session.token);
    }

    AccountSession account = co_await usableAccount();
    ServeResponse answer = co_await transmit(request, account.accessToken);
    if (answer.status != 401)
        co_return answer;
    // Passes on the session that was refused, so renewNow() can see whether another request has
    // already replaced it.
    account = co_await renew(account);
    co_return co_await transmit(request, account.accessToken);
}

QCoro::Task<ServeResponse> ServeClient::transmit(ServeRequest request, std::optional<QString> token)
{
    auto self = shared_from_this();
    // httpExchange receives a raw pointer, so the frame holds the network manager until the
    // exchange is over.
    auto http = http_;
    QNetworkRequest message(address(request.path, request.query));
    message.setRawHeader("Accept", "application/json");
    if (token)
        message.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QByteArray body;
    // JSON wins if both kinds of body are set; its content type is fixed, and contentType applies
    // to bytes only.
    if (request.json) {
        message.setRawHeader("Content-Type", "application/json");
        body = request.json->text;
    } else if (request.bytes) {
        message.setRawHeader("Content-Type", request.contentType.value_or(QStringLiteral("application/octet-stream")).toUtf8());
        body = *request.bytes;
    }
    // Limits of the request replace the client's as a whole. A request that sets only maxBodyBytes
    // gets the HttpLimits defaults for the rest, not the client's values.
    const HttpAnswer answer = co_await httpExchange(http.get(), message, request.method.toLatin1(), body,
                                                    request.limits.value_or(options_.limits));
    co_return ServeResponse{answer.status, answer.body};
}

QCoro::Task<ServeSession> ServeClient::anonymousSession()
{
    auto self = shared_from_this();
    // Requests that need a session at the same time share one run, so they do not each register or
    // refresh.
    co_return co_await pendingSession_.run([self] { return self->obtainAnonymous(); });
}

// Returns the stored session, a refreshed one or a new one. With 8 days left it is returned
// unchanged; with 3 days left a refresh is tried, and if that cannot get through, the old session
// still serves. Once it has expired, the same failure reaches the caller.
QCoro::Task<ServeSession> ServeClient::obtainAnonymous()
{
    auto self = shared_from_this();
    auto store = sessionStore_;
    const std::optional<ServeSession> stored = co_await store->load();
    if (!stored)
        co_return co_await requestAnonymous(anonymousPath, std::nullopt);
    if (stored->expiresAt - options_.clock->now() > anonymousRefreshMargin)
        co_return *stored;

    std::optional<ServeSession> refreshed;
    bool refused = false;
    std::exception_ptr failure;
    try {
        refreshed = co_await requestAnonymous(refreshPath, stored->token);
    } catch (const ServeAuthException &) {
        // requestAnonymous() turns every status but 200 into this exception, so the server did
        // answer and a new registration follows below.
        refused = true;
    } catch (const std::logic_error &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (refreshed)
        co_return *refreshed;
    if (refused)
        co_return co_await requestAnonymous(anonymousPath, std::nullopt);
    if (options_.clock->now() < stored->expiresAt)
        co_return *stored;
    // Reached only with a failure set: a refreshed or refused session has returned above.
    std::rethrow_exception(failure);
}

QCoro::Task<ServeSession> ServeClient::requestAnonymous(QString path, std::optional<QString> token)
{
    auto self = shared_from_this();
    auto store = sessionStore_;
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = path;
    if (token) {
        // No body, but the same headers as the registration.
        request.bytes = QByteArray();
        request.contentType = QStringLiteral("application/json");
    } else {
        request.json = JsonBody::fromText("{}");
    }
    const ServeResponse answer = co_await transmit(request, token);
    if (answer.status != 200)
        throw ServeAuthException(answer.status);
    const ServeSession session = ServeSession::fromJson(ServeJson::parseObject(answer.body));
    // Saved before it is returned, so the next obtainAnonymous() finds it. An exception from the
    // save fails the whole call.
    co_await store->save(session);
    co_return session;
}

QCoro::Task<AccountSession> ServeClient::usableAccount()
{
    auto self = shared_from_this();
    if (!current_)
        throw ServeAccountRequiredException();
    // A copy, because current_ may be replaced or emptied while the renewal is awaited.
    const AccountSession account = *current_;
    // With 61 seconds left the token is used as it is; with 60 it is renewed first, so that it
    // does not run out on the way.
    if (account.expiresAt - options_.clock->now() > accountRenewalMargin)
        co_return account;

    std::optional<AccountSession> renewed;
    std::exception_ptr failure;
    try {
        renewed = co_await renew(account);
    } catch (const ServeAuthException &) {
        throw;
    } catch (const ServeAccountRequiredException &) {
        throw;
    } catch (const std::logic_error &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (renewed)
        co_return *renewed;
    // The server could not be asked: the token still works until it expires.
    if (options_.clock->now() < account.expiresAt)
        co_return account;
    std::rethrow_exception(failure);
}

QCoro::Task<AccountSession> ServeClient::renew(AccountSession session)
{
    auto self = shared_from_this();
    // Requests that meet an expired token together join one renewal, since the refresh token can
    // be spent only once.
    co_return co_await pendingRenewal_.run([self, session] { return self->renewNow(session); });
}

QCoro::Task<AccountSession> ServeClient::renewNow(AccountSession session)
{
    auto self = shared_from_this();
    // QCoro moves from a non-const lvalue given to co_return: every member
    // returned below is copied explicitly.
    if (!current_)
        throw ServeAccountRequiredException();
    // Another renewal already replaced the session: reuse its result rather
    // than spending the refresh token twice.
    if (current_->refreshToken != session.refreshToken)
        co_return AccountSession(*current_);
    // The server spends the refresh token that the stored session holds: a
    // renewed session the keyring would not keep leaves the next start with
    // a spent token, and the device out of its chain. Nothing is renewed
    // until the keyring keeps a secret again.
    const KeyringState keyring = co_await checkKeyring(true);
    if (keyring != KeyringState::usable)
        throw ServeKeyringException(keyring);
    // The keyring check may have suspended for a while, so both tests from above are repeated
    // before the refresh token is spent.
    if (!current_ || disposed_)
        throw ServeAccountRequiredException();
    if (current_->refreshToken != session.refreshToken)
        co_return AccountSession(*current_);

    // Read with no suspension between the last test and the sending, so any sign-in or sign-out
    // during the exchange shows as a different value.
    const quint64 epoch = accountEpoch_;
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = tokenPath;
    request.json = JsonBody(QJsonObject{{QStringLiteral("refreshToken"), session.refreshToken}});
    const ServeResponse answer = co_await transmit(request, std::nullopt);

    if (epoch != accountEpoch_ || disposed_) {
        // Signed out or joined another chain meanwhile: this answer belongs to
        // an account the device has left and must not sign it back in.
        if (current_ && !disposed_)
            co_return AccountSession(*current_);
        throw ServeAccountRequiredException();
    }
    // Only a 401 to the refresh token signs the device out. Any other status, such as 500, throws
    // but keeps the account for a later attempt.
    if (answer.status == 401) {
        co_await forgetAccount();
        throw ServeAuthException(401);
    }
    if (answer.status != 200)
        throw ServeAuthException(answer.status);

    // The sync key is carried over from the old session.
    const AccountSession renewed = AccountSession::fromResponse(ServeJson::parseObject(answer.body), session.syncKey);
    // The server has spent the old refresh token: from here on only the new
    // session works, so it is adopted before it is saved, and a failed save is
    // retried instead of dropping it.
    setCurrent(renewed);
    // Must be set before saveCurrent(), whose queued write does nothing while this is false.
    unsaved_ = true;
    co_await saveCurrent();
    co_return renewed;
}

QCoro::Task<void> ServeClient::useAccount(AccountSession session)
{
    auto self = shared_from_this();
    auto store = accountStore_;
    // Raised before the first suspension, so a renewal already on its way drops its answer instead
    // of overwriting the new account.
    ++accountEpoch_;
    // If the save throws, nothing below runs: the current account and a pending retry stay as they
    // were, and the caller sees the failure.
    co_await storeQueued([store, session] { return store->save(session); });
    // The store now holds the new session, so a retry left from the previous account is cancelled
    // and the delay starts from its first value again.
    unsaved_ = false;
    nextSaveDelay_ = options_.saveRetryDelay;
    saveRetry_.stop();
    setCurrent(session);
}

QCoro::Task<void> ServeClient::forgetAccount()
{
    auto self = shared_from_this();
    auto store = accountStore_;
    ++accountEpoch_;
    saveRetry_.stop();
    bool cleared = false;
    try {
        co_await storeQueued([store] { return store->clear(); });
        cleared = true;
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Konto-Sitzung nicht löschbar: ") + QString::fromUtf8(error.what());
    }
    // After a failed deletion the flag stands for an empty account: the retry runs saveCurrent(),
    // which finds no current_ and clears the store. The sign-out itself takes effect either way.
    unsaved_ = !cleared;
    setCurrent(std::nullopt);
    if (!cleared)
        scheduleSaveRetry();
}

QCoro::Task<KeyringState> ServeClient::checkKeyring(bool again)
{
    auto self = shared_from_this();
    auto store = accountStore_;
    // Without a store there is no keyring that could refuse, so renewals are not held up.
    if (!store)
        co_return KeyringState::usable;
    co_return co_await store->checkKeyring(again);
}

QCoro::Task<void> ServeClient::reloadAccount()
{
    auto self = shared_from_this();
    auto store = accountStore_;
    // Lets the first read finish, so that only a device that is still signed out afterwards loads
    // again.
    co_await accountRead();
    if (current_ || !store || disposed_)
        co_return;
    const quint64 epoch = accountEpoch_;
    const std::optional<AccountSession> stored = co_await store->load();
    // A sign-in or sign-out meanwhile has the last word.
    if (stored && !current_ && !disposed_ && epoch == accountEpoch_)
        setCurrent(*stored);
}

// Compares user ids rather than sessions: new tokens for the same user change current_ without a
// message, while a sign-out or another user is announced. current_ is replaced first, so a
// listener that calls account() sees the new state.
void ServeClient::setCurrent(std::optional<AccountSession> next)
{
    const std::optional<QString> before = current_ ? std::optional<QString>(current_->userId) : std::nullopt;
    const std::optional<QString> after = next ? std::optional<QString>(next->userId) : std::nullopt;
    current_ = std::move(next);
    if (before != after && !accountChanges_.isClosed())
        accountChanges_.add(current_);
}

// Writes or clears the store to match current_, and keeps a failure of the store from its caller
// by arming a retry. In `written`, an empty outer optional means that the write was skipped, and
// an empty inner one that the store was cleared.
QCoro::Task<void> ServeClient::saveCurrent()
{
    auto self = shared_from_this();
    auto store = accountStore_;
    // What the queued write stored, once it ran.
    auto written = std::make_shared<std::optional<std::optional<AccountSession>>>();
    std::optional<QString> problem;
    try {
        co_await storeQueued([self, store, written]() -> QCoro::Task<void> {
            // Runs in the queue, so it writes the account as it is by then.
            if (!self->unsaved_)
                return []() -> QCoro::Task<void> { co_return; }();
            *written = self->current_;
            if (self->current_)
                return store->save(*self->current_);
            return store->clear();
        });
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    if (problem) {
        qCDebug(lcServe).noquote() << QStringLiteral("Konto-Sitzung nicht speicherbar: ") + *problem;
        scheduleSaveRetry();
        // unsaved_ stays true, which is what lets the retry write.
        co_return;
    }
    // A change made while writing has queued a write of its own.
    if (written->has_value() && **written == current_) {
        unsaved_ = false;
        nextSaveDelay_ = options_.saveRetryDelay;
    }
}

// Forms a queue out of outcomes: each call waits for the one before it and is waited for by the
// next. Of three calls made together, the second starts when the first has ended and the third
// when the second has.
QCoro::Task<void> ServeClient::storeQueued(std::function<QCoro::Task<void>()> operation)
{
    auto self = shared_from_this();
    const std::optional<SharedOutcome<void>> previous = storeTail_;
    SharedOutcome<void> mine;
    // Has to happen before the first co_await; otherwise two callers could wait for the same
    // predecessor and then write at the same time.
    storeTail_ = mine;
    if (previous)
        co_await *previous;
    std::exception_ptr failure;
    // After dispose() a waiting operation is skipped, but its place in the queue is still released
    // below.
    if (!disposed_) {
        try {
            co_await operation();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Resolved after a failure too, or every later write would wait forever. The exception goes
    // only to the caller of this operation.
    mine.resolve();
    if (failure)
        std::rethrow_exception(failure);
}

void ServeClient::scheduleSaveRetry()
{
    if (disposed_)
        return;
    // With the default options the waits are 2, 4, 8 and so on up to 256 seconds, then 300 each
    // time, because 512 exceeds the maximum. A successful save resets the delay.
    saveRetry_.start(nextSaveDelay_);
    nextSaveDelay_ = std::min(nextSaveDelay_ * 2, options_.maxSaveRetryDelay);
}

void ServeClient::dispose()
{
    // Running coroutines see the flag after their next wait: a renewal no longer adopts its
    // answer, and no further retry is armed. Exchanges already under way are not aborted here.
    disposed_ = true;
    saveRetry_.stop();
    accountChanges_.close();
}

} // namespace korvel
