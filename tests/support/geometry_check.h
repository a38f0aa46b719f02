#pragma once

#include <QQuickItem>
#include <QStringList>
#include <functional>

namespace korvel::test {

// What is wrong with the visible items under `item`, measured against
// `frame`: an item reaching outside the frame's width, a text or symbol
// without a colour of its own, a text cut that should have room (unless
// `mayElide` says it cuts on purpose), overlapping neighbours in a row,
// column or flow. Each problem is one line naming the item.
QStringList geometryProblems(QQuickItem *item, QQuickItem *frame,
                             const std::function<bool(const QQuickItem *)> &mayElide = {});

} // namespace korvel::test
