/*
 * Gives screens copying, link opening and shortcut labels, with the outcome told through the snack
 * bars. Both copy methods differ only in how the clipboard is filled and then share confirmCopy().
 * Links go through an opener shared by the whole process, which has to be installed before
 * openLink() can succeed.
 */
#include "core/widgets/view_actions.h"

#include "core/platform/url_opener.h"
#include "core/widgets/snack_bars.h"
#include "l10n/texts.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMimeData>
#include <QTimer>
#include <QQmlEngine>

namespace korvel {

namespace {
std::shared_ptr<UrlOpener> &installedOpener()
{
    // Made on first use and empty until installUrlOpener() fills it; openLink() treats an empty
    // one as a failure to open.
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}
} // namespace

bool ClipboardFeedback::systemConfirmsCopy()
{
    static const bool confirms = false;
    return confirms;
}

ViewActions::ViewActions(SnackBars *snackBars, QObject *parent)
    : QObject(parent)
    , snackBars_(snackBars)
{
}

ViewActions *ViewActions::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto *snackBars = qmlEngine->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    return new ViewActions(snackBars);
}

void ViewActions::installUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    installedOpener() = std::move(opener);
}

void SecretClipboard::copy(const QString &text, std::chrono::milliseconds keepFor)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(passwordManagerHint), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    // The clipboard is the timer's context object, so the callback is dropped if the clipboard is
    // destroyed first.
    QTimer::singleShot(keepFor, clipboard, [clipboard, text] {
        const QMimeData *current = clipboard->mimeData();
        // Both the mark and the text must match: the same text copied without the mark, or another
        // secret copied since, stays on the clipboard.
        if (current && current->hasFormat(QString::fromLatin1(passwordManagerHint)) && current->text() == text)
            clipboard->clear();
    });
}

void ViewActions::copyToClipboard(const QString &text, const QString &message)
{
    QGuiApplication::clipboard()->setText(text);
    confirmCopy(message);
}

void ViewActions::copySecretToClipboard(const QString &text, const QString &message)
{
    SecretClipboard::copy(text);
    confirmCopy(message);
}

void ViewActions::confirmCopy(const QString &message)
{
    // Reads null once the snack bars are destroyed; the copy then still happens, only without a
    // message.
    QPointer<SnackBars> host = snackBars_;
    if (ClipboardFeedback::systemConfirmsCopy() || !host)
        return;
    host->hideCurrent();
    host->show(message);
}

QString ViewActions::withShortcut(const QString &text, const QString &keys)
{
    const QString shown = QKeySequence(keys, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    // Keys that yield no sequence leave the text as it is, without empty parentheses.
    if (text.isEmpty() || shown.isEmpty())
        return text;
    return text + QStringLiteral(" (") + shown + QLatin1Char(')');
}

void ViewActions::openLink(const QUrl &uri)
{
    QPointer<SnackBars> host = snackBars_;
    const QString failure = Texts::instance()->text(QStringLiteral("linkOpenError"));
    // Stays false when no opener is installed, when open() returns false and when it throws a
    // std::exception, so all three end in the same message.
    bool opened = false;
    if (const auto &opener = installedOpener()) {
        // Everything the opener throws comes from the platform.
        try {
            opened = opener->open(uri);
        } catch (const std::exception &error) {
            qWarning().noquote() << "Opening a link failed:" << error.what();
        }
    }
    if (!opened && host)
        host->show(failure);
}

} // namespace korvel
