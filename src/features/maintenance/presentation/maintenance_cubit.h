#pragma once

#include "core/state/cubit.h"
#include "features/maintenance/data/maintenance_status.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

// The window still to be announced, or none.
struct MaintenanceNoticeState {
    std::optional<Maintenance> maintenance;

    bool operator==(const MaintenanceNoticeState &) const = default;
    QString toString() const { return maintenance ? maintenance->toString() : QStringLiteral("none"); }
};

// App-wide holder of the maintenance window the user has not been told about.
// The root view hands the registry's instance to its notice.
class MaintenanceCubit final : public Cubit<MaintenanceNoticeState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view provides the registry's instance.")
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    // "deploy", "host", "migration" or "unknown"; empty without a notice.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // Local end of the window, invalid without a notice.
    Q_PROPERTY(QDateTime end READ end NOTIFY changed)
public:
    explicit MaintenanceCubit(std::shared_ptr<MaintenanceStatus> status, QObject *parent = nullptr);
    ~MaintenanceCubit() override;

    // The notice is being shown: forget it and remember the window as announced.
    QCoro::Task<void> notified();
    // For QML: notified() without awaiting.
    Q_INVOKABLE void markShown();
    // The notice's reason and until texts in the interface language; empty
    // without a notice.
    Q_INVOKABLE QString reasonText() const;
    Q_INVOKABLE QString untilText() const;

    bool hasNotice() const { return state().maintenance.has_value(); }
    QString code() const;
    QDateTime end() const;

protected:
    void onClose() override;

private:
    void handle(const std::optional<Maintenance> &maintenance);

    std::shared_ptr<MaintenanceStatus> status_;
    Subscription subscription_;
};


} // namespace korvel
