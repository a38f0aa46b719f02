#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

class SystemSettings;

// QML's view of the desktop's reduced-motion and dark-mode wishes. The
// program installs its platform service once; until then (and in tests that
// install none) motion is on and the desktop light.
class SystemAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY darkModeChanged)
public:
    explicit SystemAppearance(QObject *parent = nullptr);
    ~SystemAppearance() override;

    bool reducedMotion() const;
    bool darkMode() const;

    static void install(std::shared_ptr<SystemSettings> source);

signals:
    void reducedMotionChanged();
    void darkModeChanged();

private:
    void follow(SystemSettings *source);
    QPointer<SystemSettings> following_;
};

} // namespace korvel
