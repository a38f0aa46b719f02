// Backup files on disk: whole files or none (also when the disk refuses
// midway), the size limit on reading, and the platform's file dialogs
// answered the way a user would.
#include "support/qml_types.h"
#include "support/test_support.h"

#include "core/async/task.h"
#include "features/backup/data/dialog_backup_file_gateway.h"
#include "features/backup/data/library_backup_codec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace korvel;
using namespace korvel::test;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Files larger than `bytes` cannot be written while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }

private:
    rlimit previous_{};
};

QObject *findDialog(QQuickWindow &window)
{
    return window.findChild<QObject *>(QStringLiteral("backupFileDialog"));
}

// An object anywhere below the window (the dialog's own views included).
QObject *findNamed(QQuickWindow &window, const QString &name)
{
    QList<QObject *> queue{window.contentItem()};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (object->objectName() == name)
            return object;
        queue.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

QCoro::Task<void> saveInto(DialogBackupFileGateway *gateway, QByteArray bytes, QString name, std::optional<bool> *saved)
{
    try {
        *saved = co_await gateway->save(std::move(bytes), std::move(name));
    } catch (const std::exception &error) {
        qWarning() << "save failed:" << error.what();
    }
}

QCoro::Task<void> pickInto(DialogBackupFileGateway *gateway, QString title, std::optional<std::optional<QByteArray>> *picked)
{
    *picked = co_await gateway->pick(std::move(title));
}

// A shown window with a view made by a QML engine, as the program has one.
class DialogHost {
public:
    DialogHost()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { anchors.fill: parent }\n", QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        root->setParentItem(window.contentItem());
        window.resize(640, 480);
        window.show();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace

class FileGatewayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerQmlTypes();
    }

    void writesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        DialogBackupFileGateway::writeFile(path, "first");
        DialogBackupFileGateway::writeFile(path, "second, longer");
        QCOMPARE(contentOf(path), QByteArray("second, longer"));
    }

    void aWriteThatFailsMidwayLeavesNoHalfFile()
    {
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh.json"));
        const QString existing = dir.filePath(QStringLiteral("existing.json"));
        DialogBackupFileGateway::writeFile(existing, "the earlier backup");
        const QByteArray large(1024 * 1024, 'x');
        {
            FileSizeLimit limit(64 * 1024);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, DialogBackupFileGateway::writeFile(fresh, large));
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, DialogBackupFileGateway::writeFile(existing, large));
        }
        QVERIFY(!QFile::exists(fresh));
        QCOMPARE(contentOf(existing), QByteArray("the earlier backup"));
        // No temporary file is left either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.json")});
    }

    void aFolderThatIsNotThereFails()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DialogBackupFileGateway::writeFile(dir.filePath(QStringLiteral("missing/backup.json")), "x"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DialogBackupFileGateway::readFile(dir.filePath(QStringLiteral("missing.json"))));
    }

    void refusesFilesOverTheLimitWithoutReadingThem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse: no disk space is used.
        QVERIFY(file.resize(LibraryBackupCodec::maxFileBytes + 1));
        file.close();
        try {
            DialogBackupFileGateway::readFile(path);
            QFAIL("the file was read");
        } catch (const BackupException &failure) {
            QCOMPARE(failure.error(), BackupError::tooLarge);
        }
        DialogBackupFileGateway::writeFile(path, "{}");
        QCOMPARE(DialogBackupFileGateway::readFile(path), QByteArray("{}"));
    }

    // A device or a pipe claims no size: what is read is bounded, and a
    // pipe without a writer does not keep the reader waiting.
    void readsNoMoreThanTheLimitFromFilesWithoutASize()
    {
        constexpr qint64 limit = 256 * 1024;
        try {
            DialogBackupFileGateway::readFile(QStringLiteral("/dev/zero"), limit);
            QFAIL("an endless file was read");
        } catch (const BackupException &failure) {
            QCOMPARE(failure.error(), BackupError::tooLarge);
        }
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("backup.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(DialogBackupFileGateway::readFile(pipe, limit), QByteArray());
        QVERIFY(timer.elapsed() < 5000);
        // Exactly the limit is still a file.
        const QString full = dir.filePath(QStringLiteral("full.json"));
        DialogBackupFileGateway::writeFile(full, QByteArray(limit, ' '));
        QCOMPARE(DialogBackupFileGateway::readFile(full, limit).size(), limit);
        DialogBackupFileGateway::writeFile(full, QByteArray(limit + 1, ' '));
        QVERIFY_THROWS_EXCEPTION(BackupException, DialogBackupFileGateway::readFile(full, limit));
    }

    void savesAndPicksThroughTheFileDialog()
    {
        QTemporaryDir dir;
        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });

        // Save: the user keeps the suggested name, in another folder.
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "{\"a\": 1}", QStringLiteral("korvel-backup-2026-03-05.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QObject *dialog = findDialog(view);
        QVERIFY(waitUntil([&] { return findNamed(view, QStringLiteral("fileNameTextField")) != nullptr; }));
        QObject *nameField = findNamed(view, QStringLiteral("fileNameTextField"));
        QCOMPARE(nameField->property("text").toString(), QStringLiteral("korvel-backup-2026-03-05.json"));
        const QString path = dir.filePath(QStringLiteral("korvel-backup-2026-03-05.json"));
        // The user goes to another folder and names the file.
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
        QTest::qWait(100);
        QTRY_COMPARE(nameField->property("text").toString(), QString());
        auto *nameInput = qobject_cast<QQuickItem *>(nameField);
        nameInput->forceActiveFocus();
        for (const QChar character : QStringLiteral("korvel-backup-2026-03-05.json")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(nameInput, &press);
        }
        QCOMPARE(nameField->property("text").toString(), QStringLiteral("korvel-backup-2026-03-05.json"));
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, true);
        QCOMPARE(contentOf(path), QByteArray("{\"a\": 1}"));
        QVERIFY(waitUntil([&] { return findDialog(view) == nullptr; }));

        // Pick: cancelled, then chosen.
        std::optional<std::optional<QByteArray>> picked;
        auto picking = pickInto(&gateway, QStringLiteral("Choose backup"), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QCOMPARE(findDialog(view)->property("title").toString(), QStringLiteral("Choose backup"));
        QMetaObject::invokeMethod(findDialog(view), "reject");
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QVERIFY(!picked->has_value());
        QVERIFY(waitUntil([&] { return findDialog(view) == nullptr; }));

        picked.reset();
        auto pickingAgain = pickInto(&gateway, QString(), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        // The user goes to the folder and chooses the file.
        findDialog(view)->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
        // The list shows the old folder for a moment: wait for the file.
        QVERIFY(waitUntil([&] {
            QObject *first = findNamed(view, QStringLiteral("fileDialogDelegate0"));
            return first && first->property("fileUrl").toUrl() == QUrl::fromLocalFile(path);
        }));
        QMetaObject::invokeMethod(findNamed(view, QStringLiteral("fileDialogDelegate0")), "clicked");
        QMetaObject::invokeMethod(findDialog(view), "accept");
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QCOMPARE(picked->value_or("<none>"), QByteArray("{\"a\": 1}"));
    }

    void cancelledSaveWritesNothing()
    {
        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "x", QStringLiteral("b.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QMetaObject::invokeMethod(findDialog(view), "reject");
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, false);
    }

    void withoutAWindowTheDialogFails()
    {
        DialogBackupFileGateway gateway([] { return nullptr; });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runBlocking(gateway.pick(QString())));
    }
};

QTEST_MAIN(FileGatewayTest)
#include "tst_file_gateway.moc"
