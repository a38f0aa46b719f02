#pragma once

#include "core/platform/file_selector.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

// A named group of file patterns: "JSON" with "*.json".
struct FileFilter {
    QString name;
    QStringList patterns;

    // What a dialog shows: "JSON (*.json)".
    QString label() const;
    friend bool operator==(const FileFilter &, const FileFilter &) = default;
};

// One question for a file: where to save, or which file to open.
struct FileRequest {
    enum class Mode { open, save };

    Mode mode = Mode::open;
    QString title;
    // Save: the name offered, ready to edit.
    QString suggestedName;
    // The folder shown first; a folder that is not there gives the home folder.
    QString folder;
    // The first one is chosen; patterns match without regard to case.
    QList<FileFilter> filters;
    // Save: added to a typed name that has no suffix ("json").
    QString defaultSuffix;
};

// The program's one way to ask the user for a file: the desktop's own dialog
// where it has one, else ours. A save answer is a path the user agreed to
// write (an existing file only after they confirmed replacing it); an open
// answer is an existing file.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // The chosen local path; none when the user cancelled. Throws
    // PlatformDialogError when no dialog could be shown.
    virtual QCoro::Task<std::optional<QString>> choose(FileRequest request) = 0;
};

} // namespace korvel
