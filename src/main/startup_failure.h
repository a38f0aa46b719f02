#pragma once

#include "core/storage/storage_failure.h"

#include <QString>
#include <exception>

namespace korvel {

// What a person reads when the program cannot start: a title and a message
// that names the file and the system's reason ("permission denied", "no
// space left on device"), in the interface language (the stored choice when
// the settings could be read, else the device's). Errors that concern no
// file give their own text.
struct StartupFailureText {
    QString title;
    QString message;
};

StartupFailureText describeStartupFailure(const std::exception_ptr &error);

// The library of this data folder is open in a program of another session
// that this start cannot reach. The language is read from the preference
// file without writing anything (nothing else is loaded at that point).
StartupFailureText describeLibraryInUse();

// The data folder's lock file cannot be used (`problem` names it and says
// why), so the program does not open the library; the language as above.
StartupFailureText describeLockUnusable(const StorageFailure &problem);

} // namespace korvel
