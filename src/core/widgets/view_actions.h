#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace korvel {

class SnackBars;
class UrlOpener;

namespace ClipboardFeedback {
// Whether the operating system confirms copies itself; never on the desktop,
// so the program always says so with a snack bar.
bool systemConfirmsCopy();
} // namespace ClipboardFeedback

// Copying with feedback and opening links in their default application, for
// the screens. Feedback goes to the snack bars of the same QML engine.
class ViewActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    ViewActions(SnackBars *snackBars, QObject *parent = nullptr);

    static ViewActions *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // How links leave the program; set once by the program (tests set fakes).
    static void installUrlOpener(std::shared_ptr<UrlOpener> opener);

    // Puts `text` on the clipboard and shows `message` in a snack bar (the one
    // on show goes first).
    Q_INVOKABLE void copyToClipboard(const QString &text, const QString &message);
    // Opens `uri` outside the program; tells the user when nothing could.
    Q_INVOKABLE void openLink(const QUrl &uri);

private:
    QPointer<SnackBars> snackBars_;
};

} // namespace korvel
