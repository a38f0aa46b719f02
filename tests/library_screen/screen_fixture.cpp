/*
 * Sets up what a library screen test runs on: services over a real database in the shared service
 * locator, and a shown window whose engine builds the screens from inline QML. LibraryRegistry
 * fills the locator on construction and empties all of it on destruction, so two must not be alive
 * together. ScreenWindow finds its way through the "navigator" property of the host item:
 * navigator() reads it, page() takes the current item from there, and eval() runs in that page's
 * scope. The remaining functions make titles with predictable values.
 */
#include "screen_fixture.h"
#include "support/qml_types.h"

#include "core/di/injection.h"
#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/frame_incubation.h"
#include "features/library/data/key_value_library_preferences_repository.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QTimer>
#include <stdexcept>


namespace korvel::test {

LibraryRegistry::LibraryRegistry()
{
    ServiceLocator &locator = serviceLocator();
    locator.registerLazySingleton<IdGenerator>([] { return std::make_shared<UuidIdGenerator>(UuidVersion::v7); });
    locator.registerLazySingleton<CoverStorage>([] { return std::make_shared<FileCoverStorage>(); });
    // Opened right here and not on first use, because the title store below asks for it at once.
    // The second argument closes the database when the locator is reset.
    locator.registerSingleton<Database>(await(AppDatabase::open()),
                                        [](Database &db) -> QCoro::Task<void> { co_await db.close(); });
    auto store = std::make_shared<SqliteLibraryRepository>(locator.get<Database>());
    titles = std::make_shared<SwitchableLibraryRepository>(store);
    // The locator knows only the wrapper, so the disposer captures the inner store and disposes of
    // that.
    locator.registerSingleton<LibraryRepository>(titles, [store](LibraryRepository &) { return store->dispose(); });
    // Created on first request, when the factory looks up the database. The cast in the disposer
    // is unchecked, so it must name the same type as the factory makes.
    locator.registerLazySingleton<MediaListRepository>(
        [] { return std::make_shared<SqliteMediaListRepository>(serviceLocator().get<Database>()); },
        [](MediaListRepository &repository) { return static_cast<SqliteMediaListRepository &>(repository).dispose(); });
    locator.registerSingleton<LibraryPreferencesRepository>(
        await(KeyValueLibraryPreferencesRepository::create(preferences)));
    registerLibraryStateHolders(locator);
}

// Waits for the reset inside the body, while the data folder and the preferences still exist:
// members are destroyed only after the body ends, so the database is closed before its folder
// goes.
LibraryRegistry::~LibraryRegistry()
{
    titles.reset();
    await(serviceLocator().reset());
}

void LibraryRegistry::seed(const QList<MediaItem> &items)
{
    await(titles->saveAll(items));
}

QVariant LibraryRegistry::preference(const QString &key) const
{
    return preferences->values->value(key);
}

MediaItem makeTitle(const QString &id, const QString &title, qint64 updatedMs, MediaType type)
{
    MediaItem item;
    item.id = id;
    item.title = title;
    item.type = type;
    item.addedAt = instantFromMillis(updatedMs - 1000);
    item.updatedAt = instantFromMillis(updatedMs);
    return item;
}

QStringList idsOf(const QList<MediaItem> &items)
{
    QStringList ids;
    for (const MediaItem &item : items)
        ids << item.id;
    return ids;
}

QList<MediaItem> numberedTitles(int count)
{
    QList<MediaItem> items;
    for (int i = 1; i <= count; ++i) {
        // Each title is one second older than the one before: t1 gets 1'699'999'999'000 and is a
        // series, t2 gets 1'699'999'998'000 and is a movie.
        MediaItem item = makeTitle(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i),
                                   1'700'000'000'000 - i * 1000, i % 2 ? MediaType::series : MediaType::movie);
        item.year = 2000 + i;
        items.append(item);
    }
    return items;
}

// Shows the window before any QML is built. If the QML fails to load, this warns and leaves root_
// null, which navigator() and page() pass on as null.
ScreenWindow::ScreenWindow(int width, int height, bool asTheProgram)
    : engine_(std::make_unique<QQmlEngine>())
    , window_(std::make_unique<QQuickWindow>())
{
    registerQmlTypes();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window_->resize(width, height);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        qWarning("window not exposed");

    QQmlComponent component(engine_.get());
    if (asTheProgram) {
        // Views made asynchronously are made in slices between frames, as
        // in the program (without a controller they are made at once).
        engine_->setIncubationController(new FrameIncubation(window_.get(), engine_.get()));
        component.setData(R"(
import QtQuick
import Korvel
Item {
    anchors.fill: parent
    property alias navigator: screens.navigator
    Rectangle { anchors.fill: parent; color: Theme.surface }
    AppScreens { id: screens; anchors.fill: parent }
}
)",
                          QUrl(QStringLiteral("qrc:/tests/ProgramScreensHost.qml")));
    } else {
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Korvel
Item {
    anchors.fill: parent
    property alias navigator: stack
    Rectangle { anchors.fill: parent; color: Theme.surface }
    StackView {
        id: stack
        anchors.fill: parent
        initialItem: LibraryPage {}
    }
    SnackBarHost { anchors.fill: parent }
    // The program's keys over every screen (back with Escape, ...).
    DesktopKeys { navigator: stack }
}
)",
                          QUrl(QStringLiteral("qrc:/tests/LibraryScreenHost.qml")));
    }
    // Creation is split in two so that the item gets its parent before it is completed;
    // anchors.fill: parent then has something to fill when completion handlers run.
    QObject *created = component.beginCreate(engine_->rootContext());
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        qWarning().noquote() << component.errorString();
        delete created;
        return;
    }
    // The first call sets the QObject parent, which owns the item; the second sets the visual
    // parent, without which it would not be drawn.
    item->setParent(window_->contentItem());
    item->setParentItem(window_->contentItem());
    component.completeCreate();
    if (component.isError())
        qWarning().noquote() << component.errorString();
    root_ = item;
}

ScreenWindow::~ScreenWindow()
{
    // The screens go before the engine that runs their bindings.
    delete root_;
    window_.reset();
    engine_.reset();
}

QQuickItem *ScreenWindow::navigator() const
{
    return root_ ? root_->property("navigator").value<QQuickItem *>() : nullptr;
}

QQuickItem *ScreenWindow::page() const
{
    QQuickItem *stack = navigator();
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

namespace {

// Searches depth first and returns the first match. Both trees are walked because neither covers
// the other: an item may have a visual parent without being its QObject child, and objects that
// are not items appear only among the QObject children.
QObject *findBelow(QObject *object, const QString &name)
{
    if (object->objectName() == name)
        return object;
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *found = findBelow(child, name))
                return found;
        }
    }
    for (QObject *child : object->children()) {
        if (QObject *found = findBelow(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

QObject *ScreenWindow::find(const QString &objectName) const
{
    // From the window's root item, so popups (on the overlay) are searched too.
    QQuickItem *top = window_->contentItem();
    while (top->parentItem())
        top = top->parentItem();
    return findBelow(top, objectName);
}

QQuickItem *ScreenWindow::item(const QString &objectName) const
{
    return qobject_cast<QQuickItem *>(find(objectName));
}

// Needs a current page, so with asTheProgram wait until page() is no longer null. A failing
// expression is logged, not thrown.
QVariant ScreenWindow::eval(const QString &expression) const
{
    QQuickItem *scope = page();
    QQmlExpression expr(qmlContext(scope), scope, expression);
    const QVariant value = expr.evaluate();
    if (expr.hasError())
        qWarning().noquote() << expr.error().toString();
    return value;
}

void ScreenWindow::settle(int ms)
{
    // Keeps the event loop running while it waits, so timers, animations and deferred work go on;
    // a plain sleep would stop them.
    QTest::qWait(ms);
}

bool ScreenWindow::click(QQuickItem *target)
{
    if (!target || !target->isVisible())
        return false;
    settle(50);
    // Worked out after the wait, so that a layout change in between is counted. An item of 100 by
    // 40 at scene position (10, 20), unscaled, is clicked at (60, 40).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QImage ScreenWindow::grab()
{
    return window_->grabWindow();
}

} // namespace korvel::test
