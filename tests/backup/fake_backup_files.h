#pragma once

#include "core/async/shared_outcome.h"
#include "features/backup/domain/backup_file_gateway.h"

#include <QList>
#include <functional>
#include <optional>

namespace korvel::test {

// The file dialogs as the tests answer them. With `hold` set, each call
// waits until release() is called, so a test can look at an action while it runs.
class FakeBackupFiles final : public BackupFileGateway {
public:
    QCoro::Task<bool> save(QString fileName, Producer produce) override
    {
        co_await waitIfHeld();
        if (saveError)
            std::rethrow_exception(saveError);
        if (!saveAnswer)
            co_return false;
        auto sink = std::make_shared<MemoryBackupSink>();
        co_await produce(sink);
        savedBytes = sink->take();
        savedNames << fileName;
        co_return true;
    }

    QCoro::Task<std::optional<QByteArray>> pick(QString dialogTitle) override
    {
        pickTitles << dialogTitle;
        co_await waitIfHeld();
        if (pickError)
            std::rethrow_exception(pickError);
        // A copy: co_return of a member moves out of it.
        std::optional<QByteArray> answer = pickAnswer;
        co_return answer;
    }

    void release()
    {
        hold = false;
        gate.resolve();
    }

    bool saveAnswer = true;
    std::exception_ptr saveError;
    std::optional<QByteArray> pickAnswer;
    std::exception_ptr pickError;
    bool hold = false;

    QByteArray savedBytes;
    QStringList savedNames;
    QStringList pickTitles;

private:
    QCoro::Task<void> waitIfHeld()
    {
        if (hold) {
            const SharedOutcome<void> waiting = gate;
            co_await waiting;
        }
    }

    SharedOutcome<void> gate;
};

} // namespace korvel::test
