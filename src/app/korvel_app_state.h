#pragma once

#include "app/theme_mode_builder.h"
#include "features/maintenance/presentation/maintenance_cubit.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "features/settings/domain/app_settings.h"
#include "features/sync/presentation/sync_cubit.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QQuickWindow;

namespace korvel {

class DeviceInfo;
class ProgramRestart;
class SettingsCubit;

// The root view's state: the generation that keys every screen below the
// root, the wiping flag, and what the root builds from the settings (the
// interface language and the concrete light or dark mode). It lives as long
// as the KorvelApp item that declares it.
//
// The app-wide state holders are looked up in the registry at every build,
// so the tree built after a data wipe gets the new registry's instances.
// The root only hands them on; the registry's dispose hooks close them.
class KorvelAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Generation and wiping flag change together in one rebuild.
    Q_PROPERTY(int generation READ generation NOTIFY treeChanged)
    Q_PROPERTY(bool wiping READ isWiping NOTIFY treeChanged)
    // The resolved interface language ("de", "en", ...).
    Q_PROPERTY(QString language READ language NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    // The registry's SettingsCubit of this generation; null while wiping.
    Q_PROPERTY(QObject *settings READ settingsObject NOTIFY treeChanged)
    // The registry's SyncCubit of this generation; null while wiping or in a
    // program wired without sync.
    Q_PROPERTY(korvel::SyncCubit *sync READ sync NOTIFY treeChanged)
    // The registry's OnboardingCubit of this generation; null while wiping
    // or in a program wired without it.
    Q_PROPERTY(korvel::OnboardingCubit *onboarding READ onboarding NOTIFY treeChanged)
    // The registry's MaintenanceCubit of this generation; null while wiping
    // or in a program wired without the server group.
    Q_PROPERTY(korvel::MaintenanceCubit *maintenance READ maintenance NOTIFY treeChanged)
public:
    // Answers the locations that could not be wiped.
    using WipeOperation = std::function<QCoro::Task<QStringList>()>;

    explicit KorvelAppState(QObject *parent = nullptr);
    ~KorvelAppState() override;

    int generation() const { return generation_; }
    bool isWiping() const { return wiping_; }
    QString language() const { return language_; }
    bool isDark() const { return themeMode_ && themeMode_->isDark(); }
    QObject *settingsObject() const;
    SyncCubit *sync() const { return sync_.get(); }
    OnboardingCubit *onboarding() const { return onboarding_.get(); }
    MaintenanceCubit *maintenance() const { return maintenance_.get(); }
    ThemeModeBuilder *themeModeBuilder() const { return themeMode_.get(); }

    // Where the device's preferred languages come from; set once by the
    // program. Without it the system locale's languages count.
    static void installDeviceInfo(std::shared_ptr<DeviceInfo> deviceInfo);
    // The full data wipe that restart() runs, and how the program starts
    // afresh when a wipe leaves it unable to go on; set once by the program.
    static void installWipe(WipeOperation wipe);
    static void installProgramRestart(std::shared_ptr<ProgramRestart> restart);

    // The root state above `item` (following visual and object parents);
    // null when there is none.
    static KorvelAppState *of(QObject *item);

    // Runs `wipe` behind the closed curtain and builds everything anew with
    // the next generation, also when the wipe fails. After the first frame
    // of the new tree `restarted` reports the locations that could not be
    // wiped: every one when the wipe failed (its error is passed on then).
    //
    // When the wipe fails because the registry could not be reset or filled
    // again (RegistryResetError), nothing is built on it: the closed curtain
    // stays and `restartRequired` reports the places still holding data;
    // the view then reports and calls relaunch().
    QCoro::Task<void> restart(WipeOperation wipe);
    // The installed wipe.
    QCoro::Task<void> restart();
    // Runs restart() for an item of the view tree below a root; false when
    // there is no root above it or no wipe is installed.
    static bool wipeAndRestart(QObject *item);

    // Ends the program and starts it again (the installed program restart).
    Q_INVOKABLE void relaunch();

Q_SIGNALS:
    void treeChanged();
    // Language, theme mode or dark schedule differ from the last build.
    void appearanceChanged();
    void darkChanged();
    // `blockedBy`: the file that kept the wipe from starting, when one did;
    // with `readOnly` the folder that could not be written.
    void restarted(const QStringList &notWiped, const QString &blockedBy, bool readOnly);
    void restartRequired(const QStringList &notWiped);

private:
    struct Appearance {
        QString language;
        AppThemeMode themeMode = AppThemeMode::system;
        DarkSchedule darkSchedule;
        friend bool operator==(const Appearance &, const Appearance &) = default;
    };

    void build();
    void release();
    void settingsChanged();
    Appearance appearanceOf(const AppSettings &settings) const;
    QQuickWindow *window() const;

    int generation_ = 0;
    bool wiping_ = false;
    QString language_ = QStringLiteral("en");
    Appearance appearance_;
    std::shared_ptr<SettingsCubit> settings_;
    std::shared_ptr<SyncCubit> sync_;
    std::shared_ptr<OnboardingCubit> onboarding_;
    std::shared_ptr<MaintenanceCubit> maintenance_;
    std::unique_ptr<ThemeModeBuilder> themeMode_;
};

} // namespace korvel
