// The guided tour's overlay while it moves between the library screen's
// steps: the whole program started on an empty data folder with tours
// switched on, the tour walked forwards and back several times; for every
// frame during the moves, the time from the animation tick to the finished
// frame (UI thread and render, offscreen software renderer), and the
// intervals between frames.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_guide_tour [rounds]
#include "main/app_main.h"
#include "core/async/task.h"
#include "services/qt_services.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Searches breadth first through QObject children and visual child items alike, because an item's
// visual parent need not be its QObject parent. Gives null when no visible item has the name.
QObject *findVisible(QQuickWindow &window, const QString &name)
{
    QList<QObject *> queue{window.contentItem()};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        // An object can be reached through both kinds of children; without this check it would be
        // searched twice, along with everything below it.
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        auto *item = qobject_cast<QQuickItem *>(object);
        // isVisible is also false when an ancestor is hidden. A hidden item with the right name
        // does not end the search, so a visible one of the same name can still be found.
        if (object->objectName() == name && item && item->isVisible())
            return object;
        queue.append(object->children());
        if (item) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

// Tests the condition first and handles events only while it is false, in slices of up to 10 ms.
// The limit is checked between slices, so a long event handler can overrun it.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The condition never holds, so this runs the event loop for the full time. A plain sleep would
// stop the animations that are being measured.
void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

// An empty list gives 0, so the summary can still be printed when nothing was recorded.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size())));
}

} // namespace

int main(int argc, char *argv[])
{
    // atoi gives 0 for text that is no number, which is raised to one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());
    {
        // The settings must be on disk before the program starts. The block closes the file at its
        // end, which flushes what was written.
        QFile preferences(data.filePath(QStringLiteral("preferences.ini")));
        if (!preferences.open(QIODevice::WriteOnly))
            return 1;
        preferences.write("[General]\nonboarding.guideHandled=true\nonboarding.toursEnabled=true\n");
    }
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickWindow window;
    korvel::PlatformServices services = korvel::buildPlatformServices(window);
    korvel::runBlocking(korvel::appMain(services, window));

    if (!waitFor([&] { return findVisible(window, QStringLiteral("guideNext")) != nullptr; }, 15'000)) {
        std::fprintf(stderr, "the tour did not start\n");
        return 1;
    }
    pause(600);

    QElapsedTimer clock;
    clock.start();
    bool recording = false;
    // In both time stamps -1 means none yet: no frame has begun, or there is no earlier swap to
    // measure from.
    qint64 frameStart = -1;
    qint64 lastSwap = -1;
    QList<double> frameTimes;
    QList<double> intervals;
    // Keeps the first tick since the last swap, so a frame's time starts at its earliest animation
    // step. The direct connection runs the handler at the moment of the signal and not later from
    // the event queue.
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        if (frameStart < 0)
            frameStart = clock.nsecsElapsed();
    }, Qt::DirectConnection);
    // Ends the frame and opens the next interval. The stamps are updated even when not recording,
    // so a frame that began before a move is not mixed up with a later one.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (recording && frameStart >= 0)
            frameTimes << (now - frameStart) / 1e6;
        if (recording && lastSwap >= 0)
            intervals << (now - lastSwap) / 1e6;
        frameStart = -1;
        lastSwap = now;
    }, Qt::DirectConnection);

    int moves = 0;
    // Gives false when the button is not visible. Otherwise it records the frames of the 450 ms
    // after the click; frames outside that window are not counted.
    auto press = [&](const char *name) {
        QObject *button = findVisible(window, QString::fromLatin1(name));
        if (!button)
            return false;
        // Forgets the swap before the click, so the idle time between two moves does not show up
        // as one long interval.
        lastSwap = -1;
        recording = true;
        // Emits the button's clicked signal directly, so no pointer event has to be made or aimed.
        QMetaObject::invokeMethod(button, "clicked");
        pause(450);
        recording = false;
        ++moves;
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        // Walks forwards until the button is gone, then the loop below walks back in the same way,
        // so each round starts from where the one before ended.
        while (findVisible(window, QStringLiteral("guideNext")) && press("guideNext")) {
        }
        while (findVisible(window, QStringLiteral("guideBack")) && press("guideBack")) {
        }
    }
    // 16.7 ms is the time of one frame at 60 frames per second.
    const long over = std::count_if(frameTimes.cbegin(), frameTimes.cend(), [](double t) { return t > 16.7; });
    std::printf("tour overlay, %d moves between steps, %lld frames: frame time median %.2f ms, 99th percentile %.2f ms, "
                "max %.2f ms, %ld over 16.7 ms; interval between frames median %.2f ms, max %.2f ms\n",
                moves, qlonglong(frameTimes.size()), percentile(frameTimes, 0.5), percentile(frameTimes, 0.99),
                frameTimes.isEmpty() ? 0.0 : *std::max_element(frameTimes.cbegin(), frameTimes.cend()), over,
                percentile(intervals, 0.5),
                intervals.isEmpty() ? 0.0 : *std::max_element(intervals.cbegin(), intervals.cend()));
    korvel::appShutdown();
    // Without a single move or recorded frame the printed figures are empty, so the exit code
    // reports a failure.
    return moves > 0 && !frameTimes.isEmpty() ? 0 : 1;
}
