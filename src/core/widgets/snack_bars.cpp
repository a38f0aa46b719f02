/*
 * Holds the one snack bar on show as plain fields that QML reads, all announced by a single
 * signal. Both show() overloads end in showEntry(), which first clears the previous entry through
 * hideCurrent(). The timer, a dismissal and the action button also leave through hideCurrent(), so
 * the timer and the stored action are dropped in one place.
 */
#include "core/widgets/snack_bars.h"

#include "core/state/state_holder.h"

#include <QDebug>

namespace korvel {

SnackBars::SnackBars(QObject *parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(displayMilliseconds);
    // Coarse timers may fire up to 5 % early; the time on show is a promise.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SnackBars::hideCurrent);
    // A change the person made that could not be stored is always said.
    connect(&FailedWrites::instance(), &FailedWrites::reported, this,
            [this](const QString &message) { show(message, QString(), std::function<void()>()); });
}

SnackBars::~SnackBars() = default;

void SnackBars::show(const QString &message, const QString &actionLabel, const QJSValue &onAction)
{
    std::function<void()> action;
    if (onAction.isCallable()) {
        action = [onAction]() mutable {
            const QJSValue result = onAction.call();
            if (result.isError())
                qWarning().noquote() << "Snack bar action failed:" << result.toString();
        };
    }
    showEntry(message, actionLabel, std::move(action));
}

void SnackBars::show(const QString &message, const QString &actionLabel, std::function<void()> onAction)
{
    showEntry(message, actionLabel, std::move(onAction));
}

void SnackBars::showEntry(const QString &message, const QString &actionLabel, std::function<void()> onAction)
{
    hideCurrent();
    showing_ = true;
    message_ = message;
    actionLabel_ = actionLabel;
    onAction_ = std::move(onAction);
    ++serial_;
    // With an action label the timer stays stopped, since hideCurrent() above has just stopped it.
    if (actionLabel_.isEmpty())
        timer_.start();
    Q_EMIT currentChanged();
}

void SnackBars::hideCurrent()
{
    timer_.stop();
    if (!showing_)
        return;
    // The message and label keep their values after hiding; showing_ alone tells whether they
    // count.
    showing_ = false;
    onAction_ = nullptr;
    Q_EMIT currentChanged();
}

void SnackBars::dismiss()
{
    hideCurrent();
}

void SnackBars::triggerAction()
{
    if (!showing_ || actionLabel_.isEmpty())
        return;
    // Taken out before hideCurrent() clears onAction_, and run last, so that a snack bar the
    // action shows is not hidden again.
    std::function<void()> action = std::move(onAction_);
    hideCurrent();
    if (action)
        action();
}

} // namespace korvel
