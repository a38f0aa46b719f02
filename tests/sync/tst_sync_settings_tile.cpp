// The sync entry of the settings screen, on its own, following a controller
// driven through its states.

// Qt first: moc needs its configuration before the standard headers.
#include <QtTest>

#include "app/theme.h"
#include "controller_fixture.h"
#include "l10n/texts.h"
#include "support/qml_types.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;

namespace {

// The host records each name the tile asks to open. It assigns a new array from concat because
// pushing into the old one would not signal a change of the property.
const QByteArray tileView = R"(
import QtQuick
import Korvel
Item {
    width: 480
    height: 120
    property alias tile: tile
    property var opened: []
    SyncSettingsTile {
        id: tile
        objectName: "tile"
        onOpenRequested: name => opened = opened.concat([name])
    }
}
)";

// A copy of what the tile shows at one moment. It does not follow the tile, so take a new one
// after every state change.
struct Shown {
    QString title;
    QString subtitle;
    QColor subtitleColor;
    QString icon;
    QColor iconColor;
    bool chevron = false;
    bool progress = false;
    bool button = false;
};

} // namespace

class TstSyncSettingsTile : public QObject {
    Q_OBJECT

private:
    // Declared before root_ so that it is destroyed after it: QML objects must not outlive their
    // engine.
    QQmlEngine engine_;
    std::unique_ptr<QObject> root_;
    // Points into the tree root_ owns, so each load() replaces it along with the tree.
    QObject *tile_ = nullptr;

    // Builds a fresh view per test, which also empties its list of opened pages. The cubit stays
    // owned by the caller's Controller; both tests call this before start(), so the tile is
    // already bound when the first state arrives.
    void load(SyncCubit *cubit)
    {
        QQmlComponent component(&engine_);
        component.setData(tileView, QUrl(QStringLiteral("qrc:/tests/TileView.qml")));
        root_.reset(component.create());
        // create() returns null when the QML does not compile; the error string then says why.
        QVERIFY2(root_, qPrintable(component.errorString()));
        tile_ = root_->findChild<QObject *>(QStringLiteral("tile"));
        QVERIFY(tile_);
        tile_->setProperty("cubit", QVariant::fromValue<QObject *>(cubit));
    }

    template <class T = QObject>
    T *part(const char *name) const
    {
        // Searches the whole tree below the tile by objectName and gives null if nothing matches.
        // shown() uses the result unchecked, so the names must exist even for parts that are
        // hidden.
        return tile_->findChild<T *>(QString::fromLatin1(name));
    }

    Shown shown() const
    {
        Shown s;
        s.title = part("syncTileTitle")->property("text").toString();
        s.subtitle = part("syncTileSubtitle")->property("text").toString();
        s.subtitleColor = part("syncTileSubtitle")->property("color").value<QColor>();
        // Only the file name is kept, so the expected values do not depend on the icon's folder.
        s.icon = part("syncTileIcon")->property("source").toUrl().fileName();
        s.iconColor = part("syncTileIcon")->property("color").value<QColor>();
        s.chevron = part("syncTileChevron")->property("visible").toBool();
        s.progress = part("syncTileProgress")->property("visible").toBool();
        s.button = part("syncNowButton")->property("visible").toBool();
        return s;
    }

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The expected texts below are written out in English.
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    void signedOut()
    {
        Controller c(false);
        load(c.cubit.get());
        c.start();
        Shown s = shown();
        QCOMPARE(s.title, QStringLiteral("Set up sync"));
        QCOMPARE(s.subtitle, QStringLiteral("Keep your library up to date on all your devices – no account needed"));
        QCOMPARE(s.icon, QStringLiteral("cloud.svg"));
        QVERIFY(s.chevron && !s.progress && !s.button);
        QVERIFY(s.subtitleColor != Theme::instance()->error());

        // Left by itself: the reason shows in the error colour.
        c.device->createChain();
        QVERIFY(waitUntil([&] { return c.cubit->signedIn(); }));
        c.engine->succeed(instantFromMillis(1'704'463'380'000));
        c.accountRefused();
        QVERIFY(waitUntil([&] { return !c.cubit->signedIn(); }));
        s = shown();
        QCOMPARE(s.title, QStringLiteral("Set up sync"));
        QCOMPARE(s.subtitle, QStringLiteral("This device is no longer part of sync. Connect it again."));
        QCOMPARE(s.subtitleColor, Theme::instance()->error());
        QVERIFY(s.chevron);

        // Emits the signal by name, so no window or mouse event is needed.
        QMetaObject::invokeMethod(tile_, "clicked");
        QCOMPARE(root_->property("opened").toStringList(), QStringList{"SyncSetupPage"});
    }

    void signedIn()
    {
        Controller c(true);
        load(c.cubit.get());
        c.start();
        // The run begun by start() stays open until the test calls succeed() or fail(), which is
        // what makes the progress state observable.
        Shown s = shown();
        QCOMPARE(s.title, QStringLiteral("Sync is on"));
        QCOMPARE(s.subtitle, QStringLiteral("Syncing…"));
        QCOMPARE(s.icon, QStringLiteral("cloud-done.svg"));
        QVERIFY(!s.chevron && s.progress && !s.button);

        c.engine->succeed(instantFromMillis(1'704'463'380'000));
        s = shown();
        QVERIFY2(s.subtitle.startsWith(QStringLiteral("Last synced: ")), qPrintable(s.subtitle));
        QVERIFY(!s.progress && s.button);
        QObject *button = part("syncNowButton");
        // ToolTip.text is an attached property: a plain property() call cannot reach it, and the
        // button's context is needed to resolve the name ToolTip.
        QCOMPARE(QQmlProperty(button, QStringLiteral("ToolTip.text"), qmlContext(button)).read().toString(),
                 QStringLiteral("Sync now"));

        // "Sync now" runs the engine; a failure crosses the cloud out.
        QMetaObject::invokeMethod(part("syncNowButton"), "clicked");
        QCoreApplication::processEvents();
        // One run from start() and one from the click.
        QCOMPARE(c.engine->runs, 2);
        QVERIFY(shown().progress);
        c.engine->fail(std::make_exception_ptr(SyncException(SyncError::network)));
        s = shown();
        QCOMPARE(s.icon, QStringLiteral("cloud-off.svg"));
        QCOMPARE(s.iconColor, Theme::instance()->error());
        QCOMPARE(s.subtitle, QStringLiteral("Can't reach the server – will try again later."));

        QMetaObject::invokeMethod(tile_, "clicked");
        // Exactly one entry: the earlier click on the button did not also open a page.
        QCOMPARE(root_->property("opened").toStringList(), QStringList{"SyncPage"});

        // The texts follow the language.
        Texts::instance()->setLanguage(QStringLiteral("ja"));
        // Compared with the localizations themselves, as the point is that the loaded tile
        // updates, not the wording.
        QCOMPARE(shown().title, Texts::instance()->localizations().syncSignedInTitle());
        QCOMPARE(shown().subtitle, Texts::instance()->localizations().syncErrorNetwork());
        // Texts is a shared instance, so the language set in initTestCase() is put back.
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(TstSyncSettingsTile)
#include "tst_sync_settings_tile.moc"
