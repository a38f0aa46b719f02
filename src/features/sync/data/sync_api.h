#pragma once

#include "core/crypto/sync_cipher.h"
#include "core/serve/serve_client.h"
#include "features/sync/domain/sync_exception.h"
#include "features/sync/domain/sync_record.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <optional>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcSync)

// A record of an answer whose body does not open with this chain's key. It
// is named in the log (never its content) and left out, so that one broken
// record cannot hold up every other change.
struct UnreadableRecord {
    QString collection;
    QString id;

    friend bool operator==(const UnreadableRecord &, const UnreadableRecord &) = default;
};

// One page of changes from the chain.
struct SyncPage {
    qint64 cursor = 0;
    bool hasMore = false;
    QList<SyncRecord> records;
    QList<UnreadableRecord> unreadable;
};

// What the server answered to a push: the versions it kept instead of ours.
struct PushAnswer {
    QList<SyncRecord> rejected;
    QList<UnreadableRecord> unreadable;
};

// The four sync endpoints. Record bodies and cover blobs are encrypted before
// they leave and decrypted when they arrive (off the UI thread); every
// failure reaches the caller as SyncException. Requests need the account:
// while signed out they fail at once with accountRequired.
class SyncApi {
public:
    static constexpr int pageSize = 1000;
    static inline const QString changesPath = QStringLiteral("/api/v1/sync/changes");
    static inline const QString blobsPath = QStringLiteral("/api/v1/sync/blobs/");

    explicit SyncApi(std::shared_ptr<ServeClient> client);

    // Changes after `since`, decrypted in answer order; records that do not
    // decrypt are listed apart.
    QCoro::Task<SyncPage> pull(qint64 since);
    // Sends the records in the given order; answers the versions the server
    // kept instead, decrypted like pulled ones.
    QCoro::Task<PushAnswer> push(QList<SyncRecord> records);
    // Encrypts cover bytes, uploads them under the hash of the encrypted
    // bytes and answers that hash.
    QCoro::Task<QString> putBlob(QByteArray bytes);
    // The cover bytes of a blob; none when the server has no such blob.
    QCoro::Task<std::optional<QByteArray>> getBlob(QString hash);

    // The wire form of records, and back (exposed for tests).
    static QByteArray encodeChanges(const QList<SyncRecord> &records, const SyncCipher &cipher);
    static SyncRecord decodeRecord(const QJsonValue &value, const SyncCipher &cipher);

private:
    // The cipher of the current account's chain key, kept while the key stays.
    std::shared_ptr<const SyncCipher> cipher();
    // Sends and maps every failure; non-2xx answers other than `passStatus`
    // become SyncException.
    QCoro::Task<ServeResponse> call(ServeRequest request, std::optional<int> passStatus = std::nullopt);

    std::shared_ptr<ServeClient> client_;
    std::optional<SyncKey> cachedKey_;
    std::shared_ptr<const SyncCipher> cachedCipher_;
};

} // namespace korvel
