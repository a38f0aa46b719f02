/*
 * Declares the single object that answers the program's colours. No role colour is stored: the
 * getters hand a light and a dark value to pick(), which answers for the current darkness_, so one
 * changed() signal is enough to refresh them all. setDark() names the scheme to reach, and
 * darkness_ follows either in one step or tick by tick from transition_. The constructor is
 * private, which leaves instance() and create() as the ways to get the object.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

// Named only as pointers in create(), so declarations are enough here.
class QJSEngine;
class QQmlEngine;

namespace korvel {

// The Material 3 colour roles of the program, one light and one dark scheme
// derived (tonal-spot) from the seed colour deep purple #673AB7. The root view
// sets `dark` from the chosen appearance. A C++ singleton because QML takes a
// property declared as "onSurface" for a signal handler.
//
// With a `transitionDuration` (the root view sets 200 ms unless motion is
// reduced), every role moves from one scheme to the other over that time, so
// the whole window changes its theme smoothly; `dark` tells the scheme being
// moved to at once.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    // Milliseconds a switch of `dark` takes; 0 switches at once.
    Q_PROPERTY(int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY
                   transitionDurationChanged)
    // 0 in the light scheme, 1 in the dark one, in between during a switch.
    Q_PROPERTY(qreal darkness READ darkness NOTIFY changed)
    // Fixed colours, the same in both schemes.
    Q_PROPERTY(QColor favorites READ favorites CONSTANT)
    Q_PROPERTY(QColor ratingStar READ ratingStar CONSTANT)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY changed)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)

public:
    static Theme *instance();
    // The QML engine calls this factory for the singleton instead of constructing a Theme. It
    // gives out the object of instance(), so QML and C++ share one state.
    static Theme *create(QQmlEngine *, QJSEngine *);

    // The scheme being moved to, not the one on screen: early in a switch to dark this is true
    // while darkness() is still near 0.
    bool dark() const { return dark_; }
    void setDark(bool dark);
    int transitionDuration() const { return transitionDuration_; }
    // Negative values count as 0. Setting 0 during a switch finishes it at once; another duration
    // leaves a running switch alone and counts from the next one.
    void setTransitionDuration(int milliseconds);
    qreal darkness() const { return darkness_; }
    // The three fixed colours bypass pick(), which is what lets their properties be CONSTANT.
    QColor favorites() const { return QColor(0xe5, 0x39, 0x4f); }
    QColor ratingStar() const { return QColor(0xf5, 0xa6, 0x23); }
    QColor seed() const { return QColor(0x67, 0x3a, 0xb7); }
    // The values are 0xRRGGBB without alpha, and pick() answers opaque colours. At darkness 0.25
    // the red channel here is 104 + 107 * 0.25 = 130.75, rounded to 131.
    QColor primary() const { return pick(0x68548e, 0xd3bcfd); }
    QColor onPrimary() const { return pick(0xffffff, 0x38265c); }
    QColor primaryContainer() const { return pick(0xebddff, 0x4f3d74); }
    // Each container role and its "on" partner trade values between the schemes, so they cross
    // during a switch: at darkness 0.5 this pair both give (157, 141, 186).
    QColor onPrimaryContainer() const { return pick(0x4f3d74, 0xebddff); }
    QColor secondary() const { return pick(0x635b70, 0xcdc2db); }
    QColor onSecondary() const { return pick(0xffffff, 0x342d40); }
    QColor secondaryContainer() const { return pick(0xe9def8, 0x4b4358); }
    QColor onSecondaryContainer() const { return pick(0x4b4358, 0xe9def8); }
    QColor tertiary() const { return pick(0x7e525d, 0xf0b7c5); }
    QColor onTertiary() const { return pick(0xffffff, 0x4a2530); }
    QColor tertiaryContainer() const { return pick(0xffd9e1, 0x643b46); }
    QColor onTertiaryContainer() const { return pick(0x643b46, 0xffd9e1); }
    QColor error() const { return pick(0xba1a1a, 0xffb4ab); }
    QColor onError() const { return pick(0xffffff, 0x690005); }
    QColor errorContainer() const { return pick(0xffdad6, 0x93000a); }
    QColor onErrorContainer() const { return pick(0x93000a, 0xffdad6); }
    QColor surface() const { return pick(0xfef7ff, 0x151218); }
    QColor onSurface() const { return pick(0x1d1b20, 0xe7e0e8); }
    QColor surfaceVariant() const { return pick(0xe7e0eb, 0x49454e); }
    QColor onSurfaceVariant() const { return pick(0x49454e, 0xcbc4cf); }
    // Equal to surface() in the dark scheme, while surfaceBright() equals it in the light one.
    QColor surfaceDim() const { return pick(0xded8e0, 0x151218); }
    QColor surfaceBright() const { return pick(0xfef7ff, 0x3b383e); }
    // From lowest to highest the five container steps grow darker in the light scheme and lighter
    // in the dark one. A changed value has to keep that order in both columns.
    QColor surfaceContainerLowest() const { return pick(0xffffff, 0x0f0d13); }
    QColor surfaceContainerLow() const { return pick(0xf8f1fa, 0x1d1b20); }
    QColor surfaceContainer() const { return pick(0xf2ecf4, 0x211f24); }
    QColor surfaceContainerHigh() const { return pick(0xede6ee, 0x2c292f); }
    QColor surfaceContainerHighest() const { return pick(0xe7e0e8, 0x36343a); }
    QColor outline() const { return pick(0x7a757f, 0x948f99); }
    QColor outlineVariant() const { return pick(0xcbc4cf, 0x49454e); }
    QColor inverseSurface() const { return pick(0x322f35, 0xe7e0e8); }
    QColor inverseOnSurface() const { return pick(0xf5eff7, 0x322f35); }
    // The two values of primary() the other way round; change them together.
    QColor inversePrimary() const { return pick(0xd3bcfd, 0x68548e); }
    QColor shadow() const { return pick(0x000000, 0x000000); }
    QColor scrim() const { return pick(0x000000, 0x000000); }
    QColor surfaceTint() const { return pick(0x68548e, 0xd3bcfd); }
    // Forwarded instead of repeated, so the background pair cannot drift from the surface pair.
    QColor background() const { return surface(); }
    QColor onBackground() const { return onSurface(); }

Q_SIGNALS:
    // Shared by dark, darkness and the roles. A smooth switch emits it once when dark_ flips and
    // again whenever darkness_ takes a new value.
    void changed();
    void transitionDurationChanged();

private:
    explicit Theme(QObject *parent);
    // The role's colour at the current darkness.
    QColor pick(QRgb light, QRgb dark) const;
    // Does nothing for an unchanged value, so a repeated tick causes no needless refresh.
    void setDarkness(qreal darkness);

    // At rest darkness_ is 1 when this is true and 0 when it is false; they part only during a
    // switch.
    bool dark_ = false;
    qreal darkness_ = 0;
    // Starts at 0, so a setDark() before a duration is set changes the scheme at once.
    int transitionDuration_ = 0;
    // Given its start, end and duration anew for each smooth switch, from wherever darkness_
    // stands.
    QVariantAnimation transition_;
};

} // namespace korvel
