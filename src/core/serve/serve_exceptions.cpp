/*
 * Builds the error texts for serve requests and digs a status code out of a maintenance error. The
 * constructors compose the what() text once, in the runtime_error base, and keep any typed value
 * beside it. causeText() and causeStatus() read the same variant: one turns either alternative
 * into text, the other looks for a number in it.
 */
#include "core/serve/serve_exceptions.h"

#include "core/state/state_holder.h"

namespace korvel {

ServeAuthException::ServeAuthException(int status)
    : std::runtime_error(QStringLiteral("ServeAuthException(status %1)").arg(status).toStdString())
    , status_(status)
{
}

ServeAccountRequiredException::ServeAccountRequiredException()
    : std::runtime_error("ServeAccountRequiredException()")
{
}

const ServeAccountRequiredException &ServeAccountRequiredException::instance()
{
    static const ServeAccountRequiredException one;
    return one;
}

ServeKeyringException::ServeKeyringException(KeyringState state)
    : std::runtime_error(state == KeyringState::missing ? "ServeKeyringException(missing)" : "ServeKeyringException(locked)")
    , state_(state)
{
}

namespace {
QString causeText(const ServeMaintenanceException::Cause &cause)
{
    if (const int *status = std::get_if<int>(&cause))
        return QString::number(*status);
    return describeException(std::get<std::exception_ptr>(cause));
}
} // namespace

// The base is initialised before the members, so causeText() still sees the full `cause` before
// std::move takes it into cause_.
ServeMaintenanceException::ServeMaintenanceException(Maintenance maintenance, Cause cause)
    : std::runtime_error((QStringLiteral("ServeMaintenanceException(") + maintenanceCodeName(maintenance.code)
                          + QStringLiteral(", ") + causeText(cause) + QLatin1Char(')'))
                             .toStdString())
    , maintenance_(maintenance)
    , cause_(std::move(cause))
{
}

std::optional<int> ServeMaintenanceException::causeStatus() const
{
    if (const int *status = std::get_if<int>(&cause_))
        return *status;
    // The type behind an exception_ptr shows only by rethrowing it: a held ServeAuthException(401)
    // yields 401, while another type ends in the catch-all as none.
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(cause_));
    } catch (const ServeAuthException &refused) {
        return refused.status();
    } catch (...) {
        return std::nullopt;
    }
}

ServeFormatException::ServeFormatException(const QString &detail)
    : std::runtime_error((QStringLiteral("ServeFormatException(") + detail + QLatin1Char(')')).toStdString())
{
}

} // namespace korvel
