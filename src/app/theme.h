#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace korvel {

// The Material 3 colour roles of the program, one light and one dark scheme
// derived (tonal-spot) from the seed colour deep purple #673AB7. The root view
// sets `dark` from the chosen appearance. A C++ singleton because QML takes a
// property declared as "onSurface" for a signal handler.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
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
    static Theme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    QColor seed() const { return QColor(0x67, 0x3a, 0xb7); }
    QColor primary() const { return QColor(dark_ ? "#d3bcfd" : "#68548e"); }
    QColor onPrimary() const { return QColor(dark_ ? "#38265c" : "#ffffff"); }
    QColor primaryContainer() const { return QColor(dark_ ? "#4f3d74" : "#ebddff"); }
    QColor onPrimaryContainer() const { return QColor(dark_ ? "#ebddff" : "#4f3d74"); }
    QColor secondary() const { return QColor(dark_ ? "#cdc2db" : "#635b70"); }
    QColor onSecondary() const { return QColor(dark_ ? "#342d40" : "#ffffff"); }
    QColor secondaryContainer() const { return QColor(dark_ ? "#4b4358" : "#e9def8"); }
    QColor onSecondaryContainer() const { return QColor(dark_ ? "#e9def8" : "#4b4358"); }
    QColor tertiary() const { return QColor(dark_ ? "#f0b7c5" : "#7e525d"); }
    QColor onTertiary() const { return QColor(dark_ ? "#4a2530" : "#ffffff"); }
    QColor tertiaryContainer() const { return QColor(dark_ ? "#643b46" : "#ffd9e1"); }
    QColor onTertiaryContainer() const { return QColor(dark_ ? "#ffd9e1" : "#643b46"); }
    QColor error() const { return QColor(dark_ ? "#ffb4ab" : "#ba1a1a"); }
    QColor onError() const { return QColor(dark_ ? "#690005" : "#ffffff"); }
    QColor errorContainer() const { return QColor(dark_ ? "#93000a" : "#ffdad6"); }
    QColor onErrorContainer() const { return QColor(dark_ ? "#ffdad6" : "#93000a"); }
    QColor surface() const { return QColor(dark_ ? "#151218" : "#fef7ff"); }
    QColor onSurface() const { return QColor(dark_ ? "#e7e0e8" : "#1d1b20"); }
    QColor surfaceVariant() const { return QColor(dark_ ? "#49454e" : "#e7e0eb"); }
    QColor onSurfaceVariant() const { return QColor(dark_ ? "#cbc4cf" : "#49454e"); }
    QColor surfaceDim() const { return QColor(dark_ ? "#151218" : "#ded8e0"); }
    QColor surfaceBright() const { return QColor(dark_ ? "#3b383e" : "#fef7ff"); }
    QColor surfaceContainerLowest() const { return QColor(dark_ ? "#0f0d13" : "#ffffff"); }
    QColor surfaceContainerLow() const { return QColor(dark_ ? "#1d1b20" : "#f8f1fa"); }
    QColor surfaceContainer() const { return QColor(dark_ ? "#211f24" : "#f2ecf4"); }
    QColor surfaceContainerHigh() const { return QColor(dark_ ? "#2c292f" : "#ede6ee"); }
    QColor surfaceContainerHighest() const { return QColor(dark_ ? "#36343a" : "#e7e0e8"); }
    QColor outline() const { return QColor(dark_ ? "#948f99" : "#7a757f"); }
    QColor outlineVariant() const { return QColor(dark_ ? "#49454e" : "#cbc4cf"); }
    QColor inverseSurface() const { return QColor(dark_ ? "#e7e0e8" : "#322f35"); }
    QColor inverseOnSurface() const { return QColor(dark_ ? "#322f35" : "#f5eff7"); }
    QColor inversePrimary() const { return QColor(dark_ ? "#68548e" : "#d3bcfd"); }
    QColor shadow() const { return QColor(dark_ ? "#000000" : "#000000"); }
    QColor scrim() const { return QColor(dark_ ? "#000000" : "#000000"); }
    QColor surfaceTint() const { return QColor(dark_ ? "#d3bcfd" : "#68548e"); }
    QColor background() const { return surface(); }
    QColor onBackground() const { return onSurface(); }

Q_SIGNALS:
    void changed();

private:
    explicit Theme(QObject *parent);
    bool dark_ = false;
};

} // namespace korvel
