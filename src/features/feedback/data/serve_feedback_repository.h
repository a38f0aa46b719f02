#pragma once

#include "features/feedback/domain/feedback.h"

#include <memory>

namespace korvel {

class ServeClient;

// Feedback through the Korvel server, with the anonymous session's token or
// the account's.
class ServeFeedbackRepository final : public FeedbackRepository {
public:
    static inline const QString path = QStringLiteral("/api/v1/feedback");

    explicit ServeFeedbackRepository(std::shared_ptr<ServeClient> client);

    QCoro::Task<void> send(FeedbackMessage message) override;

private:
    std::shared_ptr<ServeClient> client_;
};

} // namespace korvel
