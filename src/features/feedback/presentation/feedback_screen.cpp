/*
 * Adapts a FeedbackCubit to a QML view: the state getters read the cubit's current state, and its
 * change notice is translated into the signals the view binds to. A copy of the last seen state
 * lets stateChanged compare old and new, so sentChanged and failed mark transitions and not mere
 * states. Without a cubit those getters give false or an empty text, and send does nothing.
 */
#include "features/feedback/presentation/feedback_screen.h"

#include "app/app_info.h"
#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "l10n/texts.h"

#include <QHash>
#include <QLoggingCategory>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcFeedbackScreen, "korvel.feedback.screen")
}

FeedbackScreen::FeedbackScreen(QObject *parent)
    : QObject(parent)
{
    try {
        cubit_ = serviceLocator().get<FeedbackCubit>();
    } catch (const std::exception &error) {
        // Only a program that was not wired up gets here.
        qCWarning(lcFeedbackScreen) << "feedback form without state holder:" << error.what();
        // attach() dereferences cubit_, so it must not run here. The other methods test the
        // pointer before they use it.
        return;
    }
    attach();
}

FeedbackScreen::FeedbackScreen(std::shared_ptr<FeedbackCubit> cubit, QObject *parent)
    : QObject(parent)
    , cubit_(std::move(cubit))
{
    attach();
}

FeedbackScreen::~FeedbackScreen()
{
    // Ownership is shared, so the cubit can live on after this screen; it is closed here and not
    // left to its destructor.
    if (cubit_)
        cubit_->close();
}

void FeedbackScreen::attach()
{
    // The starting point for the first comparison in stateChanged.
    shown_ = cubit_->state();
    connect(cubit_.get(), &StateHolder::changed, this, &FeedbackScreen::stateChanged);
}

void FeedbackScreen::stateChanged()
{
    const FeedbackState previous = shown_;
    // Updated before the signals go out, so if a handler causes another change, the nested call
    // compares against this state and not an outdated one.
    shown_ = cubit_->state();
    emit changed();
    // Only a step into or out of sent counts: from editing to sending the view gets changed()
    // alone.
    if ((previous.status == FeedbackStatus::sent) != (shown_.status == FeedbackStatus::sent))
        emit sentChanged();
    // Every failed attempt passed through sending, so a second failure of the
    // same kind shows its message again.
    if (shown_.status == FeedbackStatus::failed && previous.status != FeedbackStatus::failed && shown_.error) {
        // A refused address has no text here and so gives no failed signal; the changed() above
        // already refreshes emailRefused.
        const QString message = errorText(Texts::instance()->localizations(), *shown_.error);
        if (!message.isEmpty())
            emit failed(message);
    }
}

bool FeedbackScreen::sending() const
{
    return cubit_ && cubit_->state().status == FeedbackStatus::sending;
}

bool FeedbackScreen::sent() const
{
    return cubit_ && cubit_->state().status == FeedbackStatus::sent;
}

bool FeedbackScreen::emailRefused() const
{
    // Both parts are needed: the error is read only together with the failed status, and an absent
    // error compares unequal to invalidEmail.
    return cubit_ && cubit_->state().status == FeedbackStatus::failed
        && cubit_->state().error == FeedbackError::invalidEmail;
}

QString FeedbackScreen::includesText() const
{
    if (!cubit_ || !cubit_->state().appVersion)
        return {};
    return Texts::instance()->localizations().feedbackIncludes(AppInfo::productName(), *cubit_->state().appVersion,
                                                               platformDisplayName(cubit_->state().platform));
}

QUrl FeedbackScreen::privacyPolicy() const
{
    return AppInfo::privacyPolicy();
}

void FeedbackScreen::send(const QString &email, const QString &message)
{
    // The cubit's coroutine takes both texts by value, so the references received here need not
    // outlive this call.
    if (cubit_)
        spawn(cubit_->send(email, message), "sending feedback");
}

QString FeedbackScreen::platformDisplayName(const QString &platform)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("android"), QStringLiteral("Android")}, {QStringLiteral("ios"), QStringLiteral("iOS")},
        {QStringLiteral("macos"), QStringLiteral("macOS")},     {QStringLiteral("windows"), QStringLiteral("Windows")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},     {QStringLiteral("web"), QStringLiteral("Web")},
    };
    // The second argument is the fallback. Keys match exactly, case included, so "Linux" is not
    // found and comes back as it is.
    return names.value(platform, platform);
}

QString FeedbackScreen::errorText(const AppLocalizations &texts, FeedbackError error)
{
    switch (error) {
    case FeedbackError::network:
        return texts.feedbackErrorNetwork();
    case FeedbackError::rateLimited:
        return texts.feedbackErrorRateLimited();
    case FeedbackError::messageTooLong:
        // The text receives the same constant the cubit checks against, so the shown limit follows
        // any change of it.
        return texts.feedbackErrorTooLong(feedbackMaxLength);
    case FeedbackError::unexpected:
        return texts.feedbackErrorUnexpected();
    case FeedbackError::invalidEmail:
        return {};
    }
    return {};
}

} // namespace korvel
