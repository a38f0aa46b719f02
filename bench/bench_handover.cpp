// A second start on a data folder that a running program holds: the time from
// starting the process until it has handed its arguments over and ended, and
// the same for the handover alone (SingleInstance::claim in this process).
#include "core/storage/app_paths.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvel;

namespace {

// Needs at least one value. For the 30 runs here it gives index 15, the upper of the two middle
// values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// For 30 runs and p = 0.9 this is index 27, the third largest value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

// Tries with a new socket each time until the server accepts or the time is up. The probe sends
// nothing, and its connection closes when the socket goes out of scope.
bool waitForListener(const QString &dataDirectory, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverName(dataDirectory));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program is found relative to this benchmark's own folder, so both must come from the
    // same build tree.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../host/korvel");
    QTemporaryDir dir;
    // Must come before the environment is copied below: this process and the programs it starts
    // then use the same data folder, and so the same server name.
    qputenv("KORVEL_DATA_DIR", dir.path().toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess running;
    running.setProcessEnvironment(env);
    running.setStandardErrorFile(QProcess::nullDevice());
    running.start(program, {});
    // A started process is not enough, since it needs time until it listens. A second start made
    // too early would find nobody to hand over to.
    if (!running.waitForStarted(5000) || !waitForListener(AppPaths::dataDirectory(), 30000)) {
        std::fprintf(stderr, "the running program did not come up\n");
        return 1;
    }

    constexpr int rounds = 30;
    std::vector<double> processes;
    for (int i = 0; i < rounds; ++i) {
        QProcess second;
        second.setProcessEnvironment(env);
        QElapsedTimer timer;
        // Started before the process is, so creating it, loading the program and ending it all
        // count.
        timer.start();
        second.start(program, {QStringLiteral("korvel://title/movie/603")});
        // A second start that does not end within 10 seconds has not handed over but kept running,
        // and counts as a failure like a nonzero exit code.
        if (!second.waitForFinished(10000) || second.exitCode() != 0) {
            std::fprintf(stderr, "a second start did not hand over\n");
            return 1;
        }
        processes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> handovers;
    for (int i = 0; i < rounds; ++i) {
        // A new client for every round, made before the timer starts, so only the claim itself is
        // measured.
        SingleInstance client(AppPaths::dataDirectory());
        QElapsedTimer timer;
        timer.start();
        // Any other role means that the running program did not take the arguments, so the time
        // would not be that of a handover.
        if (client.claim({QStringLiteral("korvel://title/movie/603")}) != SingleInstance::Role::handedOver) {
            std::fprintf(stderr, "the handover failed\n");
            return 1;
        }
        handovers.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    running.terminate();
    // Gives the program time to end by itself, so that it no longer uses the data folder when the
    // temporary directory is removed.
    running.waitForFinished(15000);

    std::printf("second start, process start to exit: median %.1f ms, 90th percentile %.1f ms (%d runs)\n",
                median(processes), percentile(processes, 0.9), rounds);
    std::printf("handover alone (connect, send, acknowledgement): median %.2f ms, 90th percentile %.2f ms\n",
                median(handovers), percentile(handovers, 0.9));
    return 0;
}
