/*
 * Turns sync records and cover bytes into encrypted requests, and the server's answers back into
 * plain records and bytes. Each endpoint method takes the cipher first, then sends through call,
 * which maps refused answers to SyncException; encryption, parsing and decryption run in
 * runOffThread. The cipher is held locally across suspensions, so an answer is opened with the key
 * its request began with, even if the account changes meanwhile. Pulled and rejected records share
 * one decoder: a malformed record fails the whole call, while one that does not decrypt is only
 * set apart.
 */
#include "features/sync/data/sync_api.h"

#include "core/async/off_thread.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvel {

Q_LOGGING_CATEGORY(lcSync, "korvel.sync")

namespace {

[[noreturn]] void malformed(const QString &what)
{
    throw SyncException(SyncError::server, std::nullopt, QStringLiteral("malformed answer: ") + what);
}

// An empty body fails here as a parse error, and valid JSON with another top level, such as an
// array, is refused too.
QJsonObject answerObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw SyncException(SyncError::server, std::nullopt, QStringLiteral("the answer is not a JSON object"));
    return document.object();
}

// isDouble is true for every JSON number, so the variant type decides: 5 is held as a 64-bit
// integer and passes, while 5.5 or 1e20 stays a double and fails. Without this check toInteger
// would quietly turn such a value into 0.
bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// Every record of an answer array; one whose body does not decrypt is set
// apart (decodeRecord has named it in the log) and the others go on.
void decodeRecords(const QJsonValue &value, const SyncCipher &cipher, const QString &member,
                   QList<SyncRecord> &records, QList<UnreadableRecord> &unreadable)
{
    // A missing member reads as undefined and fails here too; an empty array is fine and adds
    // nothing.
    if (!value.isArray())
        malformed(QLatin1Char('"') + member + QStringLiteral("\" is not an array"));
    const QJsonArray array = value.toArray();
    records.reserve(array.size());
    for (const QJsonValue &record : array) {
        try {
            records.append(SyncApi::decodeRecord(record, cipher));
        } catch (const SyncException &failure) {
            // Structural faults carry SyncError::server and go on to the caller, so a page with a
            // malformed record is not returned in part.
            if (failure.error() != SyncError::decrypt)
                throw;
            // decodeRecord checks that both names are strings before it decrypts, so they can be
            // read here without further checks.
            const QJsonObject object = record.toObject();
            unreadable.append({object.value(QStringLiteral("collection")).toString(),
                               object.value(QStringLiteral("id")).toString()});
        }
    }
}

} // namespace

SyncApi::SyncApi(std::shared_ptr<ServeClient> client)
    : client_(std::move(client))
{
}

// Reads the account on each call, so signing out takes effect even while a cipher is still cached.
std::shared_ptr<const SyncCipher> SyncApi::cipher()
{
    const std::optional<AccountSession> &account = client_->account();
    if (!account)
        throw SyncException(SyncError::accountRequired);
    // The key is compared, not the account. A changed key builds a new cipher, and calls already
    // under way keep the old one through their own pointer.
    if (!cachedCipher_ || !cachedKey_ || !(*cachedKey_ == account->syncKey)) {
        // The cipher is set before the key: if building it throws, the old key and old cipher
        // still match. The other way round, the new key would be paired with the old cipher.
        cachedCipher_ = std::make_shared<const SyncCipher>(SyncCipher::forKey(account->syncKey));
        cachedKey_ = account->syncKey;
    }
    return cachedCipher_;
}

QCoro::Task<ServeResponse> SyncApi::call(ServeRequest request, std::optional<int> passStatus)
{
    // The local copy keeps the client alive while this coroutine is suspended; no member is used
    // after that.
    auto client = client_;
    request.requireAccount = true;
    std::optional<ServeResponse> answer;
    try {
        answer = co_await client->send(std::move(request));
    } catch (const ServeAccountRequiredException &) {
        throw SyncException(SyncError::accountRequired);
    } catch (const ServeMaintenanceException &) {
        throw SyncException(SyncError::maintenance, std::nullopt, std::current_exception());
    } catch (const ServeAuthException &refused) {
        throw SyncException(refused.status() == 401 ? SyncError::sessionExpired : SyncError::server, refused.status());
    } catch (const ServeKeyringException &unkept) {
        throw SyncException(unkept.state() == KeyringState::missing ? SyncError::keyringMissing : SyncError::sessionUnkept,
                            std::nullopt, std::current_exception());
    } catch (const std::logic_error &) {
        // A programming fault, not a failure of the exchange.
        throw;
    } catch (...) {
        throw SyncException(SyncError::network, std::nullopt, std::current_exception());
    }
    // Lets getBlob see a 404 as an answer instead of an exception.
    if (answer->isSuccess() || (passStatus && answer->status == *passStatus))
        co_return *answer;
    const int status = answer->status;
    const std::optional<QString> code = serveErrorCode(answer->body);
    // Only a 409 with this code means reset. A 409 with another code, or none, falls through to
    // the server error at the end.
    if (status == 409 && code == QStringLiteral("sync_reset"))
        throw SyncException(SyncError::reset, status);
    if (status == 401)
        throw SyncException(SyncError::sessionExpired, status);
    if (status == 403)
        throw SyncException(SyncError::accountRequired, status);
    throw SyncException(SyncError::server, status);
}

// Checks the outer fields before touching the body, so a decrypt error always means the body alone
// was at fault. decodeRecords relies on that distinction.
SyncRecord SyncApi::decodeRecord(const QJsonValue &value, const SyncCipher &cipher)
{
    if (!value.isObject())
        malformed(QStringLiteral("a record is not an object"));
    const QJsonObject object = value.toObject();
    const QJsonValue collection = object.value(QStringLiteral("collection"));
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue modifiedAt = object.value(QStringLiteral("modifiedAt"));
    const QJsonValue deleted = object.value(QStringLiteral("deleted"));
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!collection.isString())
        malformed(QStringLiteral("\"collection\" is not a text"));
    if (!id.isString())
        malformed(QStringLiteral("\"id\" is not a text"));
    if (!isInteger(modifiedAt))
        malformed(QStringLiteral("\"modifiedAt\" is not an integer"));
    // Missing and null both pass and count as not deleted.
    if (!deleted.isUndefined() && !deleted.isNull() && !deleted.isBool())
        malformed(QStringLiteral("\"deleted\" is not a boolean"));
    if (!version.isUndefined() && !version.isNull() && !isInteger(version))
        malformed(QStringLiteral("\"version\" is not an integer"));

    SyncRecord record;
    record.collection = collection.toString();
    record.id = id.toString();
    record.modifiedAt = modifiedAt.toInteger();
    record.deleted = deleted.toBool(false);
    // A deleted record ends here without data; a body sent with it is neither required nor
    // decrypted.
    if (record.deleted)
        return record;
    try {
        const QJsonValue data = object.value(QStringLiteral("data"));
        // A live record without a text body counts as undecryptable, not malformed, so it is set
        // apart and the rest of the page survives.
        if (!data.isString())
            throw SyncCryptoException(SyncCryptoException::notAnEncryptedRecord);
        record.data = cipher.decryptRecordJson(record.collection, record.id, data.toString());
    } catch (const SyncCryptoException &failure) {
        // Names the record (never its content), so a record that runs leave
        // out can be traced to it.
        qCWarning(lcSync).noquote() << QStringLiteral("Sync-Datensatz nicht entschlüsselbar: ") + record.collection
                + QLatin1Char('/') + record.id + QStringLiteral(" (") + failure.message() + QLatin1Char(')');
        throw SyncException(SyncError::decrypt, std::nullopt, std::current_exception());
    }
    return record;
}

// Writes the JSON straight into one buffer, keeping the given order. An empty list gives
// {"changes":[]}.
QByteArray SyncApi::encodeChanges(const QList<SyncRecord> &records, const SyncCipher &cipher)
{
    QByteArray out;
    // A starting guess, not a limit: three records reserve 3 * 512 + 16 = 1552 bytes, and longer
    // bodies make the buffer grow.
    out.reserve(records.size() * 512 + 16);
    out += "{\"changes\":[";
    bool first = true;
    for (const SyncRecord &record : records) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"collection\":";
        appendJsonString(out, record.collection);
        out += ",\"id\":";
        appendJsonString(out, record.id);
        out += ",\"modifiedAt\":";
        out += QByteArray::number(record.modifiedAt);
        // Left out when false, which decodeRecord reads back as false.
        if (record.deleted)
            out += ",\"deleted\":true";
        if (record.data) {
            out += ",\"data\":";
            appendJsonString(out, cipher.encryptRecordJson(record.collection, record.id, record.data->toCompactJson()));
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// Fetches a single page and does not follow hasMore; going on from the returned cursor is up to
// the caller.
QCoro::Task<SyncPage> SyncApi::pull(qint64 since)
{
    std::shared_ptr<const SyncCipher> cipher = this->cipher();
    ServeRequest request;
    request.path = changesPath;
    request.query = {{QStringLiteral("since"), QString::number(since)},
                     {QStringLiteral("limit"), QString::number(pageSize)}};
    const ServeResponse answer = co_await call(std::move(request));
    co_return co_await runOffThread([cipher, body = answer.body] {
        const QJsonObject object = answerObject(body);
        SyncPage page;
        const QJsonValue cursor = object.value(QStringLiteral("cursor"));
        const QJsonValue hasMore = object.value(QStringLiteral("hasMore"));
        if (!isInteger(cursor))
            malformed(QStringLiteral("\"cursor\" is not an integer"));
        if (!hasMore.isBool())
            malformed(QStringLiteral("\"hasMore\" is not a boolean"));
        // The cursor is returned even when records were set apart, so a caller can move past them.
        page.cursor = cursor.toInteger();
        page.hasMore = hasMore.toBool();
        decodeRecords(object.value(QStringLiteral("changes")), *cipher, QStringLiteral("changes"), page.records,
                      page.unreadable);
        return page;
    });
}

// The whole body is encrypted before the request is built, so nothing is sent if encoding fails.
QCoro::Task<PushAnswer> SyncApi::push(QList<SyncRecord> records)
{
    std::shared_ptr<const SyncCipher> cipher = this->cipher();
    QByteArray body = co_await runOffThread(
        [cipher, records = std::move(records)] { return encodeChanges(records, *cipher); });
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = changesPath;
    request.json = JsonBody::fromText(std::move(body));
    const ServeResponse answer = co_await call(std::move(request));
    co_return co_await runOffThread([cipher, body = answer.body] {
        const QJsonObject object = answerObject(body);
        PushAnswer pushed;
        // The answer must hold this array even when nothing was rejected; leaving it out counts as
        // malformed.
        decodeRecords(object.value(QStringLiteral("rejected")), *cipher, QStringLiteral("rejected"), pushed.rejected,
                      pushed.unreadable);
        return pushed;
    });
}

QCoro::Task<QString> SyncApi::putBlob(QByteArray bytes)
{
    std::shared_ptr<const SyncCipher> cipher = this->cipher();
    auto [sealed, hash] = co_await runOffThread([cipher, bytes = std::move(bytes)] {
        QByteArray box = cipher->encryptBlob(bytes);
        // The hash covers the encrypted box, the very bytes being uploaded, not the plain cover.
        QString digest = QString::fromLatin1(QCryptographicHash::hash(box, QCryptographicHash::Sha256).toHex());
        return std::pair<QByteArray, QString>(std::move(box), std::move(digest));
    });
    ServeRequest request;
    request.method = QStringLiteral("PUT");
    request.path = blobsPath + hash;
    request.bytes = std::move(sealed);
    request.contentType = QStringLiteral("application/octet-stream");
    // The answer's content is not needed: a status other than success has thrown by now, so the
    // hash is returned only for an accepted upload.
    co_await call(std::move(request));
    co_return hash;
}

QCoro::Task<std::optional<QByteArray>> SyncApi::getBlob(QString hash)
{
    std::shared_ptr<const SyncCipher> cipher = this->cipher();
    ServeRequest request;
    // The hash comes from the caller, unlike the hex digest made in putBlob, so it is encoded to
    // stay one path segment: "a/b" becomes "a%2Fb".
    request.path = blobsPath + QString::fromLatin1(QUrl::toPercentEncoding(hash));
    const ServeResponse answer = co_await call(std::move(request), 404);
    if (answer.status == 404)
        co_return std::nullopt;
    // Raw encrypted bytes: never read as JSON.
    co_return co_await runOffThread([cipher, body = answer.body]() -> std::optional<QByteArray> {
        // A blob that does not decrypt fails the call with SyncError::decrypt, which keeps it
        // distinct from the empty result for a blob the server does not have.
        try {
            return cipher->decryptBlob(body);
        } catch (const SyncCryptoException &) {
            throw SyncException(SyncError::decrypt, std::nullopt, std::current_exception());
        }
    });
}

} // namespace korvel
