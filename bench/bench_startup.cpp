// Cold start of the program to the first frame of its root view (the
// curtain) and on to a ready library behind it, beside a minimal Qt Quick
// window and a one-button Qt Quick Controls (Material) window on the same Qt,
// all started as fresh processes in the same round, alternately:
//
// - the program with an empty library and with 1,000 titles (each with a
//   cover of its own in its covers folder), without a session bus;
// - the same on a session bus of its own (dbus-daemon, started here) with an
//   unlocked keyring that holds the TMDB key (the tests' Secret Service), as
//   on a desktop; the Controls window is timed on that bus too.
//
// For each: the first frame, the library screen, the empty library's panel
// or the titles drawn, the curtain open, and, while the curtain plays, the
// longest time between two frames and the most processor time the UI thread
// used for one (see host/startup_probe.h; without a display the platform
// paces frames with a timer, so the time between two frames is that timer's
// interval plus the frame's own work); medians of the rounds, the median of
// each round's ratio to the Controls window, and the load.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_startup [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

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

// What one start said: the wall time to its first frame, and the figures
// the program gave after it (ms after the first frame, or counts).
struct Start {
    double firstFrame = -1;
    QHash<QByteArray, double> figures;
    int gapsOver = 0;
    int cpuOver = 0;
    int gaps = 0;
};

// Starts `program` and reads what it says until it ends; no first frame: -1.
Start timeStart(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    Start start;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    while (process.state() != QProcess::NotRunning || process.canReadLine()) {
        if (!process.canReadLine() && !process.waitForReadyRead(30'000))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (line == "first-frame" && start.firstFrame < 0)
                start.firstFrame = timer.nsecsElapsed() / 1e6;
            else if (words.size() == 3 && words[0] == "gaps-over") {
                start.gapsOver = words[1].toInt();
                start.gaps = words[2].toInt();
            } else if (words.size() == 3 && words[0] == "cpu-over") {
                start.cpuOver = words[1].toInt();
            } else if (words.size() == 2)
                start.figures.insert(words[0], words[1].toDouble());
        }
    }
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    if (start.firstFrame < 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return start;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// Runs `program` with `arguments` and gives whether it succeeded.
bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A session bus of the bench's own with the tests' Secret Service on it.
class SessionBus {
public:
    ~SessionBus()
    {
        for (QProcess *process : {&service_, &bus_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString start(const QString &helper, const QString &folder)
    {
        const QString config = QDir(folder).filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("no bus configuration");
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>\n")
                       .arg(folder)
                       .toUtf8());
        file.close();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        while (!bus_.canReadLine()) {
            if (!bus_.waitForReadyRead(20'000))
                return QStringLiteral("dbus-daemon gave no address");
        }
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        service_.setProcessEnvironment(environment);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(helper, {QStringLiteral("--fake-secret-service")});
        while (!service_.canReadLine()) {
            if (!service_.waitForReadyRead(20'000))
                return QStringLiteral("the Secret Service did not start");
        }
        return service_.readLine().trimmed() == "ready" ? QString() : QStringLiteral("the Secret Service failed");
    }

    // A desktop session on this bus, whose keyring QtKeychain finds.
    void enter(QProcessEnvironment &environment) const
    {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    }

private:
    QProcess bus_;
    QProcess service_;
    QString address_;
};

struct Series {
    QList<double> firstFrame;
    std::map<QByteArray, QList<double>> figures;
    // Of every run: the most and the worst.
    int worstGapsOver = 0;
    int runsWithGapsOver = 0;
    int worstCpuOver = 0;
    int runsWithCpuOver = 0;
    int gaps = 0;
    double worstGap = 0;
    double worstCpu = 0;

    void add(const Start &start)
    {
        firstFrame << start.firstFrame;
        for (auto it = start.figures.cbegin(); it != start.figures.cend(); ++it)
            figures[it.key()] << it.value();
        worstGapsOver = std::max(worstGapsOver, start.gapsOver);
        runsWithGapsOver += start.gapsOver > 0 ? 1 : 0;
        worstCpuOver = std::max(worstCpuOver, start.cpuOver);
        runsWithCpuOver += start.cpuOver > 0 ? 1 : 0;
        gaps = std::max(gaps, start.gaps);
        worstGap = std::max(worstGap, start.figures.value("longest-gap"));
        worstCpu = std::max(worstCpu, start.figures.value("longest-cpu"));
    }
    // Median of a figure as time since the process started.
    double since(const QByteArray &figure) const
    {
        const auto found = figures.find(figure);
        if (found == figures.end())
            return -1;
        QList<double> values;
        for (qsizetype i = 0; i < found->second.size() && i < firstFrame.size(); ++i)
            values << firstFrame[i] + found->second[i];
        return median(values);
    }
    double of(const QByteArray &figure) const
    {
        const auto found = figures.find(figure);
        return found == figures.end() ? -1 : median(found->second);
    }
};

// The median of each round's ratio.
double ratio(const QList<double> &numerators, const QList<double> &denominators)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < numerators.size() && i < denominators.size(); ++i)
        ratios << numerators[i] / denominators[i];
    return median(ratios);
}

QList<double> sinceStart(const Series &series, const QByteArray &figure)
{
    QList<double> values;
    const auto found = series.figures.find(figure);
    if (found == series.figures.end())
        return values;
    for (qsizetype i = 0; i < found->second.size() && i < series.firstFrame.size(); ++i)
        values << series.firstFrame[i] + found->second[i];
    return values;
}

void printSeries(const char *name, const Series &series, const QList<double> &controls)
{
    const bool titles = series.figures.count("titles-drawn") > 0;
    const QByteArray ready = titles ? "titles-drawn" : "library-panel";
    std::printf("%-34s %7.1f %7.1f %7.1f %7.1f   %5.2f %5.2f   %5.1f (worst %5.1f)  %d of %d runs, at most %d of %d"
                "   %5.1f (worst %5.1f)  %d of %d runs, at most %d\n",
                name, median(series.firstFrame), series.since("library-page"), series.since(ready),
                series.since("curtain-open"), ratio(series.firstFrame, controls),
                ratio(sinceStart(series, ready), controls), series.of("longest-gap"), series.worstGap,
                series.runsWithGapsOver, int(series.firstFrame.size()), series.worstGapsOver, series.gaps,
                series.of("longest-cpu"), series.worstCpu, series.runsWithCpuOver, int(series.firstFrame.size()),
                series.worstCpuOver);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--minimal") == 0)
        return runMinimal(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--controls") == 0)
        return runMinimal(argc, argv, true);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString self = QCoreApplication::applicationFilePath();
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_helper");
    const QString korvel = QCoreApplication::applicationDirPath() + QStringLiteral("/../host/korvel");

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // Without a session bus: none named, and a runtime folder without one.
    const QString runtime = QDir(scratch.path()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    if (!base.contains(QStringLiteral("QT_QPA_PLATFORM")))
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    base.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Material"));
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    SessionBus bus;
    const QString busFolder = QDir(scratch.path()).filePath(QStringLiteral("bus"));
    QDir().mkpath(busFolder);
    if (const QString failure = bus.start(helper, busFolder); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QProcessEnvironment onBus = base;
    bus.enter(onBus);

    // The covers of the 1,000 titles, made once.
    const QString coverCache = QDir(scratch.path()).filePath(QStringLiteral("covers"));

    int runNumber = 0;
    // A start of the program on a fresh data folder, with the library seeded
    // or empty and on the bus (with the TMDB key in the keyring) or not.
    auto startProgram = [&](bool titles, bool withBus) {
        const QString data = QDir(scratch.path()).filePath(QStringLiteral("run-%1").arg(++runNumber));
        QProcessEnvironment environment = withBus ? onBus : base;
        environment.insert(QStringLiteral("KORVEL_DATA_DIR"), data);
        if (titles && !run(helper, {QStringLiteral("--seed"), QStringLiteral("1000"), coverCache}, environment))
            return Start();
        if (withBus && !run(helper, {QStringLiteral("--store-secret"), QStringLiteral("search.tmdbApiKey"),
                                     QStringLiteral("0123456789abcdef0123456789abcdef")},
                            environment))
            return Start();
        environment.insert(QStringLiteral("KORVEL_BENCH_STARTUP"), QStringLiteral("1"));
        const Start start = timeStart(korvel, {}, environment);
        QDir(data).removeRecursively();
        return start;
    };

    QList<double> minimal;
    QList<double> controls;
    QList<double> controlsOnBus;
    Series empty;
    Series full;
    Series emptyOnBus;
    Series fullOnBus;
    // One of each first, not counted: the disk cache is warm for all.
    for (int i = -1; i < rounds; ++i) {
        const double m = timeStart(self, {QStringLiteral("--minimal")}, base).firstFrame;
        const double c = timeStart(self, {QStringLiteral("--controls")}, base).firstFrame;
        const Start e = startProgram(false, false);
        const Start f = startProgram(true, false);
        const double cb = timeStart(self, {QStringLiteral("--controls")}, onBus).firstFrame;
        const Start eb = startProgram(false, true);
        const Start fb = startProgram(true, true);
        if (m < 0 || c < 0 || cb < 0 || e.firstFrame < 0 || f.firstFrame < 0 || eb.firstFrame < 0 || fb.firstFrame < 0)
            return 1;
        if (i < 0)
            continue;
        minimal << m;
        controls << c;
        controlsOnBus << cb;
        empty.add(e);
        full.add(f);
        emptyOnBus.add(eb);
        fullOnBus.add(fb);
    }

    std::printf("start-up, medians of %d rounds, ms since the process started\n", rounds);
    std::printf("minimal Qt Quick window %.1f, Qt Quick Controls (Material) window with one button %.1f, "
                "the same on the session bus %.1f\n",
                median(minimal), median(controls), median(controlsOnBus));
    std::printf("%-34s %7s %7s %7s %7s   %5s %5s   %-19s  %-34s   %s\n", "korvel", "curtain", "library", "ready", "open",
                "x ctl", "x ctl", "longest gap", "frames over 16.7 ms after the last",
                "most UI-thread processor time in a frame, frames with over 16.7 ms");
    std::printf("%-34s %7s %7s %7s %7s   %5s %5s\n", "", "frame", "page", "", "", "frame", "ready");
    printSeries("empty library", empty, controls);
    printSeries("1,000 titles", full, controls);
    printSeries("empty, bus and keyring", emptyOnBus, controlsOnBus);
    printSeries("1,000 titles, bus and keyring", fullOnBus, controlsOnBus);
    std::printf("curtain frame to the minimal window %.2f; on the bus to the Controls window without one %.2f\n",
                ratio(empty.firstFrame, minimal), ratio(emptyOnBus.firstFrame, controls));
    // The machine may be shared: its load says how far to trust the figures.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    return 0;
}
