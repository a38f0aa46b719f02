#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvel {

// Where the content of a backup file goes as it is written, piece by piece
// in order. Called off the UI thread, one call at a time; throws when the
// bytes cannot be written.
class BackupSink {
public:
    virtual ~BackupSink() = default;
    virtual void write(QByteArrayView bytes) = 0;
};

// A sink that keeps the bytes in memory.
class MemoryBackupSink final : public BackupSink {
public:
    void write(QByteArrayView bytes) override { bytes_.append(bytes); }
    QByteArray take() { return std::exchange(bytes_, QByteArray()); }

private:
    QByteArray bytes_;
};

// Where backup files come from and go to: the platform's save and open dialogs.
class BackupFileGateway {
public:
    // Writes a file's whole content into the sink it is given.
    using Producer = std::function<QCoro::Task<void>(std::shared_ptr<BackupSink>)>;

    virtual ~BackupFileGateway() = default;

    // Asks where to save, suggesting a file name, then has `produce` write
    // the content straight into that file: true when it was written whole,
    // false when the user cancelled (nothing is produced then). When
    // producing or writing fails, the failure is thrown and the chosen file
    // is left as it was (a file that was there keeps its content).
    virtual QCoro::Task<bool> save(QString fileName, Producer produce) = 0;

    // Lets the user choose one file and answers its bytes; none when the
    // user cancelled. Throws BackupException(tooLarge) for a file that
    // cannot be held in memory, found without reading it whole, and
    // BackupException(stalled) when the file stops giving data.
    virtual QCoro::Task<std::optional<QByteArray>> pick(QString dialogTitle) = 0;
};

} // namespace korvel
