#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// Lets a focused button take Return and Enter as it takes Space: the key
// presses it (it shows pressed) and letting go clicks it, checks it or
// whatever Space does there, so a press that began on another control (a
// field whose Enter moved the focus here) clicks nothing. On an item that is
// no button it does nothing. FocusRing carries one for its control, so every
// control with a ring takes both keys.
class ButtonKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *button READ button WRITE setButton NOTIFY buttonChanged)

public:
    explicit ButtonKeys(QObject *parent = nullptr);

    QQuickItem *button() const { return button_; }
    void setButton(QQuickItem *button);

signals:
    void buttonChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickItem> button_;
};

} // namespace korvel
