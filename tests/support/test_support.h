#pragma once

#include "core/async/task.h"
#include "core/time/clock.h"

#include <QColor>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace korvel::test {

// A private data directory for one test: KORVEL_DATA_DIR points at it while
// the object lives. The test's process gets a runtime folder of its own as
// well (see usePrivateRuntimeFolder).
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// Points HOME (and the user folders) at `home` while it lives, so the
// documents folder is `home`/Documents whether that exists or not.
class HomeFolder {
public:
    explicit HomeFolder(const QString &home);
    ~HomeFolder();

private:
    QByteArray home_;
    QByteArray config_;
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(Instant start = instantFromMillis(1'700'000'000'000))
        : now_(start)
    {
    }
    Instant now() const override { return now_; }
    void set(Instant instant) { now_ = instant; }
    template <class D>
    void advance(D duration)
    {
        now_ += std::chrono::duration_cast<std::chrono::microseconds>(duration);
    }

private:
    Instant now_;
};

// Points XDG_RUNTIME_DIR of this process, and of every program it starts, at
// a folder of its own for as long as the process runs: sockets and locks of
// the programs a test starts never meet those of other tests or of a
// program the person runs, as Qt's shared fallback folder would let them.
void usePrivateRuntimeFolder();

// The bytes of a file; empty where it cannot be read.
QByteArray fileBytes(const QString &path);
// The bytes of a file, or "<missing>" where it cannot be read (so that a
// file gone differs from an empty one).
QByteArray contentOf(const QString &path);
// Writes `bytes` as the whole of a file; a failure fails the test.
void writeFile(const QString &path, const QByteArray &bytes);

// The contrast ratio of two colours as the accessibility guidelines define
// it: 1 for the same, 21 for black on white.
double contrast(const QColor &a, const QColor &b);

// Runs a task to completion in a nested event loop and returns its result
// (or rethrows its exception).
template <class T>
T await(QCoro::Task<T> &&task)
{
    return runBlocking(std::move(task));
}

// Processes events until `condition` holds or `timeoutMs` passes.
template <class F>
bool waitUntil(F condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace korvel::test
