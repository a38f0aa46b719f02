/*
 * Recomputes the light or dark mode from current inputs at every cause for change instead of
 * patching earlier state. Construction, a differing update(), a return to the foreground, the
 * timer's timeout and, in system mode, a system appearance change all lead to evaluate(). That
 * method replaces the pending timer, stores the result and then signals it.
 */
#include "app/theme_mode_builder.h"

#include <QGuiApplication>

namespace korvel {

ThemeModeBuilder::ThemeModeBuilder(AppThemeMode themeMode, DarkSchedule darkSchedule, std::shared_ptr<Clock> clock,
                                   QObject *parent)
    : QObject(parent)
    , themeMode_(themeMode)
    , darkSchedule_(darkSchedule)
    , clock_(clock ? std::move(clock) : SystemClock::shared())
{
    switchTimer_.setSingleShot(true);
    // A coarse timer may be off by 5 %, which is most of an hour over a night.
    switchTimer_.setTimerType(Qt::PreciseTimer);
    connect(&switchTimer_, &QTimer::timeout, this, &ThemeModeBuilder::evaluate);
    connect(&system_, &SystemAppearance::darkModeChanged, this, [this] {
        if (themeMode_ == AppThemeMode::system)
            evaluate();
    });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                resumed();
        });
    }
    // No listener can be connected yet, so the first result is read through isDark(), not received
    // as a signal.
    evaluate();
}

ThemeModeBuilder::~ThemeModeBuilder() = default;

void ThemeModeBuilder::update(AppThemeMode themeMode, DarkSchedule darkSchedule)
{
    if (themeMode == themeMode_ && darkSchedule == darkSchedule_)
        return;
    themeMode_ = themeMode;
    darkSchedule_ = darkSchedule;
    evaluate();
}

void ThemeModeBuilder::resumed()
{
    evaluate();
}

std::optional<std::chrono::milliseconds> ThemeModeBuilder::pendingSwitchInterval() const
{
    if (!switchTimer_.isActive())
        return std::nullopt;
    return std::chrono::milliseconds(switchTimer_.interval());
}

void ThemeModeBuilder::evaluate()
{
    // Stopped first, so that leaving the scheduled mode, or a schedule without a next change,
    // leaves no old switch pending.
    switchTimer_.stop();
    bool dark = false;
    switch (themeMode_) {
    case AppThemeMode::system:
        dark = system_.darkMode();
        break;
    case AppThemeMode::light:
        dark = false;
        break;
    case AppThemeMode::dark:
        dark = true;
        break;
    case AppThemeMode::scheduled: {
        const Instant now = clock_->now();
        const QDateTime local = toLocalDateTime(now);
        if (const std::optional<QDateTime> next = darkSchedule_.nextChangeAfter(local)) {
            // Round up, so the timer never fires before the switch.
            const auto wait = fromDateTime(*next) - now;
            // A count of 1001 gives 2000 / 1000 = 2, where plain division would give 1.
            const qint64 millis = (wait.count() + 999) / 1000;
            // A wait already past becomes 0. One beyond the int range is cut short, which only
            // causes an earlier evaluation that starts the timer again.
            switchTimer_.start(int(std::clamp<qint64>(millis, 0, std::numeric_limits<int>::max())));
        }
        dark = darkSchedule_.isDarkAt(local);
        break;
    }
    }
    const bool changed = dark != dark_;
    // Stored before the signals, so that a slot calling isDark() sees the new mode.
    dark_ = dark;
    if (changed)
        Q_EMIT darkChanged();
    Q_EMIT built(dark_);
}

} // namespace korvel
