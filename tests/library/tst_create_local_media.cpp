/*
 * Drives the form for a hand-entered title against a real database, repository, bloc and cover
 * directory, with test doubles for the clock, the ids and the file dialog. init() builds that
 * chain before each test and data row, and cleanup() takes it down from the form back to the
 * database. In between, a test sets the form's fields, picks files with pick(), and calls saved()
 * to send the form and get back the item the library shows. Listing the cover directory tells
 * whether a picture was really stored or only previewed.
 */
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/create_local_media.h"
#include "features/library/presentation/library_bloc.h"
#include "library_fixture.h"
#include "support/fake_platform.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QDir>
#include <QImageWriter>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {
// The encoding follows the transparency: JPEG has no alpha channel, so a translucent picture has
// to be a PNG.
QByteArray picture(QSize size, bool translucent = false)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(translucent ? qRgba(200, 40, 60, 100) : qRgba(200, 40, 60, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, translucent ? "PNG" : "JPEG").write(image);
    return bytes;
}
} // namespace

// A title entered by hand: the form's state, the picked cover (refused
// pictures store nothing) and what is sent to the library.
class TestCreateLocalMedia : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    std::shared_ptr<SqliteLibraryRepository> titles;
    std::shared_ptr<FakeClock> clock;
    // The form receives this as a plain pointer, so the form has to be destroyed first.
    std::unique_ptr<LibraryBloc> bloc;
    std::shared_ptr<FakeFileSelector> selector;
    std::unique_ptr<CreateLocalMedia> form;
    QTemporaryDir files;

    // Opening for writing truncates, so data rows can reuse a name such as "cover.jpg". The file
    // is flushed and closed when `out` goes out of scope.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile out(files.filePath(name));
        // The test macros return without a value, which a helper that returns one cannot do, so a
        // broken setup aborts the program instead.
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write a test file");
        out.write(bytes);
        return out.fileName();
    }

    QStringList storedCovers() const
    {
        // A directory that does not exist yet lists as empty, so this also works before the first
        // cover is stored.
        return QDir(FileCoverStorage::defaultCoversDirectory()).entryList(QDir::Files);
    }

    // Saves and waits for the library to show the new title.
    MediaItem saved(const QString &title, const QString &description = {})
    {
        // Taken before saving, so that the wait below looks for exactly one more title.
        const qsizetype before = bloc->state().items().size();
        // The newest first, also when several are saved in one test.
        clock->advance(std::chrono::seconds(1));
        if (!form->save(title, description))
            qFatal("the form did not save");
        // The title may show before the form has finished; waiting for both leaves the form ready
        // for another save in the same test.
        if (!waitUntil([&] { return bloc->state().items().size() == before + 1 && !form->saving(); }))
            qFatal("the title did not arrive");
        return bloc->state().items().first();
    }

    // Picks `path` and waits until the pick has finished.
    void pick(std::optional<QString> path)
    {
        // No path stands for a dialog the user cancelled.
        selector->next = std::move(path);
        form->pickCover();
        // A failure here returns from pick() only: it is recorded, but the calling test carries
        // on.
        QVERIFY(waitUntil([&] { return !form->picking(); }));
    }

private slots:
    void init()
    {
        store = std::make_unique<LibraryDb>();
        titles = std::make_shared<SqliteLibraryRepository>(store->db);
        clock = std::make_shared<FakeClock>();
        bloc = std::make_unique<LibraryBloc>(titles, std::make_shared<SequentialIds>(),
                                             std::make_shared<FileCoverStorage>(), clock);
        bloc->add(LibraryStarted{});
        // The form is attached only after the library has loaded, so saved() counts from a settled
        // list.
        QVERIFY(waitUntil([&] { return bloc->state().isLoaded(); }));
        selector = std::make_shared<FakeFileSelector>();
        CreateLocalMedia::installFileSelector(selector);
        form = std::make_unique<CreateLocalMedia>();
        form->setBloc(bloc.get());
    }

    void cleanup()
    {
        // The order matters: the form goes before the bloc it points to, the bloc finishes its
        // work before the repository is disposed, and the database closes last.
        form.reset();
        // The selector is installed for the whole class, not for one form, so it has to be taken
        // out again here.
        CreateLocalMedia::installFileSelector(nullptr);
        QVERIFY(waitUntil([&] { return !bloc->isProcessing(); }));
        bloc.reset();
        await(titles->dispose());
        titles.reset();
        store.reset();
    }

    void aSeriesStartsAtTheFirstEpisode()
    {
        QVERIFY(form->isSeries());
        // Blanks around the title and the description are removed, while the space inside the
        // title and the letter with a macron stay.
        const MediaItem item = saved(QStringLiteral("  Kōbe Nights "), QStringLiteral("  A port at night.  "));
        QCOMPARE(item.title, QStringLiteral("Kōbe Nights"));
        QVERIFY(item.type == MediaType::series);
        QCOMPARE(item.progress, std::optional(WatchProgress{1, 1}));
        QCOMPARE(item.overview, std::optional<QString>(QStringLiteral("A port at night.")));
        QVERIFY(item.isLocal());
        QCOMPARE(item.year, std::nullopt);
        QCOMPARE(item.cover, std::nullopt);
        QCOMPARE(item.watchedAt, std::nullopt);
    }

    void steppers()
    {
        QCOMPARE(form->season(), 1);
        form->decrementSeason();
        form->decrementEpisode();
        // Both steppers stop at 1, so the decrements above have no effect.
        QCOMPARE(form->season(), 1);
        QCOMPARE(form->episode(), 1);
        form->incrementSeason();
        for (int i = 0; i < 4; ++i)
            form->incrementEpisode();
        QCOMPARE(form->season(), 2);
        // Four increments from 1 give 5.
        QCOMPARE(form->episode(), 5);
        // Season plus keeps the episode here.
        form->incrementSeason();
        QCOMPARE(form->season(), 3);
        QCOMPARE(form->episode(), 5);
        form->decrementSeason();
        QCOMPARE(form->season(), 2);
        // Season 3 stepped back to 2 with the episode untouched, which is what the library
        // receives as progress.
        QCOMPARE(saved(QStringLiteral("Show")).progress, std::optional(WatchProgress{2, 5}));
    }

    void kindDecidesWhatIsSent()
    {
        // Watched while a film, then switched to a series: the series ignores it.
        form->setSeries(false);
        form->setWatched(true);
        form->setSeries(true);
        MediaItem series = saved(QStringLiteral("Series"));
        QCOMPARE(series.watchedAt, std::nullopt);
        QVERIFY(series.progress.has_value());

        form->setSeries(false);
        // The mark outlives both the time as a series and the save in between; it was left out of
        // the series, not cleared.
        QVERIFY(form->watched());
        const MediaItem film = saved(QStringLiteral("Film"));
        QVERIFY(film.type == MediaType::movie);
        // saved() moves the clock before it saves and nothing moves it afterwards, so the exact
        // instant can be compared.
        QCOMPARE(film.watchedAt, std::optional(clock->now()));
        QCOMPARE(film.progress, std::nullopt);
    }

    void blankTitlesAreNotSent_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   \t ");
    }
    void blankTitlesAreNotSent()
    {
        QFETCH(QString, title);
        QVERIFY(!form->isValidTitle(title));
        // save() refuses by its return value, which is why saved(), which aborts on a refusal, is
        // not used here.
        QVERIFY(!form->save(title, QStringLiteral("text")));
        // Adding a title takes a moment to show, so an empty list checked at once would prove
        // little.
        QTest::qWait(50);
        QVERIFY(bloc->state().items().isEmpty());
    }

    void refusedPicturesStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = picture(QSize(300, 450));
        QTest::newRow("not an image") << "cover.jpg" << QByteArray("plain text");
        // The cut keeps the first two thirds, so the file still begins like a JPEG; looking at its
        // first bytes alone would not refuse it.
        QTest::newRow("truncated JPEG") << "cover.jpg" << jpeg.left(jpeg.size() * 2 / 3);
        // A complete picture followed by zeros, so its length is the reason to refuse it: the
        // padding alone is 22,020,096 bytes, above 20 MB counted either in thousands or in 1024s.
        QByteArray huge = jpeg + QByteArray(21 * 1024 * 1024, '\0');
        QTest::newRow("larger than 20 MB") << "cover.jpg" << huge;
    }
    void refusedPicturesStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QSignalSpy failed(form.get(), &CreateLocalMedia::pickFailed);
        pick(file(name, bytes));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QVERIFY(!form->hasCover());
        // A refused pick must not block the form: the title can still be saved, just without a
        // cover.
        const MediaItem item = saved(QStringLiteral("Without cover"));
        QCOMPARE(item.cover, std::nullopt);
        QCOMPARE(storedCovers(), QStringList{});
    }

    void aRefusedPictureKeepsTheEarlierOne()
    {
        pick(file(QStringLiteral("good.jpg"), picture(QSize(1000, 1500))));
        QVERIFY(form->hasCover());
        const QString preview = form->coverUri();
        // The preview carries the picture inside the URI, so it can be shown before anything is
        // written to the cover directory.
        QVERIFY(preview.startsWith(QStringLiteral("data:image/jpeg;base64,")));
        QSignalSpy failed(form.get(), &CreateLocalMedia::pickFailed);
        pick(file(QStringLiteral("bad.jpg"), QByteArray("nope")));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(form->coverUri(), preview);
        // Cancelling changes nothing either.
        pick(std::nullopt);
        QCOMPARE(form->coverUri(), preview);
        // Even the accepted picture has not been written, because the form was never saved.
        QCOMPARE(storedCovers(), QStringList{});
    }

    void aFailingDialogIsReportedWithItsMessage()
    {
        selector->failure = QStringLiteral("no portal");
        QSignalSpy failed(form.get(), &CreateLocalMedia::pickFailed);
        form->pickCover();
        QVERIFY(waitUntil([&] { return failed.count() == 1; }));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("no portal"));
        QVERIFY(!form->picking());
        // The list holds one entry, so a failed dialog is not opened a second time.
        QCOMPARE(selector->requests, QList<int>{800});
    }

    void thePreparedCoverIsStoredWithWhatWasWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QSize>("size");
        // The bytes are JPEG data under a .png name, so the stored extension cannot come from the
        // file name. The picture is halved from 1600 by 2400 to 800 by 1200.
        QTest::newRow("opaque PNG becomes a JPEG") << "cover.png" << picture(QSize(1600, 2400)) << ".jpg" << QSize(800, 1200);
        // The name has no extension, so the format has to be found from the content. At 400 by 600
        // the picture keeps its size, and PNG keeps its transparency.
        QTest::newRow("translucent picture stays PNG") << "cover" << picture(QSize(400, 600), true) << ".png"
                                                       << QSize(400, 600);
    }
    void thePreparedCoverIsStoredWithWhatWasWritten()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(QSize, size);
        pick(file(name, bytes));
        QVERIFY(form->hasCover());
        const MediaItem item = saved(QStringLiteral("With cover"));
        QVERIFY(item.cover.has_value());
        QVERIFY2(item.cover->path().endsWith(extension), qPrintable(item.cover->toString()));
        // Exactly one file: preparing the cover leaves no second copy in the directory.
        QCOMPARE(storedCovers().size(), 1);
        // Read back from disk; a missing or unreadable file gives a null image of size 0 by 0 and
        // fails the comparison.
        const QImage stored(item.cover->toLocalFile());
        QCOMPARE(stored.size(), size);
    }

    void removingTheCoverSendsNone()
    {
        pick(file(QStringLiteral("good.jpg"), picture(QSize(300, 450))));
        form->removeCover();
        QVERIFY(!form->hasCover());
        QCOMPARE(form->coverUri(), QString());
        QCOMPARE(saved(QStringLiteral("Plain")).cover, std::nullopt);
        // The removed picture must not reach the disk either, even though a title was saved after
        // it.
        QCOMPARE(storedCovers(), QStringList{});
    }

    void theFormMayGoWhileTheDialogIsOpen()
    {
        // A dialog that answers only after the screen has gone.
        struct LateSelector final : FileSelector {
            // The timer is a local of the coroutine and lives on in its frame while it is
            // suspended. The path is read only after the wait, so the selector has to outlive it;
            // `late` sees to that.
            QCoro::Task<std::optional<QString>> selectImage(ImageRequest) override
            {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(100);
                co_await qCoro(&timer, &QTimer::timeout);
                co_return path;
            }
            QString path;
        };
        auto late = std::make_shared<LateSelector>();
        late->path = file(QStringLiteral("late.jpg"), picture(QSize(100, 150)));
        CreateLocalMedia::installFileSelector(late);
        // Called directly, because pick() would wait for the answer and the form could not be
        // destroyed before it.
        form->pickCover();
        form.reset();
        // 300 ms is longer than the dialog's 100 ms, so the answer arrives during this wait, when
        // there is no form left to take it.
        QTest::qWait(300);
        QCOMPARE(storedCovers(), QStringList{});
    }
};

QTEST_MAIN(TestCreateLocalMedia)
#include "tst_create_local_media.moc"
