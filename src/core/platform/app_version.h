/*
 * Defines version details as two strings and an interface that delivers them asynchronously.
 */
#pragma once

#include <QCoroTask>
#include <QString>

namespace korvel {

struct AppVersion {
    QString version;
    QString buildNumber;
    // Compares exact text in both fields, so "1.0" and "1.0.0" differ.
    bool operator==(const AppVersion &) const = default;
};

class AppVersionSource {
public:
    virtual ~AppVersionSource() = default;
    virtual QCoro::Task<AppVersion> read() = 0;
};

} // namespace korvel
