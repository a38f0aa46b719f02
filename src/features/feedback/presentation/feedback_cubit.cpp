/*
 * Takes one feedback form from editing through sending to sent or failed, publishing each step as
 * a new state. The version information loads in the background from construction on and is merged
 * into whatever state is current when it arrives. A send checks the texts locally, hands the
 * message to the repository and turns the outcome back into a state. Both coroutines watch the
 * object through a QPointer, since it may be gone when an awaited call returns.
 */
#include "features/feedback/presentation/feedback_cubit.h"

#include "core/async/task.h"

#include <QPointer>

namespace korvel {

QString feedbackStatusName(FeedbackStatus status)
{
    switch (status) {
    case FeedbackStatus::editing:
        return QStringLiteral("editing");
    case FeedbackStatus::sending:
        return QStringLiteral("sending");
    case FeedbackStatus::sent:
        return QStringLiteral("sent");
    case FeedbackStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString FeedbackState::toString() const
{
    return QStringLiteral("FeedbackState(platform: %1, appVersion: %2, status: FeedbackStatus.%3, error: %4)")
        .arg(platform, appVersion.value_or(QStringLiteral("null")), feedbackStatusName(status),
             error ? QStringLiteral("FeedbackError.") + feedbackErrorName(*error) : QStringLiteral("null"));
}

FeedbackCubit::FeedbackCubit(QCoro::Task<std::shared_ptr<AppVersion>> version, QString platform,
                             std::shared_ptr<FeedbackRepository> repository, QObject *parent)
    : Cubit<FeedbackState>(FeedbackState{std::move(platform), std::nullopt, FeedbackStatus::editing, std::nullopt}, parent)
    , repository_(std::move(repository))
{
    // The constructor does not wait for the version; a message sent before it arrives carries
    // "unknown".
    spawn(loadVersion(std::move(version)), "feedback version");
}

QCoro::Task<void> FeedbackCubit::loadVersion(QCoro::Task<std::shared_ptr<AppVersion>> version)
{
    QPointer<FeedbackCubit> self(this);
    try {
        const std::shared_ptr<AppVersion> info = co_await std::move(version);
        // self is tested first because isClosed() may not be called on a destroyed object.
        if (!self || isClosed() || !info)
            co_return;
        // Copied after the wait, so a status that changed meanwhile is kept and only the version
        // is replaced.
        FeedbackState next = state();
        next.appVersion = info->version + QLatin1Char('+') + info->buildNumber;
        emitState(std::move(next));
    } catch (...) {
        if (self)
            addError(std::current_exception());
    }
}

void FeedbackCubit::fail(FeedbackError error)
{
    // The form may have been closed while a send was under way; its failure is then dropped.
    if (isClosed())
        return;
    FeedbackState next = state();
    next.status = FeedbackStatus::failed;
    next.error = error;
    emitState(std::move(next));
}

QCoro::Task<void> FeedbackCubit::send(QString email, QString message)
{
    // The status becomes sending before the first co_await, so a second call during a transfer
    // ends here. A failed attempt passes and can be repeated.
    if (state().status == FeedbackStatus::sending || state().status == FeedbackStatus::sent)
        co_return;
    const QString text = message.trimmed();
    if (text.isEmpty())
        co_return;
    const QString address = email.trimmed();
    {
        // Published even if the checks below refuse the texts: the screen reports a failure only
        // when the status moves to failed from another one, so a repeated refusal needs this step
        // in between.
        FeedbackState next = state();
        next.status = FeedbackStatus::sending;
        next.error.reset();
        emitState(std::move(next));
    }
    // Refused here with the answers the server would give, before anything
    // leaves the device.
    if (codePointCount(text) > feedbackMaxLength) {
        // 2000 code points still pass; 2001 end here.
        fail(FeedbackError::messageTooLong);
        co_return;
    }
    if (!address.isEmpty() && !isPlausibleEmail(address)) {
        fail(FeedbackError::invalidEmail);
        co_return;
    }
    FeedbackMessage outgoing{text, address.isEmpty() ? std::nullopt : std::optional<QString>(address),
                             state().appVersion.value_or(QStringLiteral("unknown")), state().platform};

    QPointer<FeedbackCubit> self(this);
    // The cubit may be destroyed during the wait, and repository_ with it; this copy keeps the
    // repository alive until its send is over.
    const std::shared_ptr<FeedbackRepository> repository = repository_;
    std::optional<FeedbackError> failure;
    try {
        co_await repository->send(std::move(outgoing));
    } catch (const FeedbackException &error) {
        failure = error.error();
    } catch (...) {
        if (self)
            addError(std::current_exception());
        failure = FeedbackError::unexpected;
    }
    if (!self)
        co_return;
    if (failure) {
        fail(*failure);
        co_return;
    }
    FeedbackState next = state();
    next.status = FeedbackStatus::sent;
    emitState(std::move(next));
}

} // namespace korvel
