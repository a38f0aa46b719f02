/*
 * Tests how share links reach the program, from command line arguments up to the signal that
 * announces a catalogue path. The first tests drive QtIncomingLinkSource itself: which arguments
 * count as links, and how links wait while nobody listens. The last one puts a fake source behind
 * the service locator and checks what IncomingShareLinks makes of each address and of an error.
 * The service locator is shared by the whole process, so it is reset after each test.
 */
#include <QTest> // before any standard header: moc reads this file
#include "core/di/service_locator.h"
#include "features/share/data/incoming_links.h"
#include "features/share/presentation/incoming_share_links.h"
#include "services/qt_incoming_links.h"
#include "support/fake_incoming_links.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;


// Links from the command line of the first start and of later starts, and
// the library screen's listener that opens them.
class TstIncomingLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Drops the IncomingLinks registration, which would otherwise live on in the next test; the
    // reset is asynchronous and has to finish first.
    void cleanup() { runBlocking(serviceLocator().reset()); }

    void commandLineLinks_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("one link") << QStringList{"korvel://share/tv/1399"} << QStringList{"korvel://share/tv/1399"};
        QTest::newRow("scheme in capitals") << QStringList{"KORVEL://share/tv/1"} << QStringList{"korvel://share/tv/1"};
        QTest::newRow("options and files ignored")
            << QStringList{"--verbose", "/tmp/korvel://x", "https://serve.example/s/tv/1", "korvel://share/movie/2"}
            << QStringList{"korvel://share/movie/2"};
        QTest::newRow("two links in order") << QStringList{"korvel://share/tv/1", "korvel://share/tv/2"}
                                            << QStringList{"korvel://share/tv/1", "korvel://share/tv/2"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }

    void commandLineLinks()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, links);
        QStringList read;
        // Lower case on the read side keeps the capitals row about acceptance, not about how the
        // address is spelled afterwards.
        for (const QUrl &url : QtIncomingLinkSource::linksIn(arguments))
            read << url.toString().toLower();
        QCOMPARE(read, links);
    }

    // A link given to the first start waits until someone listens and
    // arrives after subscribing; later ones arrive as they come.
    void firstStartLinksWaitForTheListener()
    {
        QtIncomingLinkSource source({QStringLiteral("korvel://share/tv/1"), QStringLiteral("korvel://share/tv/2")});
        QList<QUrl> received;
        Subscription subscription =
            source.listen(StreamHandlers<QUrl>{[&received](const QUrl &url) { received.append(url); }, {}, {}});
        // listen() itself delivers nothing, so a subscriber is not called before it holds its
        // subscription; the waiting links follow from the event loop.
        QVERIFY(received.isEmpty());
        QVERIFY(waitUntil([&] { return received.size() == 2; }));
        QCOMPARE(received.at(0), QUrl("korvel://share/tv/1"));
        QCOMPARE(received.at(1), QUrl("korvel://share/tv/2"));

        // With a listener present the link arrives during the call, hence no wait before the count
        // goes from 2 to 3; the option is dropped.
        source.receiveArguments({QStringLiteral("korvel://share/movie/3"), QStringLiteral("--x")});
        QCOMPARE(received.size(), 3);

        // Nobody listening: kept for the next listener, not lost.
        subscription.cancel();
        source.receiveArguments({QStringLiteral("korvel://share/movie/4")});
        QList<QUrl> later;
        Subscription second = source.listen(StreamHandlers<QUrl>{[&later](const QUrl &url) { later.append(url); }, {}, {}});
        QVERIFY(waitUntil([&] { return later.size() == 1; }));
        QCOMPARE(later.first(), QUrl("korvel://share/movie/4"));
        QCOMPARE(received.size(), 3);
    }

    // Links that pile up without a listener are kept up to maxWaiting, and the newest is among
    // them. The hundred links sent must not be fewer than that limit, or the wait for a full list
    // would fail.
    void waitingLinksAreBounded()
    {
        QtIncomingLinkSource source({});
        for (int i = 0; i < 100; ++i)
            source.receiveArguments({QStringLiteral("korvel://share/tv/%1").arg(i + 1)});
        QList<QUrl> received;
        Subscription subscription =
            source.listen(StreamHandlers<QUrl>{[&received](const QUrl &url) { received.append(url); }, {}, {}});
        QVERIFY(waitUntil([&] { return received.size() == QtIncomingLinkSource::maxWaiting; }));
        QCOMPARE(received.last(), QUrl("korvel://share/tv/100"));
    }

    // The listener announces share links and ignores every other address;
    // a failing stream is logged and the listener stays.
    void listenerOpensShareLinks()
    {
        auto source = std::make_shared<FakeIncomingLinkSource>();
        // The listener finds its links through the locator, so the registration comes before it is
        // made; the test keeps its own pointer to the source to send with.
        serviceLocator().registerLazySingleton<IncomingLinks>(
            [source] { return std::make_shared<PlatformIncomingLinks>(source); });
        {
            LogCapture log;
            IncomingShareLinks listener;
            QSignalSpy opened(&listener, &IncomingShareLinks::linkOpened);
            // Called by hand because no QML engine creates the listener here. It has to come
            // before the first send, as the fake does not keep links.
            listener.componentComplete();
            QVERIFY(source->hasListener());
            source->send(QUrl(QStringLiteral("korvel://share/tv/1399")));
            // The kind is case sensitive, so this one and the settings address after it add
            // nothing to the count.
            source->send(QUrl(QStringLiteral("korvel://share/TV/1399")));
            source->send(QUrl(QStringLiteral("korvel://settings")));
            source->fail(QStringLiteral("broken pipe"));
            // Sent after the error on purpose: its arrival shows that the subscription outlived
            // the failure.
            source->send(QUrl(QStringLiteral("korvel://share/movie/603")));
            QCOMPARE(opened.size(), 2);
            // The signal carries the catalogue path, without scheme and host.
            QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("tv/1399"));
            QCOMPARE(opened.at(1).at(0).toString(), QStringLiteral("movie/603"));
            QCOMPARE(log.lines().filter(QStringLiteral("Incoming link")), QStringList{"Incoming link failed: broken pipe"});
        }
        // Gone with the screen.
        QVERIFY(!source->hasListener());
    }
};

QTEST_GUILESS_MAIN(TstIncomingLinks)
#include "tst_incoming_links.moc"
