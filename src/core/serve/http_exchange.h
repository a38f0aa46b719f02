#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace korvel {

// The transfer failed before a complete answer arrived (no connection,
// broken or truncated transfer, refused redirect, TLS failure). The text
// names the failure kind only: never the address, headers or body.
class HttpTransportException : public std::runtime_error {
public:
    enum class Kind { Network, Timeout, TooLarge, Aborted };
    HttpTransportException(Kind kind, const QString &detail);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct HttpLimits {
    // Longest time without a byte sent or received. A transfer that keeps
    // moving (a large cover on a slow line) is never cut off for its length.
    std::chrono::milliseconds timeout{30'000};
    // Answers larger than this are cut off and fail.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    // The whole exchange, from sending to the last byte of the answer; none
    // for no limit. Only small fixed-size fetches set it.
    std::optional<std::chrono::milliseconds> totalTimeout;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// One HTTP exchange without redirects: a 3xx comes back as an answer and is
// never followed, so a token never travels to another origin. Every status
// with a complete body is an answer; anything else throws
// HttpTransportException.
QCoro::Task<HttpAnswer> httpExchange(QNetworkAccessManager *client, QNetworkRequest request, QByteArray method,
                                     QByteArray body, HttpLimits limits);

} // namespace korvel
