/*
 * Turns what the user types or clicks into one outcome: a chosen path, or none on cancel. submit()
 * starts check(), which resolves the text against the listed folder, has look() read the file
 * system off the UI thread, and then opens a folder, shows an error, asks about replacing or
 * finishes. A newer submit, a folder change or the end of the dialog raises generation_, and a
 * check that resumes with an older number drops its findings. Confirming and cancelling also end
 * in finish(), which takes effect once.
 */
#include "core/widgets/file_dialog_controller.h"

#include "core/async/off_thread.h"
#include "core/async/task.h"
#include "core/storage/storage_failure.h"
#include "l10n/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace korvel {

QString FileFilter::label() const
{
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
}

namespace {

// What the file system says about a typed name, read off the UI thread.
struct Look {
    // The path as typed and, when it has no suffix, with the default one.
    QString typed;
    QString path;
    bool typedIsDir = false;
    bool exists = false;
    bool isDir = false;
    bool folderExists = false;
    std::optional<StorageFailure> cannotWrite;
};

// Gathers every file system answer in one go, so that check() can decide on the UI thread without
// touching the disk. For a folder it returns early and the other fields keep their defaults.
Look look(const QString &typed, const QString &suffix, bool saving)
{
    Look result;
    result.typed = typed;
    result.path = typed;
    result.typedIsDir = QFileInfo(typed).isDir();
    if (result.typedIsDir)
        return result;
    const QFileInfo plain(typed);
    // With the suffix "txt", "notes" becomes "notes.txt", while "notes.md" stays. An existing file
    // called "notes" also stays, so the replace question is about the file that was named.
    if (saving && !suffix.isEmpty() && plain.suffix().isEmpty() && !plain.exists())
        result.path = typed + u'.' + suffix;
    const QFileInfo info(result.path);
    result.exists = info.exists();
    result.isDir = info.isDir();
    result.folderExists = QFileInfo(info.absolutePath()).isDir();
    // Left empty when the folder is missing, because check() reports that first.
    if (saving && result.folderExists && !canWriteIn(info.absolutePath()))
        result.cannotWrite = probeWriteFailure(result.path);
    return result;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

FileDialogController::FileDialogController(FileRequest request, QString folder, QObject *parent)
    : QObject(parent)
    , request_(std::move(request))
    , folder_(QDir::cleanPath(folder))
{
}

FileDialogController::~FileDialogController() = default;

QString FileDialogController::folderPath() const
{
    return shown(folder_);
}

bool FileDialogController::atTop() const
{
    return QDir(folder_).isRoot();
}

QStringList FileDialogController::filterLabels() const
{
    QStringList labels;
    for (const FileFilter &filter : request_.filters)
        labels << filter.label();
    return labels;
}

void FileDialogController::setFilterIndex(int index)
{
    if (index == filterIndex_ || index < 0 || index >= request_.filters.size())
        return;
    filterIndex_ = index;
    Q_EMIT filterIndexChanged();
}

QStringList FileDialogController::nameFilters() const
{
    // With no filters the index is still 0, which is out of range here and gives an empty list.
    if (filterIndex_ >= request_.filters.size())
        return {};
    return request_.filters.at(filterIndex_).patterns;
}

// Works on the text alone, apart from looking up the home folder. In the folder "/a/b", "../c.txt"
// becomes "/a/c.txt"; "~/c.txt" keeps its slash through mid(1) and lands in the home folder.
// Something like "~bob" is an ordinary relative name.
QString FileDialogController::resolve(const QString &typed, const QString &folder)
{
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1String("file:")))
        text = QUrl(text).toLocalFile();
    else if (text == u'~')
        text = QDir::homePath();
    else if (text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    text = QDir::fromNativeSeparators(text);
    if (!QDir::isAbsolutePath(text))
        text = QDir(folder).filePath(text);
    return QDir::cleanPath(text);
}

QString FileDialogController::usableFolder(const QString &wanted)
{
    if (!wanted.isEmpty() && QFileInfo(wanted).isDir())
        return QDir::cleanPath(QFileInfo(wanted).absoluteFilePath());
    return QDir::homePath();
}

void FileDialogController::submit(const QString &typed)
{
    if (done_)
        return;
    pendingReplace_.clear();
    if (typed.trimmed().isEmpty()) {
        setError(Texts::instance()->localizations().fileDialogNameMissing());
        return;
    }
    // The raised number makes this the current check; one still waiting from an earlier submit
    // will find its own number outdated.
    spawn(check(typed, ++generation_), "check the chosen file");
}

QCoro::Task<void> FileDialogController::check(QString typed, int generation)
{
    // The controller can be destroyed while the check waits, so self has to be tested before any
    // member is read after the wait. What the worker needs is copied into locals for the same
    // reason: its lambda never touches the controller.
    QPointer<FileDialogController> self(this);
    const QString path = resolve(typed, folder_);
    const QString suffix = request_.defaultSuffix;
    const bool save = saving();
    setChecking(true);
    Look found;
    try {
        found = co_await runOffThread([path, suffix, save] { return look(path, suffix, save); });
    } catch (const std::exception &error) {
        if (self && generation == generation_) {
            setChecking(false);
            setError(QString::fromUtf8(error.what()));
        }
        co_return;
    }
    // An outdated check leaves the checking flag alone, since whatever replaced it has already set
    // the flag for itself.
    if (!self || generation != generation_ || done_)
        co_return;
    setChecking(false);
    const AppLocalizations &texts = Texts::instance()->localizations();
    if (found.typedIsDir || found.isDir) {
        // A folder is opened; the name the user was working on stays.
        setFolderPath(found.typedIsDir ? found.typed : found.path);
        // setFolderPath() returns before clearing the error when the folder is the one already
        // listed, so it is cleared here too.
        setError(QString());
        // When saving, the field goes back to the suggested name; when opening, it is emptied.
        Q_EMIT nameRestored(save ? request_.suggestedName : QString());
        co_return;
    }
    const QFileInfo info(found.path);
    if (!found.folderExists) {
        setError(texts.fileDialogFolderMissing(shown(info.absolutePath())));
        co_return;
    }
    if (!save) {
        if (!found.exists) {
            setError(texts.fileDialogNotFound(info.fileName()));
            co_return;
        }
        finish(found.path);
        co_return;
    }
    if (found.cannotWrite) {
        QString reason = storageReasonText(texts, *found.cannotWrite);
        if (reason.isEmpty())
            reason = texts.storageReasonPermission();
        setError(texts.fileDialogFolderNotWritable(shown(info.absolutePath()), reason));
        co_return;
    }
    setError(QString());
    if (found.exists) {
        // Stored before the signal, so a handler that calls confirmReplace() at once finds the
        // path.
        pendingReplace_ = found.path;
        Q_EMIT replaceRequested(info.fileName(), shown(info.absolutePath()));
        co_return;
    }
    finish(found.path);
}

void FileDialogController::confirmReplace()
{
    if (pendingReplace_.isEmpty())
        return;
    const QString path = pendingReplace_;
    pendingReplace_.clear();
    // Uses the path the check stored, with any suffix already added, so the file replaced is the
    // one the user was asked about.
    finish(path);
}

void FileDialogController::declineReplace()
{
    pendingReplace_.clear();
}

void FileDialogController::cancel()
{
    finish(std::nullopt);
}

void FileDialogController::openFolder(const QUrl &url)
{
    if (url.isLocalFile())
        setFolderPath(url.toLocalFile());
}

void FileDialogController::goUp()
{
    QDir dir(folder_);
    // At the root cdUp() fails and the folder stays as it is.
    if (dir.cdUp())
        setFolderPath(dir.path());
}

void FileDialogController::goHome()
{
    setFolderPath(QDir::homePath());
}

void FileDialogController::setFolderPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    // Done even when the folder turns out to be the same: a running check or an open replace
    // question belongs to the state before this move. The dropped check will not reset the
    // checking flag, so that happens here.
    ++generation_;
    pendingReplace_.clear();
    setChecking(false);
    if (clean == folder_)
        return;
    folder_ = clean;
    setError(QString());
    Q_EMIT folderChanged();
}

void FileDialogController::setError(const QString &text)
{
    if (text == errorText_)
        return;
    errorText_ = text;
    Q_EMIT errorTextChanged();
}

void FileDialogController::setChecking(bool checking)
{
    if (checking == checking_)
        return;
    checking_ = checking;
    Q_EMIT checkingChanged();
}

void FileDialogController::finish(std::optional<QString> path)
{
    if (done_)
        return;
    done_ = true;
    // Makes a check still under way drop its result. The result is stored before finished() is
    // emitted, because listeners read it from result().
    ++generation_;
    result_ = std::move(path);
    Q_EMIT finished();
}

} // namespace korvel
