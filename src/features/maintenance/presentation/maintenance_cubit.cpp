/*
 * Holds the maintenance notice that is still to be shown. Windows arrive from the status object
 * through handle(), which drops those already announced; notified() clears the notice and stores
 * the mark that handle() checks next time. The remaining methods derive texts and values for QML
 * from the state.
 */
#include "features/maintenance/presentation/maintenance_cubit.h"

#include "core/async/task.h"
#include "features/maintenance/presentation/maintenance_labels.h"
#include "l10n/texts.h"


namespace korvel {

MaintenanceCubit::MaintenanceCubit(std::shared_ptr<MaintenanceStatus> status, QObject *parent)
    : Cubit<MaintenanceNoticeState>(MaintenanceNoticeState{}, parent)
    , status_(std::move(status))
{
    // Subscribes before reading current(), because changes are not replayed. The callback captures
    // this, so onClose() cancels the subscription.
    subscription_ = status_->changes().listen([this](const std::optional<Maintenance> &value) { handle(value); });
    handle(status_->current());
}

MaintenanceCubit::~MaintenanceCubit() = default;

void MaintenanceCubit::handle(const std::optional<Maintenance> &maintenance)
{
    if (isClosed())
        return;
    if (!maintenance) {
        emitState(MaintenanceNoticeState{});
        return;
    }
    if (!status_->wasNotified(*maintenance))
        emitState(MaintenanceNoticeState{maintenance});
}

QCoro::Task<void> MaintenanceCubit::notified()
{
    // A copy, since emitting the empty state on the way replaces the original.
    const std::optional<Maintenance> shown = state().maintenance;
    if (!shown)
        co_return;
    emitState(MaintenanceNoticeState{});
    // The coroutine's own reference keeps the status object alive during the write, even if the
    // cubit is destroyed meanwhile.
    auto status = status_;
    co_await status->markNotified(*shown);
}

void MaintenanceCubit::markShown()
{
    spawn(notified(), "marking the maintenance notice");
}

QString MaintenanceCubit::code() const
{
    return state().maintenance ? maintenanceCodeName(state().maintenance->code) : QString();
}

QDateTime MaintenanceCubit::end() const
{
    return state().maintenance ? toLocalDateTime(state().maintenance->end) : QDateTime();
}

QString MaintenanceCubit::reasonText() const
{
    const auto &maintenance = state().maintenance;
    return maintenance ? MaintenanceLabels::maintenanceReason(Texts::instance()->localizations(), maintenance->code)
                       : QString();
}

QString MaintenanceCubit::untilText() const
{
    const auto &maintenance = state().maintenance;
    return maintenance ? MaintenanceLabels::maintenanceUntilText(Texts::instance()->localizations(),
                                                                  toLocalDateTime(maintenance->end))
                       : QString();
}

void MaintenanceCubit::onClose()
{
    subscription_.cancel();
}


} // namespace korvel
