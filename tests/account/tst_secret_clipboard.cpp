#include "core/widgets/view_actions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace korvel;
using namespace std::chrono_literals;

class TstSecretClipboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clipboard managers are told to keep it out of their history, and it
    // goes again after its time.
    void secretIsMarkedAndCleared()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        SecretClipboard::copy(QStringLiteral("abandon ability able"), 150ms);
        const QMimeData *data = clipboard->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("abandon ability able"));
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QString(), 2000);
    }

    // What the user copied afterwards stays.
    void laterCopiesStay()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        SecretClipboard::copy(QStringLiteral("abandon ability able"), 150ms);
        clipboard->setText(QStringLiteral("something else"));
        QTest::qWait(400);
        QCOMPARE(clipboard->text(), QStringLiteral("something else"));

        // The same words copied again as plain text are not ours to clear.
        SecretClipboard::copy(QStringLiteral("abandon ability able"), 150ms);
        clipboard->setText(QStringLiteral("abandon ability able"));
        QTest::qWait(400);
        QCOMPARE(clipboard->text(), QStringLiteral("abandon ability able"));
    }
};

QTEST_MAIN(TstSecretClipboard)
#include "tst_secret_clipboard.moc"
