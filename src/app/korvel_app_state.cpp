#include "app/korvel_app_state.h"

#include "core/async/next_frame.h"
#include "core/async/task.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/platform/program_restart.h"
#include "core/platform/device_info.h"
#include "core/storage/app_reset.h"
#include "features/maintenance/presentation/maintenance_cubit.h"
#include "features/settings/presentation/settings_cubit.h"
#include "l10n/interface_language.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace korvel {

namespace {
std::shared_ptr<DeviceInfo> &installedDeviceInfo()
{
    static std::shared_ptr<DeviceInfo> deviceInfo;
    return deviceInfo;
}

KorvelAppState::WipeOperation &installedWipe()
{
    static KorvelAppState::WipeOperation wipe;
    return wipe;
}

std::shared_ptr<ProgramRestart> &installedProgramRestart()
{
    static std::shared_ptr<ProgramRestart> restart;
    return restart;
}

QStringList locationNames(const std::set<AppDataLocation> &locations)
{
    QStringList names;
    for (AppDataLocation location : locations)
        names << appDataLocationName(location);
    return names;
}

QStringList preferredLocales()
{
    if (const auto &deviceInfo = installedDeviceInfo())
        return deviceInfo->preferredLanguages();
    return devicePreferredLocales();
}

} // namespace

KorvelAppState::KorvelAppState(QObject *parent)
    : QObject(parent)
{
    build();
}

KorvelAppState::~KorvelAppState()
{
    release();
}

QObject *KorvelAppState::settingsObject() const
{
    return settings_.get();
}

void KorvelAppState::installDeviceInfo(std::shared_ptr<DeviceInfo> deviceInfo)
{
    installedDeviceInfo() = std::move(deviceInfo);
}

void KorvelAppState::installWipe(WipeOperation wipe)
{
    installedWipe() = std::move(wipe);
}

void KorvelAppState::installProgramRestart(std::shared_ptr<ProgramRestart> restart)
{
    installedProgramRestart() = std::move(restart);
}

void KorvelAppState::relaunch()
{
    if (const auto &restart = installedProgramRestart())
        restart->restart();
    else
        qCritical() << "The program cannot start itself again; restart it by hand.";
}

QCoro::Task<void> KorvelAppState::restart()
{
    if (!installedWipe())
        throw std::logic_error("no data wipe installed");
    co_await restart(installedWipe());
}

bool KorvelAppState::wipeAndRestart(QObject *item)
{
    KorvelAppState *state = of(item);
    if (!state || !installedWipe())
        return false;
    spawn(state->restart(), "data wipe");
    return true;
}

KorvelAppState *KorvelAppState::of(QObject *item)
{
    for (QObject *at = item; at;) {
        if (auto *state = at->findChild<KorvelAppState *>(QString(), Qt::FindDirectChildrenOnly))
            return state;
        auto *quickItem = qobject_cast<QQuickItem *>(at);
        at = quickItem && quickItem->parentItem() ? quickItem->parentItem() : at->parent();
    }
    return nullptr;
}

KorvelAppState::Appearance KorvelAppState::appearanceOf(const AppSettings &settings) const
{
    return Appearance{interfaceLanguage(settings.language, preferredLocales()), settings.themeMode,
                      settings.darkSchedule};
}

void KorvelAppState::build()
{
    try {
        settings_ = serviceLocator().get<SettingsCubit>();
    } catch (...) {
        // Only a broken registry gets here (a start-up without wiring, or a
        // wipe whose re-registration failed): build with the defaults.
        qCritical().noquote() << "Root view without settings:" << describeException(std::current_exception());
    }
    if (settings_)
        connect(settings_.get(), &StateHolder::changed, this, &KorvelAppState::settingsChanged);
    ServiceLocator &registry = serviceLocator();
    if (registry.isRegistered<SyncCubit>()) {
        try {
            sync_ = registry.get<SyncCubit>();
            QQmlEngine::setObjectOwnership(sync_.get(), QQmlEngine::CppOwnership);
        } catch (...) {
            // Without it the settings leave out the sync entry.
            qCritical().noquote() << "Root view without sync:" << describeException(std::current_exception());
        }
    }
    if (registry.isRegistered<OnboardingCubit>()) {
        try {
            onboarding_ = registry.get<OnboardingCubit>();
            QQmlEngine::setObjectOwnership(onboarding_.get(), QQmlEngine::CppOwnership);
        } catch (...) {
            // Without it no tour is offered or shown.
            qCritical().noquote() << "Root view without the guided tour:" << describeException(std::current_exception());
        }
    }
    if (registry.isRegistered<MaintenanceCubit>()) {
        try {
            maintenance_ = registry.get<MaintenanceCubit>();
            QQmlEngine::setObjectOwnership(maintenance_.get(), QQmlEngine::CppOwnership);
        } catch (...) {
            // Without it the notice stays silent; server errors still reach the screens.
            qCritical().noquote() << "Root view without maintenance notices:"
                                  << describeException(std::current_exception());
        }
    }
    // After a wipe the fresh settings rarely match the old ones (a chosen
    // language is gone): the tree follows them at once, and later changes
    // are compared with them.
    const Appearance before = appearance_;
    appearance_ = appearanceOf(settings_ ? settings_->state() : AppSettings());
    language_ = appearance_.language;
    const bool wasDark = isDark();
    themeMode_ = std::make_unique<ThemeModeBuilder>(appearance_.themeMode, appearance_.darkSchedule);
    connect(themeMode_.get(), &ThemeModeBuilder::darkChanged, this, &KorvelAppState::darkChanged);
    if (appearance_ != before)
        Q_EMIT appearanceChanged();
    if (wasDark != isDark())
        Q_EMIT darkChanged();
}

void KorvelAppState::release()
{
    if (settings_)
        disconnect(settings_.get(), nullptr, this, nullptr);
    settings_.reset();
    sync_.reset();
    onboarding_.reset();
    maintenance_.reset();
}

void KorvelAppState::settingsChanged()
{
    if (!settings_)
        return;
    const Appearance next = appearanceOf(settings_->state());
    // Other settings (search source, credential, title bar) leave the tree alone.
    if (next == appearance_)
        return;
    appearance_ = next;
    language_ = next.language;
    themeMode_->update(next.themeMode, next.darkSchedule);
    Q_EMIT appearanceChanged();
}

QQuickWindow *KorvelAppState::window() const
{
    for (QObject *at = parent(); at; at = at->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(at))
            return item->window();
    }
    return nullptr;
}

QCoro::Task<void> KorvelAppState::restart(WipeOperation wipe)
{
    QPointer<KorvelAppState> self(this);
    wiping_ = true;
    release();
    Q_EMIT treeChanged();
    // The views of the old generation must be gone before the registry is reset.
    co_await nextFrame(window());

    QStringList notWiped;
    QString blockedBy;
    bool readOnly = false;
    std::exception_ptr error;
    try {
        notWiped = co_await wipe();
    } catch (const WipeRecordBlocked &blocked) {
        // Nothing was deleted, and no restart would change that: the report
        // names what stands in the way.
        blockedBy = QDir::toNativeSeparators(blocked.path());
        readOnly = blocked.why() == WipeRecordBlocked::Why::readOnly;
        error = std::current_exception();
    } catch (const RegistryResetError &broken) {
        // Half released or half registered: no screen may be built on that.
        qCritical().noquote() << "Data wipe failed:" << broken.what();
        if (self)
            Q_EMIT restartRequired(locationNames(broken.notWiped()));
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        wiping_ = false;
        ++generation_;
        build();
        Q_EMIT treeChanged();
    }
    if (error && self) {
        // Nothing is known to be deleted: the report says so, never nothing.
        notWiped = locationNames(allAppDataLocations());
    }
    if (self) {
        co_await nextFrame(window());
        if (self)
            Q_EMIT restarted(notWiped, blockedBy, readOnly);
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace korvel
