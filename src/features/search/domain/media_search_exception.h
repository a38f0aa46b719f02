#pragma once

#include "features/maintenance/domain/maintenance.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace korvel {

// Catalogue failures, in this order.
enum class MediaSearchError {
    unreachable,
    unexpectedStatus,
    invalidResponse,
    missingApiKey,
    invalidApiKey,
    serviceUnavailable,
    maintenance,
};

QString mediaSearchErrorName(MediaSearchError error);

// The one failure of catalogue calls. `source` names the client that failed
// ("TMDB" or "Korvel"), so messages can name it. Its text never holds an
// address, a query or a credential.
class MediaSearchException : public std::runtime_error {
public:
    MediaSearchException(MediaSearchError error, QString source, std::optional<int> statusCode = std::nullopt,
                         std::optional<Maintenance> maintenance = std::nullopt);

    MediaSearchError error() const { return error_; }
    const QString &source() const { return source_; }
    const std::optional<int> &statusCode() const { return statusCode_; }
    const std::optional<Maintenance> &maintenance() const { return maintenance_; }

    // "MediaSearchException(TMDB: unexpectedStatus, status 500)"
    QString toString() const;

    friend bool operator==(const MediaSearchException &a, const MediaSearchException &b)
    {
        return a.error_ == b.error_ && a.source_ == b.source_ && a.statusCode_ == b.statusCode_
               && a.maintenance_ == b.maintenance_;
    }

private:
    MediaSearchError error_;
    QString source_;
    std::optional<int> statusCode_;
    std::optional<Maintenance> maintenance_;
};

} // namespace korvel
