/*
 * Shows the QML file dialog in the program's window and waits for its answer as a coroutine.
 * choose() settles the starting folder off the UI thread, finds the window's engine, creates the
 * dialog with a FileDialogController, and suspends until the controller finishes or is destroyed.
 */
#include "core/widgets/quick_file_picker.h"

#include "core/async/off_thread.h"
#include "core/async/shared_outcome.h"
#include "core/widgets/file_dialog_controller.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace korvel {

namespace {

// Searches the items level by level, since the content item is made by the window itself and not
// by QML. Null when no item belongs to an engine.
QQmlEngine *engineOf(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    QList<QQuickItem *> items = window->contentItem()->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (QQmlEngine *engine = qmlEngine(item))
            return engine;
        items.append(item->childItems());
    }
    return nullptr;
}

} // namespace

QuickFilePicker::QuickFilePicker(WindowProvider window)
    : window_(std::move(window))
{
}

QCoro::Task<std::optional<QString>> QuickFilePicker::choose(FileRequest request)
{
    const QString wanted = request.folder;
    const QString folder = co_await runOffThread([wanted] { return FileDialogController::usableFolder(wanted); });

    // Asked for after the wait, so the window is the current one; the picker itself must outlive
    // that wait.
    QPointer<QQuickWindow> window = window_ ? window_() : nullptr;
    QQmlEngine *engine = engineOf(window);
    if (!engine)
        throw PlatformDialogError("there is no window to show the file dialog in");
    // Where the program's own module is found (not a default before Qt 6.5).
    const QString modules = QStringLiteral("qrc:/qt/qml");
    if (!engine->importPathList().contains(modules))
        engine->addImportPath(modules);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvel/FileChooserDialog.qml")));
    // Creation is split in two so that the controller and the parent are in place before the
    // dialog's completion handlers run.
    QPointer<QObject> dialog = component.beginCreate(engine->rootContext());
    if (!dialog)
        throw PlatformDialogError(("the file dialog could not be made: " + component.errorString()).toStdString());
    // The content item owns the dialog and the dialog owns the controller, so losing the window
    // destroys both and ends the wait below.
    auto *controller = new FileDialogController(std::move(request), folder, dialog);
    dialog->setObjectName(QStringLiteral("fileChooserDialog"));
    dialog->setParent(window->contentItem());
    dialog->setProperty("controller", QVariant::fromValue(static_cast<QObject *>(controller)));
    // Under the window's content item, the dialog finds the window's overlay.
    component.completeCreate();

    // Resolved when the user is done, or with none when the dialog goes first.
    SharedOutcome<std::optional<QString>> outcome;
    QObject::connect(controller, &FileDialogController::finished, controller,
                     [controller, outcome]() mutable { outcome.resolve(controller->result()); });
    QObject::connect(controller, &QObject::destroyed, [outcome]() mutable { outcome.resolve(std::nullopt); });
    QMetaObject::invokeMethod(dialog.data(), "open");
    std::optional<QString> chosen = co_await outcome;
    // Gone already when its window went while it was open.
    if (dialog) {
        QMetaObject::invokeMethod(dialog.data(), "close");
        // The controller goes with the dialog; the chosen path is already a local copy.
        dialog->deleteLater();
    }
    co_return chosen;
}

} // namespace korvel
