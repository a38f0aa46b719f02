#include "core/widgets/button_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace korvel {

ButtonKeys::ButtonKeys(QObject *parent)
    : QObject(parent)
{
}

void ButtonKeys::setButton(QQuickItem *button)
{
    if (button_ == button)
        return;
    if (button_)
        button_->removeEventFilter(this);
    // Only buttons: a list or a grid that carries a ring has its own Enter.
    button_ = button && button->inherits("QQuickAbstractButton") ? button : nullptr;
    if (button_)
        button_->installEventFilter(this);
    emit buttonChanged();
}

bool ButtonKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != button_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Shift+Enter, Ctrl+Enter and the like stay the shortcuts of the place.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(button_, &space);
    key->setAccepted(space.isAccepted());
    return space.isAccepted();
}

} // namespace korvel
