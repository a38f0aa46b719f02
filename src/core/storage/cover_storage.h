#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace korvel {

// Cover files of titles. Only the operations the library state holder uses.
class CoverStorage {
public:
    virtual ~CoverStorage() = default;
    // Writes the bytes as a new file in the covers folder; its file: URI.
    virtual QCoro::Task<QUrl> store(QByteArray bytes, QString extension, QString id) = 0;
    // Deletes a file: cover of the covers folder; every other URI is ignored.
    virtual QCoro::Task<void> deleteCover(QUrl uri) = 0;
};

} // namespace korvel
