/*
 * Checks the way from a cover's address to a decoded picture, and the disk cache that web covers
 * pass through on that way. load() turns an address into a provider id, requests it and waits for
 * the finish, while the cache's own tests call fetch() on it directly. init() builds a temporary
 * folder, a cache with tight limits and a provider over both for every test and data row. Tests
 * that need the web start a server of their own, whose request counts tell a download from a cache
 * hit.
 */
#include "cover_fixtures.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_cache_manager.h"
#include "core/widgets/cover_image_provider.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace korvel;
using namespace korvel::test;

namespace {
// Result of one load(): finished stays false when the wait ran out, and image stays null unless
// the load finished without an error.
struct Loaded {
    QImage image;
    QString error;
    bool finished = false;
};

// Reduces an image source to the id that Qt Quick would hand the provider. Without scheme and host
// it still starts with a slash, which mid(1) drops, so /abc becomes abc.
QString idOf(const QUrl &source)
{
    return source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
}
} // namespace

class CoverImageProviderTest : public QObject {
    Q_OBJECT

    Loaded load(const QString &uri, QSize size = {}, bool crop = false, qreal radius = 0, int waitMs = 5000)
    {
        // The response belongs to the caller, hence the unique_ptr. The spy is attached only after
        // the request returns, so load() relies on the finish being emitted later than that.
        std::unique_ptr<QQuickImageResponse> response(provider_->requestImageResponse(idOf(coverImageSource(uri, crop, radius)), size));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        Loaded loaded;
        loaded.finished = finished.wait(waitMs);
        // Delivered exactly once.
        QTest::qWait(20);
        // The response's own text is appended to this message below, so a second finish fails any
        // test that expects an empty error.
        if (finished.count() > 1)
            loaded.error = QStringLiteral("finished %1 times").arg(finished.count());
        if (!loaded.finished)
            return loaded;
        loaded.error += response->errorString();
        if (loaded.error.isEmpty()) {
            // textureFactory() passes ownership to the caller, so the factory is deleted here once
            // its image has been taken.
            std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
            if (factory)
                loaded.image = factory->image();
        }
        return loaded;
    }

    QString coverFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(covers_).filePath(name);
        writeFile(path, bytes);
        return QUrl::fromLocalFile(path).toString();
    }

private slots:
    // Runs before each data row, not once per test function, so rows never see one another's files
    // or cache entries.
    void init()
    {
        base_ = std::make_unique<QTemporaryDir>();
        covers_ = QDir(base_->path()).filePath(QStringLiteral("covers"));
        QVERIFY(QDir().mkpath(covers_));
        cache_ = std::make_unique<CoverCacheManager>(QDir(base_->path()).filePath(QStringLiteral("cache/coverCache")));
        CoverCacheManager::Limits limits;
        // Tight enough for the server's default answers to break them: /big.png sends 256 KiB
        // against 64 KiB here, and /slow.png waits 1500 ms against 400 ms.
        limits.maxBytes = 64 * 1024;
        limits.timeout = std::chrono::milliseconds(400);
        cache_->setLimits(limits);
        provider_ = std::make_unique<CoverImageProvider>(covers_, cache_.get());
    }

    // The provider holds a plain pointer to the cache, so it goes first; the server goes last,
    // when nothing is left to ask it.
    void cleanup()
    {
        provider_.reset();
        cache_.reset();
        server_.reset();
    }

    void imageSourceRoundTrips_data()
    {
        QTest::addColumn<QString>("uri");
        // The addresses hold characters with a meaning of their own in a URL, such as # or ? or
        // %2F, which must survive being packed into another URL.
        QTest::newRow("file with spaces and unicode") << QStringLiteral("file:///home/a b/Ünïcode/c#d.jpg");
        QTest::newRow("https with query") << QStringLiteral("https://img.example.org/t/p/w500/a.jpg?x=1&y=%2F");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,iVBORw0KGgo+/=");
    }

    void imageSourceRoundTrips()
    {
        QFETCH(QString, uri);
        // Only the address, crop and radius are compared below; the last argument, 7, must merely
        // not disturb them.
        const QUrl source = coverImageSource(uri, true, 0.125, 7);
        QCOMPARE(source.scheme(), QStringLiteral("image"));
        QCOMPARE(source.host(), QStringLiteral("cover"));
        const auto request = parseCoverImageId(idOf(source));
        QVERIFY(request.has_value());
        QCOMPARE(request->uri, QUrl(uri));
        QVERIFY(request->crop);
        QCOMPARE(request->radius, 0.125);
    }

    // Decoding honours the requested size without enlarging, and a crop
    // gives exactly the requested aspect ratio.
    void fileCoversDecodeAtTheRequestedSize_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<QSize>("expected");
        // An unset size asks for the natural one.
        QTest::newRow("natural size") << QSize(40, 60) << QSize() << false << QSize(40, 60);
        QTest::newRow("scaled down") << QSize(400, 600) << QSize(100, 150) << false << QSize(100, 150);
        // The smaller factor wins: 100/400 is 0.25 and 150/400 is 0.375, so both sides shrink by
        // 0.25 to 100 x 100.
        QTest::newRow("fit keeps aspect") << QSize(400, 400) << QSize(100, 150) << false << QSize(100, 100);
        // A zero height leaves the height free: 80/400 is 0.2, and 600 x 0.2 gives 120.
        QTest::newRow("width only") << QSize(400, 600) << QSize(80, 0) << false << QSize(80, 120);
        QTest::newRow("crop square to 2:3") << QSize(400, 400) << QSize(100, 150) << true << QSize(100, 150);
        // The largest 2:3 part of 900 x 300 is 200 x 300, and scaling it by 0.4 gives 80 x 120.
        QTest::newRow("crop wide to 2:3") << QSize(900, 300) << QSize(80, 120) << true << QSize(80, 120);
        QTest::newRow("never enlarged") << QSize(20, 30) << QSize(200, 300) << false << QSize(20, 30);
        // Cropping 30 x 30 to 2:3 leaves 20 x 30, which is already below 200 x 300 and so stays as
        // it is.
        QTest::newRow("small crop keeps aspect") << QSize(30, 30) << QSize(200, 300) << true << QSize(20, 30);
    }

    void fileCoversDecodeAtTheRequestedSize()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, requested);
        QFETCH(bool, crop);
        QFETCH(QSize, expected);
        // The bytes are PNG under a .jpg name, so a decoder that went by the suffix alone would
        // fail here.
        const QString uri = coverFile(QStringLiteral("title-1.jpg"), encodedImage(natural, "PNG"));
        const Loaded loaded = load(uri, requested, crop);
        QVERIFY(loaded.finished);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.size(), expected);
    }

    void roundedCornersAreTransparent()
    {
        const QString uri = coverFile(QStringLiteral("round-1.png"), encodedImage(QSize(100, 150), "PNG", Qt::blue));
        // A radius of 0.2 pixels could not clear a whole corner pixel, so the checks below also
        // pin down that the radius is relative to the picture and not a pixel count.
        const Loaded loaded = load(uri, QSize(100, 150), true, 0.2);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(qAlpha(loaded.image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(loaded.image.pixel(99, 149)), 0);
        QCOMPARE(loaded.image.pixelColor(50, 75), QColor(Qt::blue));
    }

    // Decoded covers are kept for the next request of the same file, but a
    // file written anew under the same name shows its new picture.
    void aRewrittenCoverFileIsDecodedAgain()
    {
        const QString uri = coverFile(QStringLiteral("again-1.png"), encodedImage(QSize(100, 150), "PNG", Qt::blue));
        Loaded loaded = load(uri, QSize(100, 150), true, 0.1);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.pixelColor(50, 75), QColor(Qt::blue));
        loaded = load(uri, QSize(100, 150), true, 0.1);
        QCOMPARE(loaded.image.pixelColor(50, 75), QColor(Qt::blue));

        const QString path = QUrl(uri).toLocalFile();
        const QDateTime before = QFileInfo(path).lastModified();
        writeFile(path, encodedImage(QSize(100, 150), "PNG", Qt::red));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Two writes can fall into the same tick of the file system's clock, so the new time is
        // set by hand to 10 s past the old one.
        QVERIFY(file.setFileTime(before.addSecs(10), QFileDevice::FileModificationTime));
        file.close();
        loaded = load(uri, QSize(100, 150), true, 0.1);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.pixelColor(50, 75), QColor(Qt::red));
    }

    // A data folder moved or renamed after its covers were stored: titles
    // still name the old folder, and the covers show from the new one.
    void aMovedDataFolderShowsItsCovers()
    {
        QDir base(base_->path());
        QVERIFY(base.mkpath(QStringLiteral("A/covers")));
        const QString stored = base.filePath(QStringLiteral("A/covers/moved-1700000000000000.png"));
        writeFile(stored, encodedImage(QSize(20, 30), "PNG", Qt::green));
        QVERIFY(base.rename(QStringLiteral("A"), QStringLiteral("B")));
        // The provider made by init() looks in the usual covers folder, so this test needs one
        // over the renamed folder.
        provider_ = std::make_unique<CoverImageProvider>(base.filePath(QStringLiteral("B/covers")), cache_.get());

        // The address still says A/covers, which no longer exists, so the picture can only be
        // found by looking for its file name in B/covers.
        const Loaded loaded = load(QUrl::fromLocalFile(stored).toString());
        QVERIFY(loaded.finished);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.pixelColor(10, 15), QColor(Qt::green));
    }

    // Everything that cannot become a picture fails (the view then shows the
    // placeholder) and finishes once.
    void brokenCoversFail_data()
    {
        // QtTest builds the rows before init() has made the folders for them, so %covers and %base
        // stand in for the paths until the test body replaces them.
        QTest::addColumn<QString>("uri");
        QTest::newRow("missing file") << QStringLiteral("file://%covers/missing-1.jpg");
        QTest::newRow("corrupt bytes") << QStringLiteral("file://%covers/corrupt-1.jpg");
        QTest::newRow("truncated png") << QStringLiteral("file://%covers/truncated-1.png");
        QTest::newRow("heic") << QStringLiteral("file://%covers/photo-1.heic");
        QTest::newRow("outside the folder") << QStringLiteral("file://%base/outside.png");
        QTest::newRow("dot-dot out of the folder") << QStringLiteral("file://%covers/../outside.png");
        QTest::newRow("symlink out of the folder") << QStringLiteral("file://%covers/link-1.png");
        // Opening a pipe waits for a writer, for ever: it fails at once.
        QTest::newRow("named pipe") << QStringLiteral("file://%covers/pipe-1.jpg");
        QTest::newRow("folder") << QStringLiteral("file://%covers/folder-1.jpg");
        QTest::newRow("broken data") << QStringLiteral("data:image/png;base64,@@@@");
        QTest::newRow("data that is no image") << QStringLiteral("data:image/png;base64,aGVsbG8=");
        QTest::newRow("sync-blob") << QStringLiteral("sync-blob:0123abcd?type=image/png");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/cover.png");
        QTest::newRow("empty") << QString();
    }

    void brokenCoversFail()
    {
        QFETCH(QString, uri);
        writeFile(QDir(covers_).filePath(QStringLiteral("corrupt-1.jpg")), QByteArray("\xff\xd8\xff\xe0 this is no jpeg at all", 26));
        // 40 bytes hold the 8-byte PNG signature and the 25-byte IHDR chunk but no pixel data, so
        // the size can still be read and the failure comes only while decoding.
        writeFile(QDir(covers_).filePath(QStringLiteral("truncated-1.png")), encodedImage(QSize(50, 50)).left(40));
        // What an HEIC file starts with; no image plug-in here decodes it.
        writeFile(QDir(covers_).filePath(QStringLiteral("photo-1.heic")), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
        const QString outside = QDir(base_->path()).filePath(QStringLiteral("outside.png"));
        // A valid picture, so the rows that lead to it can fail only because of where it lies, not
        // because of its content.
        writeFile(outside, encodedImage(QSize(10, 10)));
        QVERIFY(QFile::link(outside, QDir(covers_).filePath(QStringLiteral("link-1.png"))));
#ifdef Q_OS_UNIX
        // Without a writer on the other end, a plain blocking open for reading would hang here and
        // load() would report an unfinished request.
        QCOMPARE(::mkfifo(QFile::encodeName(QDir(covers_).filePath(QStringLiteral("pipe-1.jpg"))).constData(), 0600), 0);
#endif
        QVERIFY(QDir(covers_).mkdir(QStringLiteral("folder-1.jpg")));

        QString resolved = uri;
        resolved.replace(QStringLiteral("%covers"), covers_).replace(QStringLiteral("%base"), base_->path());
        const Loaded loaded = load(resolved, QSize(60, 90), true);
        QVERIFY(loaded.finished);
        QVERIFY(!loaded.error.isEmpty());
        // A failure must not hand out a half-decoded picture along with its error, which matters
        // most for the truncated file.
        QVERIFY(loaded.image.isNull());
    }

    void dataCoversDecode()
    {
        const QByteArray png = encodedImage(QSize(30, 45), "PNG", Qt::green);
        const Loaded loaded = load(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.size(), QSize(30, 45));
        QCOMPARE(loaded.image.pixelColor(10, 10), QColor(Qt::green));
    }

    void webCovers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("shown");
        QTest::newRow("success") << "/cover.png" << true;
        QTest::newRow("not found") << "/missing.png" << false;
        QTest::newRow("larger than the limit") << "/big.png" << false;
        QTest::newRow("slower than the time-out") << "/slow.png" << false;
        QTest::newRow("not an image") << "/text" << false;
    }

    void webCovers()
    {
        QFETCH(QString, path);
        QFETCH(bool, shown);
        // Kept in a member so that cleanup() stops the server thread even when a failed check
        // leaves the test early.
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());

        QElapsedTimer clock;
        clock.start();
        const Loaded loaded = load(server_->url(path), QSize(60, 90), true);
        QVERIFY(loaded.finished);
        QCOMPARE(loaded.error.isEmpty(), shown);
        // Exactly one hit in every row: the request did reach the server, and a failed download
        // was not tried again. The slow path counts before it sleeps, so it shows up here too.
        QCOMPARE(server_->hits(path), 1);
        if (shown) {
            QCOMPARE(loaded.image.size(), QSize(60, 90));
            QVERIFY(QFile::exists(cache_->cacheFileOf(QUrl(server_->url(path)))));
        } else {
            // Failures are not cached.
            QVERIFY(!QFile::exists(cache_->cacheFileOf(QUrl(server_->url(path)))));
        }
        // The limit of 400 ms plus the 20 ms that load() waits afterwards stays well below the
        // server's 1500 ms.
        if (path == u"/slow.png")
            QVERIFY2(clock.elapsed() < server_->slowMs, "the time-out did not cut the slow download");
    }

    void webCoversAreServedFromTheDiskCache()
    {
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        const QString uri = server_->url(QStringLiteral("/cover.png"));
        QVERIFY(load(uri, QSize(60, 90)).error.isEmpty());
        QCOMPARE(server_->hits(QStringLiteral("/cover.png")), 1);

        // A new cache over the same folder (as after a restart) needs no download.
        cache_ = std::make_unique<CoverCacheManager>(cache_->directory());
        // The old provider still points at the cache just destroyed, so nothing may be requested
        // before it is replaced too.
        provider_ = std::make_unique<CoverImageProvider>(covers_, cache_.get());
        const Loaded again = load(uri, QSize(30, 45));
        QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
        QCOMPARE(again.image.size(), QSize(30, 45));
        QCOMPARE(server_->hits(QStringLiteral("/cover.png")), 1);
    }

    void concurrentRequestsShareOneDownload()
    {
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        const QString id = idOf(coverImageSource(server_->url(QStringLiteral("/cover.png"))));
        std::unique_ptr<QQuickImageResponse> first(provider_->requestImageResponse(id, QSize(60, 90)));
        // Requested before the event loop runs again, so the first download cannot have been
        // delivered yet. The sizes differ, which means that the download is shared although each
        // response needs its own scaled picture.
        std::unique_ptr<QQuickImageResponse> second(provider_->requestImageResponse(id, QSize(20, 30)));
        QSignalSpy firstDone(first.get(), &QQuickImageResponse::finished);
        QSignalSpy secondDone(second.get(), &QQuickImageResponse::finished);
        QVERIFY(waitUntil([&] { return firstDone.count() == 1 && secondDone.count() == 1; }));
        QVERIFY(first->errorString().isEmpty());
        QVERIFY(second->errorString().isEmpty());
        QCOMPARE(server_->hits(QStringLiteral("/cover.png")), 1);
    }

    void nonWebSchemesAreNeverFetched_data()
    {
        QTest::addColumn<QString>("uri");
        // Aims at the test server's real port, so a fetch that ignored the scheme would arrive
        // there.
        QTest::newRow("ftp") << "ftp://127.0.0.1:%port/cover.png";
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("no host") << "http:///cover.png";
        QTest::newRow("sync-blob") << "sync-blob:abc";
    }

    void nonWebSchemesAreNeverFetched()
    {
        QFETCH(QString, uri);
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        const QUrl url(QString(uri).replace(QStringLiteral("%port"), QString::number(QUrl(server_->url({})).port())));
        // Asks the cache itself, without the provider in front, so the refusal has to come from
        // fetch(); an exception of another type fails the test too.
        QVERIFY_THROWS_EXCEPTION(CoverFetchError, test::await(cache_->fetch(url)));
        QCOMPARE(server_->totalHits(), 0);
        // A refused fetch need not have created the folder, so a missing one passes as well as an
        // empty one.
        QVERIFY(!QDir(cache_->directory()).exists() || QDir(cache_->directory()).isEmpty());
    }

    void staleEntriesAreFetchedAgain()
    {
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        const QUrl url(server_->url(QStringLiteral("/cover.png")));
        test::await(cache_->fetch(url));
        QFile entry(cache_->cacheFileOf(url));
        QVERIFY(entry.open(QIODevice::ReadWrite));
        // The age of an entry is read from its file's modification time, so setting that back 181
        // days stands for the waiting. The entry itself stays whole, and only its age can cause
        // the second download.
        QVERIFY(entry.setFileTime(QDateTime::currentDateTimeUtc().addDays(-181), QFileDevice::FileModificationTime));
        entry.close();
        test::await(cache_->fetch(url));
        QCOMPARE(server_->hits(QStringLiteral("/cover.png")), 2);
    }

    void theCacheKeepsAtMostItsFileLimit()
    {
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        // Starts from the limits in force, so the size limit and time-out set by init() stay as
        // they are.
        CoverCacheManager::Limits limits = cache_->limits();
        limits.maxFiles = 2;
        cache_->setLimits(limits);
        QList<QUrl> urls;
        for (int i = 0; i < 3; ++i) {
            // The query makes each address a cache entry of its own, while the server answers all
            // three from the same route.
            urls << QUrl(server_->url(QStringLiteral("/cover.png?n=%1").arg(i)));
            test::await(cache_->fetch(urls.last()));
            // Distinct modification times, so "least recently used" is defined.
            QFile entry(cache_->cacheFileOf(urls.last()));
            QVERIFY(entry.open(QIODevice::ReadWrite));
            // Gives the entries times 100, 90 and 80 s in the past. During the third fetch the
            // first two already have theirs and the new file is younger than both, so entry 0 is
            // the one to go.
            entry.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-100 + i * 10), QFileDevice::FileModificationTime);
        }
        // The third write evicted the oldest.
        const QStringList files = QDir(cache_->directory()).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        QVERIFY(!QFile::exists(cache_->cacheFileOf(urls.at(0))));
        QVERIFY(QFile::exists(cache_->cacheFileOf(urls.at(2))));
    }

    void emptyCacheRemovesEveryEntry()
    {
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        test::await(cache_->fetch(QUrl(server_->url(QStringLiteral("/cover.png?a")))));
        test::await(cache_->fetch(QUrl(server_->url(QStringLiteral("/cover.png?b")))));
        QCOMPARE(QDir(cache_->directory()).entryList(QDir::Files).size(), 2);
        test::await(cache_->emptyCache());
        QCOMPARE(QDir(cache_->directory()).entryList(QDir::Files).size(), 0);
    }

    // The cache touches only files it wrote: a link where an entry belongs
    // is neither read nor written through but replaced, and a person's file
    // in its folder outlives the file limit and the emptying.
    void theCacheTouchesOnlyItsOwnFiles()
    {
        server_ = std::make_unique<CoverTestServer>();
        QVERIFY(server_->start());
        CoverCacheManager::Limits limits = cache_->limits();
        limits.maxFiles = 1;
        cache_->setLimits(limits);
        QVERIFY(QDir().mkpath(cache_->directory()));
        const QString holiday = QDir(cache_->directory()).filePath(QStringLiteral("holiday.jpg"));
        writeFile(holiday, "holiday");
        QFile old(holiday);
        QVERIFY(old.open(QIODevice::ReadWrite));
        // At 400 days this is by far the oldest file in the folder, so an eviction that went by
        // age alone would take it first.
        QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-400), QFileDevice::FileModificationTime));
        old.close();
        const QString theirs = QDir(base_->path()).filePath(QStringLiteral("notes.txt"));
        writeFile(theirs, "a person's notes");
        const QUrl first(server_->url(QStringLiteral("/cover.png?1")));
        const QString entry = cache_->cacheFileOf(first);
        // Planted before the first fetch, so the cache finds a readable file at the entry's path
        // that it did not write.
        QVERIFY(QFile::link(theirs, entry));

        const QByteArray picture = test::await(cache_->fetch(first));
        QVERIFY(picture != "a person's notes");
        QCOMPARE(server_->totalHits(), 1);
        QVERIFY(!QFileInfo(entry).isSymLink());
        QCOMPARE(contentOf(entry), picture);
        test::await(cache_->fetch(QUrl(server_->url(QStringLiteral("/cover.png?2")))));
        // With maxFiles at 1 the second entry pushes out the first, and not the older holiday.jpg.
        QVERIFY(!QFile::exists(entry));
        test::await(cache_->emptyCache());
        // Hidden files are listed too, so a leftover temporary file with a dot name would show up
        // here.
        QCOMPARE(QDir(cache_->directory()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("holiday.jpg")});
        QCOMPARE(contentOf(holiday), QByteArray("holiday"));
        QCOMPARE(contentOf(theirs), QByteArray("a person's notes"));
    }

    void processCacheLivesInThePerUserCacheDirectory()
    {
        TempDataDir data;
        const QString directory = CoverCacheManager::instance().directory();
        QCOMPARE(directory, QDir(AppPaths::cacheDirectory()).filePath(QStringLiteral("coverCache")));
        // Rules out a folder directly under the shared temporary directory; one deeper below it
        // still passes.
        QVERIFY(!directory.startsWith(QDir::tempPath() + QStringLiteral("/coverCache")));
    }

private:
    // Members are destroyed in reverse order, so the provider goes before the cache it points to,
    // and the folder goes last.
    std::unique_ptr<QTemporaryDir> base_;
    QString covers_;
    std::unique_ptr<CoverCacheManager> cache_;
    std::unique_ptr<CoverImageProvider> provider_;
    std::unique_ptr<CoverTestServer> server_;
};

QTEST_MAIN(CoverImageProviderTest)
#include "tst_cover_image_provider.moc"
