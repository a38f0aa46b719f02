// Every picture within the cover limits (16384 pixels a side, 8192 x 8192
// pixels in all) decodes, in every kind the cover picker offers, for a
// backup and when picked, without more memory than the kind needs, and
// large decodes wait for each other within the decoders' budget.
#include "core/storage/cover_picture.h"
#include "core/storage/picked_cover.h"
#include "cover_fixtures.h"
#include "support/gif_picture.h"
#include "support/process_memory.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtConcurrent>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

QImage grey(QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.fill(QColor(128, 128, 128));
    return image;
}

void put16(QByteArray &out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, int(value & 0xFFFF));
    put16(out, int(value >> 16));
}

// A grey GIF (Qt writes none): one colour, its LZW codes standing for ever
// longer runs of it, so that a picture of millions of pixels takes a few
// kilobytes.
QByteArray greyGif(QSize size)
{
    constexpr int minimumCodeSize = 2;
    constexpr int clear = 1 << minimumCodeSize;
    constexpr int end = clear + 1;
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    int width = minimumCodeSize + 1;
    int next = end + 1;
    bool first = true;
    const auto code = [&](int value) {
        bits |= quint32(value) << count;
        count += width;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
        // The width grows as the decoder's table does.
        if (value == clear) {
            width = minimumCodeSize + 1;
            next = end + 1;
            first = true;
        } else if (first) {
            first = false;
        } else if (next < 4096 && ++next == (1 << width) && width < 12) {
            ++width;
        }
    };
    const qint64 total = qint64(size.width()) * size.height();
    qint64 done = 0;
    while (done < total) {
        code(clear);
        code(1);
        ++done;
        // After a run of k pixels the table holds a code for k + 1 of them.
        for (qint64 run = 2; done < total && end + run - 1 < 4096; ++run) {
            const qint64 take = std::min(run, total - done);
            code(take == 1 ? 1 : end + int(take) - 1);
            done += take;
        }
    }
    code(end);
    if (count > 0)
        data += char(bits & 0xFF);

    return gifPicture(size, QByteArray::fromHex("000000808080ffffff404040"), minimumCodeSize, data);
}

// A grey bitmap, its rows run-length coded (Qt writes uncompressed ones,
// hundreds of megabytes at these sizes).
QByteArray greyRleBitmap(QSize size)
{
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y) {
        for (int left = size.width(); left > 0; left -= 255) {
            pixels += char(std::min(left, 255));
            pixels += char(1);
        }
        pixels += QByteArray("\0\0", 2);
    }
    pixels += QByteArray("\0\1", 2);
    const quint32 offset = 14 + 40 + 2 * 4;
    QByteArray bmp("BM");
    put32(bmp, offset + quint32(pixels.size()));
    put32(bmp, 0);
    put32(bmp, offset);
    put32(bmp, 40);
    put32(bmp, quint32(size.width()));
    put32(bmp, quint32(size.height()));
    put16(bmp, 1);
    put16(bmp, 8);
    put32(bmp, 1); // RLE8
    put32(bmp, quint32(pixels.size()));
    put32(bmp, 2835);
    put32(bmp, 2835);
    put32(bmp, 2);
    put32(bmp, 0);
    put32(bmp, 0x00000000);
    put32(bmp, 0x00808080);
    return bmp + pixels;
}

QByteArray picture(const QString &kind, QSize size)
{
    if (kind == u"png")
        return encodedImage(grey(size, QImage::Format_Grayscale8), "PNG");
    if (kind == u"png16")
        return encodedImage(grey(size, QImage::Format_Grayscale16), "PNG");
    if (kind == u"jpeg")
        return encodedImage(grey(size, QImage::Format_Grayscale8), "JPEG");
    if (kind == u"webp")
        return encodedImage(grey(size, QImage::Format_RGB32), "WEBP");
    if (kind == u"gif")
        return greyGif(size);
    if (kind == u"bmp")
        return greyRleBitmap(size);
    return {};
}

} // namespace

class CoverLimitsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKindDecodesAtTheLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        // What a pixel of the picture takes while it is decoded, at most:
        // JPEG is decoded at the size it is kept at; grey PNGs and
        // run-length bitmaps take a byte, GIF and WebP four. (HEIC is read
        // by libheif, which Qt's limit never stopped; encoding one of these
        // sizes takes minutes.)
        QTest::addColumn<double>("bytesPerPixel");
        // The widest and the largest picture the limits allow (WebP ends
        // at 16383 pixels a side). GIF and WebP, which take seconds to
        // decode whole, each at one of them.
        const QSize wide(CoverLimits::maxSide, int(CoverLimits::maxPixels / CoverLimits::maxSide));
        const QSize square(8192, 8192);
        const struct {
            const char *kind;
            double bytesPerPixel;
            QList<QSize> sizes;
        } kinds[] = {{"png", 1, {wide, square}},
                     {"jpeg", 0, {wide, square}},
                     {"webp", 4, {QSize(16383, wide.height())}},
                     {"gif", 4, {square}},
                     {"bmp", 1, {wide, square}}};
        for (const auto &row : kinds) {
            for (const QSize size : row.sizes)
                QTest::addRow("%s %dx%d", row.kind, size.width(), size.height())
                    << QString::fromLatin1(row.kind) << size << row.bytesPerPixel;
        }
    }

    void everyKindDecodesAtTheLimits()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(double, bytesPerPixel);
        const QByteArray bytes = picture(kind, size);
        QVERIFY2(bytes.size() <= CoverLimits::maxBytes, qPrintable(QString::number(bytes.size())));

        const PeakMemory memory;
        // As a backup brings it (backups take no bitmaps).
        if (kind != u"bmp") {
            QString problem;
            QVERIFY2(checkCoverPicture(bytes, &problem), qPrintable(problem));
        }
        // As the cover picker takes it.
        PreparedCover cover;
        try {
            cover = prepareCoverBytes(bytes);
        } catch (const CoverImageError &error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(cover.size.width(), PreparedCover::maxWidth);
        QCOMPARE(cover.size.height(), int(qint64(size.height()) * PreparedCover::maxWidth / size.width()));

        if (!memory.measurable())
            QSKIP("the peak of resident memory cannot be measured here");
        const double allowed = double(size.width()) * size.height() * bytesPerPixel / mebibyte * 1.2 + 64;
        QVERIFY2(memory.riseMiB() <= allowed,
                 qPrintable(QStringLiteral("%1 MiB, %2 allowed").arg(memory.riseMiB()).arg(allowed)));
    }

    // Three grey 16-bit PNGs of 8192 x 8192 take 128 MiB each while they are
    // read whole: decoded side by side they would take half as much again as
    // the decoders' budget, so one waits.
    void largeDecodesWaitForEachOther()
    {
        const QByteArray bytes = picture(QStringLiteral("png16"), QSize(8192, 8192));
        QCOMPARE(int(quint8(bytes.at(24))), 16);
        QCOMPARE(int(quint8(bytes.at(25))), 0);
        const PeakMemory memory;
        const QList<int> decodes{0, 1, 2};
        QThreadPool pool;
        pool.setMaxThreadCount(int(decodes.size()));
        const QList<bool> decoded = QtConcurrent::blockingMapped(&pool, decodes, [&bytes](int) {
            QString problem;
            return checkCoverPicture(bytes, &problem).has_value();
        });
        QCOMPARE(decoded, (QList<bool>{true, true, true}));
        if (!memory.measurable())
            QSKIP("the peak of resident memory cannot be measured here");
        const double allowed = double(CoverLimits::decodeBudgetBytes) / mebibyte + 64;
        QVERIFY2(memory.riseMiB() <= allowed,
                 qPrintable(QStringLiteral("%1 MiB, %2 allowed").arg(memory.riseMiB()).arg(allowed)));
    }
};

QTEST_GUILESS_MAIN(CoverLimitsTest)
#include "tst_cover_limits.moc"
