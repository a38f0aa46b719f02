#pragma once

#include <QString>

namespace korvel {

// Where the program keeps its files. KORVEL_DATA_DIR moves all of them (tests
// and second instances); otherwise the per-user standard locations.
class AppPaths {
public:
    // Database and covers.
    static QString dataDirectory();
    // Downloaded cover cache (per user, never a shared temporary folder).
    static QString cacheDirectory();
    // Preference file; empty means the platform's default QSettings location.
    static QString preferencesFile();
    // The name under which the keyring keeps this data folder's secrets, so
    // that every data folder has entries of its own: "korvel" for the
    // standard location (where earlier versions kept theirs), otherwise
    // (KORVEL_DATA_DIR) "korvel-" and 16 hexadecimal digits of the SHA-256
    // of the data directory's canonical path.
    static QString keyringService();
    // The file the preferences are kept in, the default location resolved.
    static QString preferencesFileOnDisk();
    // One text for one folder however it is written: absolute, cleaned, and
    // with symbolic links resolved as far as the folder exists (it may not
    // yet).
    static QString canonicalFolder(const QString &folder);
};

} // namespace korvel
