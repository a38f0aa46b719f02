/*
 * Answers whether a published maintenance window is active right now. check() takes the window
 * from the cache while it is valid and otherwise calls fetch(), which reads the document and
 * stores both the result and its expiry in memory and in the preferences. The cache may hold a
 * window that has not begun, whereas current_ holds a window only once check() has found it
 * active. Listeners hear of changes through setCurrent(). serveReachable() clears both, and
 * dispose() ends publishing and cache writes.
 */
#include "features/maintenance/data/http_maintenance_status.h"

#include "core/async/task.h"
#include "core/serve/http_exchange.h"
#include "core/state/state_holder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace korvel {

Q_LOGGING_CATEGORY(lcMaintenance, "korvel.maintenance")

namespace {
// Qt keeps whole and fractional JSON numbers under the one type Double; only the variant's type
// tells them apart. 1.5 becomes a double there and is refused, while 1500 becomes a LongLong.
bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// Milliseconds far outside any real date would overflow the microsecond clock.
constexpr qint64 maxMillis = 253'402'300'799'999; // 9999-12-31T23:59:59.999Z

std::optional<Instant> millisValue(const QJsonValue &value)
{
    if (!isInteger(value))
        return std::nullopt;
    const qint64 millis = value.toInteger();
    // Both signs are bounded, because the conversion multiplies by 1000: the largest value allowed
    // gives about 2.5e17 microseconds, well below the 9.2e18 that 64 bits hold.
    if (millis < -maxMillis || millis > maxMillis)
        return std::nullopt;
    return instantFromMillis(millis);
}
} // namespace

HttpMaintenanceStatus::HttpMaintenanceStatus(std::shared_ptr<QNetworkAccessManager> client, QUrl documentUrl,
                                             std::shared_ptr<KeyValueStore> preferences, std::shared_ptr<Clock> clock)
    : HttpMaintenanceStatus(std::move(client), std::move(documentUrl), std::move(preferences), std::move(clock), Options())
{
}

// Restores the cache from the preferences but leaves current_ empty, so nothing counts as active
// until the first check(). Stored text that does not decode leaves the cache empty, and that
// check() fetches.
HttpMaintenanceStatus::HttpMaintenanceStatus(std::shared_ptr<QNetworkAccessManager> client, QUrl documentUrl,
                                             std::shared_ptr<KeyValueStore> preferences, std::shared_ptr<Clock> clock,
                                             Options options)
    : client_(std::move(client))
    , documentUrl_(std::move(documentUrl))
    , preferences_(std::move(preferences))
    , clock_(std::move(clock))
    , options_(options)
{
    if (const auto stored = preferences_->getString(cacheKey))
        cache_ = decodeCache(*stored);
}

HttpMaintenanceStatus::~HttpMaintenanceStatus() = default;

QCoro::Task<std::shared_ptr<KeyValueStore>> HttpMaintenanceStatus::createPreferences(PreferenceStoreFactory &factory)
{
    co_return co_await factory.open({cacheKey, notifiedKey});
}

QString HttpMaintenanceStatus::encodeCache(const Cache &cache)
{
    QJsonObject root;
    if (cache.maintenance) {
        QJsonObject window;
        window.insert(QStringLiteral("code"), maintenanceCodeName(cache.maintenance->code));
        window.insert(QStringLiteral("start"), toMillis(cache.maintenance->start));
        window.insert(QStringLiteral("end"), toMillis(cache.maintenance->end));
        root.insert(QStringLiteral("maintenance"), window);
    } else {
        // An explicit null records that no window was announced. decodeCache() refuses text
        // without this key, so the two cases stay distinct.
        root.insert(QStringLiteral("maintenance"), QJsonValue::Null);
    }
    root.insert(QStringLiteral("validUntil"), toMillis(cache.validUntil));
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// All or nothing: a bad time, a code that is not text or a missing key discards the whole cache.
// An unfamiliar code name still reads, as unknown.
std::optional<HttpMaintenanceStatus::Cache> HttpMaintenanceStatus::decodeCache(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const auto validUntil = millisValue(root.value(QStringLiteral("validUntil")));
    if (!validUntil || !root.contains(QStringLiteral("maintenance")))
        return std::nullopt;
    Cache cache{std::nullopt, *validUntil};
    const QJsonValue window = root.value(QStringLiteral("maintenance"));
    if (window.isNull())
        return cache;
    if (!window.isObject())
        return std::nullopt;
    const QJsonObject object = window.toObject();
    const QJsonValue code = object.value(QStringLiteral("code"));
    const auto start = millisValue(object.value(QStringLiteral("start")));
    const auto end = millisValue(object.value(QStringLiteral("end")));
    if (!code.isString() || !start || !end)
        return std::nullopt;
    cache.maintenance = Maintenance{MaintenanceCodes::parse(code.toString()), *start, *end};
    return cache;
}

QCoro::Task<std::optional<Maintenance>> HttpMaintenanceStatus::check()
{
    // Holds the instance while the coroutine is suspended. shared_from_this() throws if no
    // shared_ptr owns the object.
    auto self = shared_from_this();
    std::optional<Maintenance> window;
    if (cache_ && clock_->now() < cache_->validUntil) {
        window = cache_->maintenance;
    } else {
        // Callers that arrive during a running fetch share its result instead of each sending a
        // request.
        window = co_await pendingFetch_.run([self] { return self->fetch(); });
    }
    // The clock is read again because the fetch took time, and because a cached window may still
    // lie ahead. A window from 12:05 to 13:00 gives none at 12:01.
    if (window && !window->isActiveAt(clock_->now()))
        window.reset();
    setCurrent(window);
    co_return window;
}

// A status other than 200, a failed exchange and an unreadable document all end as no window, and
// that result is cached like any other. This spares the server further requests until the validity
// runs out.
QCoro::Task<std::optional<Maintenance>> HttpMaintenanceStatus::fetch()
{
    auto self = shared_from_this();
    auto client = client_;
    std::optional<Maintenance> window;
    try {
        QNetworkRequest request(documentUrl_);
        request.setRawHeader("Accept", "application/json");
        const HttpAnswer answer = co_await httpExchange(client.get(), request, "GET", QByteArray(),
                                                        HttpLimits{options_.fetchTimeout, options_.maxDocumentBytes, options_.fetchTimeout});
        if (answer.status == 200)
            window = MaintenanceStatusFile::parse(answer.body);
        else
            qCDebug(lcMaintenance).noquote() << QStringLiteral("Wartungsstatus: HTTP ") + QString::number(answer.status);
    } catch (const std::exception &error) {
        qCDebug(lcMaintenance).noquote() << QStringLiteral("Wartungsstatus nicht lesbar: ") + QString::fromUtf8(error.what());
        window.reset();
    }

    const Instant now = clock_->now();
    // The expiry follows the window. With 600 seconds of validity and a fetch at 12:00, a window
    // from 11:50 to 13:00 is kept until 13:00, one starting at 12:05 until 12:05, and one starting
    // at 12:30 until 12:10.
    Instant validUntil = now + options_.cacheValidity;
    if (window && window->isActiveAt(now))
        validUntil = window->end;
    else if (window && window->start > now && window->start < validUntil)
        validUntil = window->start;

    cache_ = Cache{window, validUntil};
    if (!disposed_) {
        try {
            // Failing to store is only logged: the cache in memory is already set, and the caller
            // still gets the window.
            co_await preferences_->setString(cacheKey, encodeCache(*cache_));
        } catch (const std::exception &error) {
            qCDebug(lcMaintenance).noquote() << QStringLiteral("Wartungsstatus nicht speicherbar: ")
                                                    + QString::fromUtf8(error.what());
        }
    }
    co_return window;
}

void HttpMaintenanceStatus::serveReachable()
{
    // Returns early when there is nothing to clear, so repeated calls do not touch the
    // preferences.
    if (!cache_ && !current_)
        return;
    cache_.reset();
    if (!disposed_)
        spawn(preferences_->remove(cacheKey), "removing the maintenance cache");
    setCurrent(std::nullopt);
}

// Only the start of the last announced window is stored, in milliseconds. A window moved to
// another start counts as new, while a changed end or code does not.
bool HttpMaintenanceStatus::wasNotified(const Maintenance &maintenance) const
{
    const auto mark = preferences_->getInt(notifiedKey);
    return mark && *mark == toMillis(maintenance.start);
}

QCoro::Task<void> HttpMaintenanceStatus::markNotified(Maintenance maintenance)
{
    auto self = shared_from_this();
    co_await preferences_->setInt(notifiedKey, toMillis(maintenance.start));
}

void HttpMaintenanceStatus::setCurrent(std::optional<Maintenance> value)
{
    if (value == current_)
        return;
    // Set before publishing, so a listener that calls current() already sees the new value.
    current_ = value;
    if (!changes_.isClosed())
        changes_.add(current_);
}

void HttpMaintenanceStatus::dispose()
{
    disposed_ = true;
    changes_.close();
}

} // namespace korvel
