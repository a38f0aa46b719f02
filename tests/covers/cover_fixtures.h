#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QColor>
#include <QImage>
#include <QString>
#include <QThread>
#include <atomic>
#include <exception>
#include <optional>

namespace korvel::test {

// Runs a task to completion and rethrows its failure. (QCoro::waitFor, under
// test::await, never returns when the awaited task throws.)
template <class T>
T awaitOrThrow(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr *failure) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await inner;
        } catch (...) {
            *failure = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitOrThrow(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<void> inner, std::exception_ptr *failure) -> QCoro::Task<void> {
        try {
            co_await inner;
        } catch (...) {
            *failure = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// Encoded test images with a known size and colour.
QByteArray encodedImage(QSize size, const char *format = "PNG", QColor colour = QColor(200, 40, 60));

// A loopback HTTP server on its own thread (so a slow answer does not stall
// the client under test). Paths:
//   /cover.png   a 60x90 PNG (any query is ignored)
//   /missing.png 404
//   /big.png     a body of `bigBytes` bytes
//   /slow.png    the PNG after `slowMs` milliseconds
//   /text        200 with a text body
// Stops and joins its thread when destroyed.
class CoverTestServer : public QThread {
public:
    CoverTestServer();
    ~CoverTestServer() override;

    bool start();
    QString url(const QString &path) const;
    int hits(const QString &path) const;
    int totalHits() const { return total_.load(); }

    qint64 bigBytes = 256 * 1024;
    int slowMs = 1500;

protected:
    void run() override;

private:
    std::atomic<quint16> port_{0};
    std::atomic<bool> listening_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> cover_{0};
    std::atomic<int> missing_{0};
    std::atomic<int> big_{0};
    std::atomic<int> slow_{0};
    std::atomic<int> text_{0};
    std::atomic<int> total_{0};
};

} // namespace korvel::test
