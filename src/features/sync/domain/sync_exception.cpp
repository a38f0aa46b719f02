/*
 * Turns a sync failure into an exception whose text is composed once from the error name, the
 * optional status and the cause. Both public constructors end in the one taking a text cause, so
 * what() and toString() carry the same message.
 */
#include "features/sync/domain/sync_exception.h"

#include "core/state/state_holder.h"

namespace korvel {

QString syncErrorName(SyncError error)
{
    switch (error) {
    case SyncError::network:
        return QStringLiteral("network");
    case SyncError::maintenance:
        return QStringLiteral("maintenance");
    case SyncError::sessionExpired:
        return QStringLiteral("sessionExpired");
    case SyncError::accountRequired:
        return QStringLiteral("accountRequired");
    case SyncError::decrypt:
        return QStringLiteral("decrypt");
    case SyncError::reset:
        return QStringLiteral("reset");
    case SyncError::server:
        return QStringLiteral("server");
    case SyncError::keyringMissing:
        return QStringLiteral("keyringMissing");
    case SyncError::keyringLocked:
        return QStringLiteral("keyringLocked");
    case SyncError::disconnected:
        return QStringLiteral("disconnected");
    case SyncError::sessionUnkept:
        return QStringLiteral("sessionUnkept");
    }
    // Reached when the value matches no enumerator, as after a cast from an integer.
    return QStringLiteral("server");
}

QString SyncException::textOf(SyncError error, std::optional<int> status, const QString &cause)
{
    // Error server with status 503 and cause "timeout" gives "SyncException(server, status 503,
    // timeout)"; absent parts vanish along with their commas.
    QString text = QStringLiteral("SyncException(") + syncErrorName(error);
    if (status)
        text += QStringLiteral(", status ") + QString::number(*status);
    if (!cause.isEmpty())
        text += QStringLiteral(", ") + cause;
    return text + QLatin1Char(')');
}

SyncException::SyncException(SyncError error, std::optional<int> status, std::exception_ptr cause)
    : SyncException(error, status, cause ? describeException(cause) : QString())
{
    // Set in the body because a delegating constructor cannot initialize members itself. A null
    // cause adds no text.
    cause_ = std::move(cause);
}

SyncException::SyncException(SyncError error, std::optional<int> status, const QString &cause)
    : std::runtime_error(textOf(error, status, cause).toStdString())
    , error_(error)
    , status_(status)
    , text_(textOf(error, status, cause))
{
}

} // namespace korvel
