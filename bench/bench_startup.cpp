// Cold start of the program with an empty library to the first frame of its
// root view, beside a minimal Qt Quick window and a one-button Qt Quick
// Controls (Material) window on the same Qt, all started as fresh processes
// in the same run, alternately; medians of each and the program's ratio to
// both.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_startup [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The minimal window: one coloured rectangle, no controls; with `controls`
// a Material button on a page instead, for reference (the style comes from
// QT_QUICK_CONTROLS_STYLE). This executable links Qt Quick alone, so the
// minimal window loads no library of the program's.
int runMinimal(int argc, char *argv[], bool controls)
{
    QGuiApplication app(argc, argv);
    QQuickWindow view;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(controls ? "import QtQuick\nimport QtQuick.Controls\nPage { anchors.fill: parent; Button { text: \"OK\" } }"
                               : "import QtQuick\nRectangle { anchors.fill: parent; color: \"white\" }",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root)
        return 1;
    root->setParentItem(view.contentItem());
    view.resize(1024, 720);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&view] {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            view.close();
        },
        Qt::SingleShotConnection);
    view.show();
    return app.exec();
}

// Milliseconds from starting `program` to its "first-frame" line; -1 when it
// never says so.
double timeToFirstFrame(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double result = -1;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (process.canReadLine() || process.waitForReadyRead(30'000)) {
            while (process.canReadLine()) {
                if (process.readLine().startsWith("first-frame") && result < 0)
                    result = timer.nsecsElapsed() / 1e6;
            }
        } else {
            break;
        }
        if (result >= 0)
            break;
    }
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    if (result < 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return result;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--minimal") == 0)
        return runMinimal(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--controls") == 0)
        return runMinimal(argc, argv, true);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString self = QCoreApplication::applicationFilePath();
    const QString korvel = QCoreApplication::applicationDirPath() + QStringLiteral("/../host/korvel");

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    if (!base.contains(QStringLiteral("QT_QPA_PLATFORM")))
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    base.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Material"));

    QList<double> program;
    QList<double> minimal;
    QList<double> controls;
    // One of each first, not counted: the disk cache is warm for both.
    for (int i = -1; i < runs; ++i) {
        QTemporaryDir data;
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("KORVEL_DATA_DIR"), data.path());
        environment.insert(QStringLiteral("KORVEL_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        const double p = timeToFirstFrame(korvel, {}, environment);
        const double m = timeToFirstFrame(self, {QStringLiteral("--minimal")}, base);
        const double c = timeToFirstFrame(self, {QStringLiteral("--controls")}, base);
        if (p < 0 || m < 0 || c < 0)
            return 1;
        if (i >= 0) {
            program << p;
            minimal << m;
            controls << c;
        }
    }
    const double p = median(program);
    const double m = median(minimal);
    const double c = median(controls);
    std::printf("start to first frame, median of %d: korvel (empty library) %.1f ms, minimal Qt Quick window %.1f ms, "
                "Qt Quick Controls (Material) window with one button %.1f ms\n",
                runs, p, m, c);
    std::printf("ratio to the minimal window %.2f, to the Controls window %.2f\n", p / m, p / c);
    // The machine may be shared: its load says how far to trust the figures.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    return 0;
}
