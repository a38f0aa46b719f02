#pragma once

#include <QString>

namespace korvel::test {

// Faults of the file system (a read-only mount, a full disk) made for real:
// the test program moves into a mount namespace of its own (inside a user
// namespace when it does not run as root) before it starts any thread, so
// its mounts are seen only by it and the programs it starts, and vanish with
// it. Call first thing in main(); false when the system does not allow it
// (the tests that need it then skip).
bool enterPrivateMountNamespace();
bool privateMountsAvailable();

// A file system of `bytes` in memory at `path` (made when missing).
bool mountSmallFileSystem(const QString &path, qint64 bytes);
// Makes the file system at `path` read-only, or writable again.
bool remount(const QString &path, bool readOnly);
bool unmount(const QString &path);

// Fills the file system of `folder` until it is full; the filler file.
QString fillFileSystem(const QString &folder);
// Fills it until only `bytes` are left free (a multiple of its block size);
// the filler file, empty when that cannot be done.
QString fillFileSystemLeaving(const QString &folder, qint64 bytes);

} // namespace korvel::test
