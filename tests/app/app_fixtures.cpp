/*
 * Gives the app tests a fake desktop appearance, a real window to load QML into, and a settings
 * cubit over fake stores. A load begins creating the component, puts its root item under the
 * window's content item and only then completes creation, so the root already has its parent at
 * completion. Lookups walk down from that same content item, and clicks wait for a frame before
 * using positions. The settings part works on the global registry, which outlives a single test
 * until it is reset.
 */
#include "app_fixtures.h"
#include "support/qml_types.h"

#include "app/system_appearance.h"

#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>


namespace korvel::test {

void FakeSystemSettings::setReducedMotion(bool on)
{
    if (reducedMotion_ == on)
        return;
    // Stored before the signal, so a slot that reads the getter sees the new value. Setting the
    // same value again emits nothing.
    reducedMotion_ = on;
    Q_EMIT reducedMotionChanged();
}

void FakeSystemSettings::setDarkMode(bool on)
{
    if (darkMode_ == on)
        return;
    darkMode_ = on;
    Q_EMIT darkModeChanged();
}

InstalledSystemSettings::InstalledSystemSettings()
    : settings_(std::make_shared<FakeSystemSettings>())
{
    SystemAppearance::install(settings_);
}

InstalledSystemSettings::~InstalledSystemSettings()
{
    SystemAppearance::install(nullptr);
}

QuickWindow::QuickWindow(int width, int height)
    : engine_(std::make_unique<QQmlEngine>())
    , window_(std::make_unique<QQuickWindow>())
{
    registerQmlTypes();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window_->resize(width, height);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        qWarning("window not exposed");
}

QuickWindow::~QuickWindow()
{
    // The QML content goes first, while its window and engine still exist. The QPointer is null if
    // the item is already gone, and deleting null does nothing.
    delete root_;
    window_.reset();
    engine_.reset();
}

QQuickItem *QuickWindow::place(QObject *created, QQmlComponent &component)
{
    if (!created) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        delete created;
        return nullptr;
    }
    // Two separate links: the QObject parent owns the item, the parent item puts it in the scene
    // and gives `anchors.fill: parent` something to fill.
    item->setParent(window_->contentItem());
    item->setParentItem(window_->contentItem());
    component.completeCreate();
    if (component.isError()) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    root_ = item;
    return item;
}

QQuickItem *QuickWindow::load(const QByteArray &source)
{
    QQmlComponent component(engine_.get());
    component.setData(source, QUrl(QStringLiteral("qrc:/tests/View.qml")));
    return place(component.beginCreate(engine_->rootContext()), component);
}

QQuickItem *QuickWindow::loadUrl(const QUrl &url)
{
    QQmlComponent component(engine_.get(), url);
    return place(component.beginCreate(engine_->rootContext()), component);
}

namespace {
QObject *findBelow(QObject *object, const QString &name)
{
    if (object->objectName() == name)
        return object;
    for (QObject *child : object->children()) {
        if (QObject *found = findBelow(child, name))
            return found;
    }
    // An item's visual parent may differ from its QObject parent, so children reached only through
    // the scene need this second pass. An item linked both ways is merely searched twice.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *found = findBelow(child, name))
                return found;
        }
    }
    return nullptr;
}
} // namespace

QObject *QuickWindow::find(const QString &objectName) const
{
    return findBelow(window_->contentItem(), objectName);
}

QQuickItem *QuickWindow::findItem(const QString &objectName) const
{
    return qobject_cast<QQuickItem *>(find(objectName));
}

bool QuickWindow::click(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    // Settle before mapping, since a layout may still move the item. A 100 by 40 item is then
    // clicked at its local point (50, 20).
    settle();
    clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    return true;
}

void QuickWindow::settle()
{
    // Layouts and popups place themselves when the next frame is prepared.
    QSignalSpy swapped(window_.get(), &QQuickWindow::frameSwapped);
    // Requests a frame even when nothing changed; without it a still scene might never swap and
    // the wait would run its full 500 ms.
    window_->update();
    swapped.wait(500);
}

void QuickWindow::clickAt(QPointF scenePoint)
{
    settle();
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
}

} // namespace korvel::test

#include "core/di/service_locator.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "features/settings/presentation/settings_cubit.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

namespace korvel::test {

std::shared_ptr<SettingsCubit> registerSettings()
{
    ServiceLocator &locator = serviceLocator();
    auto repository = await(KeyValueSettingsRepository::create(std::make_shared<FakePreferenceStoreFactory>(),
                                                                std::make_shared<FakeSecureStore>()));
    locator.registerSingleton<SettingsRepository>(repository);
    // The factory first runs at the `get` below, and by then the repository it looks up is
    // registered.
    locator.registerLazySingleton<SettingsCubit>(
        [&locator] { return std::make_shared<SettingsCubit>(locator.get<SettingsRepository>()); },
        [](SettingsCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });
    return locator.get<SettingsCubit>();
}

void resetRegistry()
{
    await(serviceLocator().reset());
}

} // namespace korvel::test
