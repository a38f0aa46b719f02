/*
 * Writes the state changes and errors it is told of as lines of a single logging category.
 */
#include "app/app_bloc_observer.h"

namespace korvel {

// The warning threshold mutes both qCDebug calls below until a logging rule enables debug output.
Q_LOGGING_CATEGORY(lcState, "korvel.state", QtWarningMsg)

void AppBlocObserver::onChange(const StateHolder &holder, const QString &stateText)
{
    qCDebug(lcState).noquote() << holder.typeName() + QStringLiteral(": ") + stateText;
}

void AppBlocObserver::onError(const StateHolder &holder, const QString &error)
{
    qCDebug(lcState).noquote() << holder.typeName() + QStringLiteral(" failed") << error;
}

} // namespace korvel
