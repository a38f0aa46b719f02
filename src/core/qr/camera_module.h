#pragma once

#include "core/platform/qr_scanner.h"

#include <chrono>
#include <functional>
#include <memory>

namespace korvel {

// The camera lives in a module of its own beside the App library: Qt
// Multimedia and the audio libraries it brings are loaded the first time a
// camera is opened, not with the program.
class CameraModule {
public:
    virtual ~CameraModule() = default;
    // The system camera: the front-facing one where there is one, else the
    // default camera.
    virtual std::unique_ptr<QrScanner> systemCamera() = 0;
    // A camera that shows one still picture (screen captures): `frameRate`
    // pictures a second, the first after `startDelay`; a null picture is a
    // device without a camera.
    virtual std::unique_ptr<QrScanner> stillCamera(const QImage &picture, int frameRate,
                                                   std::chrono::milliseconds startDelay) = 0;
};

// The module, loaded on the first call; null (with a warning) when it cannot
// be loaded, and then there is no camera.
CameraModule *cameraModule();

// A camera of the module, chosen by `choose` once the module is loaded on
// the first opening. Without the module it is a device without a camera.
class ModuleCamera final : public QrScanner {
public:
    using Choose = std::function<std::unique_ptr<QrScanner>(CameraModule &)>;
    explicit ModuleCamera(Choose choose);
    ~ModuleCamera() override;
    std::unique_ptr<CameraFeed> openCamera() override;

private:
    Choose choose_;
    std::unique_ptr<QrScanner> camera_;
};

} // namespace korvel
