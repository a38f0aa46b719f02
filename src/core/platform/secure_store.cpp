#include "core/platform/secure_store.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcSecureStore, "korvel.securestore")
}

QCoro::Task<bool> SecureStore::keepsSecrets()
{
    if (!isPersistent())
        co_return false;
    // Not a secret: only this run ever knows it.
    const QString value = QString::number(QRandomGenerator::system()->generate64(), 36);
    std::optional<QString> readBack;
    try {
        co_await write(checkEntry, value);
        readBack = co_await read(checkEntry);
    } catch (const std::exception &error) {
        qCDebug(lcSecureStore).noquote() << "keyring check failed:" << QString::fromUtf8(error.what());
        co_return false;
    }
    try {
        co_await remove(checkEntry);
    } catch (const std::exception &error) {
        // The keyring kept the value; the entry goes with the next check or wipe.
        qCDebug(lcSecureStore).noquote() << "keyring check entry not deleted:" << QString::fromUtf8(error.what());
    }
    // The store may have found out during the write that there is no keyring.
    co_return isPersistent() && readBack == value;
}

} // namespace korvel
