/*
 * Mirrors a view mode cubit as one boolean for QML. read copies the cubit's state into grid_, and
 * toggle only asks the cubit to switch, so grid_ changes when the cubit announces it.
 */
#include "features/library/presentation/view_mode_switch.h"

#include "core/async/task.h"
#include "features/library/presentation/library_filter_cubit.h"

namespace korvel {

ViewModeSwitch::ViewModeSwitch(QObject *parent)
    : QObject(parent)
{
}

QObject *ViewModeSwitch::cubit() const
{
    return cubit_.data();
}

void ViewModeSwitch::setCubit(QObject *cubit)
{
    auto *modes = qobject_cast<LibraryViewModeCubit *>(cubit);
    if (cubit && !modes)
        qWarning("ViewModeSwitch: cubit is not a LibraryViewModeCubit");
    if (modes == cubit_)
        return;
    disconnect(connection_);
    cubit_ = modes;
    if (modes)
        connection_ = connect(modes, &StateHolder::changed, this, &ViewModeSwitch::read);
    // The new cubit may already be in grid mode and would not announce that. Without a cubit,
    // grid_ falls back to false.
    read();
    Q_EMIT cubitChanged();
}

void ViewModeSwitch::read()
{
    const bool grid = cubit_ && cubit_->state() == LibraryViewMode::grid;
    if (grid == grid_)
        return;
    grid_ = grid;
    Q_EMIT gridChanged();
}

void ViewModeSwitch::toggle()
{
    if (!cubit_ || cubit_->isClosed())
        return;
    // The cubit shows the new mode at once and reports a failed store itself.
    spawn(cubit_->toggle(), "toggle view mode");
}

} // namespace korvel
