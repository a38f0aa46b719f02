#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace korvel {

// Where backup files come from and go to: the platform's save and open dialogs.
class BackupFileGateway {
public:
    virtual ~BackupFileGateway() = default;

    // Offers the bytes under a suggested file name; true when they were
    // written as the whole file, false when the user cancelled. A failed
    // write throws and leaves no partial file under the chosen name.
    virtual QCoro::Task<bool> save(QByteArray bytes, QString fileName) = 0;

    // Lets the user choose one file and answers its bytes; none when the
    // user cancelled. A file over the backup size limit throws
    // BackupException(tooLarge) without being read whole.
    virtual QCoro::Task<std::optional<QByteArray>> pick(QString dialogTitle) = 0;
};

} // namespace korvel
