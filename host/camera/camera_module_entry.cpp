// The entry the program looks up when it loads the camera module.
#include "camera/qt_camera.h"
#include "core/qr/camera_module.h"

namespace {

class QtCameraModule final : public korvel::CameraModule {
public:
    std::unique_ptr<korvel::QrScanner> systemCamera() override { return std::make_unique<korvel::QtCameraScanner>(); }
    std::unique_ptr<korvel::QrScanner> stillCamera(const QImage &picture, int frameRate,
                                                   std::chrono::milliseconds startDelay) override
    {
        return std::make_unique<korvel::StillCameraScanner>(picture, frameRate, startDelay);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT korvel::CameraModule *korvelCameraModule()
{
    // Built on the first call and kept until the program ends or the module is unloaded; later
    // calls return the same object. The module owns it, so a caller must not delete the pointer.
    static QtCameraModule module;
    return &module;
}
