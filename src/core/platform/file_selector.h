#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace korvel {

// A platform dialog failed (no dialog could be shown, the chosen file is not
// reachable). The message is the platform's own and may be shown.
class PlatformDialogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// Lets the user choose a picture from their files.
class FileSelector {
public:
    // What the caller will make of the picture; a selector may apply it
    // itself, the caller applies it in any case.
    struct ImageRequest {
        int maxWidth = 800;
        int imageQuality = 85;
        bool fullMetadata = true;
    };

    virtual ~FileSelector() = default;

    // The local path of the chosen picture; none when the user cancelled.
    // Throws PlatformDialogError.
    virtual QCoro::Task<std::optional<QString>> selectImage(ImageRequest request) = 0;
};

} // namespace korvel
