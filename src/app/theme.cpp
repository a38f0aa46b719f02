/*
 * Moves the theme between its two schemes by animating one number, darkness_, from which pick()
 * mixes the colours. setDark() starts or skips the animation, its ticks arrive in setDarkness(),
 * and changed() has the bindings read the colours again.
 */
#include "app/theme.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QJSEngine>
#include <QPointer>

namespace korvel {

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    transition_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&transition_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setDarkness(value.toReal()); });
}

Theme *Theme::instance()
{
    // The application object owns the theme. The pointer turns null when that deletes it, and the
    // next call builds a new one.
    static QPointer<Theme> theme;
    if (!theme)
        theme = new Theme(QCoreApplication::instance());
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark)
{
    if (dark_ == dark)
        return;
    dark_ = dark;
    transition_.stop();
    const qreal target = dark ? 1 : 0;
    if (transitionDuration_ <= 0) {
        darkness_ = target;
        Q_EMIT changed();
        return;
    }
    // A switch back during a switch turns around from where it stands, in
    // the share of the time that is left to go.
    transition_.setStartValue(darkness_);
    transition_.setEndValue(target);
    // With 200 ms and darkness_ at 0.25, turning back to light takes 50 ms and going on to dark
    // 150 ms.
    transition_.setDuration(std::max(1, int(transitionDuration_ * std::abs(target - darkness_))));
    // dark_ has already changed here, before the first tick moves darkness_.
    Q_EMIT changed();
    transition_.start();
}

void Theme::setTransitionDuration(int milliseconds)
{
    milliseconds = std::max(0, milliseconds);
    if (milliseconds == transitionDuration_)
        return;
    transitionDuration_ = milliseconds;
    // Stopping alone would leave the colours mixed halfway, so the switch is completed here.
    if (milliseconds == 0 && transition_.state() == QAbstractAnimation::Running) {
        transition_.stop();
        setDarkness(dark_ ? 1 : 0);
    }
    Q_EMIT transitionDurationChanged();
}

void Theme::setDarkness(qreal darkness)
{
    if (darkness == darkness_)
        return;
    darkness_ = darkness;
    Q_EMIT changed();
}

QColor Theme::pick(QRgb light, QRgb dark) const
{
    if (darkness_ <= 0)
        return QColor::fromRgb(light);
    if (darkness_ >= 1)
        return QColor::fromRgb(dark);
    // Channels 104 and 211 at darkness 0.5 give 157.5, rounded to 158.
    const auto mix = [t = darkness_](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(qRed(light), qRed(dark)), mix(qGreen(light), qGreen(dark)), mix(qBlue(light), qBlue(dark)));
}

} // namespace korvel
