#pragma once

#include "core/platform/secure_store.h"
#include "features/maintenance/domain/maintenance.h"

#include <QString>
#include <exception>
#include <stdexcept>
#include <variant>

namespace korvel {

// A session request (register, refresh, renew) was refused with `status`.
class ServeAuthException : public std::runtime_error {
public:
    explicit ServeAuthException(int status);
    int status() const { return status_; }

private:
    int status_;
};

// A request that needs an account was made while signed out.
class ServeAccountRequiredException : public std::runtime_error {
public:
    ServeAccountRequiredException();
    static const ServeAccountRequiredException &instance();
};

// The account session was not renewed: the keyring would not keep the new
// one (`state`: locked or refusing, or gone), and the server would have spent
// the refresh token that the stored session holds.
class ServeKeyringException : public std::runtime_error {
public:
    explicit ServeKeyringException(KeyringState state);
    KeyringState state() const { return state_; }

private:
    KeyringState state_;
};

// The server is in a published maintenance window. The cause is the outage
// answer's status or the failure the request ended with.
class ServeMaintenanceException : public std::runtime_error {
public:
    using Cause = std::variant<int, std::exception_ptr>;
    ServeMaintenanceException(Maintenance maintenance, Cause cause);

    const Maintenance &maintenance() const { return maintenance_; }
    const Cause &cause() const { return cause_; }
    // The status when the cause is an answer (or a refused session request).
    std::optional<int> causeStatus() const;

private:
    Maintenance maintenance_;
    Cause cause_;
};

// A server answer that does not have the promised form. The text names the
// member, never its value.
class ServeFormatException : public std::runtime_error {
public:
    explicit ServeFormatException(const QString &detail);
};

} // namespace korvel
