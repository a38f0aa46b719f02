/*
 * Loads the camera module from a shared library and puts a QrScanner in front of it.
 * ModuleCamera::openCamera() gets the module from cameraModule(), lets the caller's function
 * choose a camera from it and keeps that camera for later openings. A missing module and a choice
 * of nothing both come out as a null feed.
 */
#include "core/qr/camera_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcCameraModule, "korvel.camera")

// The folder of the App library, where the module is built and installed.
QString libraryDirectory()
{
#if __has_include(<dlfcn.h>)
    Dl_info info{};
    // The address of a function defined here leads to the library holding it, which may lie in
    // another folder than the executable.
    if (dladdr(reinterpret_cast<void *>(&cameraModule), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}
} // namespace

CameraModule *cameraModule()
{
    // The initialiser runs once, even when threads arrive together, so a failed load is remembered
    // as null and not tried again.
    static CameraModule *const module = []() -> CameraModule * {
        QLibrary library(libraryDirectory() + QLatin1Char('/') + QStringLiteral(KORVEL_CAMERA_MODULE));
        using Entry = CameraModule *(*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve("korvelCameraModule"));
        if (!entry) {
            qCWarning(lcCameraModule).noquote() << "No camera: its module cannot be loaded:" << library.errorString();
            return nullptr;
        }
        // Stays loaded for the program's life.
        return entry();
    }();
    return module;
}

ModuleCamera::ModuleCamera(Choose choose)
    : choose_(std::move(choose))
{
}

ModuleCamera::~ModuleCamera() = default;

std::unique_ptr<CameraFeed> ModuleCamera::openCamera()
{
    if (!camera_) {
        CameraModule *module = cameraModule();
        if (!module)
            return nullptr;
        camera_ = choose_(*module);
        // A null choice is not kept; the next opening asks choose_ again.
        if (!camera_)
            return nullptr;
    }
    return camera_->openCamera();
}

} // namespace korvel
