#pragma once

#include "core/json/json_date.h"
#include "core/time/clock.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvel {

enum class MaintenanceCode { deploy, host, migration, unknown };

QString maintenanceCodeName(MaintenanceCode code);
// "MaintenanceCode.deploy"
QString toString(MaintenanceCode code);

namespace MaintenanceCodes {
// The code whose name equals `name` exactly; anything else is unknown.
MaintenanceCode parse(const std::optional<QString> &name);
} // namespace MaintenanceCodes

// An announced maintenance window, active from start (inclusive) to end
// (exclusive).
struct Maintenance {
    MaintenanceCode code = MaintenanceCode::unknown;
    Instant start;
    Instant end;

    bool isActiveAt(Instant time) const { return start <= time && time < end; }
    QString toString() const;
    bool operator==(const Maintenance &) const = default;
};

size_t qHash(const Maintenance &maintenance, size_t seed = 0);

// The published status document.
namespace MaintenanceStatusFile {
// None when no window is announced; throws FormatException when the document
// is not readable.
std::optional<Maintenance> parse(const QByteArray &utf8Text);
} // namespace MaintenanceStatusFile

} // namespace korvel
