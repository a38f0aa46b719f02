/*
 * Sends one HTTP request and gives back the server's complete answer, whatever its status, or
 * throws HttpTransportException. While the coroutine waits, signal handlers collect the body and
 * enforce the size and time limits. A handler that gives up notes the reason in the shared
 * Progress and aborts the reply, which also ends the wait. The code after the wait turns that
 * note, or the reply's own error, into the kind of exception.
 */
#include "core/serve/http_exchange.h"

#include <QCoroNetworkReply>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace korvel {

namespace {
QString kindName(HttpTransportException::Kind kind)
{
    switch (kind) {
    case HttpTransportException::Kind::Network:
        return QStringLiteral("network");
    case HttpTransportException::Kind::Timeout:
        return QStringLiteral("timeout");
    case HttpTransportException::Kind::TooLarge:
        return QStringLiteral("answer too large");
    case HttpTransportException::Kind::Aborted:
        return QStringLiteral("aborted");
    }
    return QString();
}

// Errors QNetworkReply raises for a complete answer with an HTTP error status;
// the status and body are still the server's answer.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // A 404 comes as ContentNotFoundError and counts as an answer; a refused connection or an
    // unknown host falls to the default and does not.
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError: // 407 from the server itself
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// The coroutine can resume from inside a signal of the reply, where deleting it directly would
// destroy the object that is still emitting.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
} // namespace

// The message reads "HttpTransportException(timeout)" without a detail and
// "HttpTransportException(network, HostNotFoundError)" with one.
HttpTransportException::HttpTransportException(Kind kind, const QString &detail)
    : std::runtime_error(("HttpTransportException(" + kindName(kind) + (detail.isEmpty() ? QString() : ", " + detail) + ")")
                             .toStdString())
    , kind_(kind)
{
}

QCoro::Task<HttpAnswer> httpExchange(QNetworkAccessManager *client, QNetworkRequest request, QByteArray method,
                                     QByteArray body, HttpLimits limits)
{
    // The caller sees what the server itself sent: a 302 is returned as an answer instead of being
    // followed, the cache is neither read nor filled, and cookies are neither sent from the
    // client's jar nor stored in it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

    // The client is borrowed and has to outlive the exchange, since its replies are its children.
    // A GET with a body takes the custom path, as get(request) has no place for one.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        method == "GET" && body.isEmpty() ? client->get(request) : client->sendCustomRequest(request, method, body));

    // Read as it arrives so an endless answer is cut off at the limit instead
    // of filling memory.
    struct Progress {
        QByteArray received;
        bool timedOut = false;
        bool tooLarge = false;
    };
    // Shared with the handlers, because the reply is deleted later and they can outlive this
    // coroutine's locals.
    auto progress = std::make_shared<Progress>();
    QNetworkReply *raw = reply.get();
    const qint64 maxBody = limits.maxBodyBytes;
    auto drain = [raw, progress, maxBody] {
        if (progress->tooLarge)
            return;
        // A missing length header reads as 0, so then only the bytes count. With a limit of 1000,
        // a declared 1500 is refused on the headers alone, and 900 received with 200 waiting is
        // refused before the 200 are read; exactly 1000 passes.
        const qint64 declared = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > maxBody || progress->received.size() + raw->bytesAvailable() > maxBody) {
            // Set before abort(), which can emit signals before it returns; drain() then finds the
            // flag and leaves at once.
            progress->tooLarge = true;
            raw->abort();
            return;
        }
        progress->received += raw->readAll();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, drain);
    QObject::connect(raw, &QIODevice::readyRead, raw, drain);

    const auto timeOut = [raw, progress] {
        progress->timedOut = true;
        raw->abort();
    };
    // Every byte that moves, either way, restarts the idle timer.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limits.timeout);
    QObject::connect(&idle, &QTimer::timeout, raw, timeOut);
    // Connected with the timer as context, so the connections end with it and the captured
    // reference is not used afterwards.
    const auto stillMoving = [&idle] { idle.start(); };
    QObject::connect(raw, &QNetworkReply::uploadProgress, &idle, stillMoving);
    QObject::connect(raw, &QNetworkReply::downloadProgress, &idle, stillMoving);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &idle, stillMoving);
    QObject::connect(raw, &QIODevice::readyRead, &idle, stillMoving);
    idle.start();
    // Not restarted by traffic, so an answer that trickles in just fast enough for the idle timer
    // still ends here. Without a total timeout it never starts.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, timeOut);
    if (limits.totalTimeout)
        deadline.start(*limits.totalTimeout);

    if (!raw->isFinished())
        co_await raw;
    idle.stop();
    deadline.stop();
    // Takes the bytes that came after the last readyRead. This can still exceed the limit, which
    // is why tooLarge is tested after it.
    if (!progress->tooLarge && !progress->timedOut)
        drain();

    // Tested before the reply's error: an abort by one of the handlers also shows as
    // OperationCanceledError and would otherwise be reported as Aborted.
    if (progress->timedOut)
        throw HttpTransportException(HttpTransportException::Kind::Timeout, QString());
    if (progress->tooLarge)
        throw HttpTransportException(HttpTransportException::Kind::TooLarge, QString());

    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status alone is not enough. When the connection breaks in the middle of a 200 answer the
    // status is valid but the error is a network one, so the partial body is not returned.
    if (!status.isValid() || !isStatusError(error)) {
        if (error == QNetworkReply::OperationCanceledError)
            throw HttpTransportException(HttpTransportException::Kind::Aborted, QString());
        // Null for a value the enum does not name; the number is reported then.
        const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
        throw HttpTransportException(HttpTransportException::Kind::Network,
                                     name ? QString::fromLatin1(name) : QString::number(int(error)));
    }
    co_return HttpAnswer{status.toInt(), std::move(progress->received)};
}

} // namespace korvel
