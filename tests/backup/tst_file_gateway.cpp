// Backup files on disk: whole files or none (also when the disk refuses
// midway), the size limit on reading, failures that say which file and why,
// and our own file dialog answered the way a user would (Enter, a file that
// is there already, a typed path, a folder that is missing or read-only).
#include "support/fake_platform.h"
#include "support/private_mounts.h"
#include "support/qml_types.h"
#include "support/test_support.h"

#include "backup_fixture.h"

#include "core/async/off_thread.h"
#include "core/async/program_end.h"
#include "core/async/shared_outcome.h"
#include "core/async/task.h"
#include "core/storage/storage_failure.h"
#include "features/backup/data/dialog_backup_file_gateway.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/backup/presentation/backup_cubit.h"
#include "features/settings/presentation/settings_labels.h"
#include "l10n/app_localizations.h"
#include "main/app_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace korvel;
using namespace korvel::test;

namespace {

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
    QObject *dialog = window.findChild<QObject *>(QStringLiteral("fileChooserDialog"));
    return dialog && dialog->property("opened").toBool() ? dialog : nullptr;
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

// The text input of the dialog's name field.
QQuickItem *nameInput(QQuickWindow &window)
{
    QObject *field = findNamed(window, QStringLiteral("fileDialogName"));
    return field ? qvariant_cast<QQuickItem *>(field->property("input")) : nullptr;
}

QObject *controllerOf(QObject *dialog)
{
    return dialog ? qvariant_cast<QObject *>(dialog->property("controller")) : nullptr;
}

// The names the dialog's list shows, in order (once the folder is read).
QStringList listedNames(QQuickWindow &window)
{
    QStringList names;
    auto *list = qobject_cast<QQuickItem *>(findNamed(window, QStringLiteral("fileDialogList")));
    if (!list)
        return names;
    const int count = list->property("count").toInt();
    QObject *model = qvariant_cast<QObject *>(list->property("model"));
    for (int index = 0; index < count; ++index) {
        QVariant name;
        QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, name), Q_ARG(int, index),
                                  Q_ARG(QString, QStringLiteral("fileName")));
        names << name.toString();
    }
    return names;
}

// The shown row of the dialog's list for the file or folder `name`.
QObject *rowFor(QQuickWindow &window, const QString &name)
{
    QList<QObject *> queue{window.contentItem()};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->isVisible() && object->objectName().startsWith(QLatin1String("fileDialogRow"))
            && object->property("fileName").toString() == name)
            return object;
        queue.append(object->children());
        if (item) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

// Types `text` into the window's focused item, a key at a time.
void typeInto(QQuickWindow &window, const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(&window, character.toLatin1());
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}


// A file picker that answers with a path, as if the user chose it.
class AnsweringPicker final : public FilePicker {
public:
    explicit AnsweringPicker(QString chosen)
        : path(std::move(chosen))
    {
    }
    QCoro::Task<std::optional<QString>> choose(FileRequest) override
    {
        std::optional<QString> answer = path;
        co_return answer;
    }
    QString path;
};

// Writes `start` into a pipe, then blanks for as long as it lives, without
// ever waiting for a reader.
class EndlessWriter {
public:
    EndlessWriter(const QString &pipe, QByteArray start)
        : descriptor_(::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
        , thread_([this, start = std::move(start)] {
            QByteArray next = start;
            while (!stop_) {
                const ssize_t written = ::write(descriptor_, next.constData(), size_t(next.size()));
                if (written > 0) {
                    next = next.mid(written);
                    if (next.isEmpty())
                        next = QByteArray(4096, ' ');
                } else {
                    std::this_thread::yield();
                }
            }
        })
    {
    }
    ~EndlessWriter()
    {
        stop_ = true;
        thread_.join();
        ::close(descriptor_);
    }

private:
    int descriptor_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The content of one export, as the gateway's producer writes it.
QCoro::Task<void> produceBytes(QByteArray bytes, std::shared_ptr<BackupSink> sink)
{
    co_await runOffThread([bytes, sink] { sink->write(bytes); });
}

// Saves `bytes` through the gateway's dialog.
QCoro::Task<bool> saveBytes(DialogBackupFileGateway &gateway, QByteArray bytes, QString name)
{
    co_return co_await gateway.save(std::move(name), [bytes](std::shared_ptr<BackupSink> sink) {
        return produceBytes(bytes, std::move(sink));
    });
}

QCoro::Task<void> saveInto(DialogBackupFileGateway *gateway, QByteArray bytes, QString name, std::optional<bool> *saved)
{
    try {
        *saved = co_await gateway->save(std::move(name), [bytes](std::shared_ptr<BackupSink> sink) {
            return produceBytes(bytes, std::move(sink));
        });
    } catch (const std::exception &error) {
        qWarning() << "save failed:" << error.what();
    }
}

QCoro::Task<void> pickInto(DialogBackupFileGateway *gateway, QString title, std::optional<std::optional<QByteArray>> *picked)
{
    *picked = co_await gateway->pick(std::move(title));
}

// The file dialog as a person answers it: each question is kept, and the
// next answer given (none: cancelled).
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

    // Which file and why, not a bare failure.
    void aFolderThatIsNotThereFails()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("missing/backup.json"));
        try {
            DialogBackupFileGateway::writeFile(target, "x");
            QFAIL("written into a folder that is not there");
        } catch (const StorageError &error) {
            QCOMPARE(error.failure().file, target);
            QVERIFY(!error.failure().systemText.isEmpty());
        }
        const QString source = dir.filePath(QStringLiteral("missing.json"));
        try {
            DialogBackupFileGateway::readFile(source);
            QFAIL("read a file that is not there");
        } catch (const StorageError &error) {
            QCOMPARE(error.failure().file, source);
            QVERIFY(!error.failure().systemText.isEmpty());
        }
    }

    // A read-only folder is said in the dialog, before anything is written;
    // a full disk when writing, in the export's message.
    void aFolderThatCannotTakeTheFileSaysWhy()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        const QString mount = home.filePath(QStringLiteral("usb"));
        QVERIFY(mountSmallFileSystem(mount, 256 * 1024));
        const auto unmountLater = qScopeGuard([&] { unmount(mount); });

        // Full: the write fails whole and says so.
        const QString filler = fillFileSystem(mount);
        QVERIFY(!filler.isEmpty());
        const QString target = QDir(mount).filePath(QStringLiteral("backup.json"));
        try {
            DialogBackupFileGateway::writeFile(target, QByteArray(64 * 1024, 'x'));
            QFAIL("written onto a full disk");
        } catch (const StorageError &error) {
            QCOMPARE(error.failure().problem, StorageProblem::diskFull);
            QCOMPARE(SettingsLabels::backupMessage(AppLocalizations::forLanguage(u"en"),
                                                   BackupState::failure(BackupAction::exportLibrary, std::nullopt,
                                                                        error.failure())),
                     std::optional<QString>(QStringLiteral("Couldn’t save %1: no space left on device").arg(target)));
        }
        QVERIFY(!QFile::exists(target));
        QVERIFY(QFile::remove(filler));

        // Read-only: the dialog says it and stays open.
        QVERIFY(remount(mount, true));
        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "x", QStringLiteral("korvel-backup-2026-03-05.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr && nameInput(view) && nameInput(view)->hasActiveFocus(); }));
        QObject *field = findNamed(view, QStringLiteral("fileDialogName"));
        field->setProperty("text", target);
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !field->property("errorText").toString().isEmpty(); }));
        QCOMPARE(field->property("errorText").toString(),
                 QStringLiteral("Can’t save in %1: the file or its folder is read-only").arg(mount));
        QVERIFY(findDialog(view));
        QVERIFY(!saved.has_value());
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, false);
        QVERIFY(remount(mount, false));
    }

    void refusesFilesOverTheLimitWithoutReadingThem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse: no disk space is used.
        constexpr qint64 limit = 64 * 1024 * 1024;
        QVERIFY(file.resize(limit + 1));
        file.close();
        try {
            DialogBackupFileGateway::readFile(path, {limit});
            QFAIL("the file was read");
        } catch (const BackupException &failure) {
            QCOMPARE(failure.error(), BackupError::tooLarge);
        }
        DialogBackupFileGateway::writeFile(path, "{}");
        QCOMPARE(DialogBackupFileGateway::readFile(path), QByteArray("{}"));
    }

    // Enter in the save dialog writes the suggested name in the documents
    // folder (the home folder when there is none), whatever the list shows
    // highlighted; the list holds only the filter's files.
    void enterSavesTheSuggestedName_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder: home") << false;
    }
    void enterSavesTheSuggestedName()
    {
        QFETCH(bool, documents);
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        const QString folder = documents ? home.filePath(QStringLiteral("Documents")) : home.path();
        QVERIFY(QDir().mkpath(folder));
        const QString earlier = QDir(folder).filePath(QStringLiteral("korvel-backup-2026-02-05.json"));
        const QString thesis = QDir(folder).filePath(QStringLiteral("aaa-thesis.odt"));
        writeText(earlier, "last month");
        writeText(thesis, "my thesis");
        writeText(QDir(folder).filePath(QStringLiteral("NOTES.JSON")), "{}");
        QVERIFY(QDir(folder).mkdir(QStringLiteral("archive")));

        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "today", QStringLiteral("korvel-backup-2026-03-05.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QObject *dialog = findDialog(view);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Export library"));
        QCOMPARE(findNamed(view, QStringLiteral("fileDialogAccept"))->property("text").toString(), QStringLiteral("Save"));
        QCOMPARE(findNamed(view, QStringLiteral("fileDialogFilter"))->property("text").toString(),
                 QStringLiteral("JSON (*.json)"));
        // The path shows the folder the list really lists.
        QCOMPARE(findNamed(view, QStringLiteral("fileDialogPath"))->property("text").toString(),
                 QDir::toNativeSeparators(folder));
        // Folders first, then the JSON files in any case; nothing else.
        const QStringList expected{QStringLiteral("archive"), QStringLiteral("korvel-backup-2026-02-05.json"),
                                   QStringLiteral("NOTES.JSON")};
        QVERIFY2(waitUntil([&] { return listedNames(view) == expected; }), qPrintable(listedNames(view).join(u',')));

        // The name field has the keyboard, with the name before the suffix selected.
        QQuickItem *input = nameInput(view);
        QVERIFY(input);
        QVERIFY(waitUntil([&] { return input->hasActiveFocus(); }));
        QCOMPARE(input->property("text").toString(), QStringLiteral("korvel-backup-2026-03-05.json"));
        QCOMPARE(input->property("selectedText").toString(), QStringLiteral("korvel-backup-2026-03-05"));
        // An existing backup highlighted in the list does not take Enter.
        findNamed(view, QStringLiteral("fileDialogList"))->setProperty("currentIndex", 1);
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, true);
        QCOMPARE(contentOf(QDir(folder).filePath(QStringLiteral("korvel-backup-2026-03-05.json"))), QByteArray("today"));
        QCOMPARE(contentOf(earlier), QByteArray("last month"));
        QCOMPARE(contentOf(thesis), QByteArray("my thesis"));
        QVERIFY(waitUntil([&] { return findDialog(view) == nullptr; }));
    }

    // Saving onto an existing file asks first; declining leaves it as it was
    // and keeps the dialog open, confirming replaces it.
    void replacingAFileAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void replacingAFileAsksFirst()
    {
        QFETCH(bool, confirm);
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        const QString folder = home.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(folder));
        const QString existing = QDir(folder).filePath(QStringLiteral("korvel-backup-2026-03-05.json"));
        writeText(existing, "this morning");

        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "tonight", QStringLiteral("korvel-backup-2026-03-05.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr && nameInput(view) && nameInput(view)->hasActiveFocus(); }));
        QTest::keyClick(&view, Qt::Key_Return);
        QObject *question = nullptr;
        QVERIFY(waitUntil([&] {
            question = findNamed(view, QStringLiteral("fileReplaceDialog"));
            return question && question->property("opened").toBool();
        }));
        QCOMPARE(question->property("title").toString(), QStringLiteral("Replace “korvel-backup-2026-03-05.json”?"));
        QVERIFY(!saved.has_value());
        QCOMPARE(contentOf(existing), QByteArray("this morning"));
        if (confirm) {
            QMetaObject::invokeMethod(findNamed(view, QStringLiteral("confirmAccept")), "clicked");
            QVERIFY(waitUntil([&] { return saved.has_value(); }));
            QCOMPARE(*saved, true);
            QCOMPARE(contentOf(existing), QByteArray("tonight"));
            return;
        }
        // Enter answers with the focused button: Cancel.
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !question->property("visible").toBool(); }));
        QVERIFY(findDialog(view));
        QTest::qWait(100);
        QVERIFY(!saved.has_value());
        QCOMPARE(contentOf(existing), QByteArray("this morning"));
        QVERIFY(waitUntil([&] { return nameInput(view)->hasActiveFocus(); }));
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, false);
        QCOMPARE(contentOf(existing), QByteArray("this morning"));
    }

    // What the user types in the name field: kept while they change folder,
    // honoured whole as a path, given the suffix; a folder that is not there
    // is said, not written to.
    void theTypedNameIsTakenAsItStands()
    {
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents/sub")));
        QTemporaryDir elsewhere;

        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "one", QStringLiteral("korvel-backup-2026-03-05.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr && nameInput(view) && nameInput(view)->hasActiveFocus(); }));
        typeInto(view, QStringLiteral("mine"));
        QCOMPARE(nameInput(view)->property("text").toString(), QStringLiteral("mine.json"));
        // Into the folder "sub" by the list: the name stays.
        QVERIFY(waitUntil([&] { return findNamed(view, QStringLiteral("fileDialogRow0")) != nullptr; }));
        QMetaObject::invokeMethod(findNamed(view, QStringLiteral("fileDialogRow0")), "doubleClicked");
        const QString sub = home.filePath(QStringLiteral("Documents/sub"));
        QVERIFY(waitUntil([&] {
            return findNamed(view, QStringLiteral("fileDialogPath"))->property("text").toString() == QDir::toNativeSeparators(sub);
        }));
        QCOMPARE(nameInput(view)->property("text").toString(), QStringLiteral("mine.json"));
        QVERIFY(findNamed(view, QStringLiteral("fileDialogName"))->property("errorText").toString().isEmpty());

        // A folder that is not there: said, nothing written, the dialog stays.
        QObject *field = findNamed(view, QStringLiteral("fileDialogName"));
        field->setProperty("text", home.filePath(QStringLiteral("missing/backup.json")));
        QMetaObject::invokeMethod(findNamed(view, QStringLiteral("fileDialogAccept")), "clicked");
        QVERIFY(waitUntil([&] { return !field->property("errorText").toString().isEmpty(); }));
        QCOMPARE(field->property("errorText").toString(),
                 QStringLiteral("The folder %1 doesn’t exist.").arg(QDir::toNativeSeparators(home.filePath(QStringLiteral("missing")))));
        QVERIFY(!saved.has_value());

        // A full path elsewhere is honoured whole; the suffix is added.
        field->setProperty("text", elsewhere.filePath(QStringLiteral("typed")));
        nameInput(view)->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, true);
        QCOMPARE(contentOf(elsewhere.filePath(QStringLiteral("typed.json"))), QByteArray("one"));
        QVERIFY(!QFile::exists(QDir(sub).filePath(QStringLiteral("typed.json"))));

        // Again, with the name alone: it lands in the folder listed then.
        saved.reset();
        auto again = saveInto(&gateway, "two", QStringLiteral("b.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr && nameInput(view) && nameInput(view)->hasActiveFocus(); }));
        QMetaObject::invokeMethod(controllerOf(findDialog(view)), "openFolder", Q_ARG(QUrl, QUrl::fromLocalFile(sub)));
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(contentOf(QDir(sub).filePath(QStringLiteral("b.json"))), QByteArray("two"));
    }

    // The path bar, the list and the save always name one folder: Up from
    // the documents folder shows, lists and saves in the home folder.
    void upThenEnterSavesWhereTheBarShows()
    {
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents/inside")));
        writeText(home.filePath(QStringLiteral("at-home.json")), "{}");
        writeText(home.filePath(QStringLiteral("Documents/in-documents.json")), "{}");

        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "here", QStringLiteral("which-folder.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr && nameInput(view) && nameInput(view)->hasActiveFocus(); }));
        QObject *bar = findNamed(view, QStringLiteral("fileDialogPath"));
        const QString documents = QDir::toNativeSeparators(home.filePath(QStringLiteral("Documents")));
        QCOMPARE(bar->property("text").toString(), documents);
        QVERIFY(waitUntil([&] {
            return listedNames(view) == QStringList{QStringLiteral("inside"), QStringLiteral("in-documents.json")};
        }));

        QMetaObject::invokeMethod(findNamed(view, QStringLiteral("fileDialogUp")), "clicked");
        QVERIFY(waitUntil([&] { return listedNames(view).contains(QStringLiteral("at-home.json")); }));
        QCOMPARE(bar->property("text").toString(), QDir::toNativeSeparators(home.path()));

        nameInput(view)->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
        QCOMPARE(*saved, true);
        QCOMPARE(contentOf(home.filePath(QStringLiteral("which-folder.json"))), QByteArray("here"));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Documents/which-folder.json"))));
    }

    // The tooltips of Up and Home (shown for the keyboard as for a resting
    // pointer) show below their buttons and leave the dialog's title in
    // sight; the file-type box shows the ring when the keyboard reaches it.
    void theToolbarsTooltipsLeaveTheTitleInSight_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Up") << "fileDialogUp";
        QTest::newRow("Home") << "fileDialogHome";
    }
    void theToolbarsTooltipsLeaveTheTitleInSight()
    {
        QFETCH(QString, button);
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<std::optional<QByteArray>> picked;
        auto picking = pickInto(&gateway, QStringLiteral("Choose backup"), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        const auto tabTo = [&view](QQuickItem *item) {
            for (int tab = 0; tab < 12 && !item->hasActiveFocus(); ++tab)
                QTest::keyClick(&view, Qt::Key_Tab);
            return item->hasActiveFocus();
        };
        auto *target = qobject_cast<QQuickItem *>(findNamed(view, button));
        QVERIFY(target && target->isEnabled());
        QVERIFY(tabTo(target));
        QObject *tip = nullptr;
        QVERIFY(waitUntil([&] {
            for (QObject *object : view.findChildren<QObject *>()) {
                if (object->inherits("QQuickToolTip") && object->property("opened").toBool()) {
                    tip = object;
                    return true;
                }
            }
            return false;
        }));
        auto *anchor = tip->property("parent").value<QQuickItem *>();
        QVERIFY(anchor);
        const QRectF tipBox = anchor->mapRectToScene(QRectF(tip->property("x").toReal(), tip->property("y").toReal(),
                                                            tip->property("width").toReal(),
                                                            tip->property("height").toReal()));
        auto *title = qobject_cast<QQuickItem *>(findNamed(view, QStringLiteral("dialogTitle")));
        QVERIFY(title);
        const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        QVERIFY2(!tipBox.intersects(titleBox), qPrintable(QStringLiteral("tip at %1, title %2..%3")
                                                              .arg(tipBox.top()).arg(titleBox.top()).arg(titleBox.bottom())));
        QVERIFY(tipBox.top() >= target->mapToScene(QPointF(0, target->height())).y());

        // On to the file-type box: it shows the ring.
        auto *box = qobject_cast<QQuickItem *>(findNamed(view, QStringLiteral("fileDialogFilterChoice")));
        QVERIFY(box && tabTo(box));
        auto *ring = box->findChild<QQuickItem *>(QStringLiteral("filterFocusRing"));
        QVERIFY(ring && ring->isVisible());
        QMetaObject::invokeMethod(findDialog(view), "close");
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
    }

    // Importing offers all files beside JSON, so a backup saved under a
    // name without ".json" can still be chosen.
    void importCanShowFilesOfAnyName()
    {
        QTemporaryDir home;
        HomeFolder homeFolder(home.path());
        writeText(home.filePath(QStringLiteral("backup.json")), "{\"a\": 1}");
        writeText(home.filePath(QStringLiteral("backup")), "{\"b\": 2}");
        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });
        std::optional<std::optional<QByteArray>> picked;
        auto picking = pickInto(&gateway, QStringLiteral("Choose backup"), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QObject *choice = findNamed(view, QStringLiteral("fileDialogFilterChoice"));
        QVERIFY(choice && choice->property("visible").toBool());
        QCOMPARE(qvariant_cast<QObject *>(findDialog(view)->property("controller"))->property("filterLabels").toStringList(),
                 (QStringList{QStringLiteral("JSON (*.json)"), QStringLiteral("All files (*)")}));
        QVERIFY(waitUntil([&] { return listedNames(view) == QStringList{QStringLiteral("backup.json")}; }));

        controllerOf(findDialog(view))->setProperty("filterIndex", 1);
        QVERIFY(waitUntil([&] {
            return listedNames(view) == QStringList{QStringLiteral("backup"), QStringLiteral("backup.json")};
        }));
        QVERIFY(waitUntil([&] { return rowFor(view, QStringLiteral("backup")) != nullptr; }));
        QMetaObject::invokeMethod(rowFor(view, QStringLiteral("backup")), "doubleClicked");
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QCOMPARE(picked->value_or("<none>"), QByteArray("{\"b\": 2}"));

        // Saving offers JSON alone.
        std::optional<bool> saved;
        auto saving = saveInto(&gateway, "x", QStringLiteral("b.json"), &saved);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QCOMPARE(controllerOf(findDialog(view))->property("filterLabels").toStringList(),
                 QStringList{QStringLiteral("JSON (*.json)")});
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return saved.has_value(); }));
    }

    // A device or a pipe claims no size: it is read only while what it
    // gives can start a backup (/dev/zero ends at its first byte), and never
    // beyond the limit; a pipe without a writer does not keep the reader
    // waiting.
    void readsNoMoreThanTheLimitFromFilesWithoutASize()
    {
        constexpr qint64 limit = 256 * 1024;
        const QByteArray zeros = DialogBackupFileGateway::readFile(QStringLiteral("/dev/zero"));
        QVERIFY2(!zeros.isEmpty() && zeros.size() <= 1 << 20, qPrintable(QString::number(zeros.size())));
        BackupLibrary library;
        try {
            settle(library.service->importLibrary(zeros, ImportMode::merge));
            QFAIL("zeros were imported");
        } catch (const BackupException &failure) {
            QCOMPARE(failure.error(), BackupError::invalidJson);
        }

        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("backup.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(DialogBackupFileGateway::readFile(pipe, {limit}), QByteArray());
        QVERIFY(timer.elapsed() < 5000);

        // A pipe that could be a backup for ever: read up to the limit.
        {
            EndlessWriter writer(pipe, "{\"format\": \"korvel-library\", \"items\": [" + QByteArray(4096, ' '));
            try {
                DialogBackupFileGateway::readFile(pipe, {limit});
                QFAIL("an endless pipe was read");
            } catch (const BackupException &failure) {
                QCOMPARE(failure.error(), BackupError::tooLarge);
            }
        }

        // Exactly the limit is still a file.
        const QString full = dir.filePath(QStringLiteral("full.json"));
        DialogBackupFileGateway::writeFile(full, QByteArray(limit, ' '));
        QCOMPARE(DialogBackupFileGateway::readFile(full, {limit}).size(), limit);
        DialogBackupFileGateway::writeFile(full, QByteArray(limit + 1, ' '));
        QVERIFY_THROWS_EXCEPTION(BackupException, DialogBackupFileGateway::readFile(full, {limit}));
    }

    // A pipe whose writer neither writes nor closes: the read ends, saying
    // why, and the controller is free for the next export or import.
    void aSilentPipeEndsTheImport()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("silent.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // The silent writer.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(writer >= 0);
        const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
        const DialogBackupFileGateway::ReadLimits soon{std::nullopt, std::chrono::milliseconds(200)};
        try {
            DialogBackupFileGateway::readFile(pipe, soon);
            QFAIL("a silent pipe gave a file");
        } catch (const BackupException &failure) {
            QCOMPARE(failure.error(), BackupError::stalled);
        }

        BackupLibrary library;
        library.put({makeItem(QStringLiteral("a"))});
        auto picker = std::make_shared<AnsweringPicker>(pipe);
        auto gateway = std::make_shared<DialogBackupFileGateway>(picker);
        gateway->setReadLimits(soon);
        BackupCubit cubit(library.service, gateway, library.clock);
        QCoro::Task<void> importing = cubit.importLibrary(ImportMode::merge, QString());
        QVERIFY(waitUntil([&] { return !cubit.state().isInProgress(); }, 60'000));
        QCOMPARE(cubit.state(), BackupState::failure(BackupAction::importLibrary, BackupError::stalled));
        QCOMPARE(SettingsLabels::backupMessage(AppLocalizations::forLanguage(u"en"), cubit.state()),
                 std::optional<QString>(QStringLiteral("The file stopped sending data, so nothing was imported.")));
        settle(std::move(importing));

        // Usable again: an export and an import of a real file.
        picker->path = dir.filePath(QStringLiteral("korvel-backup.json"));
        settle(cubit.exportLibrary());
        QCOMPARE(cubit.state(), BackupState::exported(1));
        settle(cubit.importLibrary(ImportMode::merge, QString()));
        QCOMPARE(cubit.state(), BackupState::imported(ImportSummary{0, 0, 1}));
    }

    // Replacing a backup on a disk without room for the new one: the old
    // backup stays whole, and the export says where and why it failed.
    void anExportOntoAFullDiskKeepsTheOldBackup_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::newRow("8 KB free") << qint64(8 * 1024);
        QTest::newRow("full") << qint64(0);
    }
    void anExportOntoAFullDiskKeepsTheOldBackup()
    {
        QFETCH(qint64, free);
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        BackupLibrary library;
        QList<MediaItem> titles;
        for (int i = 0; i < 40; ++i) {
            titles << makeItem(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i));
            titles.last().note = QStringLiteral("A note on title %1, ").arg(i) + QString(100, u'n');
        }
        library.put(titles);
        const qsizetype exportSize = settle(library.service->exportLibrary()).bytes.size();
        QVERIFY2(exportSize > free, qPrintable(QString::number(exportSize)));

        QTemporaryDir dir;
        const QString mount = dir.filePath(QStringLiteral("usb"));
        QVERIFY(mountSmallFileSystem(mount, 64 * 1024));
        const auto unmountLater = qScopeGuard([&] { unmount(mount); });
        const QString target = QDir(mount).filePath(QStringLiteral("korvel-backup.json"));
        const QByteArray old = LibraryBackupCodec::encode(titles.mid(0, 25), library.clock->now(), {});
        writeText(target, old);
        const QString filler = fillFileSystemLeaving(mount, free);
        QVERIFY(!filler.isEmpty());

        auto gateway = std::make_shared<DialogBackupFileGateway>(std::make_shared<AnsweringPicker>(target));
        BackupCubit cubit(library.service, gateway, library.clock);
        settle(cubit.exportLibrary());
        QCOMPARE(cubit.state().kind, BackupState::Kind::failure);
        QVERIFY(cubit.state().fileFailure);
        QCOMPARE(cubit.state().fileFailure->problem, StorageProblem::diskFull);
        QCOMPARE(SettingsLabels::backupMessage(AppLocalizations::forLanguage(u"en"), cubit.state()),
                 std::optional<QString>(QStringLiteral("Couldn’t save %1: no space left on device").arg(target)));
        QCOMPARE(contentOf(target), old);
        QCOMPARE(QDir(mount).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("korvel-backup.json")}));

        // With room again, the same export replaces it whole.
        QVERIFY(QFile::remove(filler));
        settle(cubit.exportLibrary());
        QCOMPARE(cubit.state(), BackupState::exported(40));
        QCOMPARE(LibraryBackupCodec::decode(contentOf(target)).first.size(), 40);
    }

    // An export that does not finish leaves nothing beside the file the
    // person chose: not when it fails, and not when the program ends in the
    // middle of it (SIGTERM quits like closing the window; the export's
    // coroutine never resumes then, so nothing else would remove it).
    void anExportThatDoesNotFinishLeavesNoTemporaryFile_data()
    {
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("the export fails") << false;
        QTest::newRow("the program ends") << true;
    }
    void anExportThatDoesNotFinishLeavesNoTemporaryFile()
    {
        QFETCH(bool, programEnds);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("korvel-backup.json"));
        writeText(target, "the earlier backup");
        const auto files = [&dir] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
        DialogBackupFileGateway gateway(std::make_shared<AnsweringPicker>(target));
        SharedOutcome<void> rest;
        QCoro::Task<bool> saving =
            gateway.save(QStringLiteral("korvel-backup.json"), [rest](std::shared_ptr<BackupSink> sink) -> QCoro::Task<void> {
                sink->write(QByteArray(1 << 20, ' '));
                const SharedOutcome<void> waiting = rest;
                co_await waiting;
            });
        QVERIFY(waitUntil([&] { return files().size() == 2; }));
        if (programEnds) {
            appShutdown();
            setProgramEnding(false);
        } else {
            rest.reject(std::make_exception_ptr(std::runtime_error("the library could not be read")));
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, settle(std::move(saving)));
        }
        QCOMPARE(files(), QStringList{QStringLiteral("korvel-backup.json")});
        QCOMPARE(contentOf(target), QByteArray("the earlier backup"));
    }

    // An import onto a full disk says why it failed: the disk is full, not
    // that some file inside the library could not be opened.
    void anImportOntoAFullDiskSaysTheDiskIsFull()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        BackupLibrary library;
        const QString covers = library.coversDirectory();
        QVERIFY(mountSmallFileSystem(covers, 64 * 1024));
        const auto unmountLater = qScopeGuard([&] { unmount(covers); });
        QVERIFY(!fillFileSystem(covers).isEmpty());
        MediaItem withCover = makeItem(QStringLiteral("a"));
        withCover.cover = QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pictureBytes().toBase64()));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("korvel-backup.json"));
        writeText(file, LibraryBackupCodec::encode({withCover}, library.clock->now(), {}));

        BackupCubit cubit(library.service, std::make_shared<DialogBackupFileGateway>(std::make_shared<AnsweringPicker>(file)),
                          library.clock);
        settle(cubit.importLibrary(ImportMode::merge, QString()));
        QCOMPARE(cubit.state().kind, BackupState::Kind::failure);
        QCOMPARE(SettingsLabels::backupMessage(AppLocalizations::forLanguage(u"en"), cubit.state()),
                 std::optional<QString>(QStringLiteral("The import failed: no space left on device")));
        QVERIFY(library.titles().isEmpty());
    }

    void picksThroughTheFileDialog()
    {
        QTemporaryDir dir;
        HomeFolder homeFolder(dir.path());
        const QString path = dir.filePath(QStringLiteral("korvel-backup-2026-03-05.json"));
        writeText(path, "{\"a\": 1}");
        writeText(dir.filePath(QStringLiteral("photo.jpg")), "not listed");
        DialogHost host;
        QQuickWindow &view = host.window;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DialogBackupFileGateway gateway([&view] { return &view; });

        // Cancelled.
        std::optional<std::optional<QByteArray>> picked;
        auto picking = pickInto(&gateway, QStringLiteral("Choose backup"), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QCOMPARE(findDialog(view)->property("title").toString(), QStringLiteral("Choose backup"));
        QCOMPARE(findNamed(view, QStringLiteral("fileDialogAccept"))->property("text").toString(), QStringLiteral("Open"));
        QMetaObject::invokeMethod(findNamed(view, QStringLiteral("fileDialogCancel")), "clicked");
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QVERIFY(!picked->has_value());
        QVERIFY(waitUntil([&] { return findDialog(view) == nullptr; }));

        // Chosen in the list (the home folder: there is no documents folder).
        picked.reset();
        auto pickingAgain = pickInto(&gateway, QString(), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr; }));
        QVERIFY(waitUntil([&] { return listedNames(view) == QStringList{QStringLiteral("korvel-backup-2026-03-05.json")}; }));
        QMetaObject::invokeMethod(findNamed(view, QStringLiteral("fileDialogRow0")), "doubleClicked");
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QCOMPARE(picked->value_or("<none>"), QByteArray("{\"a\": 1}"));

        // A name that is not there is said.
        picked.reset();
        auto pickingMissing = pickInto(&gateway, QString(), &picked);
        QVERIFY(waitUntil([&] { return findDialog(view) != nullptr && nameInput(view) && nameInput(view)->hasActiveFocus(); }));
        typeInto(view, QStringLiteral("gone.json"));
        QTest::keyClick(&view, Qt::Key_Return);
        QObject *field = findNamed(view, QStringLiteral("fileDialogName"));
        QVERIFY(waitUntil([&] { return !field->property("errorText").toString().isEmpty(); }));
        QCOMPARE(field->property("errorText").toString(), QStringLiteral("There is no file named “gone.json” here."));
        QVERIFY(!picked.has_value());
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
    }

    // Each dialog opens where the last backup was saved or opened in this
    // run (an import right after an export finds the file), else in the
    // documents folder; a cancelled or failed one changes nothing.
    void dialogsOpenWhereTheLastBackupWent()
    {
        QTemporaryDir dir;
        HomeFolder homeFolder(dir.path());
        const QString documents = dir.filePath(QStringLiteral("Documents"));
        const QString exports = dir.filePath(QStringLiteral("exports"));
        const QString older = dir.filePath(QStringLiteral("older"));
        QVERIFY(QDir().mkpath(documents) && QDir().mkpath(exports) && QDir().mkpath(older));
        writeText(QDir(older).filePath(QStringLiteral("old.json")), "{}");
        auto picker = std::make_shared<ScriptedFilePicker>();
        DialogBackupFileGateway gateway(picker);
        const auto folderAsked = [&picker] { return picker->requests.last().folder; };

        // Nothing saved yet: the documents folder, both ways.
        QVERIFY(!runBlocking(gateway.pick(QStringLiteral("Import"))).has_value());
        QCOMPARE(folderAsked(), documents);
        QVERIFY(!runBlocking(saveBytes(gateway, "{}", QStringLiteral("korvel-backup.json"))));
        QCOMPARE(folderAsked(), documents);

        // Saved elsewhere: the import opens there.
        picker->answers << QDir(exports).filePath(QStringLiteral("korvel-backup.json"));
        QVERIFY(runBlocking(saveBytes(gateway, "{}", QStringLiteral("korvel-backup.json"))));
        QVERIFY(!runBlocking(gateway.pick(QStringLiteral("Import"))).has_value());
        QCOMPARE(picker->requests.last().mode, FileRequest::Mode::open);
        QCOMPARE(folderAsked(), exports);

        // A save that fails (no such folder) is no backup: the folder stays.
        picker->answers << dir.filePath(QStringLiteral("missing/korvel-backup.json"));
        QVERIFY_THROWS_EXCEPTION(std::exception, runBlocking(saveBytes(gateway, "{}", QStringLiteral("korvel-backup.json"))));
        QVERIFY(!runBlocking(saveBytes(gateway, "{}", QStringLiteral("korvel-backup.json"))));
        QCOMPARE(folderAsked(), exports);

        // A backup opened from another folder: the next export starts there.
        picker->answers << QDir(older).filePath(QStringLiteral("old.json"));
        QCOMPARE(runBlocking(gateway.pick(QStringLiteral("Import"))).value_or("<none>"), QByteArray("{}"));
        QVERIFY(!runBlocking(saveBytes(gateway, "{}", QStringLiteral("korvel-backup.json"))));
        QCOMPARE(picker->requests.last().mode, FileRequest::Mode::save);
        QCOMPARE(folderAsked(), older);
    }

    void withoutAWindowTheDialogFails()
    {
        DialogBackupFileGateway gateway([] { return nullptr; });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runBlocking(gateway.pick(QString())));
    }
};

int main(int argc, char **argv)
{
    // Before any thread starts: read-only and full file systems of our own.
    enterPrivateMountNamespace();
    QGuiApplication app(argc, argv);
    FileGatewayTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_file_gateway.moc"
