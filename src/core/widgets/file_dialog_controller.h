#pragma once

#include "core/platform/file_picker.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// What our own file dialog (FileChooserDialog.qml) decides, kept out of QML
// so it can be checked: the folder listed, the filter, and what a typed name
// means. A typed name is taken as it stands: a bare name lies in the folder
// listed, a full path (or one starting with ~) is honoured whole, a folder is
// opened. Saving never answers an existing file before the user agreed to
// replace it. The file system is asked off the UI thread.
class FileDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the file picker")
    Q_PROPERTY(bool saving READ saving CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString suggestedName READ suggestedName CONSTANT)
    Q_PROPERTY(QUrl folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY folderChanged)
    Q_PROPERTY(bool atTop READ atTop NOTIFY folderChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex NOTIFY filterIndexChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY filterIndexChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    // `folder` is the folder to list first; it is not checked again.
    FileDialogController(FileRequest request, QString folder, QObject *parent = nullptr);
    ~FileDialogController() override;

    bool saving() const { return request_.mode == FileRequest::Mode::save; }
    QString title() const { return request_.title; }
    QString suggestedName() const { return request_.suggestedName; }
    QUrl folder() const { return QUrl::fromLocalFile(folder_); }
    QString folderPath() const;
    bool atTop() const;
    QStringList filterLabels() const;
    int filterIndex() const { return filterIndex_; }
    void setFilterIndex(int index);
    QStringList nameFilters() const;
    QString errorText() const { return errorText_; }
    bool checking() const { return checking_; }

    // The user pressed Enter in the name field or the accept button.
    Q_INVOKABLE void submit(const QString &typed);
    // The user agreed to replace the file named by replaceRequested.
    Q_INVOKABLE void confirmReplace();
    // The user declined: the dialog stays open, nothing is chosen.
    Q_INVOKABLE void declineReplace();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openFolder(const QUrl &url);
    Q_INVOKABLE void goUp();
    Q_INVOKABLE void goHome();

    // After finished(): the chosen path, or none when cancelled.
    std::optional<QString> result() const { return result_; }
    bool isFinished() const { return done_; }

    // Where a typed text points, before any suffix: "~/x" in the home
    // folder, a file: URL or an absolute path as it is, else in `folder`.
    static QString resolve(const QString &typed, const QString &folder);
    // The folder to list first: `wanted` when it is a folder, else home.
    // Asks the file system: not on the UI thread.
    static QString usableFolder(const QString &wanted);

signals:
    void folderChanged();
    void filterIndexChanged();
    void errorTextChanged();
    void checkingChanged();
    // An existing file would be replaced: ask before going on.
    void replaceRequested(const QString &name, const QString &folder);
    // The name field should show this name again (after opening a folder).
    void nameRestored(const QString &name);
    // Chosen or cancelled: the dialog closes.
    void finished();

private:
    QCoro::Task<void> check(QString typed, int generation);
    void setFolderPath(const QString &path);
    void setError(const QString &text);
    void setChecking(bool checking);
    void finish(std::optional<QString> path);

    FileRequest request_;
    QString folder_;
    int filterIndex_ = 0;
    QString errorText_;
    bool checking_ = false;
    int generation_ = 0;
    QString pendingReplace_;
    bool done_ = false;
    std::optional<QString> result_;
};

} // namespace korvel
