#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace korvel {

// The snack-bar host of the application: at most one snack bar at a time.
// Showing one hides the one on show first. A snack bar without action goes
// after a few seconds; one with an action (undo) stays until it is dismissed,
// its action is pressed or another replaces it. The root view shows what this
// holds; screens call show() and hideCurrent(). Every failed write a person
// caused (FailedWrites) shows here by itself.
class SnackBars : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ isShowing NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    // Rises with every snack bar shown, so the view can tell a replacement
    // from the same snack bar.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
public:
    static constexpr int displayMilliseconds = 4000;

    explicit SnackBars(QObject *parent = nullptr);
    ~SnackBars() override;

    bool isShowing() const { return showing_; }
    QString message() const { return message_; }
    QString actionLabel() const { return actionLabel_; }
    int serial() const { return serial_; }
    // Whether the snack bar on show goes by itself.
    bool isTimed() const { return timer_.isActive(); }

    // `onAction` runs when the action button is pressed.
    Q_INVOKABLE void show(const QString &message, const QString &actionLabel = QString(),
                          const QJSValue &onAction = QJSValue());
    void show(const QString &message, const QString &actionLabel, std::function<void()> onAction);
    // Hides the snack bar on show, if any.
    Q_INVOKABLE void hideCurrent();
    // The user dismissed the snack bar (swipe, Escape).
    Q_INVOKABLE void dismiss();
    // The action button was pressed: the snack bar goes, then its action runs.
    Q_INVOKABLE void triggerAction();

Q_SIGNALS:
    void currentChanged();

private:
    void showEntry(const QString &message, const QString &actionLabel, std::function<void()> onAction);

    bool showing_ = false;
    QString message_;
    QString actionLabel_;
    std::function<void()> onAction_;
    int serial_ = 0;
    QTimer timer_;
};

} // namespace korvel
