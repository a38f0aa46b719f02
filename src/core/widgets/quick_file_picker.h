#pragma once

#include "core/platform/file_picker.h"

#include <functional>

class QQuickWindow;

namespace korvel {

// Our own file dialog (FileChooserDialog.qml over FileDialogController),
// shown in the program's window: the fallback where the desktop offers no
// file dialog of its own. Titled, in the program's theme, the name field
// focused with the suggestion, Save or Open on its button, the filter named
// and applied, and a question before an existing file is replaced.
class QuickFilePicker final : public FilePicker {
public:
    using WindowProvider = std::function<QQuickWindow *()>;

    // The dialog opens in the window `window` gives at each call.
    explicit QuickFilePicker(WindowProvider window);

    QCoro::Task<std::optional<QString>> choose(FileRequest request) override;

private:
    WindowProvider window_;
};

} // namespace korvel
