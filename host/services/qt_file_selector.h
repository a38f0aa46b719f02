#pragma once

#include "core/platform/file_picker.h"
#include "core/platform/file_selector.h"

#include <memory>

namespace korvel {

// Pictures through the program's file picker (the desktop's own dialog where
// it offers one, else ours), in the pictures folder, showing the picture
// types the program can read under a named filter.
class QtFileSelector final : public FileSelector {
public:
    explicit QtFileSelector(std::shared_ptr<FilePicker> picker);

    QCoro::Task<std::optional<QString>> selectImage(ImageRequest request) override;

    // "Images" (in the interface language) with "*.jpg", "*.png", ... for
    // every picture type the program decodes.
    static FileFilter imageFilter();

private:
    std::shared_ptr<FilePicker> picker_;
};

} // namespace korvel
