#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <stdexcept>

namespace korvel {

// Why an account, pairing or device operation failed (never stored).
enum class AccountError {
    invalidPhrase,  // the typed words are not a recovery phrase
    unknownKey,     // the server knows no chain for this key
    invalidCode,    // a pairing code that is not usable here
    pairingExpired, // the pairing code expired or was already used
    rateLimited,    // too many attempts
    network,        // the server could not be reached
    maintenance,    // a published maintenance window
    unexpected,     // anything else
    keyringMissing, // a sign-in here would last only until the program ends
    keyringLocked,  // the keyring is there but locked, refusing or silent
};

// "invalidPhrase", ...
QString accountErrorName(AccountError error);
// "AccountError.invalidPhrase", ...
QString toString(AccountError error);

// The one failure of the account layer. The cause, where there is one, is
// the failure it came from; its text form never shows the cause.
class AccountException : public std::runtime_error {
public:
    explicit AccountException(AccountError error, std::exception_ptr cause = nullptr);

    AccountError error() const { return error_; }
    const std::exception_ptr &cause() const { return cause_; }
    QString toString() const;

private:
    AccountError error_;
    std::exception_ptr cause_;
};

// The error of a refused server answer (any status outside 200 to 299),
// from its status and its error body {"error": {"code": text}}.
AccountError accountErrorForAnswer(int status, const QByteArray &body);

// The error a failure stands for: an AccountException's own, anything else
// unexpected. For the state holders, which never leave a failure unshown.
AccountError accountErrorOf(const std::exception_ptr &failure);
bool failureIsAccountException(const std::exception_ptr &failure);

} // namespace korvel
