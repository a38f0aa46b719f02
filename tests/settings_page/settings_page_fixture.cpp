/*
 * Lets tests drive the real settings page in a real window, with fakes behind it for the parts
 * that would touch the desktop. SettingsRegistry fills the global service locator with what the
 * page looks up, so it has to exist before the page is opened and until the window is gone.
 * SettingsWindow loads a small QML scene with a StackView, pushes the page onto it, finds objects
 * by name and sends them mouse and key events. Its input methods end by letting the event loop run
 * for a while, so a test can check the result straight after the call.
 */
#include "settings_page_fixture.h"

#include "app/korvel_app_state.h"
#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/storage/cover_storage.h"
#include "features/backup/presentation/backup_cubit.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "features/window/data/native_desktop_window.h"
#include "support/fake_window_control.h"
#include "support/qml_types.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QKeyEvent>
#include <QTest>

namespace korvel::test {

// Registers in order of need: the repository before the cubit built on it, the database before the
// repositories that use it. A null keyring means the fixture's own fake one.
SettingsRegistry::SettingsRegistry(StoredKey storedKey, std::shared_ptr<SecureStore> keyring)
{
    ServiceLocator &locator = serviceLocator();
    if (!keyring)
        keyring = secureStore;
    // create() returns with the credential already read; open() leaves it pending, for tests of
    // how the page behaves until then.
    locator.registerSingleton<SettingsRepository>(
        storedKey == StoredKey::readFirst ? await(KeyValueSettingsRepository::create(preferences, keyring))
                                          : await(KeyValueSettingsRepository::open(preferences, keyring)));
    // Built at the first get(), so the lambda can rely on the repository being registered. The
    // second function closes the cubit when the locator is reset.
    locator.registerLazySingleton<SettingsCubit>(
        [] { return std::make_shared<SettingsCubit>(serviceLocator().get<SettingsRepository>()); },
        [](SettingsCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });
    locator.registerSingleton<Database>(await(AppDatabase::open()),
                                        [](Database &db) -> QCoro::Task<void> { co_await db.close(); });
    auto titles = std::make_shared<SqliteLibraryRepository>(locator.get<Database>());
    auto lists = std::make_shared<SqliteMediaListRepository>(locator.get<Database>());
    library = titles;
    // The local variable hides the member of the same name, hence this->.
    this->lists = lists;
    auto service = std::make_shared<LibraryBackupService>(titles, lists, std::make_shared<FileCoverStorage>(),
                                                          std::make_shared<FakeClock>());
    // Each get() makes a new cubit on the one shared service. The lambda holds this, so the
    // registration must not outlive the fixture; the destructor resets the locator.
    locator.registerFactory<BackupCubit>([service, this] {
        return std::make_shared<BackupCubit>(service, dialogs, std::make_shared<FakeClock>());
    });
    // A window the program controls: the title bar can be chosen.
    locator.registerSingleton<DesktopWindow>(std::make_shared<NativeDesktopWindow>(std::make_shared<FakeWindowControl>()));
    settings = locator.get<SettingsCubit>();
    // The counter is shared with the lambda, which thus needs no pointer to this. The wipe only
    // counts its calls and deletes nothing.
    const auto count = wipes;
    KorvelAppState::installWipe([count]() -> QCoro::Task<QStringList> {
        ++*count;
        co_return QStringList{};
    });
}

// The wipe hook and the fixture's references to the cubit and library go first. The wait at the
// end lets the asynchronous closing of the database finish before the next test fills the locator
// again.
SettingsRegistry::~SettingsRegistry()
{
    KorvelAppState::installWipe({});
    settings.reset();
    library.reset();
    await(serviceLocator().reset());
}

SettingsWindow::SettingsWindow(int width, int height)
    : engine(std::make_unique<QQmlEngine>())
    , window(std::make_unique<QQuickWindow>())
{
    // Comes before the scene is compiled, since that imports Korvel and uses its types.
    registerQmlTypes();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Korvel
Item {
    anchors.fill: parent
    property alias navigator: navigator
    KorvelAppState {}
    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: Page {}
    }
    SnackBarHost {
        anchors.fill: parent
    }
}
)", QUrl());
    root = qobject_cast<QQuickItem *>(component.create());
    // Without a scene no test can work, so the run ends here with the QML error instead of failing
    // later on a null item.
    if (!root)
        qFatal("%s", qPrintable(component.errorString()));
    // Only the visual parent, which puts the scene on screen; it does not make the window content
    // its owner.
    root->setParentItem(window->contentItem());
    window->resize(width, height);
    root->setSize(QSizeF(width, height));
    window->show();
    QTest::qWaitForWindowExposed(window.get());
}

// The body runs before the members are destroyed, so the scene goes while its engine still exists.
SettingsWindow::~SettingsWindow()
{
    delete root.data();
}

// The properties are the text of a JavaScript object, pasted into the push call. Returns null if
// the settings page is not on top in the end, also when the push has not finished within five
// seconds.
QQuickItem *SettingsWindow::open(const QString &properties)
{
    eval(QStringLiteral("navigator.push(LibraryRoute.url(\"SettingsPage\"), %1)").arg(properties));
    // Until the push has moved the screen in.
    QTest::qWaitFor([this] { return !eval(QStringLiteral("navigator.busy")).toBool(); }, 5000);
    settle();
    return page();
}

// Looks at the top of the stack only: null while another page covers the settings or after they
// were closed.
QQuickItem *SettingsWindow::page() const
{
    auto *navigator = root->property("navigator").value<QQuickItem *>();
    auto *current = navigator ? navigator->property("currentItem").value<QQuickItem *>() : nullptr;
    return current && current->objectName() == u"settingsPage" ? current : nullptr;
}

int SettingsWindow::depth() const
{
    auto *navigator = root->property("navigator").value<QQuickItem *>();
    return navigator ? navigator->property("depth").toInt() : -1;
}

// Searches breadth first and prefers a visible match; a hidden one is returned only if no visible
// one exists. This matters when a name occurs twice, as with a page being replaced.
QObject *SettingsWindow::find(const QString &objectName) const
{
    QObject *hidden = nullptr;
    QList<QObject *> queue{window->contentItem()};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == objectName) {
            auto *item = qobject_cast<QQuickItem *>(object);
            // Popups are not items but have a visible property of their own.
            const bool shown = item ? item->isVisible() : object->property("visible").toBool();
            if (shown)
                return object;
            if (!hidden)
                hidden = object;
        }
        // Both trees are followed, as an object may be only a QObject child (a popup) or only a
        // visual child. The seen set keeps those in both from being handled twice.
        queue.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return hidden;
}

QQuickItem *SettingsWindow::item(const QString &objectName) const
{
    return qobject_cast<QQuickItem *>(find(objectName));
}

bool SettingsWindow::visible(const QString &objectName) const
{
    QObject *object = find(objectName);
    return object && object->property("visible").toBool();
}

QString SettingsWindow::text(const QString &objectName) const
{
    QObject *object = find(objectName);
    // The name in the result makes a failed comparison say which object was missing.
    return object ? object->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

// The root is the scope, so its alias navigator can be used by name. A faulty expression gives a
// warning and an invalid value, not a failed test.
QVariant SettingsWindow::eval(const QString &expression) const
{
    QQmlExpression expr(qmlContext(root), root, expression);
    const QVariant value = expr.evaluate();
    if (expr.hasError())
        qWarning().noquote() << expr.error().toString();
    return value;
}

bool SettingsWindow::click(const QString &objectName)
{
    return click(item(objectName));
}

// True means that the click was sent, not that something reacted to it. A missing or hidden target
// gives false.
bool SettingsWindow::click(QQuickItem *target)
{
    if (!target || !target->isVisible())
        return false;
    settle(50);
    if (auto *flickable = page() ? page()->findChild<QQuickItem *>(QStringLiteral("settingsList")) : nullptr) {
        // Scroll the row into view first.
        const QPointF inList = target->mapToItem(flickable, QPointF(0, target->height() / 2));
        if (target->isAncestorOf(flickable) == false && flickable->isAncestorOf(target)
            && (inList.y() < 0 || inList.y() > flickable->height())) {
            // Puts the middle of the row at half the list's height: scrolled to 100, with a list
            // 400 high and the row at 700, it gives 100 + 700 - 200 = 600.
            const qreal y = flickable->property("contentY").toReal() + inList.y() - flickable->height() / 2;
            flickable->setProperty("contentY", std::max<qreal>(0, y));
            settle(50);
        }
    }
    // Worked out after the scrolling, which has moved the target.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
    return true;
}

// Aims near the top left corner, so it counts as outside only for a popup that does not reach
// there.
void SettingsWindow::clickOutside()
{
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    settle();
}

void SettingsWindow::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window.get(), key, modifiers);
    settle(50);
}

void SettingsWindow::type(const QString &text)
{
    // Key by key into the focused field, as typed.
    for (const QChar character : text) {
        // Asked again for each character, as typing may move the focus. Without a focused object
        // the rest of the text is dropped.
        QObject *target = window->focusObject();
        if (!target)
            return;
        // The key code is 0 and only the text is set: text fields insert that text, and any
        // character works without a matching key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
    settle(50);
}

// Runs the event loop for the whole time, so animations and pending coroutines can go on; it does
// not end early.
void SettingsWindow::settle(int ms)
{
    QTest::qWait(ms);
}

} // namespace korvel::test
