/*
 * Builds pictures in memory, cuts or tags some of them byte by byte, and runs them through cover
 * preparation. Refusals go through a file on disk, once directly and once through the asynchronous
 * call, while accepted pictures go in as bytes and are decoded again to compare size, format and
 * colour. Completeness of JPEG data is also checked by itself, and the HEIC tests are skipped
 * where no HEIC picture can be encoded.
 */
#include "cover_fixtures.h"
#include "core/storage/cover_picture.h"
#include "core/storage/heif_image.h"
#include "core/storage/picked_cover.h"
#include "core/widgets/cover_image_provider.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Left half red, right half blue: the orientation shows where red ended up.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y) {
        // Integer division leaves the middle column of an odd width blue: 16,385 px gives 8,192
        // red columns and 8,193 blue ones.
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return image;
}

// The JPEG with an EXIF orientation tag (6: to be shown turned a quarter
// clockwise) right after its start marker.
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // The lengths are given here and below because the literals contain zero bytes, at which a
    // QByteArray made from a plain string would end.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);       // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                      // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, 1 value
    // The high byte goes first to match the big-endian header, so 6 becomes 0 and 6. The two zeros
    // after it fill the entry's four-byte value field.
    exif += char(orientation >> 8);
    exif += char(orientation & 0xFF);
    exif += QByteArray(2, '\0');
    exif += QByteArray(4, '\0');                           // no next IFD
    // A JPEG segment length counts its own two bytes but not the marker. The EXIF data is 32
    // bytes, so the length is 34.
    const int length = int(exif.size()) + 2;
    QByteArray segment;
    segment += char(0xFF);
    segment += char(0xE1);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    // The first two bytes are the start marker; the new segment goes between it and the untouched
    // rest.
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// Undecodable bytes give a null image, whose size then fails the callers' comparisons.
QImage decoded(const PreparedCover &cover)
{
    return QImage::fromData(cover.bytes);
}

} // namespace

// A picked cover is decoded, scaled to at most 800 px wide and encoded again;
// what is no image, too large or cut off is refused.
class PickedCoverTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QString &name, const QByteArray &bytes)
    {
        // WriteOnly truncates, so rows that share the name "cut.jpg" do not mix their contents.
        const QString path = dir_.filePath(name);
        QFile file(path);
        // qFatal ends the whole run, since the QtTest macros return without a value and cannot be
        // used in a function that returns a path.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encodedImage(halves(QSize(400, 600)), "JPEG");
        QTest::newRow("not an image") << "notes.jpg" << QByteArray("These are my notes, not a picture.\n");
        QTest::newRow("empty file") << "empty.png" << QByteArray();
        QTest::newRow("truncated JPEG") << "cut.jpg" << jpeg.left(jpeg.size() / 2);
        // The last two bytes are the end marker, so the picture data itself is still whole here.
        QTest::newRow("JPEG without its end marker") << "cut.jpg" << jpeg.left(jpeg.size() - 2);
        QTest::newRow("truncated PNG")
            << "cut.png" << encodedImage(halves(QSize(300, 300)), "PNG").left(200);
        // One pixel over the limit on one side only; with a height of 2 the picture has just
        // 32,770 pixels, so the side length is what counts.
        QTest::newRow("wider than 16,384 px") << "wide.png" << encodedImage(halves(QSize(16'385, 2)), "PNG");
        QTest::newRow("taller than 16,384 px") << "tall.png" << encodedImage(halves(QSize(2, 16'385)), "PNG");
        QByteArray huge = jpeg;
        // Zeros bring the file to exactly one byte over the limit. Bytes after the end marker do
        // not make a JPEG incomplete, as jpegCompleteness shows, so the size is the only reason to
        // refuse it.
        huge.append(QByteArray(PreparedCover::maxFileBytes + 1 - jpeg.size(), '\0'));
        QTest::newRow("larger than 20 MB") << "huge.jpg" << huge;
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = write(name, bytes);
        try {
            prepareCoverFile(path);
            QFAIL("the file was taken");
        } catch (const CoverImageError &error) {
            QVERIFY2(!error.message().isEmpty(), "a refusal says why");
        }
        // Off the UI thread the same refusal arrives as the same error.
        bool refused = false;
        try {
            await(prepareCover(path));
        } catch (const CoverImageError &) {
            refused = true;
        }
        QVERIFY(refused);
    }

    void missingFileIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(CoverImageError, prepareCoverFile(dir_.filePath(QStringLiteral("gone.jpg"))));
    }

    // Only the width is limited to 800 px; the height follows in proportion, so 1600 x 2400
    // becomes 800 x 1200.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("extension");
        QTest::newRow("large JPEG scaled to 800 px wide")
            << encodedImage(halves(QSize(1600, 2400)), "JPEG") << QSize(800, 1200) << ".jpg";
        QTest::newRow("small picture is never enlarged")
            << encodedImage(halves(QSize(300, 450)), "PNG") << QSize(300, 450) << ".jpg";
        // The factor is 800 / 10,000 = 0.08, and 20 * 0.08 = 1.6 is rounded to 2; cutting off the
        // fraction would give 1.
        QTest::newRow("exactly 10,000 px") << encodedImage(halves(QSize(10'000, 20)), "PNG") << QSize(800, 2) << ".jpg";
        // The width of 600 is under 800, so the height stays at 9,000 even though it is far
        // larger.
        QTest::newRow("tall picture keeps its width")
            << encodedImage(halves(QSize(600, 9000)), "JPEG") << QSize(600, 9000) << ".jpg";
        QImage translucent(QSize(1000, 500), QImage::Format_ARGB32);
        translucent.fill(qRgba(10, 200, 30, 128));
        QTest::newRow("transparency stays, as PNG") << encodedImage(translucent, "PNG") << QSize(800, 400) << ".png";
        // The format has an alpha channel but each pixel is fully opaque, so the choice between
        // PNG and JPEG has to look at the pixels, not at the format.
        QImage opaqueAlpha(QSize(200, 300), QImage::Format_ARGB32);
        opaqueAlpha.fill(qRgba(10, 200, 30, 255));
        QTest::newRow("an alpha channel without transparency is a JPEG")
            << encodedImage(opaqueAlpha, "PNG") << QSize(200, 300) << ".jpg";
    }
    void accepted()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, extension);
        const PreparedCover cover = prepareCoverBytes(bytes);
        QCOMPARE(cover.extension, extension);
        QCOMPARE(cover.size, size);
        // The size is compared twice: as reported with the cover, and as found in the encoded
        // bytes.
        const QImage image = decoded(cover);
        QCOMPARE(image.size(), size);
        QCOMPARE(cover.mediaType(), extension == QLatin1String(".png") ? QStringLiteral("image/png")
                                                                         : QStringLiteral("image/jpeg"));
    }

    void orientationIsApplied()
    {
        // Stored as 400x200 with the left half red, to be shown turned a
        // quarter clockwise: 200x400 with red on top.
        const QByteArray bytes = withOrientation(encodedImage(halves(QSize(400, 200)), "JPEG"), 6);
        // QBuffer needs a pointer to a byte array it may change, and the original is const.
        QByteArray copy = bytes;
        QBuffer probeBuffer(&copy);
        probeBuffer.open(QIODevice::ReadOnly);
        QImageReader probe(&probeBuffer);
        // Makes sure first that Qt reads the hand-built tag; without this, a broken tag would look
        // like a fault in the preparation.
        QCOMPARE(probe.transformation(), QImageIOHandler::TransformationRotate90);
        const PreparedCover cover = prepareCoverBytes(bytes);
        QCOMPARE(cover.size, QSize(200, 400));
        // The result carries no orientation of its own: it is upright.
        const QImage image = decoded(cover);
        QCOMPARE(image.size(), QSize(200, 400));
        // Both points lie well inside their half, 50 px from the top and from the bottom, and the
        // thresholds leave room for JPEG losses.
        QVERIFY(qRed(image.pixel(100, 50)) > 200 && qBlue(image.pixel(100, 50)) < 60);
        QVERIFY(qBlue(image.pixel(100, 350)) > 200 && qRed(image.pixel(100, 350)) < 60);
    }

    void jpegCompleteness_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        const QByteArray jpeg = encodedImage(halves(QSize(64, 64)), "JPEG");
        QTest::newRow("whole") << jpeg << true;
        QTest::newRow("trailing bytes after the end") << jpeg + QByteArray("xyz") << true;
        QTest::newRow("cut in the scan") << jpeg.left(jpeg.size() - 40) << false;
        QTest::newRow("cut in the headers") << jpeg.left(20) << false;
        QTest::newRow("no JPEG") << QByteArray("\x89PNG\r\n\x1a\n") << false;
    }
    void jpegCompleteness()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        QCOMPARE(jpegIsComplete(bytes), complete);
    }

    void thumbnailEndMarkerDoesNotMakeACutFileWhole()
    {
        // An EXIF segment holding a whole thumbnail (with its own end marker)
        // before a main picture that is cut off.
        const QByteArray main = encodedImage(halves(QSize(64, 64)), "JPEG");
        const QByteArray thumbnail = encodedImage(halves(QSize(8, 8)), "JPEG");
        QByteArray app1 = QByteArray("Exif\0\0", 6) + thumbnail;
        const int length = int(app1.size()) + 2;
        QByteArray file = main.left(2);
        file += char(0xFF);
        file += char(0xE1);
        file += char((length >> 8) & 0xFF);
        file += char(length & 0xFF);
        file += app1;
        file += main.mid(2);
        // The end marker inside the segment must not end the check early either: the whole file
        // counts as complete.
        QVERIFY(jpegIsComplete(file));
        // The cut takes the main picture's end marker and leaves the thumbnail's, so a plain
        // search for an end marker would accept this file.
        QVERIFY(!jpegIsComplete(file.left(file.size() - 30)));
    }

    void heicIsDecodedWithLibheif()
    {
        const std::optional<QByteArray> heic = encodedHeic(QSize(1200, 1800));
        if (!heic)
            QSKIP("this libheif cannot encode HEIC");
        // The first 32 bytes have to be enough to recognise the format.
        QVERIFY(looksLikeHeif(heic->left(32)));
        QCOMPARE(heifImageSize(*heic), std::optional(QSize(1200, 1800)));
        const PreparedCover cover = prepareCoverBytes(*heic);
        QCOMPARE(cover.extension, QStringLiteral(".jpg"));
        QCOMPARE(cover.size, QSize(800, 1200));
        const QImage image = decoded(cover);
        const QColor centre = image.pixelColor(400, 600);
        // The colour has been through two lossy encodings, HEIC and then JPEG, so each channel may
        // be off by up to 11.
        QVERIFY2(qAbs(centre.red() - 30) < 12 && qAbs(centre.green() - 140) < 12 && qAbs(centre.blue() - 90) < 12,
                 qPrintable(centre.name()));
        // A cut-off HEIC file is no picture.
        QVERIFY_THROWS_EXCEPTION(CoverImageError, prepareCoverBytes(heic->left(heic->size() / 2)));
    }

    void heicCoversShowInTheViews()
    {
        const std::optional<QByteArray> heic = encodedHeic(QSize(60, 90));
        if (!heic)
            QSKIP("this libheif cannot encode HEIC");
        QByteArray bytes = *heic;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString error;
        // 60 x 90 shrinks to 40 x 60 by the same factor on both sides, so nothing has to be
        // cropped or padded.
        const QImage image = decodeCoverImage(buffer, QSize(40, 60), true, 0, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(40, 60));
    }
};

QTEST_MAIN(PickedCoverTest)
#include "tst_picked_cover.moc"
