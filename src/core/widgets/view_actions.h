#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace korvel {

class SnackBars;
class UrlOpener;

namespace SecretClipboard {
// The MIME entry clipboard managers (KDE's Klipper and others) honour.
inline constexpr char passwordManagerHint[] = "x-kde-passwordManagerHint";
// Puts `text` on the clipboard, marked as a secret, and takes it off again
// after `keepFor` unless something else was copied meanwhile.
void copy(const QString &text, std::chrono::milliseconds keepFor = std::chrono::minutes(1));
} // namespace SecretClipboard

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
    // The same for a secret (a recovery key): clipboard managers are asked
    // not to keep it, and it is cleared after a minute if the clipboard
    // still holds it.
    Q_INVOKABLE void copySecretToClipboard(const QString &text, const QString &message);
    // Opens `uri` outside the program; tells the user when nothing could.
    Q_INVOKABLE void openLink(const QUrl &uri);
    // A tooltip that names its keyboard shortcut: "Settings (Ctrl+,)", with
    // the key names in the toolkit's language ("Strg" in German).
    Q_INVOKABLE static QString withShortcut(const QString &text, const QString &keys);

private:
    void confirmCopy(const QString &message);

    QPointer<SnackBars> snackBars_;
};

} // namespace korvel
