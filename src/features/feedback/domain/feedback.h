#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace korvel {

// What one feedback request carries.
struct FeedbackMessage {
    // Trimmed.
    QString message;
    // Trimmed; none when the field was empty.
    std::optional<QString> email;
    // "<version>+<build>", or "unknown" before the version was known.
    QString appVersion;
    QString platform;

    QString toString() const;
    friend bool operator==(const FeedbackMessage &, const FeedbackMessage &) = default;
};

enum class FeedbackError { network, rateLimited, invalidEmail, messageTooLong, unexpected };

QString feedbackErrorName(FeedbackError error);

class FeedbackException : public std::runtime_error {
public:
    explicit FeedbackException(FeedbackError error);
    FeedbackError error() const { return error_; }
    QString toString() const;

private:
    FeedbackError error_;
};

class FeedbackRepository {
public:
    virtual ~FeedbackRepository() = default;
    // Every failure it recognises arrives as FeedbackException.
    virtual QCoro::Task<void> send(FeedbackMessage message) = 0;
};

// The longest message, in Unicode code points (what the server counts).
constexpr int feedbackMaxLength = 2000;

// Something, "@", a domain of at least two labels: no blanks, no second "@",
// no empty label.
bool isPlausibleEmail(const QString &address);

// Unicode code points of `text` (a surrogate pair is one).
qsizetype codePointCount(const QString &text);

} // namespace korvel
