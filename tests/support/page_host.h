#pragma once

// A page of the Korvel module shown as the program shows it: pushed on a
// navigator in a window of its own.

#include <QString>

class QObject;
class QQuickItem;
class QQuickView;

namespace korvel::test {

// The first visible item named `name` below `root`, null when none.
QQuickItem *findVisible(QObject *root, const QString &name);

// Shows in `view` (480 x 800) a StackView named "navigator" whose first page is
// an item named `firstPageName` and whose open(url) pushes a page. With
// `programKeys` the program's keys (Escape and Alt+Left go back, ...) work
// on it as in the program. Null, with the reason in `error`, when it cannot
// be made.
QQuickItem *showNavigator(QQuickView &view, const QString &firstPageName, QString &error, bool programKeys = false);

// Pushes the Korvel module's page `name` (such as "SyncPage") on `navigator`:
// the page, or null.
QObject *openPage(QObject *navigator, const QString &name);

} // namespace korvel::test
