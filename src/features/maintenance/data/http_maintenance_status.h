#pragma once

// Qt first: moc needs its configuration before the standard headers.
#include <QObject>

#include "core/async/single_flight.h"
#include "core/platform/key_value_store.h"
#include "core/time/clock.h"
#include "features/maintenance/data/maintenance_status.h"

#include <QLoggingCategory>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcMaintenance)

// The status document read over HTTP, cached in the preferences so that an
// outage does not fetch it again and again.
// Build it with std::make_shared: a running fetch keeps the instance alive.
class HttpMaintenanceStatus final : public QObject,
                                    public MaintenanceStatus,
                                    public std::enable_shared_from_this<HttpMaintenanceStatus> {
    Q_OBJECT
public:
    static inline const QString cacheKey = QStringLiteral("maintenance.cache");
    static inline const QString notifiedKey = QStringLiteral("maintenance.notified");

    struct Options {
        std::chrono::milliseconds fetchTimeout{5'000};
        std::chrono::seconds cacheValidity{600};
        qint64 maxDocumentBytes = 64 * 1024;
    };

    struct Cache {
        std::optional<Maintenance> maintenance;
        Instant validUntil;
    };

    HttpMaintenanceStatus(std::shared_ptr<QNetworkAccessManager> client, QUrl documentUrl,
                          std::shared_ptr<KeyValueStore> preferences,
                          std::shared_ptr<Clock> clock = SystemClock::shared());
    HttpMaintenanceStatus(std::shared_ptr<QNetworkAccessManager> client, QUrl documentUrl,
                          std::shared_ptr<KeyValueStore> preferences, std::shared_ptr<Clock> clock, Options options);
    ~HttpMaintenanceStatus() override;

    // Opens the preference store limited to the two keys of this class.
    static QCoro::Task<std::shared_ptr<KeyValueStore>> createPreferences(PreferenceStoreFactory &factory);

    std::optional<Maintenance> current() const override { return current_; }
    Broadcast<std::optional<Maintenance>> &changes() override { return changes_; }
    QCoro::Task<std::optional<Maintenance>> check() override;
    void serveReachable() override;
    bool wasNotified(const Maintenance &maintenance) const override;
    QCoro::Task<void> markNotified(Maintenance maintenance) override;

    void dispose();

    const std::optional<Cache> &cache() const { return cache_; }

    // The cache's stored form (JSON text) and back; none when it does not read.
    static QString encodeCache(const Cache &cache);
    static std::optional<Cache> decodeCache(const QString &text);

private:
    QCoro::Task<std::optional<Maintenance>> fetch();
    void setCurrent(std::optional<Maintenance> value);

    std::shared_ptr<QNetworkAccessManager> client_;
    QUrl documentUrl_;
    std::shared_ptr<KeyValueStore> preferences_;
    std::shared_ptr<Clock> clock_;
    Options options_;
    std::optional<Cache> cache_;
    SingleFlight<std::optional<Maintenance>> pendingFetch_;
    std::optional<Maintenance> current_;
    bool disposed_ = false;
    Broadcast<std::optional<Maintenance>> changes_;
};

} // namespace korvel
