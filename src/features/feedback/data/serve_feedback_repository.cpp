/*
 * Sends a feedback message as a JSON POST through the shared server client. Failures during the
 * call are sorted by exception type, while an answer without success is sorted by the error code
 * in its body. Both end as a FeedbackException, so the caller needs to know neither the transport
 * nor the client's own exceptions.
 */
#include "features/feedback/data/serve_feedback_repository.h"

#include "core/json/ordered_json.h"
#include "core/serve/serve_client.h"

namespace korvel {

namespace {
// An absent code compares unequal to each literal, so an answer without one ends as unexpected,
// like a code not listed here.
FeedbackError errorOfCode(const std::optional<QString> &code)
{
    if (code == QLatin1String("rate_limited"))
        return FeedbackError::rateLimited;
    if (code == QLatin1String("invalid_email"))
        return FeedbackError::invalidEmail;
    if (code == QLatin1String("message_too_long"))
        return FeedbackError::messageTooLong;
    return FeedbackError::unexpected;
}
} // namespace

ServeFeedbackRepository::ServeFeedbackRepository(std::shared_ptr<ServeClient> client)
    : client_(std::move(client))
{
}

QCoro::Task<void> ServeFeedbackRepository::send(FeedbackMessage message)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("message"), message.message);
    if (message.email)
        body.insert(QStringLiteral("email"), *message.email);
    body.insert(QStringLiteral("appVersion"), message.appVersion);
    body.insert(QStringLiteral("platform"), message.platform);

    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.json = JsonBody::fromText(body.toCompactJson());

    // This copy lives in the coroutine frame and keeps the client alive across the wait, even if
    // the repository is destroyed meanwhile. Nothing after the co_await reads a member.
    const std::shared_ptr<ServeClient> client = client_;
    ServeResponse response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const FeedbackException &) {
        // Has to stand before the catch-all, which would turn an already classified error into
        // network.
        throw;
    } catch (const ServeAuthException &) {
        throw FeedbackException(FeedbackError::unexpected);
    } catch (...) {
        // No connection, a broken transfer, a maintenance window: all the
        // same to the user, who can try again later.
        throw FeedbackException(FeedbackError::network);
    }
    if (response.isSuccess())
        co_return;
    throw FeedbackException(errorOfCode(serveErrorCode(response.body)));
}

} // namespace korvel
