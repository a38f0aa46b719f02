#include "core/widgets/button_labels.h"

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQuickTemplates2/private/qquicktheme_p.h>

namespace korvel {

namespace {
void setMixedCase(QQuickTheme &theme)
{
    for (const QQuickTheme::Scope scope : {QQuickTheme::Button, QQuickTheme::TabBar, QQuickTheme::ToolBar}) {
        QFont font = QQuickTheme::font(scope);
        // A scope without a font of its own reads the system font; giving it
        // one would pin it.
        if (font.capitalization() == QFont::MixedCase)
            continue;
        font.setCapitalization(QFont::MixedCase);
        theme.setFont(scope, font);
    }
}
} // namespace

void useMixedCaseButtonLabels(QQmlEngine &engine)
{
    if (!QQuickTheme::instance()) {
        // The style sets up its theme when the controls are first imported;
        // compiling a component that imports them is enough, nothing is built.
        QQmlComponent probe(&engine);
        probe.setData("import QtQml\nimport QtQuick.Controls\nQtObject {}\n", QUrl());
        if (probe.isError())
            qWarning().noquote() << "Button labels:" << probe.errorString();
    }
    QQuickTheme *theme = QQuickTheme::instance();
    if (!theme) {
        qWarning("Button labels: no controls style theme");
        return;
    }
    setMixedCase(*theme);
}

void useMixedCaseButtonLabels()
{
    if (QQuickTheme *theme = QQuickTheme::instance()) {
        setMixedCase(*theme);
        return;
    }
    QQmlEngine engine;
    useMixedCaseButtonLabels(engine);
}

} // namespace korvel
