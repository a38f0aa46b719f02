/*
 * Names the account errors and translates between them, server answers and exceptions. A refused
 * answer is classified by accountErrorForAnswer and travels as an AccountException, from which
 * accountErrorOf later recovers the error. Whatever fits no rule ends as unexpected.
 */
#include "features/account/domain/account_error.h"

#include "core/serve/serve_client.h"

namespace korvel {

QString accountErrorName(AccountError error)
{
    // No default branch, so compilers can warn when a new error has no name here. Values without a
    // case of their own fall through to "unexpected".
    switch (error) {
    case AccountError::invalidPhrase:
        return QStringLiteral("invalidPhrase");
    case AccountError::unknownKey:
        return QStringLiteral("unknownKey");
    case AccountError::invalidCode:
        return QStringLiteral("invalidCode");
    case AccountError::pairingExpired:
        return QStringLiteral("pairingExpired");
    case AccountError::rateLimited:
        return QStringLiteral("rateLimited");
    case AccountError::network:
        return QStringLiteral("network");
    case AccountError::maintenance:
        return QStringLiteral("maintenance");
    case AccountError::keyringMissing:
        return QStringLiteral("keyringMissing");
    case AccountError::keyringLocked:
        return QStringLiteral("keyringLocked");
    case AccountError::unexpected:
        break;
    }
    return QStringLiteral("unexpected");
}

QString toString(AccountError error)
{
    return QStringLiteral("AccountError.") + accountErrorName(error);
}

AccountException::AccountException(AccountError error, std::exception_ptr cause)
    : std::runtime_error(("AccountException(" + accountErrorName(error) + ")").toStdString())
    , error_(error)
    , cause_(std::move(cause))
{
}

QString AccountException::toString() const
{
    return QStringLiteral("AccountException(") + accountErrorName(error_) + QLatin1Char(')');
}

AccountError accountErrorForAnswer(int status, const QByteArray &body)
{
    // The first rule that matches wins: the code is looked at before the status.
    const std::optional<QString> code = serveErrorCode(body);
    // An answer without a code matches none of the code rules. A 404 with "invalid_key" gives
    // unknownKey, but a 404 with "rate_limited" gives pairingExpired, as the status is checked in
    // between.
    if (code == QLatin1String("invalid_key"))
        return AccountError::unknownKey;
    if (status == 404)
        return AccountError::pairingExpired;
    if (code == QLatin1String("pairing_used"))
        return AccountError::pairingExpired;
    if (code == QLatin1String("rate_limited"))
        return AccountError::rateLimited;
    return AccountError::unexpected;
}

AccountError accountErrorOf(const std::exception_ptr &failure)
{
    // Rethrowing a null exception_ptr is undefined, so null is answered first. Rethrowing is the
    // way to learn the type of a held exception.
    if (!failure)
        return AccountError::unexpected;
    try {
        std::rethrow_exception(failure);
    } catch (const AccountException &error) {
        return error.error();
    } catch (...) {
        return AccountError::unexpected;
    }
}

bool failureIsAccountException(const std::exception_ptr &failure)
{
    // Tells apart what accountErrorOf merges: an AccountException that says unexpected and a
    // foreign exception.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const AccountException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace korvel
