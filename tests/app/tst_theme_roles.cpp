// Every colour role of the theme has a value in both schemes. Roles named
// "on…" once silently had none (Qt 6.4 took their bindings for handlers), so
// text and symbols on filled buttons drew in black.
#include <QColor>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

void qml_register_types_Korvel();

class ThemeRolesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyRoleHasAColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void everyRoleHasAColour()
    {
        QFETCH(bool, dark);
        qml_register_types_Korvel();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvel\nQtObject { property QtObject theme: Theme }",
                          QUrl(QStringLiteral("qrc:/theme-test/Probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QObject *theme = probe->property("theme").value<QObject *>();
        QVERIFY(theme);
        theme->setProperty("dark", dark);

        const QMetaObject *meta = theme->metaObject();
        int roles = 0;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.metaType() != QMetaType::fromType<QColor>())
                continue;
            ++roles;
            const QColor colour = property.read(theme).value<QColor>();
            QVERIFY2(colour.isValid(), property.name());
        }
        QVERIFY(roles >= 38);
        // The ink on a role stands out from the role itself.
        for (const char *role : {"primary", "primaryContainer", "secondaryContainer", "error", "surface"}) {
            const QByteArray on = QByteArray("on") + char(QChar::toUpper(role[0])) + (role + 1);
            const QColor back = theme->property(role).value<QColor>();
            const QColor ink = theme->property(on.constData()).value<QColor>();
            QVERIFY2(qAbs(back.lightnessF() - ink.lightnessF()) > 0.4, on.constData());
        }
    }
};

QTEST_MAIN(ThemeRolesTest)
#include "tst_theme_roles.moc"
