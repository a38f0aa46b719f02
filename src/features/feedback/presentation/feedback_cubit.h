#pragma once

#include "core/platform/app_version.h"
#include "core/state/cubit.h"
#include "features/feedback/domain/feedback.h"

#include <memory>
#include <optional>

namespace korvel {

enum class FeedbackStatus { editing, sending, sent, failed };

QString feedbackStatusName(FeedbackStatus status);

struct FeedbackState {
    QString platform;
    // "<version>+<build>" once the version information has arrived.
    std::optional<QString> appVersion;
    FeedbackStatus status = FeedbackStatus::editing;
    std::optional<FeedbackError> error;

    QString toString() const;
    friend bool operator==(const FeedbackState &, const FeedbackState &) = default;
};

// The feedback form's state holder, one per opened form: it checks the texts
// and sends them once; after success it takes no further send.
class FeedbackCubit final : public Cubit<FeedbackState> {
    Q_OBJECT
public:
    // `version` is the pending application version information; it sets
    // appVersion whenever it arrives.
    FeedbackCubit(QCoro::Task<std::shared_ptr<AppVersion>> version, QString platform,
                  std::shared_ptr<FeedbackRepository> repository, QObject *parent = nullptr);

    // Validates and sends the texts of the two fields as typed; the outcome
    // is only in the state.
    QCoro::Task<void> send(QString email, QString message);

private:
    QCoro::Task<void> loadVersion(QCoro::Task<std::shared_ptr<AppVersion>> version);
    void fail(FeedbackError error);

    std::shared_ptr<FeedbackRepository> repository_;
};

} // namespace korvel
