// Opening the note editor on the title details screen: the time from the
// press on "Edit note" (or on "Show more" under a note that was cut) to the
// first frame that shows the editor, for a short note and for one of
// 2,000,000 characters in 400,000 lines (a backup or another device can
// bring one). Each round opens the screen anew, presses, waits for that
// frame and cancels. Offscreen software renderer.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_note_editor [rounds]
#include "details_fixture.h"

#include "core/async/task.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace korvel;
using namespace korvel::test;

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds from the press on `button` to the first frame with the
// editor on it; negative when it did not show within a minute.
double pressToEditorFrame(DetailsLibrary &library, const QString &button)
{
    DetailsScreen screen;
    screen.open(QStringLiteral("f"), library);
    QQuickItem *target = screen.find(button);
    if (!target)
        return -1;
    // Into view, as a person would scroll to it.
    QQuickItem *scroller = DetailsScreen::findAll(screen.page(), QStringLiteral("detailsScroller")).value(0);
    if (scroller) {
        auto *content = qvariant_cast<QQuickItem *>(scroller->property("contentItem"));
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal maxY = qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height());
        scroller->setProperty("contentY", qBound(0.0, top - scroller->height() / 3, maxY));
        screen.settle();
    }
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();

    QElapsedTimer clock;
    double shownAt = -1;
    QMetaObject::Connection frames = QObject::connect(&screen.view, &QQuickWindow::frameSwapped, [&] {
        if (shownAt < 0 && screen.find(QStringLiteral("editorField")))
            shownAt = clock.nsecsElapsed() / 1e6;
    });
    clock.start();
    QTest::mouseClick(&screen.view, Qt::LeftButton, Qt::NoModifier, at);
    waitUntil([&] { return shownAt >= 0; }, 60'000);
    QObject::disconnect(frames);
    if (QQuickItem *cancel = screen.find(QStringLiteral("editorCancel")))
        QMetaObject::invokeMethod(cancel, "clicked");
    waitUntil([&] { return !screen.find(QStringLiteral("editorField")); }, 60'000);
    return shownAt;
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    struct Case {
        const char *name;
        QString note;
        QString button;
    };
    const QString huge = QStringLiteral("note\n").repeated(400'000).chopped(1) + QStringLiteral("!");
    const QList<Case> cases{
        {"short note, Edit note", QStringLiteral("Watch again with subtitles."), QStringLiteral("noteButton")},
        {"2,000,000 characters in 400,000 lines, Edit note", huge, QStringLiteral("noteButton")},
        {"2,000,000 characters in 400,000 lines, Show more", huge, QStringLiteral("noteShowAll")},
    };
    bool allShown = true;
    for (const Case &c : cases) {
        DetailsLibrary library;
        MediaItem film = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        film.note = c.note;
        library.put(film);
        QList<double> times;
        for (int round = 0; round < rounds; ++round) {
            const double ms = pressToEditorFrame(library, c.button);
            if (ms < 0) {
                allShown = false;
                std::fprintf(stderr, "%s: the editor did not show\n", c.name);
                break;
            }
            times << ms;
        }
        if (times.isEmpty())
            continue;
        std::printf("%s: press to the editor's first frame, %lld rounds: median %.1f ms, min %.1f ms, max %.1f ms\n",
                    c.name, qlonglong(times.size()), median(times), *std::min_element(times.cbegin(), times.cend()),
                    *std::max_element(times.cbegin(), times.cend()));
    }
    return allShown ? 0 : 1;
}
