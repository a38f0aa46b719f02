#pragma once

#include "core/database/app_database.h"
#include "core/serve/serve_client.h"
#include "features/account/data/account_service.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "features/sync/data/serve_sync_engine.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

namespace korvel::test {

// One installation of the program as far as sync goes: its own data folder
// (database and covers), repositories, server client, sync API and engine,
// talking to a shared local server.
class Installation {
public:
    explicit Installation(KorvelTestServer &server);
    ~Installation();

    // A new chain on the server that this device joins; its key is one the
    // server must never see.
    SyncKey createChain();
    // Joins the chain of `key` through its recovery phrase.
    void join(const SyncKey &key);

    // A new bookkeeping store, sync API and engine on the same database and
    // server client, as after the program started again.
    void restartEngine();

    // One run to completion; fails the test on any failure.
    void sync();
    // One run that is expected to fail: its failure, null when it succeeded.
    std::exception_ptr syncFailure();

    // Library writes through the repositories, as the screens make them.
    void save(const MediaItem &item);
    void saveList(const MediaList &list);
    void addEntry(const QString &listId, const QString &mediaId);
    void remove(const QString &id);

    QList<MediaItem> titles();
    std::optional<MediaItem> title(const QString &id);
    QList<MediaList> lists();
    std::optional<MediaList> list(const QString &id);
    QList<PendingChange> outbox();
    int outboxSize();
    // Runs a statement on the database (test set-up only).
    void exec(const QString &sql, const QVariantList &values = {});
    qint64 integer(const QString &sql, const QVariantList &values = {});
    QString coversDirectory() const;
    // A cover file in this device's covers folder.
    QUrl storeCover(const QByteArray &bytes, const QString &extension, const QString &id);

    KorvelTestServer &server;
    QTemporaryDir dir;
    std::shared_ptr<Database> database;
    std::shared_ptr<SqliteLibraryRepository> titleRepository;
    std::shared_ptr<SqliteMediaListRepository> listRepository;
    std::shared_ptr<FileCoverStorage> covers;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<KeyValueServeSessionStore> sessionStore;
    std::shared_ptr<SecureAccountSessionStore> accountStore;
    std::shared_ptr<ServeClient> client;
    std::shared_ptr<AccountService> account;
    std::shared_ptr<SyncStore> store;
    std::shared_ptr<SyncApi> api;
    std::shared_ptr<ServeSyncEngine> engine;
    // How often the engine had the repositories publish.
    int titleNotifications = 0;
    int listNotifications = 0;
};

// A title with the fields every test needs; times are whole milliseconds.
MediaItem makeTitle(const QString &id, const QString &name, std::optional<QString> tmdb = std::nullopt,
                    qint64 updatedMillis = 1'700'000'000'000);
MediaList makeList(const QString &id, const QString &name, qint64 updatedMillis = 1'700'000'000'000);

// Returns once the wall clock has moved past the current millisecond. The
// outbox stamps each change with that clock: two changes made one after the
// other on two devices must not share a stamp when a test needs the later
// one to win.
void nextMillisecond();

// The text of a failure, for comparisons.
QString failureText(const std::exception_ptr &failure);
// The SyncError of a failure: none without one, `server` for anything that is
// not a SyncException (which is what the controller shows for it).
std::optional<SyncError> syncErrorOf(const std::exception_ptr &failure);

} // namespace korvel::test
