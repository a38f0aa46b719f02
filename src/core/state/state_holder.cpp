/*
 * Passes on state changes, errors and failed writes of state holders, first to the one global
 * observer and then as Qt signals. publishChange() and addError() fetch the observer anew on each
 * call, so a replacement takes effect at the next report. reportFailedWrite() goes through
 * addError() and then adds a localized message.
 */
#include "core/state/state_holder.h"

#include "core/storage/storage_failure.h"
#include "l10n/texts.h"

#include <QMutex>
#include <stdexcept>

namespace korvel {

namespace {
QMutex observerMutex;
std::shared_ptr<StateObserver> &observerSlot()
{
    static std::shared_ptr<StateObserver> slot;
    return slot;
}
} // namespace

void setGlobalStateObserver(std::shared_ptr<StateObserver> observer)
{
    QMutexLocker lock(&observerMutex);
    observerSlot() = std::move(observer);
}

// The returned copy keeps the observer alive through its callback even if another is set
// meanwhile. The lock is released by then, so the callback can set an observer without a deadlock.
std::shared_ptr<StateObserver> globalStateObserver()
{
    QMutexLocker lock(&observerMutex);
    return observerSlot();
}

FailedWrites &FailedWrites::instance()
{
    static FailedWrites writes;
    return writes;
}

QString describeException(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so null is answered before the try.
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

StateHolder::StateHolder(QObject *parent)
    : QObject(parent)
{
}

StateHolder::~StateHolder() = default;

QString StateHolder::typeName() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    // For "korvel::Foo" the last "::" is at 6 and mid(8) leaves "Foo"; without a namespace the
    // result is -1 and the name stays whole.
    const auto cut = name.lastIndexOf(QLatin1String("::"));
    return cut >= 0 ? name.mid(cut + 2) : name;
}

void StateHolder::close()
{
    if (closed_)
        return;
    // Set before onClose(), so a close() called again from there or from a slot returns at once.
    closed_ = true;
    onClose();
    Q_EMIT closedChanged();
}

void StateHolder::addError(const std::exception_ptr &error)
{
    addError(describeException(error));
}

void StateHolder::addError(const QString &error)
{
    if (auto observer = globalStateObserver())
        observer->onError(*this, error);
    Q_EMIT errorReported(error);
}

void StateHolder::reportFailedWrite(const std::exception_ptr &error)
{
    addError(error);
    // The observer and errorReported have had the plain error text by now; the two signals below
    // carry the localized one.
    const QString message = failedWriteMessage(Texts::instance()->localizations(), error);
    Q_EMIT writeFailed(message);
    Q_EMIT FailedWrites::instance().reported(message);
}

void StateHolder::publishChange(const QString &stateText)
{
    if (auto observer = globalStateObserver())
        observer->onChange(*this, stateText);
    Q_EMIT changed();
}

} // namespace korvel
