#pragma once

#include <QObject>

namespace korvel {

// The desktop's wish for reduced motion and a dark appearance, followed live.
// Without a way to ask the desktop: motion on and light.
class SystemSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool reducedMotion() const = 0;
    virtual bool darkMode() const = 0;

signals:
    void reducedMotionChanged();
    void darkModeChanged();
};

} // namespace korvel
