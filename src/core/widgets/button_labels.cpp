#include "core/widgets/button_labels.h"

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQuickTemplates2/private/qquicktheme_p.h>
#include <memory>

namespace korvel {

void useMixedCaseButtonLabels()
{
    if (!QQuickTheme::instance()) {
        // The style sets up its theme when the controls are first imported.
        QQmlEngine engine;
        QQmlComponent probe(&engine);
        probe.setData("import QtQuick.Controls\nQtObject {}\n", QUrl());
        std::unique_ptr<QObject> made(probe.create());
    }
    QQuickTheme *theme = QQuickTheme::instance();
    if (!theme) {
        qWarning("Button labels: no controls style theme");
        return;
    }
    for (const QQuickTheme::Scope scope : {QQuickTheme::Button, QQuickTheme::TabBar, QQuickTheme::ToolBar}) {
        QFont font = QQuickTheme::font(scope);
        // A scope without a font of its own reads the system font; giving it
        // one would pin it.
        if (font.capitalization() == QFont::MixedCase)
            continue;
        font.setCapitalization(QFont::MixedCase);
        theme->setFont(scope, font);
    }
}

} // namespace korvel
