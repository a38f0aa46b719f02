#pragma once

#include <QString>
#include <stdexcept>

namespace korvel {

// A caller passed a value a routine cannot accept. Carries the parameter's
// name, a fixed message and the offending value (never secret material: for
// keys it is only their length).
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(QString name, QString message, qint64 invalidValue)
        : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: %3")
                                    .arg(name, message)
                                    .arg(invalidValue)
                                    .toStdString())
        , name_(std::move(name))
        , message_(std::move(message))
        , invalidValue_(invalidValue)
    {
    }

    const QString &name() const { return name_; }
    const QString &message() const { return message_; }
    qint64 invalidValue() const { return invalidValue_; }

private:
    QString name_;
    QString message_;
    qint64 invalidValue_;
};

} // namespace korvel
