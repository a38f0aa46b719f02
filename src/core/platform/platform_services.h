#pragma once

#include <memory>

namespace korvel {

class IncomingLinkSource;
class DeviceInfo;
class FilePicker;
class FileSelector;
class SecureStore;
class QrScanner;
class AppVersionSource;
class ScreenGeometry;
class ShareSheet;
class PreferenceStoreFactory;
class UrlOpener;
class WindowControl;
class SystemSettings;
class ProgramRestart;

// Everything the logic needs from outside, built by the host in this order.
// Tests fill the same structure with fakes. A service still absent is null.
struct PlatformServices {
    std::shared_ptr<IncomingLinkSource> incomingLinks;   // 1 links opened with the korvel: scheme
    std::shared_ptr<DeviceInfo> deviceInfo;              // 2 preferred languages, platform
    std::shared_ptr<FilePicker> filePicker;              // 3 open and save dialogs
    std::shared_ptr<FileSelector> fileSelector;          // 4 image selection
    std::shared_ptr<SecureStore> secureStore;            // 5 keychain
    std::shared_ptr<QrScanner> qrScanner;                // 6 camera QR codes
    std::shared_ptr<AppVersionSource> appVersion;        // 7 version and build number
    std::shared_ptr<ScreenGeometry> screenGeometry;      // 8 available screen area
    std::shared_ptr<ShareSheet> shareSheet;              // 9 sharing links
    std::shared_ptr<PreferenceStoreFactory> preferences; // 10 key-value preference store
    // 11: SQLite is the system library, used directly by the logic.
    std::shared_ptr<UrlOpener> urlOpener;                // 12 opening URLs
    std::shared_ptr<WindowControl> windowControl;        // 13 the main window
    std::shared_ptr<SystemSettings> systemSettings;      // dark mode and reduced motion of the desktop
    std::shared_ptr<ProgramRestart> programRestart;      // ending and starting the program again
};

} // namespace korvel
