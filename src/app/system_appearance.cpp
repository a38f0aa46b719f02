/*
 * Hands one shared settings source to each live SystemAppearance. An object enters itself in a
 * list when built and follows the source installed by then; install() swaps the source and moves
 * every listed object over to it. follow() rewires the change signals, and both getters answer
 * false while there is no source.
 */
#include "app/system_appearance.h"

#include "core/platform/system_settings.h"

#include <QList>

namespace korvel {

namespace {
std::shared_ptr<SystemSettings> &installed()
{
    static std::shared_ptr<SystemSettings> source;
    return source;
}

QList<SystemAppearance *> &liveInstances()
{
    static QList<SystemAppearance *> list;
    return list;
}
} // namespace

SystemAppearance::SystemAppearance(QObject *parent)
    : QObject(parent)
{
    liveInstances().append(this);
    follow(installed().get());
}

SystemAppearance::~SystemAppearance()
{
    // The list holds raw pointers, so an entry left behind would dangle at the next install().
    liveInstances().removeAll(this);
}

bool SystemAppearance::reducedMotion() const
{
    return following_ && following_->reducedMotion();
}

bool SystemAppearance::darkMode() const
{
    return following_ && following_->darkMode();
}

void SystemAppearance::install(std::shared_ptr<SystemSettings> source)
{
    installed() = std::move(source);
    for (SystemAppearance *appearance : liveInstances())
        appearance->follow(installed().get());
}

void SystemAppearance::follow(SystemSettings *source)
{
    if (following_)
        following_->disconnect(this);
    // Read before following_ is replaced, since both getters answer from it.
    const bool motion = reducedMotion();
    const bool dark = darkMode();
    following_ = source;
    if (source) {
        connect(source, &SystemSettings::reducedMotionChanged, this, &SystemAppearance::reducedMotionChanged);
        connect(source, &SystemSettings::darkModeChanged, this, &SystemAppearance::darkModeChanged);
    }
    if (motion != reducedMotion())
        emit reducedMotionChanged();
    if (dark != darkMode())
        emit darkModeChanged();
}

} // namespace korvel
