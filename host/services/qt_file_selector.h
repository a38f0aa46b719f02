#pragma once

#include "core/platform/file_selector.h"

#include <QPointer>
#include <QStringList>

class QWindow;

namespace korvel {

// The desktop's own file dialog (through its portal or toolkit where it
// offers one), open over the main window without blocking it, showing the
// picture types the program can read.
class QtFileSelector final : public FileSelector {
public:
    explicit QtFileSelector(QWindow *window);

    QCoro::Task<std::optional<QString>> selectImage(ImageRequest request) override;

    // "*.jpg *.JPG *.png ..." for every picture type the program decodes.
    static QString imageNameFilter();

private:
    QPointer<QWindow> window_;
};

} // namespace korvel
