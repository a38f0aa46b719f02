// Applying a new 10,000-title list to the title list model: one title edited
// (it moves to the top), one removed, and a re-sort. Each case is measured
// for the model alone and with a ListView showing it (model update plus the
// view's next frame): the wall time until the rows show the new list (the
// model compares long lists on the thread pool) and the processor time the
// UI thread spent on it.
#include "core/widgets/button_labels.h"
#include "features/library/presentation/media_item_list_model.h"
#include "l10n/texts.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>

// Builds one fixed library of titles and drives a model through repeated rounds, first resetting
// it to that library and then timing the switch to a changed copy. The same measuring code runs on
// a bare model and on the model inside a QML view, where a window grab adds the cost of drawing.
// Both runs wait by turning the event loop until the model stops updating. The samples are then
// reduced to a median and a worst value and printed side by side.
void qml_register_types_Korvel();

using namespace korvel;

namespace {

constexpr int titleCount = 10'000;
constexpr int rounds = 30;

// The fixed seed gives the same years and ratings on every run, so results can be compared between
// runs.
QList<MediaItem> makeLibrary()
{
    QList<MediaItem> items;
    items.reserve(titleCount);
    QRandomGenerator random(7);
    for (int i = 0; i < titleCount; ++i) {
        MediaItem item;
        item.id = QStringLiteral("title-%1").arg(i, 5, 10, QLatin1Char('0'));
        item.title = QStringLiteral("Title number %1").arg(i);
        item.type = i % 3 == 0 ? MediaType::series : MediaType::movie;
        item.year = 1960 + int(random.bounded(65));
        item.rating = int(random.bounded(1, 11));
        // Each title is one second older than the one before it, so the list starts out newest
        // first.
        item.updatedAt = instantFromMillis(2'000'000'000'000 - i * 1000LL);
        item.overview = QStringLiteral("A description of the title, long enough to be a realistic first line.");
        if (item.type == MediaType::series)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        items.append(item);
    }
    return items;
}

struct Stats {
    double median = 0;
    double worst = 0;
};

// Counts the calling thread only, so work the model does on pool threads shows up in the wall time
// but not here.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Until the model shows the list it was given last.
void settle(const MediaItemListModel &model)
{
    // Sleeps until an event arrives instead of spinning, which keeps the waiting out of the
    // processor time.
    while (model.isUpdating())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Takes a copy because it sorts. The samples must not be empty; with 30 of them the median is
// index 15, the upper of the two middle values.
Stats summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// `next(base, round)` gives the new list for a round; the model starts each
// round from `base`.
struct Measured {
    Stats wall;
    Stats uiThread;
};

template <class Next>
Measured measure(MediaItemListModel &model, QQuickWindow *window, const QList<MediaItem> &base, Next next)
{
    std::vector<double> wall;
    std::vector<double> uiThread;
    for (int round = 0; round < rounds; ++round) {
        // Going back to the base list, and drawing it when there is a window, happens before the
        // clock starts, so a round pays only for its own change.
        model.setItems(base);
        settle(model);
        if (window)
            window->grabWindow();
        // Built ahead of the timer so that copying and sorting the list are not measured.
        const QList<MediaItem> updated = next(base, round);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        model.setItems(updated);
        settle(model);
        if (window)
            window->grabWindow(); // polish, sync and render of the next frame
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        uiThread.push_back(threadCpuMs() - cpu);
    }
    return {summarise(wall), summarise(uiThread)};
}

QList<MediaItem> editOne(const QList<MediaItem> &base, int round)
{
    QList<MediaItem> items = base;
    // Positions run from 1000 to 8250 over the 30 rounds, inside the 10,000 titles.
    const int at = 1000 + round * 250;
    MediaItem edited = items.takeAt(at);
    // The rating always changes: 10 wraps to 1, and 7 becomes 8. It must be set, as makeLibrary
    // does for every title.
    edited.rating = edited.rating == 10 ? 1 : *edited.rating + 1;
    // Later than any time in the base list, which matches the move to the top.
    edited.updatedAt = instantFromMillis(2'100'000'000'000 + round);
    items.prepend(edited);
    return items;
}

QList<MediaItem> removeOne(const QList<MediaItem> &base, int round)
{
    QList<MediaItem> items = base;
    // The last round removes index 9200, still within the list.
    items.removeAt(500 + round * 300);
    return items;
}

QList<MediaItem> resort(const QList<MediaItem> &base, int)
{
    QList<MediaItem> items = base;
    // Compares as text, so "title number 10" comes before "title number 2" and many rows move.
    std::stable_sort(items.begin(), items.end(),
                     [](const MediaItem &a, const MediaItem &b) { return a.title.toLower() < b.title.toLower(); });
    return items;
}

void report(const char *what, const Measured &model, const Measured &view)
{
    std::printf("%-22s model %7.3f ms (worst %7.3f, UI thread %6.3f)   model+ListView frame %7.3f ms (worst %7.3f, "
                "UI thread %6.3f)\n",
                what, model.wall.median, model.wall.worst, model.uiThread.median, view.wall.median, view.wall.worst,
                view.uiThread.median);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen while the application object is constructed, so these variables have
    // to be set before it.
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qml_register_types_Korvel();
    useMixedCaseButtonLabels();
    Texts::instance()->setLanguage(QStringLiteral("en"));

    const QList<MediaItem> base = makeLibrary();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Korvel
        ListView {
            width: 480; height: 800
            model: MediaItemListModel {}
            delegate: Column {
                required property string title
                required property string metaLabel
                required property string progressBadge
                width: 480; height: 80
                Text { text: parent.title; textFormat: Text.PlainText }
                Text { text: parent.metaLabel + "  " + parent.progressBadge; textFormat: Text.PlainText }
            }
        })",
                      QUrl());
    auto *view = qobject_cast<QQuickItem *>(component.create());
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(480, 800);
    view->setParentItem(window.contentItem());
    window.show();
    // The model that QML created for the ListView; setting items on it updates the view too.
    auto *shown = view->property("model").value<MediaItemListModel *>();

    MediaItemListModel alone;
    std::printf("%d titles, %d rounds each, median and worst per update, median processor time of the UI thread\n",
                titleCount, rounds);
    // C++ leaves the order of the two measure calls open; they use separate models, and each round
    // starts from the base list.
    report("one title edited", measure(alone, nullptr, base, editOne), measure(*shown, &window, base, editOne));
    report("one title removed", measure(alone, nullptr, base, removeOne), measure(*shown, &window, base, removeOne));
    report("re-sorted by title", measure(alone, nullptr, base, resort), measure(*shown, &window, base, resort));

    // The same frame with no change, for scale.
    std::vector<double> idle;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        window.grabWindow();
        idle.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const Stats frame = summarise(idle);
    std::printf("%-22s %7.3f ms (worst %7.3f)\n", "frame without change", frame.median, frame.worst);
    return 0;
}
