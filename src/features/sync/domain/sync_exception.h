#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace korvel {

// Why a sync run failed. Never stored or sent.
enum class SyncError {
    network,         // the server could not be reached
    maintenance,     // a published maintenance window is active
    sessionExpired,  // the device's account session was refused
    accountRequired, // no account, or the server says this needs one
    decrypt,         // a record or blob does not open with this chain's key
    reset,           // the server reset the chain's data
    server,          // anything else
    // The device's sign-in could not be read at start: the keyring is
    // missing, or locked (or refusing, or silent).
    keyringMissing,
    keyringLocked,
    // Signed out at start, while the bookkeeping still names the chain this
    // device was in: its session was refused, or the data folder was moved
    // and its sign-in stayed behind. Its library and changes are kept.
    disconnected,
    // The session was due for renewal, but the keyring would not keep the
    // renewed one (locked or refusing): nothing was renewed.
    sessionUnkept,
};

QString syncErrorName(SyncError error);

// The one failure of the sync layer. Its text never holds record bodies,
// tokens or addresses: only the error, the status and the cause's own text.
class SyncException : public std::runtime_error {
public:
    explicit SyncException(SyncError error, std::optional<int> status = std::nullopt,
                           std::exception_ptr cause = nullptr);
    // A cause that is a description rather than a caught exception.
    SyncException(SyncError error, std::optional<int> status, const QString &cause);

    SyncError error() const { return error_; }
    std::optional<int> status() const { return status_; }
    std::exception_ptr cause() const { return cause_; }
    // "SyncException(<error>[, status <n>][, <cause>])"
    QString toString() const { return text_; }

private:
    static QString textOf(SyncError error, std::optional<int> status, const QString &cause);

    SyncError error_;
    std::optional<int> status_;
    std::exception_ptr cause_;
    QString text_;
};

} // namespace korvel
