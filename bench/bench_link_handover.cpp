// Start-up of the real program, offscreen: a cold start to its first frame,
// beside a second start with a share link that hands the link to the running
// program and ends (goal: under 150 ms from start to exit).
//
//     build/bench/bench_link_handover [--runs N]
#include "core/storage/app_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The path is taken from the bench's own folder, not the working directory, so a QCoreApplication
// must exist before the first call.
QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../host/korvel");
}

// Each start gets the same data folder, which is how a second start can find the running program's
// data. Debug logging of the host is switched on because coldStart looks for "First frame" in the
// error output.
QProcessEnvironment environment(const QString &dataRoot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVEL_DATA_DIR"), dataRoot);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvel.host.debug=true"));
    return env;
}

struct Stats {
    double median = 0;
    double best = 0;
    double worst = 0;
};

// Takes a copy, so sorting leaves the caller's samples in order. With an even count the median is
// the upper of the two middle values: 20 samples give index 10, the 11th smallest.
Stats statsOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // front() and back() are undefined on an empty vector, so no samples yield zeros.
    if (samples.empty())
        return {};
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

// Starts the program and waits for its first frame; the time in ms, or -1.
double coldStart(QProcess &process, const QString &dataRoot)
{
    process.setProcessEnvironment(environment(dataRoot));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program(), {});
    QByteArray errors;
    while (timer.elapsed() < 30000) {
        process.waitForReadyRead(50);
        // Output is gathered across reads, since the message can arrive split in two.
        errors += process.readAllStandardError();
        if (errors.contains("First frame"))
            return double(timer.nsecsElapsed()) / 1e6;
        // Checked after the read, so a program that ends early still has its last output searched
        // and printed.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    std::fprintf(stderr, "no first frame: %s\n", errors.constData());
    return -1;
}

// Waits for the exit, so the next start does not meet a program that is still running.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 20;
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
    // A value that is no number becomes 0 and is raised to 1; "--runs" without a value keeps 20.
    if (at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());

    QTemporaryDir data;
    // The first start makes the database; it is not measured.
    {
        QProcess process;
        if (coldStart(process, data.path()) < 0)
            return 1;
        stop(process);
    }

    std::vector<double> cold;
    // At most five cold starts: 20 runs give 5, 3 runs give 3.
    for (int i = 0; i < std::min(runs, 5); ++i) {
        QProcess process;
        const double ms = coldStart(process, data.path());
        if (ms >= 0)
            cold.push_back(ms);
        stop(process);
    }

    // Stays up through the whole loop below, as the receiver of the links.
    QProcess running;
    if (coldStart(running, data.path()) < 0)
        return 1;
    std::vector<double> handover;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess second;
        second.setProcessEnvironment(environment(data.path()));
        QElapsedTimer timer;
        timer.start();
        // Each run sends a different link, from 1000 upwards.
        second.start(program(), {QStringLiteral("korvel://share/tv/%1").arg(1000 + i)});
        // A timeout or a non-zero exit code counts as failed and adds no sample.
        if (!second.waitForFinished(10000) || second.exitCode() != 0) {
            ++failed;
            second.kill();
            second.waitForFinished();
            continue;
        }
        handover.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The sample is already taken, so this pause is not measured.
        QThread::msleep(100);
    }
    stop(running);

    const Stats coldStats = statsOf(cold);
    const Stats handoverStats = statsOf(handover);
    std::printf("cold start to first frame (%zu runs): median %.0f ms, best %.0f ms, worst %.0f ms\n", cold.size(),
                coldStats.median, coldStats.best, coldStats.worst);
    std::printf("second start with a link, start to exit (%zu runs, %d failed): median %.1f ms, best %.1f ms, worst %.1f ms\n",
                handover.size(), failed, handoverStats.median, handoverStats.best, handoverStats.worst);
    // 2 means some handover failed, 1 that a required start showed no frame.
    return failed ? 2 : 0;
}
