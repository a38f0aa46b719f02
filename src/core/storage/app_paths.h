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
    // The file the preferences are read from, the default location resolved;
    // empty where the platform keeps them in no file of their own.
    static QString preferencesFileOnDisk();
};

} // namespace korvel
