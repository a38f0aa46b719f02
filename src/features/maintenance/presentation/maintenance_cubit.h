#pragma once

#include "core/state/cubit.h"
#include "features/maintenance/data/maintenance_status.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace korvel {

// The window still to be announced, or none.
struct MaintenanceNoticeState {
    std::optional<Maintenance> maintenance;

    bool operator==(const MaintenanceNoticeState &) const = default;
    QString toString() const { return maintenance ? maintenance->toString() : QStringLiteral("none"); }
};

// App-wide holder of the maintenance window the user has not been told about.
// QML reaches the registry's instance as the singleton MaintenanceCubit.
class MaintenanceCubit final : public Cubit<MaintenanceNoticeState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    // "deploy", "host", "migration" or "unknown"; empty without a notice.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // Local end of the window, invalid without a notice.
    Q_PROPERTY(QDateTime end READ end NOTIFY changed)
    Q_PROPERTY(bool endsToday READ endsToday NOTIFY changed)
public:
    explicit MaintenanceCubit(std::shared_ptr<MaintenanceStatus> status, QObject *parent = nullptr);
    ~MaintenanceCubit() override;

    // The notice is being shown: forget it and remember the window as announced.
    QCoro::Task<void> notified();
    // For QML: notified() without awaiting.
    Q_INVOKABLE void markShown();

    static MaintenanceCubit *create(QQmlEngine *, QJSEngine *);

    bool hasNotice() const { return state().maintenance.has_value(); }
    QString code() const;
    QDateTime end() const;
    bool endsToday() const;

protected:
    void onClose() override;

private:
    void handle(const std::optional<Maintenance> &maintenance);

    std::shared_ptr<MaintenanceStatus> status_;
    Subscription subscription_;
};


} // namespace korvel
