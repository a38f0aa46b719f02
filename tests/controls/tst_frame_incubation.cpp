#include "core/widgets/frame_incubation.h"
#include "support/test_support.h"

#include <QtTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace korvel;
using namespace korvel::test;

// What views make asynchronously is made in slices, whether the window draws
// frames or none (hidden, or nothing changes on it).
class FrameIncubationTest : public QObject {
    Q_OBJECT

private slots:
    void buildsInSlices_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("window drawing frames") << true;
        QTest::newRow("window drawing none") << false;
    }

    void buildsInSlices()
    {
        QFETCH(bool, shown);
        QQuickWindow window;
        window.resize(400, 300);
        QQmlEngine engine;
        engine.setIncubationController(new FrameIncubation(&window, &engine));
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }

        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
Loader {
    asynchronous: true
    sourceComponent: Flow {
        width: 400
        Repeater {
            model: 1500
            Text { text: "title " + index; font.pixelSize: 11 + index % 5 }
        }
    }
}
)",
                          QUrl(QStringLiteral("qrc:/test/Async.qml")));
        std::unique_ptr<QObject> loader(component.create());
        QVERIFY2(loader, qPrintable(component.errorString()));
        qobject_cast<QQuickItem *>(loader.get())->setParentItem(window.contentItem());

        // Turns of the event loop while the build goes on: a build made in
        // one go would leave none.
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] { ++turns; });
        turn.start();
        QVERIFY(waitUntil([&] { return loader->property("status").toInt() == 1; }, 20000)); // Loader.Ready
        turn.stop();
        QVERIFY2(turns >= 3, qPrintable(QString::number(turns)));
        QCOMPARE(loader->property("item").value<QQuickItem *>()->childItems().size(), 1501);
    }
};

QTEST_MAIN(FrameIncubationTest)
#include "tst_frame_incubation.moc"
