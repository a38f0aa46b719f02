/*
 * Turns account and pairing operations into requests through the ServeClient, and the answers into
 * sessions, shown codes and device lists. Apart from signing out and discarding a session,
 * requests pass through exchange, which turns transport failures and refused statuses into an
 * AccountException; reading does the same for malformed bodies. Creating, recovering, claiming and
 * accepting first let the keyring prove itself and end in join, which hands the new session to the
 * client or asks the server to drop it. The signed-in account is held by the client, so operations
 * that need the chain's key take it from there.
 */
#include "features/account/data/account_service.h"

#include "core/crypto/recovery_phrase.h"
#include "core/crypto/sync_crypto_exception.h"
#include "core/serve/session_stores.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUrl>

namespace korvel {

namespace {

// Reads what an operation needs from an answer; a body that is no object, a
// missing member or one of another type is unexpected.
template <class F>
auto reading(F read) -> decltype(read())
{
    // The order of the handlers matters: AccountException is a std::runtime_error, so without its
    // own handler the last one would replace its error with unexpected. A std::logic_error passes
    // through unwrapped, as in exchange.
    try {
        return read();
    } catch (const AccountException &) {
        throw;
    } catch (const std::logic_error &) {
        throw;
    } catch (...) {
        throw AccountException(AccountError::unexpected, std::current_exception());
    }
}

QJsonObject answerObject(const ServeResponse &answer)
{
    return reading([&] { return ServeJson::parseObject(answer.body); });
}

} // namespace

// The default argument covers only a clock left out; a null passed explicitly is replaced here, so
// shown can use clock_ without a check.
AccountService::AccountService(std::shared_ptr<ServeClient> client, QString deviceName, std::shared_ptr<Clock> clock)
    : client_(std::move(client))
    , deviceName_(std::move(deviceName))
    , clock_(clock ? std::move(clock) : SystemClock::shared())
{
}

QCoro::Task<ServeResponse> AccountService::exchange(QCoro::Task<ServeResponse> sending)
{
    // A QCoro task starts running when it is called, so the request may already be under way or
    // finished here. Its exception surfaces only at the co_await, which therefore sits inside the
    // try.
    std::optional<ServeResponse> answer;
    std::optional<AccountException> failure;
    try {
        answer = co_await std::move(sending);
    } catch (const ServeMaintenanceException &) {
        failure.emplace(AccountError::maintenance, std::current_exception());
    } catch (const ServeAuthException &) {
        failure.emplace(AccountError::unexpected, std::current_exception());
    } catch (const ServeAccountRequiredException &) {
        failure.emplace(AccountError::unexpected, std::current_exception());
    } catch (const ServeKeyringException &unkept) {
        // The session was due for renewal, and the keyring would not keep it.
        failure.emplace(unkept.state() == KeyringState::missing ? AccountError::keyringMissing
                                                                : AccountError::keyringLocked,
                        std::current_exception());
    } catch (const std::logic_error &) {
        // A programming fault, not a failure of the server.
        throw;
    } catch (...) {
        // No connection, a broken or timed-out transfer.
        failure.emplace(AccountError::network, std::current_exception());
    }
    if (failure)
        throw *failure;
    // Any 2xx status gets through, including the 202 by which claim tells that a request is still
    // waiting. Refusals carry no cause, only the error read from status and body.
    if (!answer->isSuccess())
        throw AccountException(accountErrorForAnswer(answer->status, answer->body));
    co_return *answer;
}

QCoro::Task<ServeResponse> AccountService::sendAccount(QString method, QString path, std::optional<JsonBody> json)
{
    // Holds the service in the coroutine frame until the operation ends, since the caller may let
    // go of it while this is suspended. The parameters are taken by value for the same reason.
    auto self = shared_from_this();
    ServeRequest request;
    request.method = method;
    request.path = path;
    request.json = std::move(json);
    request.requireAccount = true;
    co_return co_await exchange(client_->send(std::move(request)));
}

// Leaves requireAccount out of it, unlike sendAccount: the operations that use this run on a
// device that is not signed in yet.
QCoro::Task<ServeResponse> AccountService::sendPublic(QString path, JsonBody json)
{
    auto self = shared_from_this();
    co_return co_await exchange(client_->sendPublic(path, std::move(json)));
}

QCoro::Task<void> AccountService::join(QJsonObject answer, SyncKey key, bool createdChain)
{
    auto self = shared_from_this();
    const AccountSession session = reading([&] { return AccountSession::fromResponse(answer, key); });
    // C++ allows no co_await inside a catch handler, so the failure is carried out of it and
    // discard is awaited afterwards. It then becomes the cause of an unexpected error, even if the
    // keyring was the reason.
    std::exception_ptr failure;
    try {
        co_await client_->useAccount(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The session could not be stored (a locked keyring, say): the device
    // stays signed out, and the server must not keep what only this run knew.
    co_await discard(session, createdChain);
    throw AccountException(AccountError::unexpected, failure);
}

QCoro::Task<void> AccountService::discard(AccountSession session, bool createdChain)
{
    auto self = shared_from_this();
    ServeRequest request;
    // A chain that was just created has no other device and its key is
    // lost with this run: it goes. Joining an existing chain only ends the
    // session that was opened for this device.
    request.method = createdChain ? QStringLiteral("DELETE") : QStringLiteral("POST");
    request.path = createdChain ? accountPath : logoutPath;
    QString problem;
    try {
        // The client did not take this session on, so it is passed along explicitly. A refusal or
        // a std::exception is only logged, which lets join go on to report the failure that led
        // here.
        const ServeResponse answer = co_await client_->sendAs(session, request);
        if (!answer.isSuccess())
            problem = QStringLiteral("Status %1").arg(answer.status);
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    if (!problem.isEmpty())
        qCDebug(lcServe).noquote() << QStringLiteral("Nicht gespeicherte Sitzung nicht verworfen: ") + problem;
}

QCoro::Task<void> AccountService::joinSealed(QJsonObject answer, PairingCode code)
{
    auto self = shared_from_this();
    const QString sealed = reading([&] { return ServeJson::text(answer, QStringLiteral("sealedKey")); });
    // Optional because the key is assigned inside the try and used after it. If the code does not
    // open the sealed key, join is not reached and the client's account stays as it was.
    std::optional<SyncKey> key;
    try {
        key = code.open(sealed);
    } catch (const SyncCryptoException &) {
        throw AccountException(AccountError::invalidCode, std::current_exception());
    }
    co_await join(answer, *key, false);
}

QCoro::Task<void> AccountService::requireKeptSignIn(bool again)
{
    auto self = shared_from_this();
    // The server would hand out a session that is gone at the next start
    // (or could not even be stored), and every reconnect would add one more
    // device to the chain.
    switch (co_await client_->checkKeyring(again)) {
    case KeyringState::usable:
        co_return;
    case KeyringState::missing:
        throw AccountException(AccountError::keyringMissing);
    case KeyringState::locked:
        break;
    }
    throw AccountException(AccountError::keyringLocked);
}

QCoro::Task<KeyringState> AccountService::restoreSignIn()
{
    auto self = shared_from_this();
    // With an account present the keyring is not asked at all, and usable is the answer even if it
    // has been locked since.
    if (isSignedIn())
        co_return KeyringState::usable;
    // A usable result speaks only of the keyring. Whether a stored sign-in was found and taken
    // over shows in isSignedIn afterwards.
    const KeyringState state = co_await client_->checkKeyring(true);
    if (state == KeyringState::usable)
        co_await client_->reloadAccount();
    co_return state;
}

QCoro::Task<void> AccountService::createChain()
{
    auto self = shared_from_this();
    // Comes before the request because a chain made on the server could otherwise only be undone
    // through discard.
    co_await requireKeptSignIn(true);
    const SyncKey key = SyncKey::generate();
    // The request carries the key's authKey and the device name; the key itself goes straight to
    // join. The final true there makes a failed join delete the new chain.
    const ServeResponse answer = co_await sendPublic(
        accountsPath, JsonBody(QJsonObject{{QStringLiteral("authKey"), key.authKey()},
                                           {QStringLiteral("deviceName"), deviceName_}}));
    co_await join(answerObject(answer), key, true);
}

QCoro::Task<void> AccountService::recover(QStringList words)
{
    auto self = shared_from_this();
    // Decoded before the keyring is asked, so mistyped words are reported as invalidPhrase even
    // while the keyring is locked.
    const std::optional<SyncKey> key = RecoveryPhrase::decode(words);
    if (!key)
        throw AccountException(AccountError::invalidPhrase);
    co_await requireKeptSignIn(true);
    const ServeResponse answer = co_await sendPublic(
        recoverPath, JsonBody(QJsonObject{{QStringLiteral("authKey"), key->authKey()},
                                          {QStringLiteral("deviceName"), deviceName_}}));
    // False because the chain existed before: a failed join may end only the new session, and true
    // would delete the chain for its other devices too.
    co_await join(answerObject(answer), *key, false);
}

std::optional<QStringList> AccountService::recoveryPhrase() const
{
    const std::optional<AccountSession> &account = client_->account();
    if (!account)
        return std::nullopt;
    return RecoveryPhrase::encode(account->syncKey);
}

ShownCodeRef AccountService::shown(PairingCode code, const QJsonObject &answer) const
{
    // The expiry is counted on this device's clock from the moment the answer is handled: 600
    // gives a code valid for ten minutes, 0 one that expires at once. The upper limit is 366 * 24
    // * 3600 = 31622400 seconds.
    const qint64 expiresIn = reading([&] { return ServeJson::integer(answer, QStringLiteral("expiresIn")); });
    // A lifetime beyond a year is no pairing code's: refused rather than overflowing.
    if (expiresIn < 0 || expiresIn > 366LL * 24 * 3600)
        throw AccountException(AccountError::unexpected);
    // A missing or mistyped token is no error here; the code is then kept without one, and claim
    // sends null in its place.
    const QJsonValue token = answer.value(QStringLiteral("claimToken"));
    auto result = std::make_shared<ShownCode>(ShownCode{std::move(code), clock_->now() + std::chrono::seconds(expiresIn),
                                                        token.isString() ? std::optional(token.toString()) : std::nullopt});
    return result;
}

QCoro::Task<ShownCodeRef> AccountService::showRequest()
{
    auto self = shared_from_this();
    co_await requireKeptSignIn(true);
    PairingCode code = PairingCode::generate(PairingRole::request);
    // Only the code's id and the device name are sent. The code stays here, because joinSealed
    // needs it later to open the key that the approving device sealed with it.
    const ServeResponse answer = co_await sendPublic(
        pairingRequestsPath,
        JsonBody(QJsonObject{{QStringLiteral("id"), code.id()}, {QStringLiteral("deviceName"), deviceName_}}));
    co_return shown(std::move(code), answerObject(answer));
}

QCoro::Task<ShownCodeRef> AccountService::showOffer()
{
    auto self = shared_from_this();
    const std::optional<AccountSession> account = client_->account();
    if (!account)
        throw AccountException(AccountError::unexpected);
    // No keyring check is needed, as this device is already signed in and stores nothing new. The
    // key is sealed while the code is still whole; the code moves into the ShownCode only after
    // the answer.
    PairingCode code = PairingCode::generate(PairingRole::offer);
    const ServeResponse answer = co_await sendAccount(
        QStringLiteral("POST"), pairingOffersPath,
        JsonBody(QJsonObject{{QStringLiteral("id"), code.id()}, {QStringLiteral("sealedKey"), code.seal(account->syncKey)}}));
    co_return shown(std::move(code), answerObject(answer));
}

QCoro::Task<OfferProgress> AccountService::offerProgress(ShownCodeRef shown)
{
    auto self = shared_from_this();
    const ServeResponse answer = co_await sendAccount(QStringLiteral("GET"), pairingsPath + shown->code.id());
    const QJsonObject object = answerObject(answer);
    // Lenient on purpose of polling: a name that is no text counts as not known yet, and any
    // status other than "done", or none, as not done.
    const QJsonValue name = object.value(QStringLiteral("deviceName"));
    co_return OfferProgress{name.isString() ? std::optional(name.toString()) : std::nullopt,
                            object.value(QStringLiteral("status")) == QLatin1String("done")};
}

QCoro::Task<bool> AccountService::claim(ShownCodeRef shown)
{
    auto self = shared_from_this();
    // Polled every two seconds: the check made when the code was shown
    // stands, unless it failed.
    co_await requireKeptSignIn(false);
    const QJsonValue token = shown->claimToken ? QJsonValue(*shown->claimToken) : QJsonValue(QJsonValue::Null);
    const ServeResponse answer = co_await sendPublic(pairingsPath + shown->code.id() + QStringLiteral("/claim"),
                                                     JsonBody(QJsonObject{{QStringLiteral("claimToken"), token}}));
    // 202 means not approved yet, so the caller polls again. Any other success must carry the
    // sealed key; an expired code has already left sendPublic as pairingExpired.
    if (answer.status == 202)
        co_return false;
    co_await joinSealed(answerObject(answer), shown->code);
    co_return true;
}

QCoro::Task<std::optional<QString>> AccountService::inspectRequest(PairingCode code)
{
    auto self = shared_from_this();
    // An offer's code is refused before anything is sent, since only a request has a device
    // waiting to be let in.
    if (code.role() != PairingRole::request)
        throw AccountException(AccountError::invalidCode);
    const ServeResponse answer = co_await sendAccount(QStringLiteral("GET"), pairingsPath + code.id());
    const QJsonValue name = answerObject(answer).value(QStringLiteral("deviceName"));
    co_return name.isString() ? std::optional(name.toString()) : std::nullopt;
}

QCoro::Task<void> AccountService::approve(PairingCode code)
{
    auto self = shared_from_this();
    if (code.role() != PairingRole::request)
        throw AccountException(AccountError::invalidCode);
    const std::optional<AccountSession> account = client_->account();
    if (!account)
        throw AccountException(AccountError::unexpected);
    // Counterpart of claim: the chain's key is sealed with the scanned code, and the waiting
    // device opens it with the same code in joinSealed.
    co_await sendAccount(QStringLiteral("POST"), pairingsPath + code.id() + QStringLiteral("/approve"),
                         JsonBody(QJsonObject{{QStringLiteral("sealedKey"), code.seal(account->syncKey)}}));
}

QCoro::Task<void> AccountService::accept(PairingCode code)
{
    auto self = shared_from_this();
    // The mirror of approve: here the other device sealed its key when it showed the offer, so the
    // answer can be opened at once without polling.
    if (code.role() != PairingRole::offer)
        throw AccountException(AccountError::invalidCode);
    co_await requireKeptSignIn(true);
    const ServeResponse answer =
        co_await sendPublic(pairingsPath + code.id() + QStringLiteral("/accept"),
                            JsonBody(QJsonObject{{QStringLiteral("deviceName"), deviceName_}}));
    co_await joinSealed(answerObject(answer), code);
}

QCoro::Task<QList<SyncDevice>> AccountService::devices()
{
    auto self = shared_from_this();
    const ServeResponse answer = co_await sendAccount(QStringLiteral("GET"), sessionsPath);
    const QJsonObject object = answerObject(answer);
    // One malformed entry fails the whole list, so a caller never gets a list with devices
    // silently left out.
    co_return reading([&] {
        const QJsonValue sessions = object.value(QStringLiteral("sessions"));
        if (!sessions.isArray())
            throw ServeFormatException(QStringLiteral("\"sessions\" is not a list"));
        QList<SyncDevice> list;
        for (const QJsonValue &entry : sessions.toArray()) {
            if (!entry.isObject())
                throw ServeFormatException(QStringLiteral("a session is not an object"));
            list.append(SyncDevice::fromJson(entry.toObject()));
        }
        return list;
    });
}

QString AccountService::devicePath(const QString &id)
{
    // The id is encoded as UTF-8 bytes, so "ü" becomes "%C3%BC". The result is plain ASCII, which
    // is why fromLatin1 loses nothing.
    return sessionsPath + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<void> AccountService::removeDevice(QString id)
{
    auto self = shared_from_this();
    co_await sendAccount(QStringLiteral("DELETE"), devicePath(id));
}

QCoro::Task<void> AccountService::signOut()
{
    auto self = shared_from_this();
    // Goes to the client directly instead of through sendAccount, because the status of the answer
    // makes no difference here.
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = logoutPath;
    request.requireAccount = true;
    try {
        // Whatever the server says, or whether it can be reached at all,
        // this device leaves.
        co_await client_->send(std::move(request));
    } catch (...) {
    }
    // Must follow the request, which needs the account that is forgotten here.
    co_await client_->forgetAccount();
}

QCoro::Task<void> AccountService::deleteChain()
{
    auto self = shared_from_this();
    // A failure throws out of this line, so the account is forgotten only after the server has
    // confirmed the deletion.
    co_await sendAccount(QStringLiteral("DELETE"), accountPath);
    co_await client_->forgetAccount();
}

} // namespace korvel
