/*
 * Exercises the feedback feature at three levels: the address check by itself, the cubit and its
 * screen over a recording repository, and the real repository against a local test server or a
 * closed port. Messages handed to the cubit pass its trimming and checks before they reach a
 * repository, while the server tests call the repository directly and so meet the server's own
 * answers. Tasks are run to their end with `await`; state and signals that arrive on their own are
 * polled with `waitUntil`. Errors are compared by name, so the tables can hold plain strings.
 */
#include "core/serve/serve_client.h"
#include "core/serve/session_stores.h"
#include "features/feedback/data/serve_feedback_repository.h"
#include "features/feedback/presentation/feedback_cubit.h"
#include "features/feedback/presentation/feedback_screen.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Records what would go out; fails with `failure` when one is set.
class RecordingRepository final : public FeedbackRepository {
public:
    QCoro::Task<void> send(FeedbackMessage message) override
    {
        // Recorded before any failure is thrown, so `sent` counts attempts and not successes;
        // `failuresAndRetries` relies on that.
        sent.append(message);
        // `failure` wins over `otherFailure`, so a test that wants the second one has to reset the
        // first.
        if (failure)
            throw FeedbackException(*failure);
        if (otherFailure)
            throw std::runtime_error("disk on fire");
        // Makes the function a coroutine even though it never suspends. An exception above is
        // therefore kept in the task and surfaces when the task is awaited, not at the call.
        co_return;
    }
    QList<FeedbackMessage> sent;
    std::optional<FeedbackError> failure;
    bool otherFailure = false;
};

QCoro::Task<std::shared_ptr<AppVersion>> knownVersion()
{
    // Finishes without suspending. Tests that expect this version in a message still wait for it
    // to show in the cubit's state before they send.
    co_return std::make_shared<AppVersion>(AppVersion{QStringLiteral("2.3.0"), QStringLiteral("41")});
}

// Arrives a moment after it is asked for.
QCoro::Task<std::shared_ptr<AppVersion>> lateVersion()
{
    // A real suspension that needs a running event loop to end. It keeps the version open long
    // enough for a message to be sent first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    co_return std::make_shared<AppVersion>(AppVersion{QStringLiteral("2.3.0"), QStringLiteral("41")});
}

QCoro::Task<std::shared_ptr<AppVersion>> failingVersion()
{
    throw std::runtime_error("no version");
    // Never reached, but needed: without a `co_return` this would be a plain function and would
    // throw at the call, before there is a cubit to receive the failed task.
    co_return std::shared_ptr<AppVersion>();
}

QString errorName(const std::optional<FeedbackError> &error)
{
    // "none" stands for an unset error, so a table row can expect success in the same column as an
    // error name.
    return error ? feedbackErrorName(*error) : QStringLiteral("none");
}

// Text the user sees as `graphemes` characters, each two code points.
QString thumbs(int graphemes)
{
    // Both code points lie outside the basic plane and take two UTF-16 units each. `thumbs(1001)`
    // is thus 1001 characters on screen, 2002 code points and a `QString::size()` of 4004, which
    // tells the three ways of counting apart.
    return QString::fromUtf8("\U0001F44D\U0001F3FD").repeated(graphemes);
}

// A server client of its own against the local test server.
struct ServerDevice {
    // The body builds from the inside out: maintenance status first, since the client takes it,
    // then the client, then the repository on top. It blocks in `await` twice for the stores, so
    // it needs the test's application object to exist.
    explicit ServerDevice(const QUrl &base, const QUrl &maintenanceUrl)
    {
        HttpMaintenanceStatus::Options maintenanceOptions;
        // This limit and the client's below are short, so that a server that does not answer costs
        // a test about a second and not a long default wait.
        maintenanceOptions.fetchTimeout = std::chrono::milliseconds(500);
        auto maintenancePreferences = await(HttpMaintenanceStatus::createPreferences(*preferences));
        maintenance = std::make_shared<HttpMaintenanceStatus>(http, maintenanceUrl, maintenancePreferences,
                                                              SystemClock::shared(), maintenanceOptions);
        ServeClientOptions options;
        options.limits.timeout = std::chrono::milliseconds(1500);
        client = std::make_shared<ServeClient>(std::nullopt, std::make_shared<SecureAccountSessionStore>(secure), base,
                                               http, maintenance,
                                               await(KeyValueServeSessionStore::create(*preferences, secure)), options);
        repository = std::make_shared<ServeFeedbackRepository>(client);
    }
    ~ServerDevice()
    {
        // The client was given the maintenance status, so it is disposed first, while the object
        // it uses still works.
        client->dispose();
        maintenance->dispose();
    }
    // These three have initializers here and so exist before the constructor body uses them. Keep
    // them above the members below: destruction runs in reverse, which releases the repository and
    // the client before the stores and the network manager.
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<ServeClient> client;
    std::shared_ptr<ServeFeedbackRepository> repository;
};

// Turns the outcome of a send into one string, so a failed comparison prints what happened instead
// of ending the test with an exception. The message is taken by value, which leaves the caller's
// copy usable for later checks.
QString failureOfSend(FeedbackRepository &repository, FeedbackMessage message)
{
    try {
        await(repository.send(std::move(message)));
    } catch (const FeedbackException &error) {
        return feedbackErrorName(error.error());
    } catch (const std::exception &error) {
        // The prefix keeps an exception that the repository did not translate from matching an
        // expected error name.
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("none");
}

} // namespace

class FeedbackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plausibleEmail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("simple") << "anna@example.org" << true;
        QTest::newRow("points in the local part") << "anna.maria.b@example.org" << true;
        QTest::newRow("several domain labels") << "a@mail.example.co.uk" << true;
        QTest::newRow("plus and digits") << "anna+korvel1@x1.io" << true;
        QTest::newRow("domain without point") << "anna@example" << false;
        QTest::newRow("two points in a row") << "anna@example..org" << false;
        QTest::newRow("point at the end") << "anna@example.org." << false;
        QTest::newRow("point at the start of the domain") << "anna@.example.org" << false;
        QTest::newRow("blank inside") << "an na@example.org" << false;
        QTest::newRow("second at") << "anna@b@example.org" << false;
        QTest::newRow("no local part") << "@example.org" << false;
        // The check does not trim. The same blank is accepted in `send_data` because the cubit
        // trims the address before it checks it.
        QTest::newRow("blank at the end") << "anna@example.org " << false;
        // An empty address is not plausible, yet a message without one may be sent, so the cubit
        // has to treat empty as "no address" before it asks this check.
        QTest::newRow("empty") << "" << false;
    }
    void plausibleEmail()
    {
        QFETCH(QString, address);
        QFETCH(bool, plausible);
        QCOMPARE(isPlausibleEmail(address), plausible);
    }

    // What the holder does with the two fields, before and after the
    // request.
    void send_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        // The address that went out ("-" for none; "" when nothing went out).
        QTest::addColumn<QString>("sentEmail");
        QTest::addColumn<QString>("sentMessage");

        QTest::newRow("message only") << "" << "Nice app" << "sent" << "none" << "-" << "Nice app";
        QTest::newRow("texts are trimmed") << "  anna@example.org \n" << "\n  Nice app  " << "sent" << "none"
                                           << "anna@example.org" << "Nice app";
        QTest::newRow("blank address counts as none") << "   " << "Nice app" << "sent" << "none" << "-" << "Nice app";
        // An empty `sentMessage` tells the test that nothing may reach the repository.
        QTest::newRow("implausible address") << "anna@example" << "Nice app" << "failed" << "invalidEmail" << ""
                                             << "";
        // The limit is inclusive: 2000 code points still go out, 2001 in the next row are refused.
        QTest::newRow("2000 code points") << "" << QString(2000, QLatin1Char('x')) << "sent" << "none" << "-"
                                          << QString(2000, QLatin1Char('x'));
        QTest::newRow("2001 code points") << "" << QString(2001, QLatin1Char('x')) << "failed" << "messageTooLong"
                                          << "" << "";
        // 1001 characters on screen, 2002 code points.
        QTest::newRow("emoji with modifiers") << "" << thumbs(1001) << "failed" << "messageTooLong" << "" << "";
        // "bad" would fail the address check on its own, so this error shows that the length is
        // checked first.
        QTest::newRow("too long wins over the address") << "bad" << QString(2001, QLatin1Char('x')) << "failed"
                                                        << "messageTooLong" << "" << "";
    }
    void send()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(QString, sentEmail);
        QFETCH(QString, sentMessage);

        auto repository = std::make_shared<RecordingRepository>();
        FeedbackCubit cubit(knownVersion(), QStringLiteral("linux"), repository);
        // Without this wait the message could leave with the version "unknown", and the comparison
        // with "2.3.0+41" below would depend on timing.
        QVERIFY(waitUntil([&] { return cubit.state().appVersion.has_value(); }));
        await(cubit.send(email, message));

        QCOMPARE(feedbackStatusName(cubit.state().status), status);
        QCOMPARE(errorName(cubit.state().error), error);
        // Returns early because `first()` below must not be called on an empty list.
        if (sentMessage.isEmpty()) {
            QVERIFY(repository->sent.isEmpty());
            return;
        }
        QCOMPARE(repository->sent.size(), 1);
        const FeedbackMessage &sent = repository->sent.first();
        QCOMPARE(sent.message, sentMessage);
        // The "-" tells an address that is absent from one that is present but empty; the latter
        // would fail here.
        QCOMPARE(sent.email.value_or(QStringLiteral("-")), sentEmail);
        QCOMPARE(sent.appVersion, QStringLiteral("2.3.0+41"));
        QCOMPARE(sent.platform, QStringLiteral("linux"));
    }

    void blankMessageIsIgnored()
    {
        auto repository = std::make_shared<RecordingRepository>();
        FeedbackCubit cubit(knownVersion(), QStringLiteral("linux"), repository);
        QVERIFY(waitUntil([&] { return cubit.state().appVersion.has_value(); }));
        // Attached after the version has arrived, since that arrival changes the state too and
        // would be counted.
        QSignalSpy changes(&cubit, &StateHolder::changed);
        // The address is implausible as well. That no error appears shows that a blank message
        // ends the send before the address is looked at.
        await(cubit.send(QStringLiteral("anna@example"), QStringLiteral(" \n\t ")));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(cubit.state().status, FeedbackStatus::editing);
        QVERIFY(repository->sent.isEmpty());
    }

    void versionBeforeItIsKnown_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("not yet arrived") << false;
        QTest::newRow("failed to load") << true;
    }
    void versionBeforeItIsKnown()
    {
        QFETCH(bool, fails);
        auto repository = std::make_shared<RecordingRepository>();
        // No wait for the version here: the send below has to go out while the version is still
        // open or has already failed.
        FeedbackCubit cubit(fails ? failingVersion() : lateVersion(), QStringLiteral("linux"), repository);
        await(cubit.send({}, QStringLiteral("Hello")));
        QCOMPARE(repository->sent.size(), 1);
        QCOMPARE(repository->sent.first().appVersion, QStringLiteral("unknown"));
        // The message already sent keeps "unknown", but the cubit still takes up the late version
        // for the next one. In the failing row no version ever comes, so waiting would only run
        // into the time limit.
        if (!fails)
            QVERIFY(waitUntil([&] { return cubit.state().appVersion == QStringLiteral("2.3.0+41"); }));
    }

    void failuresAndRetries()
    {
        auto repository = std::make_shared<RecordingRepository>();
        repository->failure = FeedbackError::network;
        FeedbackCubit cubit(knownVersion(), QStringLiteral("linux"), repository);
        // The cubit lives on the stack, so the shared pointer gets a deleter that does nothing. It
        // is declared before the screen and therefore outlives it.
        FeedbackScreen screen(std::shared_ptr<FeedbackCubit>(&cubit, [](FeedbackCubit *) {}));
        QSignalSpy failed(&screen, &FeedbackScreen::failed);

        screen.send({}, QStringLiteral("Hello"));
        QVERIFY(waitUntil([&] { return failed.count() == 1; }));
        QCOMPARE(failed.at(0).at(0).toString(), Texts::instance()->localizations().feedbackErrorNetwork());
        // The same failure again shows its message again.
        screen.send({}, QStringLiteral("Hello"));
        QVERIFY(waitUntil([&] { return failed.count() == 2; }));

        // A refused address shows under its field, never as a message.
        screen.send(QStringLiteral("anna@"), QStringLiteral("Hello"));
        QVERIFY(waitUntil([&] { return cubit.state().status == FeedbackStatus::failed; }));
        QVERIFY(screen.emailRefused());
        // Still the two network failures: the refused address added no signal.
        QCOMPARE(failed.count(), 2);

        // An unknown failure is unexpected; success is final.
        repository->failure.reset();
        repository->otherFailure = true;
        await(cubit.send({}, QStringLiteral("Hello")));
        QCOMPARE(errorName(cubit.state().error), QStringLiteral("unexpected"));
        repository->otherFailure = false;
        QSignalSpy sentChanged(&screen, &FeedbackScreen::sentChanged);
        await(cubit.send({}, QStringLiteral("Hello")));
        QVERIFY(screen.sent());
        QCOMPARE(sentChanged.count(), 1);
        // Four by now: two network failures, the unexpected one and the success. The refused
        // address never reached the repository. The next send must leave this number as it is.
        const int attempts = repository->sent.size();
        await(cubit.send({}, QStringLiteral("Hello again")));
        QCOMPARE(repository->sent.size(), attempts);
        QCOMPARE(cubit.state().status, FeedbackStatus::sent);
    }

    void platformDisplayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("linux") << "linux" << "Linux";
        QTest::newRow("macos") << "macos" << "macOS";
        QTest::newRow("ios") << "ios" << "iOS";
        // A name without a special spelling is shown unchanged.
        QTest::newRow("other") << "haiku" << "haiku";
    }
    void platformDisplayNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(FeedbackScreen::platformDisplayName(name), shown);
    }

    void requestAgainstTheServer()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        // Declared after the server, so it is destroyed first and disposes its client while the
        // server still exists.
        ServerDevice device(server.baseUrl(), server.maintenanceUrl());

        // The dash is outside ASCII, so the comparison below also covers the text encoding on the
        // way to the server.
        const FeedbackMessage withAddress{QStringLiteral("Great \u2013 thanks"), QStringLiteral("anna@example.org"),
                                          QStringLiteral("2.3.0+41"), QStringLiteral("linux")};
        QCOMPARE(failureOfSend(*device.repository, withAddress), QStringLiteral("none"));
        const FeedbackMessage withoutAddress{QStringLiteral("Hi"), std::nullopt, QStringLiteral("unknown"),
                                             QStringLiteral("linux")};
        QCOMPARE(failureOfSend(*device.repository, withoutAddress), QStringLiteral("none"));

        QCOMPARE(server.feedback().size(), 2);
        const QJsonObject first = server.feedback().at(0);
        // Exactly the four fields compared below; an additional field in the request would fail
        // here.
        QCOMPARE(first.keys().size(), 4);
        QCOMPARE(first.value("message").toString(), withAddress.message);
        QCOMPARE(first.value("email").toString(), QStringLiteral("anna@example.org"));
        QCOMPARE(first.value("appVersion").toString(), QStringLiteral("2.3.0+41"));
        QCOMPARE(first.value("platform").toString(), QStringLiteral("linux"));
        // Without an address the key is left out entirely, not sent as null or as an empty text.
        QVERIFY(!server.feedback().at(1).contains("email"));
        QCOMPARE(server.feedback().at(1).value("appVersion").toString(), QStringLiteral("unknown"));

        // The server's refusals.
        FeedbackMessage implausible = withoutAddress;
        implausible.email = QStringLiteral("anna@example");
        // Given straight to the repository, past the cubit's own check, so this refusal is the
        // server's answer translated back into a `FeedbackError`.
        QCOMPARE(failureOfSend(*device.repository, implausible), QStringLiteral("invalidEmail"));
        // The two messages accepted above already use up a limit of 2, so the next one is refused
        // and the stored count stays at 2.
        server.setFeedbackLimit(2);
        QCOMPARE(failureOfSend(*device.repository, withoutAddress), QStringLiteral("rateLimited"));
        QCOMPARE(server.feedback().size(), 2);
    }

    void serverOutOfReach()
    {
        // Nothing listens on the discard port of loopback.
        ServerDevice device(QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9/status.json")));
        const FeedbackMessage message{QStringLiteral("Hi"), std::nullopt, QStringLiteral("unknown"),
                                      QStringLiteral("linux")};
        // A failed connection has to arrive as a `FeedbackException`; an untranslated one would
        // read "other: ...".
        QCOMPARE(failureOfSend(*device.repository, message), QStringLiteral("network"));
    }
};

// Supplies the application object that the timers, network requests and `await` calls above depend
// on.
QTEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
