#include "app/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace korvel;

// Every colour role reaches QML, the "on..." roles included (QML would take
// such a property declared in QML for a signal handler), and follows `dark`.
class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rolesReachQmlAndFollowDark_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("onSurface") << "onSurface" << QColor("#1d1b20") << QColor("#e7e0e8");
        QTest::newRow("onPrimary") << "onPrimary" << QColor("#ffffff") << QColor("#38265c");
        QTest::newRow("onError") << "onError" << QColor("#ffffff") << QColor("#690005");
        QTest::newRow("surface") << "surface" << QColor("#fef7ff") << QColor("#151218");
        QTest::newRow("onBackground") << "onBackground" << QColor("#1d1b20") << QColor("#e7e0e8");
        QTest::newRow("error") << "error" << QColor("#ba1a1a") << QColor("#ffb4ab");
    }
    void rolesReachQmlAndFollowDark()
    {
        QFETCH(QString, role);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Korvel\nQtObject { property color value: Theme.%1 }").arg(role).toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        Theme::instance()->setDark(false);
        QCOMPARE(object->property("value").value<QColor>(), light);
        Theme::instance()->setDark(true);
        QCOMPARE(object->property("value").value<QColor>(), dark);
        Theme::instance()->setDark(false);
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
