/*
 * Moves the process into its own mount namespace, then mounts, remounts, unmounts and fills file
 * systems there. enterPrivateMountNamespace() must succeed first: it sets the flag without which
 * the three mount functions return false, so they make no mount call outside the namespace. The
 * two fill functions do not check the flag and work on whatever folder they are given, so that
 * folder has to be on a small file system made here.
 */
#include "support/private_mounts.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace korvel::test {

namespace {
bool available = false;

#ifdef Q_OS_LINUX
bool writeFile(const char *path, const QByteArray &text)
{
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, text.constData(), size_t(text.size())) == text.size();
    ::close(descriptor);
    return written;
}
#endif
} // namespace

bool enterPrivateMountNamespace()
{
#ifdef Q_OS_LINUX
    // Read before unshare(): inside a new user namespace that has no map yet, both calls would
    // give the overflow id instead.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The same user inside, as its owner, so files keep their owner.
        writeFile("/proc/self/setgroups", "deny");
        // Each map line reads inside id, outside id, count: for user 1000, "0 1000 1" makes it
        // root inside. An unprivileged process may write gid_map only once setgroups is denied,
        // hence the order.
        if (!writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Nothing mounted here reaches the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    available = true;
    return true;
#else
    return false;
#endif
}

bool privateMountsAvailable()
{
    return available;
}

bool mountSmallFileSystem(const QString &path, qint64 bytes)
{
#ifdef Q_OS_LINUX
    if (!available || !QDir().mkpath(path))
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    return ::mount("korvel-test", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
#else
    Q_UNUSED(path)
    Q_UNUSED(bytes)
    return false;
#endif
}

bool remount(const QString &path, bool readOnly)
{
#ifdef Q_OS_LINUX
    // A remount sets the flags anew, so leaving MS_RDONLY out is what makes the mount writable
    // again.
    unsigned long flags = MS_REMOUNT;
    if (readOnly)
        flags |= MS_RDONLY;
    return available && ::mount(nullptr, QFile::encodeName(path).constData(), nullptr, flags, nullptr) == 0;
#else
    Q_UNUSED(path)
    Q_UNUSED(readOnly)
    return false;
#endif
}

bool unmount(const QString &path)
{
#ifdef Q_OS_LINUX
    // MNT_DETACH takes the mount out of the tree at once even while files on it are open; a plain
    // unmount would fail as busy.
    return available && ::umount2(QFile::encodeName(path).constData(), MNT_DETACH) == 0;
#else
    Q_UNUSED(path)
    return false;
#endif
}

QString fillFileSystem(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return {};
    const QByteArray block(4096, 'x');
    // Flushing each block makes a full disk show at once instead of leaving the bytes in QFile's
    // buffer.
    while (file.write(block) == block.size() && file.flush()) {
    }
    // Whatever is left is smaller than a block: take it too.
    file.unsetError();
    for (int i = 0; i < 4096 && file.write("x", 1) == 1 && file.flush(); ++i) {
    }
    file.close();
    return path;
}

QString fillFileSystemLeaving(const QString &folder, qint64 bytes)
{
#ifdef Q_OS_LINUX
    struct statvfs status = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return {};
    const qint64 free = qint64(status.f_bavail) * qint64(status.f_frsize);
    if (free < bytes)
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray block(qsizetype(status.f_frsize), 'x');
    // With 12288 bytes free, 4096-byte blocks and 4096 to leave, two blocks are written. Leaving
    // 5000 would also write two, and the check after closing then returns an empty path.
    for (qint64 left = free - bytes; left > 0; left -= block.size()) {
        if (file.write(block) != block.size() || !file.flush())
            return {};
    }
    file.close();
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0
        || qint64(status.f_bavail) * qint64(status.f_frsize) != bytes)
        return {};
    return path;
#else
    Q_UNUSED(folder)
    Q_UNUSED(bytes)
    return {};
#endif
}

} // namespace korvel::test
