// The feedback form as a person uses it, against the local server: the send
// button waits for a text, a refused address shows under its field until it
// is edited, and a sent text gives way to the thank-you view.

#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/widgets/snack_bars.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/page_host.h"
#include "support/qml_types.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

class TstFeedbackPage : public QObject {
    Q_OBJECT

    KorvelTestServer server;
    std::unique_ptr<TempDataDir> data;
    std::unique_ptr<QQuickView> view;
    QObject *navigator = nullptr;
    QObject *page = nullptr;

    QQuickItem *item(const char *name) const { return findVisible(page, QString::fromLatin1(name)); }
    SnackBars *snackBars() const
    {
        return view->engine()->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The program's server address is read once, so before anything asks.
        useTestServer(server);
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
    }

    void init()
    {
        data = std::make_unique<TempDataDir>();
        await(configureDependencies(fakePlatform()));
        view = std::make_unique<QQuickView>();
        QString error;
        navigator = showNavigator(*view, QStringLiteral("previousScreen"), error);
        QVERIFY2(navigator, qPrintable(error));
        page = openPage(navigator, QStringLiteral("FeedbackPage"));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return item("feedbackSend") != nullptr; }));
    }

    void cleanup()
    {
        view.reset();
        await(serviceLocator().reset());
        data.reset();
    }

    void sendWaitsForAText()
    {
        QQuickItem *send = item("feedbackSend");
        QVERIFY(!send->isEnabled());
        item("feedbackMessage")->setProperty("text", QStringLiteral("  \n "));
        QVERIFY(!send->isEnabled());
        item("feedbackMessage")->setProperty("text", QStringLiteral("Hello"));
        QVERIFY(send->isEnabled());
        // The version and platform that go with it, once known.
        QVERIFY(waitUntil([&] { return item("feedbackIncludes") != nullptr; }));
        QVERIFY(item("feedbackIncludes")->property("text").toString().endsWith(QStringLiteral(", Linux")));
    }

    void refusedAddressUntilEdited()
    {
        const QString hint = Texts::instance()->localizations().feedbackEmailHint(90);
        QCOMPARE(item("feedbackEmailNote")->property("text").toString(), hint);
        item("feedbackMessage")->setProperty("text", QStringLiteral("Hello"));
        item("feedbackEmail")->setProperty("text", QStringLiteral("anna@example"));
        QMetaObject::invokeMethod(item("feedbackSend"), "clicked");
        const QString refused = Texts::instance()->localizations().feedbackErrorInvalidEmail();
        QVERIFY(waitUntil([&] { return item("feedbackEmailNote")->property("text").toString() == refused; }));
        QVERIFY(snackBars()->message().isEmpty());
        QVERIFY(server.feedback().isEmpty());

        // The first edit of the address hides the refusal.
        item("feedbackEmail")->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_O);
        QCOMPARE(item("feedbackEmailNote")->property("text").toString(), hint);
        QCOMPARE(item("feedbackEmail")->property("text").toString(), QStringLiteral("anna@exampleo"));
        QCOMPARE(item("feedbackMessage")->property("text").toString(), QStringLiteral("Hello"));
    }

    void sentTextShowsThanks()
    {
        item("feedbackMessage")->setProperty("text", QStringLiteral("Lovely app"));
        item("feedbackEmail")->setProperty("text", QStringLiteral(" anna@example.org "));
        QMetaObject::invokeMethod(item("feedbackSend"), "clicked");
        QVERIFY(waitUntil([&] { return item("feedbackThanks") != nullptr; }));
        QVERIFY(!item("feedbackSend"));
        QCOMPARE(server.feedback().size(), 1);
        QCOMPARE(server.feedback().first().value("message").toString(), QStringLiteral("Lovely app"));
        QCOMPARE(server.feedback().first().value("email").toString(), QStringLiteral("anna@example.org"));
        QCOMPARE(server.feedback().first().value("platform").toString(), QStringLiteral("linux"));

        QMetaObject::invokeMethod(item("feedbackDone"), "clicked");
        QVERIFY(waitUntil([&] { return navigator->property("depth").toInt() == 1; }));
    }
};

QTEST_MAIN(TstFeedbackPage)
#include "tst_feedback_page.moc"
