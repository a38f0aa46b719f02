/*
 * Gives tests of the details page a working library and a window to show it in. DetailsLibrary
 * opens a database file, puts the repositories and the two state holders on top of it, and waits
 * until both have loaded. DetailsScreen hosts the page in a small QML scene, finds items by
 * objectName and drives them with simulated mouse and key events. The library must be open before
 * a page is pushed, because the page receives its state holders as properties. Actions end in
 * settle, so the next look at the screen sees their effect.
 */
#include "details_fixture.h"
#include "support/qml_types.h"

#include "core/database/app_database.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUuid>


namespace korvel::test {

namespace {

class RandomIds final : public IdGenerator {
public:
    QString generate() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

} // namespace

DetailsLibrary::DetailsLibrary()
{
    open();
}

// Does nothing more if the test has already closed the library, since close returns early then.
DetailsLibrary::~DetailsLibrary()
{
    close();
}

// Builds from the bottom up, as each layer takes the one below. A test can call close and then
// open again to see what was stored, because the file path stays the same.
void DetailsLibrary::open()
{
    db = await(AppDatabase::open(dir.filePath(QStringLiteral("korvel.db"))));
    store = std::make_shared<SqliteLibraryRepository>(db);
    // The bloc works through this wrapper, while store keeps the repository beneath it, which
    // close needs for its dispose call.
    titles = std::make_shared<SwitchableLibraryRepository>(store);
    listStore = std::make_shared<SqliteMediaListRepository>(db);
    bloc = std::make_unique<LibraryBloc>(titles, std::make_shared<RandomIds>(), std::make_shared<FileCoverStorage>(),
                                         clock);
    lists = std::make_unique<MediaListsCubit>(listStore, std::make_shared<RandomIds>(), clock);
    bloc->add(LibraryStarted{});
    lists->start();
    // Loading is asynchronous; without this wait a test could act on a state that is still empty.
    // A failing QVERIFY returns from this function only, after recording the failure.
    QVERIFY(waitUntil([this] { return bloc->state().isLoaded() && !lists->state().isLoading; }));
}

void DetailsLibrary::close()
{
    if (!db)
        return;
    // Whatever the holders still have queued is finished before the file
    // closes, as on a normal quit.
    QVERIFY(waitUntil([this] { return !bloc->isProcessing(); }));
    // The holders stop first, then the repositories they use, and the database last, so nothing is
    // still working on a layer that has gone.
    bloc->close();
    lists->close();
    // The cast is valid because open stores exactly this type; dispose is called on the concrete
    // class.
    await(static_cast<SqliteLibraryRepository &>(*store).dispose());
    await(static_cast<SqliteMediaListRepository &>(*listStore).dispose());
    await(db->close());
    // Released in the same direction, users before what they use. Clearing db last also makes a
    // second close return at once.
    bloc.reset();
    lists.reset();
    titles.reset();
    store.reset();
    listStore.reset();
    db.reset();
}

// Saves through the repository and not through an event of the bloc, then waits until the change
// has reached the bloc. Afterwards the page and the test see the same item.
void DetailsLibrary::put(const MediaItem &item)
{
    await(titles->save(item));
    // Compares the whole item and not just the id, so an older version still in the state does not
    // end the wait.
    QVERIFY(waitUntil([&] { return bloc->state().itemById(item.id) == item; }));
}

// The check receives an optional, so it can also wait for an item to disappear.
bool DetailsLibrary::waitFor(const QString &id, const std::function<bool(const std::optional<MediaItem> &)> &check)
{
    return waitUntil([&] { return check(bloc->state().itemById(id)); });
}

MediaItem makeSeries(const QString &id, const QString &title, std::optional<WatchProgress> progress)
{
    MediaItem item;
    item.id = id;
    item.title = title;
    item.type = MediaType::series;
    // A fixed instant keeps items equal and their order the same from run to run.
    item.addedAt = instantFromMillis(1'600'000'000'000);
    item.updatedAt = item.addedAt;
    item.progress = progress;
    return item;
}

MediaItem makeFilm(const QString &id, const QString &title)
{
    MediaItem item = makeSeries(id, title);
    item.type = MediaType::movie;
    return item;
}

DetailsScreen::DetailsScreen(QSize size, bool dark)
{
    // Must come before the component is created, since the host scene below already uses Theme.
    registerQmlTypes();
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine takes ownership of the provider, so it is not deleted here.
    view.engine()->addImageProvider(QLatin1StringView(CoverImageProvider::providerId),
                                    new CoverImageProvider(FileCoverStorage::defaultCoversDirectory(),
                                                           &CoverCacheManager::instance()));
    QQmlComponent component(view.engine());
    // The stack starts with an empty previous screen, so the details page has something to go back
    // to. Pages are pushed with StackView.Immediate, which leaves no transition to wait for.
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvel

Item {
    id: host
    property bool dark: false
    property alias navigator: navigator

    Binding { target: Theme; property: "dark"; value: host.dark }
    Material.theme: host.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    Rectangle { anchors.fill: parent; color: Theme.surface }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: Item { objectName: "previousScreen" }
        function openDetails(mediaId, bloc, lists) {
            return push(Qt.resolvedUrl("qrc:/qt/qml/Korvel/MediaDetailPage.qml"),
                        {mediaId: mediaId, libraryBloc: bloc, listsCubit: lists}, StackView.Immediate)
        }
    }
}
)"),
                      QUrl(QStringLiteral("qrc:/details-test/Host.qml")));
    // Passing dark as an initial property sets it before the scene is complete, so the first frame
    // already has the right theme.
    auto *root = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("dark"), dark}}));
    if (!root)
        qFatal("host view: %s", qPrintable(component.errorString()));
    view.setContent(QUrl(), nullptr, root);
    // The host item follows the window size, so the size given by the test is the one the page is
    // laid out in.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        qWarning("details window was not exposed");
}

QQuickItem *DetailsScreen::open(const QString &id, DetailsLibrary &library)
{
    auto *navigator = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("navigator"));
    QVariant pushed;
    // Functions written in QML take and return QVariant, so each argument is wrapped. The two
    // holders go in as QObject pointers, which is how the page's properties can accept them.
    QMetaObject::invokeMethod(navigator, "openDetails", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, id),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(library.bloc.get())),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(library.lists.get())));
    settle();
    return qvariant_cast<QQuickItem *>(pushed);
}

QQuickItem *DetailsScreen::page() const
{
    auto *navigator = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("navigator"));
    // The top of the stack, which is the empty previous screen before a page is pushed and after
    // it is popped.
    return qvariant_cast<QQuickItem *>(navigator->property("currentItem"));
}

int DetailsScreen::depth() const
{
    // Counts the previous screen too: 1 at the start and 2 with a details page open.
    return view.rootObject()->findChild<QQuickItem *>(QStringLiteral("navigator"))->property("depth").toInt();
}

namespace {
// Walks both trees, QObject children and visual child items, because neither reaches everything.
// Many items appear in both, so seen keeps them from being visited and reported twice.
void collect(QObject *node, const QString &name, QSet<QObject *> &seen, QList<QQuickItem *> &found)
{
    if (seen.contains(node))
        return;
    seen.insert(node);
    if (auto *item = qobject_cast<QQuickItem *>(node); item && node->objectName() == name)
        found.append(item);
    for (QObject *child : node->children())
        collect(child, name, seen, found);
    // Items whose QObject parent is elsewhere (popups shown in the overlay).
    if (auto *item = qobject_cast<QQuickItem *>(node)) {
        for (QQuickItem *child : item->childItems())
            collect(child, name, seen, found);
    }
}
} // namespace

QList<QQuickItem *> DetailsScreen::findAll(QObject *root, const QString &name)
{
    QSet<QObject *> seen;
    QList<QQuickItem *> found;
    collect(root, name, seen, found);
    return found;
}

QQuickItem *DetailsScreen::find(const QString &name) const
{
    QList<QQuickItem *> all = findAll(view.contentItem(), name);
    for (QQuickItem *item : std::as_const(all)) {
        // Visibility includes that of the parents, so items in a hidden part of the page are
        // skipped in favour of a visible one with the same name.
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

void DetailsScreen::click(QQuickItem *item, std::optional<QPointF> at)
{
    QVERIFY(item);
    // Bring it into the scrolling column's view first.
    if (QQuickItem *scroller = page() ? findAll(page(), QStringLiteral("detailsScroller")).value(0) : nullptr;
        scroller && scroller->isAncestorOf(item)) {
        auto *content = qvariant_cast<QQuickItem *>(scroller->property("contentItem"));
        // Measured against the scrolled content and not the window, so the value does not depend
        // on the current scroll position.
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal maxY = qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height());
        // Aims to place the item a third of the way down, within the scroll range. With top 900, a
        // height of 600 and content of 1200, 900 - 200 = 700 is cut to the maximum of 600.
        scroller->setProperty("contentY", qBound(0.0, top - scroller->height() / 3, maxY));
        settle();
    }
    // The given point is in the item's own coordinates; without one the centre is used. It is
    // mapped after scrolling, since scrolling moves the item in the window.
    const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
    const QPoint scene = item->mapToScene(local).toPoint();
    QVERIFY2(QRect(QPoint(0, 0), view.size()).contains(scene), "item is outside the window");
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, scene);
    settle();
}

// Reports a missing or disabled item by its name and returns false, so the caller can fail at its
// own line. A click on a disabled item would otherwise just have no effect.
bool DetailsScreen::click(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item) {
        qWarning().noquote() << "no visible item" << name;
        return false;
    }
    if (!item->isEnabled()) {
        qWarning().noquote() << "item is disabled:" << name;
        return false;
    }
    click(item);
    return true;
}

void DetailsScreen::pressKey(Qt::Key key)
{
    QTest::keyClick(&view, key);
    settle();
}

void DetailsScreen::type(const QString &text)
{
    // A dialog gives its field the keyboard once it has opened.
    QVERIFY(waitUntil([this] {
        QQuickItem *focused = view.activeFocusItem();
        // The class names are compared as text, which avoids the private headers of these Qt Quick
        // types.
        return focused && (focused->inherits("QQuickTextEdit") || focused->inherits("QQuickTextInput"));
    }));
    for (const QChar c : text) {
        // Printable ASCII can be sent as a key. Other characters, such as "é", have no simple key
        // here and go in as the text of a key event.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(&view, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    settle();
}

void DetailsScreen::settle()
{
    // The spy exists before the update is requested, so the frame it causes cannot be missed. The
    // result of the wait is ignored: a window that draws nothing costs half a second and does not
    // fail the test.
    QSignalSpy frames(&view, &QQuickWindow::frameSwapped);
    view.update();
    frames.wait(500);
    QCoreApplication::processEvents();
}

QImage DetailsScreen::grab()
{
    // Lets pending changes reach the scene first, so the picture does not show the state before
    // the last action.
    settle();
    return view.grabWindow();
}

} // namespace korvel::test
