#include "startup_probe.h"

#include "app/curtain_intro.h"
#include "app/curtain_painter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <cstdio>
#include <optional>
#include <ctime>

#include <pthread.h>

namespace korvel {

namespace {

// Shown in the frame: visible, and no item on the way up fully transparent.
bool showing(const QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->opacity() <= 0)
            return false;
    }
    return true;
}

// The first item named `name` below `from` (items, and what loaders and the
// navigator made).
QQuickItem *findNamed(QObject *from, const QString &name)
{
    QList<QObject *> queue{from};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object)
            continue;
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            if (object != from && object->objectName() == name)
                return item;
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

CurtainIntro *findCurtain(QQuickItem *from)
{
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (auto *curtain = qobject_cast<CurtainIntro *>(item))
            return curtain;
        queue.append(item->childItems());
    }
    return nullptr;
}

// A view of titles whose rows reach the bottom of what it shows (or its
// last title).
bool filled(QQuickItem *view)
{
    if (!showing(view) || view->property("count").toInt() <= 0)
        return false;
    const qreal contentHeight = view->property("contentHeight").toReal();
    const qreal bottom = view->property("contentY").toReal() + std::min(view->height(), contentHeight) - 1;
    int index = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 1), Q_ARG(qreal, bottom));
    return index >= 0;
}

class StartupProbe final : public QObject {
public:
    explicit StartupProbe(QQuickWindow &window)
        : QObject(&window)
        , window_(&window)
    {
        clock_.start();
        // The UI thread's processor clock, readable from the thread that
        // swaps (the render thread on the threaded loop).
        if (pthread_getcpuclockid(pthread_self(), &uiClock_) != 0)
            uiClock_ = CLOCK_THREAD_CPUTIME_ID;
        // In the software render loop the frame is swapped on this thread;
        // elsewhere the look at the items comes a moment later.
        connect(&window, &QQuickWindow::frameSwapped, this, [this] { framed(clock_.nsecsElapsed(), uiCpu()); },
                Qt::DirectConnection);
    }

private:
    static void say(const char *what, std::optional<qint64> at = std::nullopt)
    {
        if (at)
            std::printf("%s %.1f\n", what, double(*at) / 1e6);
        else
            std::printf("%s\n", what);
        std::fflush(stdout);
    }

    // The UI thread's processor time so far, in ns.
    qint64 uiCpu() const
    {
        timespec spec{};
        clock_gettime(uiClock_, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }

    // A frame swapped at `at`, when the UI thread had used `cpu`: what the
    // UI thread worked for this frame is its processor time since the last
    // swap, whatever it did (events, building, polishing, drawing), and
    // none of its waits.
    void framed(qint64 at, qint64 cpu)
    {
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(this, [this, at, cpu] { framed(at, cpu); }, Qt::QueuedConnection);
            return;
        }
        if (done_)
            return;
        const qint64 work = lastCpu_ >= 0 ? cpu - lastCpu_ : 0;
        lastCpu_ = cpu;
        if (!first_) {
            first_ = at;
            say("first-frame");
            timespec spec{};
            clock_gettime(CLOCK_MONOTONIC, &spec);
            if (qgetenv("KORVEL_BENCH_STARTUP") == "gaps")
                std::fprintf(stderr, "first frame at monotonic %ld.%09ld\n", long(spec.tv_sec), long(spec.tv_nsec));
        }
        const qint64 since = at - *first_;
        if (!curtain_)
            curtain_ = findCurtain(window_->contentItem());
        // Every frame until the first one without the curtain.
        if (!open_ && last_ >= 0) {
            const qint64 gap = at - last_;
            longest_ = std::max(longest_, gap);
            mostCpu_ = std::max(mostCpu_, work);
            ++gaps_;
            if (gap > 16'700'000)
                ++over_;
            if (work > 16'700'000)
                ++cpuOver_;
            if (qgetenv("KORVEL_BENCH_STARTUP") == "gaps")
                std::fprintf(stderr, "gap %.1f cpu %.1f at %.1f\n", gap / 1e6, work / 1e6, since / 1e6);
        }
        last_ = at;
        if (!open_ && curtain_ && curtain_->isOpen())
            open_ = since;

        if (!page_) {
            if (QQuickItem *page = findNamed(window_->contentItem(), QStringLiteral("libraryPage")); showing(page)) {
                page_ = since;
                pageItem_ = page;
            }
        }
        if (pageItem_ && !panel_ && !titles_) {
            if (showing(findNamed(pageItem_, QStringLiteral("emptyPanel"))))
                panel_ = since;
            for (const char *name : {"libraryList", "libraryGrid"}) {
                if (!titles_ && filled(findNamed(pageItem_, QString::fromLatin1(name))))
                    titles_ = since;
            }
        }
        if (open_ && (panel_ || titles_)) {
            done_ = true;
            if (page_)
                say("library-page", page_);
            if (panel_)
                say("library-panel", panel_);
            if (titles_)
                say("titles-drawn", titles_);
            if (qgetenv("KORVEL_BENCH_STARTUP") == "gaps") {
                timespec spec{};
                clock_gettime(CLOCK_MONOTONIC, &spec);
                std::fprintf(stderr, "done at monotonic %ld.%09ld\n", long(spec.tv_sec), long(spec.tv_nsec));
            }
            say("curtain-open", open_);
            say("longest-gap", longest_);
            say("longest-cpu", mostCpu_);
            std::printf("gaps-over %d %d\n", over_, gaps_);
            std::printf("cpu-over %d %d\n", cpuOver_, gaps_);
            std::fflush(stdout);
            window_->close();
            return;
        }
        // Frames come while the curtain plays; afterwards the check needs one.
        if (open_)
            window_->update();
    }

    QQuickWindow *window_;
    QElapsedTimer clock_;
    QPointer<CurtainIntro> curtain_;
    QPointer<QQuickItem> pageItem_;
    std::optional<qint64> first_;
    std::optional<qint64> page_;
    std::optional<qint64> panel_;
    std::optional<qint64> titles_;
    std::optional<qint64> open_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    qint64 mostCpu_ = 0;
    clockid_t uiClock_ = CLOCK_THREAD_CPUTIME_ID;
    // The UI thread's processor time at the last swap.
    qint64 lastCpu_ = -1;
    int over_ = 0;
    int cpuOver_ = 0;
    int gaps_ = 0;
    bool done_ = false;
};

} // namespace

bool probeStartupForBench(QQuickWindow &window)
{
    if (!qEnvironmentVariableIsSet("KORVEL_BENCH_STARTUP"))
        return false;
    new StartupProbe(window);
    return true;
}

} // namespace korvel
