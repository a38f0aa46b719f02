/*
 * Walks an item tree depth first and gathers one line of text for each layout problem it meets, so
 * a test can compare the result with an empty list. geometryProblems() owns the list, and check()
 * adds to it by reference while it calls itself for the children with the same frame. Items are
 * told apart by their Qt Quick class names, which spares this code Qt's private headers.
 */
#include "support/geometry_check.h"

#include <QColor>
#include <QRectF>

namespace korvel::test {

namespace {

bool isLayout(const QQuickItem *item)
{
    const char *name = item->metaObject()->className();
    return qstrcmp(name, "QQuickRowLayout") == 0 || qstrcmp(name, "QQuickColumnLayout") == 0
           || qstrcmp(name, "QQuickGridLayout") == 0 || qstrcmp(name, "QQuickFlow") == 0
           || qstrcmp(name, "QQuickRow") == 0 || qstrcmp(name, "QQuickColumn") == 0;
}

QString describe(const QQuickItem *item)
{
    const QString text = item->property("text").toString().left(30);
    return QStringLiteral("%1 '%2' \"%3\"").arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), text);
}

void check(QQuickItem *item, QQuickItem *frame, const std::function<bool(const QQuickItem *)> &mayElide,
           QStringList &problems)
{
    // A hidden or fully transparent item ends the walk here, so its children are not measured
    // either.
    if (!item->isVisible() || item->opacity() == 0)
        return;
    const QRectF rect = item->mapRectToItem(frame, QRectF(0, 0, item->width(), item->height()));
    // Half a pixel of slack lets rounding pass: in a frame 400 wide a right edge at 400.4 is
    // accepted and one at 400.6 is reported. Height is not checked, so content may run past the
    // bottom.
    if (item->width() > 0 && (rect.left() < -0.5 || rect.right() > frame->width() + 0.5))
        problems << QStringLiteral("outside: %1 at %2..%3 of %4")
                        .arg(describe(item))
                        .arg(rect.left())
                        .arg(rect.right())
                        .arg(frame->width());
    // Text and symbols always have a colour of their own (an unset theme role
    // draws them black on any background).
    const bool inked = item->inherits("QQuickText") || item->inherits("QQuickTextEdit")
                       || (item->inherits("QQuickIconImage") && !item->property("source").toUrl().isEmpty());
    if (inked && !item->property("color").value<QColor>().isValid())
        problems << QStringLiteral("no colour: %1").arg(describe(item));
    if (item->inherits("QQuickText") && item->property("truncated").toBool() && !(mayElide && mayElide(item)))
        problems << QStringLiteral("cut text: %1").arg(describe(item));
    if (isLayout(item)) {
        QList<QQuickItem *> shown;
        for (QQuickItem *child : item->childItems()) {
            if (child->isVisible() && child->width() > 0 && child->height() > 0)
                shown << child;
        }
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j) {
                const QRectF a(shown[i]->position(), shown[i]->size());
                const QRectF b(shown[j]->position(), shown[j]->size());
                const QRectF overlap = a.intersected(b);
                // Both sides must exceed half a pixel, so neighbours that share an edge pass,
                // while a 3 by 10 overlap is reported.
                if (overlap.width() > 0.5 && overlap.height() > 0.5)
                    problems << QStringLiteral("overlap: %1 and %2").arg(describe(shown[i]), describe(shown[j]));
            }
        }
    }
    for (QQuickItem *child : item->childItems())
        check(child, frame, mayElide, problems);
}

} // namespace

QStringList geometryProblems(QQuickItem *item, QQuickItem *frame, const std::function<bool(const QQuickItem *)> &mayElide)
{
    QStringList problems;
    check(item, frame, mayElide, problems);
    return problems;
}

} // namespace korvel::test
