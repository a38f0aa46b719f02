/*
 * Gives feedback values and errors a text form and holds the two checks for typed input: the
 * address pattern and the length in code points. The functions keep no state between calls. The
 * exception carries its error twice, as the what() text and as the value error() returns.
 */
#include "features/feedback/domain/feedback.h"

#include <QRegularExpression>

namespace korvel {

QString FeedbackMessage::toString() const
{
    // One arg() call with four values fills the markers in a single pass, so a message that itself
    // contains "%2" is left as typed.
    return QStringLiteral("FeedbackMessage(message: %1, email: %2, appVersion: %3, platform: %4)")
        .arg(message, email.value_or(QStringLiteral("null")), appVersion, platform);
}

QString feedbackErrorName(FeedbackError error)
{
    switch (error) {
    case FeedbackError::network:
        return QStringLiteral("network");
    case FeedbackError::rateLimited:
        return QStringLiteral("rateLimited");
    case FeedbackError::invalidEmail:
        return QStringLiteral("invalidEmail");
    case FeedbackError::messageTooLong:
        return QStringLiteral("messageTooLong");
    case FeedbackError::unexpected:
        return QStringLiteral("unexpected");
    }
    return {};
}

FeedbackException::FeedbackException(FeedbackError error)
    : std::runtime_error(("FeedbackException(" + feedbackErrorName(error) + ")").toStdString())
    , error_(error)
{
}

QString FeedbackException::toString() const
{
    return QStringLiteral("FeedbackException(") + feedbackErrorName(error_) + QLatin1Char(')');
}

bool isPlausibleEmail(const QString &address)
{
    // Anchored at both ends of the text ($ would also match before a final
    // line break); \s is every Unicode blank.
    static const QRegularExpression pattern(QStringLiteral("\\A[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(address).hasMatch();
}

qsizetype codePointCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A full pair is stepped over as one: a letter and an emoji outside the basic plane have
        // size 3 and count 2. A lone surrogate counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

} // namespace korvel
