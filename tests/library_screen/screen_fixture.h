#pragma once

#include "core/platform/platform_services.h"
#include "features/library/domain/library_repository.h"
#include "support/fake_platform.h"
#include "support/qml_types.h"
#include "support/switchable_library_repository.h"
#include "support/test_support.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace korvel::test {

// A registry wired like the program's for the library (real database in a
// private data folder, in-memory preferences), with the title store wrapped
// in SwitchableLibraryRepository. Released when the object goes.
class LibraryRegistry {
public:
    LibraryRegistry();
    ~LibraryRegistry();

    // Saves the titles and waits until the store has them.
    void seed(const QList<MediaItem> &items);
    // The value stored under a preference key (invalid when none).
    QVariant preference(const QString &key) const;

    TempDataDir dir;
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<SwitchableLibraryRepository> titles;
};

// "Title N" for N = 1..count: ids t1.., t1 most recently updated, odd numbers
// series, even numbers films; years 2000 + N.
QList<MediaItem> numberedTitles(int count);
MediaItem makeTitle(const QString &id, const QString &title, qint64 updatedMs, MediaType type = MediaType::movie);
// The ids of the titles, in their order.
QStringList idsOf(const QList<MediaItem> &items);

// A shown window with its own engine, holding a navigator whose first screen
// is the library screen, the snack-bar host and the program's keys. With
// `asTheProgram` the screens are made as the program makes them behind its
// curtain (AppScreens): the library screen a slice at a time, before it has
// a size, and put on the navigator once made; page() is null until then.
class ScreenWindow {
public:
    explicit ScreenWindow(int width = 800, int height = 700, bool asTheProgram = false);
    ~ScreenWindow();

    QQuickWindow &window() { return *window_; }
    QQmlEngine &engine() { return *engine_; }
    QQuickItem *root() const { return root_; }
    QQuickItem *page() const;
    QQuickItem *navigator() const;

    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    // Evaluates a QML expression in the page's scope.
    QVariant eval(const QString &expression) const;
    // Waits for a frame, then clicks the middle of the item; false when it
    // is missing or not visible.
    bool click(QQuickItem *item);
    // Lets layouts, loaders and fades finish.
    void settle(int ms = 300);
    QImage grab();

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> root_;
};


} // namespace korvel::test
