#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>

namespace korvel {

class StateHolder;

// The global hook that sees every state change and every reported error.
class StateObserver {
public:
    virtual ~StateObserver() = default;
    virtual void onChange(const StateHolder &holder, const QString &stateText) = 0;
    virtual void onError(const StateHolder &holder, const QString &error) = 0;
};

void setGlobalStateObserver(std::shared_ptr<StateObserver> observer);
std::shared_ptr<StateObserver> globalStateObserver();

// Every failed write a person asked for, from any state holder, as the text
// the person reads. The snack bars show each one.
class FailedWrites : public QObject {
    Q_OBJECT
public:
    static FailedWrites &instance();

Q_SIGNALS:
    void reported(const QString &message);

private:
    FailedWrites() = default;
};

// Text of an exception for logs and failure states.
QString describeException(const std::exception_ptr &error);

// Non-template base of every state holder: the change signal, the closed flag
// and the error hook. Holders are value-state machines; views bind to them.
class StateHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)
public:
    explicit StateHolder(QObject *parent = nullptr);
    ~StateHolder() override;

    bool isClosed() const { return closed_; }
    // Type name as the observer prints it (class name without namespace).
    QString typeName() const;

    // Stops all further states; idempotent.
    Q_INVOKABLE void close();

    // Reports an error to the observer; the state does not change.
    void addError(const std::exception_ptr &error);
    void addError(const QString &error);
    // A write the person asked for failed (nothing was stored): reported to
    // the observer like any error, and told to the person as what failed and
    // why, in the interface language, through writeFailed and FailedWrites.
    void reportFailedWrite(const std::exception_ptr &error);

Q_SIGNALS:
    void changed();
    void closedChanged();
    void errorReported(const QString &error);
    void writeFailed(const QString &message);

protected:
    virtual void onClose() {}
    void publishChange(const QString &stateText);

private:
    bool closed_ = false;
};

} // namespace korvel
