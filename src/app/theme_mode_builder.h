#pragma once

#include "app/system_appearance.h"
#include "core/time/clock.h"
#include "features/settings/domain/app_settings.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace korvel {

// Turns the chosen appearance into a concrete light or dark mode. The
// scheduled mode keeps one one-shot timer for the next switch of the dark
// schedule; coming back to the foreground re-evaluates at once, since a
// timer may have slept through its switch.
class ThemeModeBuilder final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
public:
    explicit ThemeModeBuilder(AppThemeMode themeMode, DarkSchedule darkSchedule,
                              std::shared_ptr<Clock> clock = SystemClock::shared(), QObject *parent = nullptr);
    ~ThemeModeBuilder() override;

    bool isDark() const { return dark_; }
    AppThemeMode themeMode() const { return themeMode_; }
    const DarkSchedule &darkSchedule() const { return darkSchedule_; }

    // Evaluates again only when the mode or the schedule differ; equal values
    // keep the mode and the running timer.
    void update(AppThemeMode themeMode, DarkSchedule darkSchedule);

    // The application came back to the foreground.
    void resumed();

    // The interval the pending switch timer was started with; none without one.
    std::optional<std::chrono::milliseconds> pendingSwitchInterval() const;

Q_SIGNALS:
    void darkChanged();
    // Every evaluation ends in a build with the concrete mode.
    void built(bool dark);

private:
    void evaluate();

    AppThemeMode themeMode_;
    DarkSchedule darkSchedule_;
    std::shared_ptr<Clock> clock_;
    SystemAppearance system_;
    QTimer switchTimer_;
    bool dark_ = false;
};

} // namespace korvel
