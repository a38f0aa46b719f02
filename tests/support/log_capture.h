#pragma once

#include <QString>
#include <QStringList>

namespace korvel::test {

// Collects the log lines (debug lines of the korvel.* categories included)
// while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
};

} // namespace korvel::test
