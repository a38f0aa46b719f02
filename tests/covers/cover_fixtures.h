#pragma once

#include "support/heic_picture.h"
#include "support/test_support.h"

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

// Encoded test images with a known size and colour.
QByteArray encodedImage(QSize size, const char *format = "PNG", QColor colour = QColor(200, 40, 60));
// The image as a file of that format.
QByteArray encodedImage(const QImage &image, const char *format);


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
