// The search screen against the TMDB stub (on a thread of its own, answering
// after 80 ms like a near network), offscreen, wired as the program wires it:
//   1. typing a 20-character query at 60 ms a key: requests sent;
//   2. from the answer of 20 results with covers to the painted list: time
//      to the first frame that shows the rows, that frame's UI-thread time;
//   3. the longest UI-thread stall from the answer until every cover shows.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_search [--trace-stalls]
//
// --trace-stalls prints every UI-thread gap over 4 ms with its place on the
// monotonic clock (perf record -k mono).
#include "core/async/task.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
#include "core/widgets/frame_incubation.h"
#include "features/search/presentation/search_screen.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"
#include "support/tmdb_stub.h"
#include "stall_meter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

// Runs the library and search pages in a real window on fake platform services, with the
// registration function declared here called before the QML engine is made. Hooks on the window
// stamp the stages of each frame into one Frame, and a hook on the SearchScreen stamps the arrival
// of the answer, all on one clock. Two rounds then type the same query, wait for rows and covers,
// print the differences between the stamps and clear the field again. The exit code is 1 when
// setup or the wait for the rows fails, and 2 when the number of search requests is not two.
void qml_register_types_Korvel();

using namespace korvel;
using namespace korvel::test;
using korvel::bench::StallMeter;

namespace {

// Returns true at once if the condition already holds, and false when the time runs out. Events
// are processed between checks because replies, timers and frames depend on this thread's event
// loop.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Unlike a sleep, this keeps events going, so animations, debounce timers and network replies
// continue meanwhile.
void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}


// Notes when the window begins a frame: its update request, which polishes
// items (and so makes new rows) before the scene is synchronised.
class FrameStartFilter : public QObject {
public:
    explicit FrameStartFilter(std::function<void()> onStart)
        : onStart_(std::move(onStart))
    {
    }
    // An event filter sees the update request before the window handles it, so the stamp comes
    // before any polishing. Passing on the base class result leaves the event for the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            onStart_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onStart_;
};

// Depth first over the visual children, because items made by views need not be QObject children
// of the item that shows them. Returns null when nothing matches.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Goes on below a match too, and appends to the list without clearing it.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QGuiApplication is constructed, so this has to be set before it.
    // A value from the caller's environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    // Declared before everything that uses the directory, so it is destroyed after them and
    // removes the directory last.
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());

    QGuiApplication app(argc, argv);
    TmdbStubThread stub;
    // The page of 20 results has to agree with the resultCount() == 20 check below, which
    // recognises the answer.
    if (!stub.start([](TmdbStub &tmdb) {
            tmdb.setSearchAnswer(QJsonDocument(TmdbStub::posterPage(20)).toJson(QJsonDocument::Compact));
            tmdb.setDelay(80);
            tmdb.setRecordImages(true);
        })) {
        std::fprintf(stderr, "the TMDB stub could not listen\n");
        return 1;
    }
    // The stub's address is known only after it has started, and the services must find it when
    // they are configured below.
    qputenv("KORVEL_TMDB_API_URL", stub.baseUrl().toString().toUtf8());
    qputenv("KORVEL_TMDB_IMAGE_URL", stub.baseUrl().toString().toUtf8());

    Texts::instance()->setLanguage(QStringLiteral("en"));
    qml_register_types_Korvel();

    // The program's wiring, with the search going straight to the stub.
    PlatformServices platform = fakePlatform();
    // The casts hold because fakePlatform() supplies these fake types. The source and key are
    // stored before configureDependencies(), so the services start out with them.
    auto preferences = std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);
    preferences->values->insert(QStringLiteral("search.source"), QStringLiteral("tmdb"));
    std::static_pointer_cast<FakeSecureStore>(platform.secureStore)
        ->entries.insert(QStringLiteral("search.tmdbApiKey"), TmdbStub::apiKey);
    runBlocking(configureDependencies(platform));

    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine takes ownership of the provider.
    engine->addImageProvider(QLatin1StringView(CoverImageProvider::providerId),
                             new CoverImageProvider(FileCoverStorage::defaultCoversDirectory(), &CoverCacheManager::instance()));
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1024, 768);
    // Set before the root item is created, so the controller already serves the first page.
    engine->setIncubationController(new FrameIncubation(window.get(), engine.get()));
    window->show();

    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Korvel
Item {
    anchors.fill: parent
    property alias navigator: stack
    Rectangle { anchors.fill: parent; color: Theme.surface }
    StackView { id: stack; anchors.fill: parent; initialItem: LibraryPage {} }
    SnackBarHost { anchors.fill: parent }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/SearchHost.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Only the visual parent is set here, which makes the item appear and gives its anchors
    // something to fill. Ownership stays with main, which deletes root at the end.
    root->setParentItem(window->contentItem());
    auto *stack = root->property("navigator").value<QQuickItem *>();
    pause(500);

    // Opens the search through the library page's own libraryRoute rather than by pushing onto the
    // stack. Its untyped QML parameters are why the arguments go in as QVariant.
    QMetaObject::invokeMethod(stack->property("currentItem").value<QObject *>(), "libraryRoute",
                              Q_ARG(QVariant, QStringLiteral("SearchPage")), Q_ARG(QVariant, QVariantMap()));
    if (!waitFor([&] { return stack->property("currentItem").value<QQuickItem *>()->objectName() == "searchPage"; }))
        return 1;
    pause(500);
    auto *page = stack->property("currentItem").value<QQuickItem *>();
    auto *screen = page->property("screen").value<SearchScreen *>();
    // The keys must go to the inner input item, not to the field around it.
    auto *input = findItem(page, QStringLiteral("searchField"))->property("input").value<QQuickItem *>();
    input->forceActiveFocus();

    // Frames: when each starts (the window's update request, before items
    // are polished and new rows made), when items are polished, when the
    // scene is synchronised and when it is swapped.
    QElapsedTimer clock;
    clock.start();
    struct Frame {
        qint64 start = 0;    // the frame begins
        qint64 polished = 0; // items polished (rows made), animations advanced
        qint64 synced = 0;   // scene graph synchronised
        qint64 swapped = 0;
    };
    // Overwritten by every frame, stage by stage, so a frame worth keeping has to be copied when
    // it is swapped.
    Frame current;
    Frame shownFrame;
    qint64 answerAt = -1;
    bool shown = false;
    FrameStartFilter frameStart([&] { current.start = clock.nsecsElapsed(); });
    window->installEventFilter(&frameStart);
    // The direct connections take each time inside the signal itself; a queued call would add the
    // wait for the event loop.
    QObject::connect(window.get(), &QQuickWindow::beforeSynchronizing, window.get(),
                     [&] { current.polished = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(window.get(), &QQuickWindow::afterSynchronizing, window.get(),
                     [&] { current.synced = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
        current.swapped = clock.nsecsElapsed();
        // Checking answerAt first avoids searching the item tree on frames drawn while typing. The
        // shown flag keeps the first frame with the row, not a later one.
        if (answerAt >= 0 && !shown && findItem(page, QStringLiteral("result-movie/5000"))) {
            shown = true;
            shownFrame = current;
        }
    }, Qt::DirectConnection);
    QObject::connect(screen, &SearchScreen::stateChanged, screen, [&] {
        // Only the first change to 20 results in a round counts; later state changes leave the
        // time alone until answerAt is reset to -1.
        if (answerAt < 0 && screen->resultCount() == 20)
            answerAt = clock.nsecsElapsed();
    }, Qt::DirectConnection);

    // sendEvent() delivers each key synchronously, with the character as text and no key code. The
    // pause also follows the last key, so 20 characters take about 1.2 s.
    auto type = [&](const QString &text) {
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(input, &press);
            QCoreApplication::sendEvent(input, &release);
            pause(60);
        }
    };
    // A cover counts only when it is loaded and fully opaque, so one that is still fading in holds
    // the wait. An empty list gives false, since 0 of 0 would otherwise pass before any row
    // exists.
    auto coversReady = [&](int *count) {
        QList<QQuickItem *> covers;
        collect(page, QStringLiteral("coverImage"), covers);
        int ready = 0;
        for (QQuickItem *cover : covers)
            ready += cover->property("status").toInt() == 1 && cover->opacity() >= 1.0;
        *count = int(covers.size());
        return !covers.isEmpty() && ready == covers.size();
    };

    // A frame with nothing new, for comparison.
    {
        // Remembering the time first makes the wait ignore an older swap and end only on a frame
        // finished after the update was asked for.
        const qint64 before = clock.nsecsElapsed();
        Frame idle;
        window->update();
        waitFor([&] { return current.swapped > before; });
        idle = current;
        std::printf("a frame of the idle search screen: %.2f ms of UI-thread time (%.2f ms drawing)\n",
                    double(idle.swapped - idle.start) / 1e6, double(idle.swapped - idle.synced) / 1e6);
    }

    StallMeter stalls;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--trace-stalls") == 0)
            stalls.setTrace(true);
    }
    const QString query = QStringLiteral("harbour at nightfall");
    for (int round = 1; round <= 2; ++round) {
        // Setting both back arms the hooks for this round; otherwise round two would report the
        // first round's frame.
        answerAt = -1;
        shown = false;
        stalls.reset();
        type(query);
        const double typingStall = stalls.worstMs();
        // The second reset separates the typing stall, read just before it, from the stalls while
        // rows and covers arrive.
        stalls.reset();
        // From here the answer arrives, the list is built and the covers load.
        if (!waitFor([&] { return shown; }))
            return 1;
        int coverCount = 0;
        // A timeout here does not end the run; the printed line then says that not all covers were
        // shown.
        const bool coversShown = waitFor([&] { return coversReady(&coverCount); });
        // Read before printing, so the output does not count as a stall.
        const double stall = stalls.worstMs();
        const double work = stalls.worstWorkMs();
        // The request count is cumulative: with one request per query it is 1 in the first round
        // and 2 in the second.
        std::printf("%s search: typed %lld characters, one every 60 ms: %d search request(s) so far; longest "
                    "UI-thread stall while typing %.2f ms\n",
                    round == 1 ? "first" : "second", qlonglong(query.size()),
                    stub.stub()->count(QStringLiteral("/3/search/multi")), typingStall);
        // The three parts add up to the frame's time. With start 100, polished 106, synced 108 and
        // swapped 111 ms, the frame took 11 ms: 6 polishing, 2 synchronising and 3 drawing.
        std::printf("  answer in the state -> first frame showing the rows: %.2f ms; that frame: %.2f ms of UI-thread "
                    "time (%.2f ms polishing: rows made, %.2f ms synchronising, %.2f ms drawing)\n",
                    double(shownFrame.swapped - answerAt) / 1e6, double(shownFrame.swapped - shownFrame.start) / 1e6,
                    double(shownFrame.polished - shownFrame.start) / 1e6, double(shownFrame.synced - shownFrame.polished) / 1e6,
                    double(shownFrame.swapped - shownFrame.synced) / 1e6);
        std::printf("  from typing the last key until the %d covers on screen show (%s): longest UI-thread gap %.2f ms, "
                    "of it the thread's own work %.2f ms\n",
                    coverCount, coversShown ? "all shown" : "NOT all shown", stall, work);
        // Empty the field: back to the hint, the rows go.
        QMetaObject::invokeMethod(findItem(page, QStringLiteral("searchField")), "clear");
        // The results must be gone before the next round, so that reaching 20 again can only come
        // from a new answer.
        waitFor([&] { return screen->resultCount() == 0; });
        pause(800);
    }
    const int searches = stub.stub()->count(QStringLiteral("/3/search/multi"));
    std::printf("search requests in all: %d (one per typed query)\n", searches);

    // The items go while their engine still exists, then the engine and the window. The services
    // are reset next, and the stub stops only when nothing is left to call it.
    delete root;
    engine.reset();
    window.reset();
    runBlocking(serviceLocator().reset());
    stub.stop();
    // Typing 20 characters must lead to a single request in each of the two rounds; more or fewer
    // makes the run fail.
    return searches == 2 ? 0 : 2;
}
