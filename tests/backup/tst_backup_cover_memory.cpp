// A backup file can hold small files of enormous pictures (a grey HEIC of
// thousands of pixels a side takes a few kilobytes). Importing one must not
// take gigabytes: every picture is decoded within a budget that the decoders
// share, and never copied at its full size.
#include "backup_fixture.h"

#include "support/heic_picture.h"
#include "support/process_memory.h"

#include <QFile>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

QByteArray solidPng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class BackupCoverMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void largePicturesImportWithinTheDecodeBudget_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("type");
        // Each takes about 150 MB to decode whole; eight of them side by
        // side took well over a gigabyte.
        QTest::newRow("heic, 4096 x 4096") << encodedHeic(QSize(4096, 4096), Qt::gray).value_or(QByteArray())
                                           << QByteArray("image/heic");
        QTest::newRow("png, 5600 x 5600") << solidPng(QSize(5600, 5600)) << QByteArray("image/png");
    }

    void largePicturesImportWithinTheDecodeBudget()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, type);
        if (picture.isEmpty())
            QSKIP("this libheif cannot encode HEIC");
        constexpr int covers = 8;
        QByteArray items = "[";
        const QByteArray uri = "data:" + type + ";base64," + picture.toBase64();
        for (int i = 0; i < covers; ++i) {
            if (i > 0)
                items += ", ";
            items += "{\"id\": \"t" + QByteArray::number(i) + "\", \"type\": \"movie\", \"title\": \"T\", \"cover\": \""
                + uri + "\", \"addedAt\": \"2020-01-01T00:00:00Z\"}";
        }
        const QByteArray file = backupText(items + "]");
        picture.clear();

        BackupLibrary library;
        const PeakMemory memory;
        if (!memory.measurable())
            QSKIP("the peak of resident memory cannot be measured here");
        // Decoded one after another within the budget: seconds each on a busy
        // machine. What is measured here is memory, not time.
        const ImportSummary summary = settle(library.service->importLibrary(file, ImportMode::merge), 180000);
        const long riseMiB = long(memory.riseMiB());
        qInfo("peak resident memory rose by %ld MiB", riseMiB);

        QCOMPARE(summary, (ImportSummary{covers, 0, 0, 0}));
        // Kept as they came.
        QCOMPARE(library.coverFiles().size(), covers);
        QVERIFY2(riseMiB < 400, qPrintable(QStringLiteral("%1 MiB").arg(riseMiB)));
    }
};

QTEST_GUILESS_MAIN(BackupCoverMemoryTest)
#include "tst_backup_cover_memory.moc"
