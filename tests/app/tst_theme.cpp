#include "app/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QElapsedTimer>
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

    // With a duration, a switch moves every colour from one scheme to the
    // other over that time (the root view sets 200 ms); `dark` tells the
    // scheme being moved to at once. Without one it switches at once.
    void switchMovesEveryColourOverItsDuration()
    {
        Theme *theme = Theme::instance();
        theme->setTransitionDuration(0);
        theme->setDark(false);
        const QColor light = theme->surface();
        const QColor dark = QColor("#151218");

        theme->setTransitionDuration(200);
        QElapsedTimer elapsed;
        elapsed.start();
        theme->setDark(true);
        QVERIFY(theme->dark());
        QVERIFY(theme->darkness() < 0.5);
        // On the way, the colours lie between the schemes.
        std::optional<QColor> between;
        while (theme->darkness() < 1 && elapsed.elapsed() < 2000) {
            QTest::qWait(10);
            if (theme->darkness() > 0.2 && theme->darkness() < 0.8)
                between = theme->surface();
        }
        QVERIFY(between.has_value());
        QVERIFY(between->red() < light.red() && between->red() > dark.red());
        QTRY_COMPARE_WITH_TIMEOUT(theme->darkness(), 1.0, 1000);
        QVERIFY(elapsed.elapsed() >= 150);
        QCOMPARE(theme->surface(), dark);

        // Without a duration (reduced motion): at once.
        theme->setTransitionDuration(0);
        theme->setDark(false);
        QCOMPARE(theme->darkness(), 0.0);
        QCOMPARE(theme->surface(), light);
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
