#pragma once

#include <QString>
#include <exception>

namespace korvel {

// Why a backup file could not be read, checked in this order.
enum class BackupError {
    notText,      // the bytes are not UTF-8
    invalidJson,  // the text is not JSON
    notABackup,   // not an object of format "korvel-library"
    newerVersion, // "version" is an integer above the one this program writes
    corrupted,    // "items" or "lists" cannot be read
    tooLarge,     // more bytes than can be held in memory; found before reading it
    stalled,      // the file stopped giving data (a pipe whose writer is silent)
};

QString backupErrorName(BackupError error);

// The one failure of reading a backup file. Nothing was changed when it is thrown.
class BackupException : public std::exception {
public:
    explicit BackupException(BackupError error);
    BackupError error() const { return error_; }
    const char *what() const noexcept override;
    // "BackupException(corrupted)"
    QString toString() const;

private:
    BackupError error_;
    QByteArray text_;
};

// How an imported backup meets the library.
enum class ImportMode {
    merge,   // add the backup to the library
    replace, // make the library equal to the backup
};

struct ImportSummary {
    int added = 0;
    int removed = 0;
    int updated = 0;
    // Covers of the file that were not taken (not a picture, too large, an
    // address the file may not bring); their titles came without them.
    int coversLeftOut = 0;

    // "(added: 3, removed: 0, updated: 9)", with ", coversLeftOut: 2" when
    // covers were left out.
    QString toString() const;
    friend bool operator==(const ImportSummary &, const ImportSummary &) = default;
};

} // namespace korvel
