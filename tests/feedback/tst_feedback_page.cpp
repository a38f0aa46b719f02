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

#include <QFontMetricsF>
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
        // Below: the settings, as when the form was opened from the about
        // screen; Ctrl+, goes back to them.
        navigator = showNavigator(*view, QStringLiteral("settingsPage"), error, true);
        QVERIFY2(navigator, qPrintable(error));
        page = openPage(navigator, QStringLiteral("FeedbackPage"));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return item("feedbackSend") != nullptr; }));
    }

    void cleanup()
    {
        Texts::instance()->setLanguage(QStringLiteral("en"));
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

    // The form opens with the keyboard in its text field: typing goes there.
    void theTextFieldTakesTheKeyboard()
    {
        QQuickItem *message = item("feedbackMessage");
        QVERIFY(waitUntil([&] { return message->hasActiveFocus(); }));
        QTest::keyClick(view.get(), 'H');
        QTest::keyClick(view.get(), 'i');
        QCOMPARE(message->property("text").toString(), QStringLiteral("Hi"));
    }

    // Tab goes on from the text to the address, Shift+Tab back: it used to
    // type a tab character into the text and keep the keyboard there.
    void tabMovesOnFromTheText()
    {
        QQuickItem *message = item("feedbackMessage");
        QVERIFY(waitUntil([&] { return message->hasActiveFocus(); }));
        QTest::keyClick(view.get(), 'H');
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QCOMPARE(message->property("text").toString(), QStringLiteral("H"));
        QVERIFY(item("feedbackEmail")->hasActiveFocus());
        QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(message->hasActiveFocus());
        QCOMPARE(message->property("text").toString(), QStringLiteral("H"));
    }

    // Leaving asks first while a text or an address is typed, also by
    // Ctrl+, back to the settings: "Keep editing" (also Escape) keeps both,
    // "Discard" leaves. Nothing typed (blanks only), it leaves at once.
    void leavingAsksBeforeTheTextIsLost_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing typed") << QString() << QString() << int(Qt::Key_Escape) << false;
        QTest::newRow("blanks") << QStringLiteral("  \n ") << QStringLiteral(" ") << int(Qt::Key_Escape) << false;
        QTest::newRow("a text, Escape") << QStringLiteral("Lovely app") << QString() << int(Qt::Key_Escape) << true;
        QTest::newRow("a text, Alt+Left") << QStringLiteral("Lovely app") << QString() << int(Qt::Key_Left) << true;
        QTest::newRow("an address") << QString() << QStringLiteral("anna@example.org") << int(Qt::Key_Escape) << true;
        QTest::newRow("the back button") << QStringLiteral("Lovely app") << QString() << 0 << true;
        QTest::newRow("nothing typed, Ctrl+,") << QString() << QString() << int(Qt::Key_Comma) << false;
        QTest::newRow("a text, Ctrl+,") << QStringLiteral("Lovely app") << QString() << int(Qt::Key_Comma) << true;
        QTest::newRow("an address, Ctrl+,") << QString() << QStringLiteral("anna@example.org") << int(Qt::Key_Comma)
                                            << true;
    }
    void leavingAsksBeforeTheTextIsLost()
    {
        QFETCH(QString, message);
        QFETCH(QString, email);
        QFETCH(int, key);
        QFETCH(bool, asks);
        item("feedbackMessage")->setProperty("text", message);
        item("feedbackEmail")->setProperty("text", email);
        const auto leave = [&] {
            if (key == 0)
                QMetaObject::invokeMethod(item("backButton"), "clicked");
            else
                QTest::keyClick(view.get(), Qt::Key(key),
                                key == Qt::Key_Left    ? Qt::AltModifier
                                : key == Qt::Key_Comma ? Qt::ControlModifier
                                                       : Qt::NoModifier);
        };
        const auto asking = [this] {
            const QList<QObject *> questions = view->contentItem()->findChildren<QObject *>(QStringLiteral("discardQuestion"));
            return std::any_of(questions.begin(), questions.end(),
                               [](QObject *question) { return question->property("opened").toBool(); });
        };
        // The form has moved in.
        QVERIFY(waitUntil([&] { return !navigator->property("busy").toBool(); }));
        leave();
        if (!asks) {
            QVERIFY(waitUntil([&] { return navigator->property("depth").toInt() == 1; }));
            return;
        }
        QVERIFY(waitUntil(asking));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        // Gone, not only fading out.
        QVERIFY(waitUntil([&] {
            const QList<QObject *> questions = view->contentItem()->findChildren<QObject *>(QStringLiteral("discardQuestion"));
            return std::none_of(questions.begin(), questions.end(),
                                [](QObject *question) { return question->property("visible").toBool(); });
        }));
        QCOMPARE(navigator->property("depth").toInt(), 2);
        QCOMPARE(item("feedbackMessage")->property("text").toString(), message);
        QCOMPARE(item("feedbackEmail")->property("text").toString(), email);

        leave();
        QVERIFY(waitUntil(asking));
        QQuickItem *discard = nullptr;
        QVERIFY(waitUntil([&] {
            discard = findVisible(view->contentItem(), QStringLiteral("confirmAccept"));
            return discard != nullptr;
        }));
        QCOMPARE(discard->property("text").toString(), QStringLiteral("Discard"));
        QMetaObject::invokeMethod(discard, "clicked");
        QVERIFY(waitUntil([&] { return navigator->property("depth").toInt() == 1; }));
        QVERIFY(server.feedback().isEmpty());
    }

    // The outlined text box shows whole, its bottom edge too, in every
    // language's font: from empty up to twelve lines it grows with the
    // text, beyond that it scrolls.
    void theTextBoxShowsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("lines");
        for (const char *language : {"en", "de", "ja", "zh"}) {
            for (int lines : {0, 3, 12})
                QTest::addRow("%s, %d lines", language, lines) << QString::fromLatin1(language) << lines;
        }
    }
    void theTextBoxShowsWhole()
    {
        QFETCH(QString, language);
        QFETCH(int, lines);
        Texts::instance()->setLanguage(language);
        QQuickItem *message = item("feedbackMessage");
        QStringList text;
        for (int line = 0; line < lines; ++line)
            text << QString::fromUtf8("Zeile 行 %1").arg(line + 1);
        message->setProperty("text", text.join(QLatin1Char('\n')));
        // The box: the scroll view the field sits in.
        QQuickItem *box = message->parentItem();
        while (box && !box->inherits("QQuickScrollView"))
            box = box->parentItem();
        QVERIFY(box);
        QVERIFY(waitUntil([&] { return message->height() > 0 && box->height() > 0; }));
        QTest::qWait(50);
        QVERIFY2(message->height() <= box->height() + 0.5,
                 qPrintable(QStringLiteral("field %1 high in a box %2 high").arg(message->height()).arg(box->height())));
        // Six lines at least, as the form asks for.
        QVERIFY(box->height() >= 6 * QFontMetricsF(message->property("font").value<QFont>()).height());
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
