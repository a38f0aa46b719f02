#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace korvel {

class AppLocalizations;

// Why a file or the database could not be read or written, in the terms a
// person can act on.
enum class StorageProblem {
    other,
    permissionDenied,
    diskFull,
    readOnly,
    inUse,
    damaged,
    // A folder, a link, a pipe or a device where a file belongs.
    notAFile,
};

struct StorageFailure {
    StorageProblem problem = StorageProblem::other;
    // The file (or folder) concerned; empty when unknown.
    QString file;
    // The system's own words, shown when the problem is `other`.
    QString systemText;

    friend bool operator==(const StorageFailure &, const StorageFailure &) = default;
};

// A file or folder that could not be used, with what went wrong.
class StorageError : public std::runtime_error {
public:
    StorageError(const std::string &message, StorageFailure failure)
        : std::runtime_error(message)
        , failure_(std::move(failure))
    {
    }
    const StorageFailure &failure() const { return failure_; }

private:
    StorageFailure failure_;
};

// The problem an operating-system error number stands for.
StorageProblem storageProblemOfErrno(int error);

// What failed, for the errors of the database, the preference file and the
// cover files; none for every other error.
std::optional<StorageFailure> storageFailureOf(const std::exception_ptr &error);

// Why `file` cannot be written, found by asking the file system (the file,
// else the nearest folder above it that exists, and whether it takes a few
// bytes): for libraries that report a failed write without the reason.
StorageFailure probeWriteFailure(const QString &file);
// The same for reading `file`.
StorageFailure probeReadFailure(const QString &file);

// Whether this process may create files in `folder` (a read-only mount
// counts as not, whoever runs the program).
bool canWriteIn(const QString &folder);

// Texts a person reads. The reason alone ("permission denied"), in the
// language of `texts`; for `other` the system's words.
QString storageReasonText(const AppLocalizations &texts, const StorageFailure &failure);
// A change that could not be saved: "Couldn’t save the change: <reason>".
// Any other error gives its own text as the reason.
QString failedWriteMessage(const AppLocalizations &texts, const std::exception_ptr &error);
// A file needed at start-up: "Can’t open <file>: <reason>"; any other error
// its own text.
QString openFailureMessage(const AppLocalizations &texts, const std::exception_ptr &error);

} // namespace korvel
