/*
 * Finds out with plain non-blocking sockets whether a D-Bus address leads to a bus that talks, and
 * hides a session bus that does not. askBus() splits the address into entries, connects to them in
 * turn and sends the opening of the authentication, with one deadline shared by all these steps.
 * hideSilentSessionBus() acts on the result by changing the process environment and keeps the real
 * address for hiddenSessionBusAddress(). On systems other than Unix the check reports an answer,
 * so nothing is hidden there.
 */
#include "services/session_bus_probe.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace korvel {

#ifdef Q_OS_UNIX
namespace {

using Clock = std::chrono::steady_clock;

// One alternative of an address. When a key is given twice, the first one counts.
struct Entry {
    QByteArray transport;
    QList<std::pair<QByteArray, QByteArray>> keys;

    QByteArray value(const char *key) const
    {
        for (const auto &[name, text] : keys) {
            if (name == key)
                return text;
        }
        // A missing key and an empty value look the same here; has() tells them apart.
        return {};
    }
    bool has(const char *key) const
    {
        for (const auto &pair : keys) {
            if (pair.first == key)
                return true;
        }
        return false;
    }
};

// Turns "unix:path=/tmp/a,guid=12" into one entry with transport "unix" and the keys path and
// guid. Parts without a transport and pairs without a key are left out, so an empty address gives
// an empty list.
QList<Entry> parseAddress(const QByteArray &address)
{
    QList<Entry> entries;
    for (const QByteArray &part : address.split(';')) {
        const qsizetype colon = part.indexOf(':');
        if (colon <= 0)
            continue;
        Entry entry;
        entry.transport = part.left(colon);
        for (const QByteArray &pair : part.mid(colon + 1).split(',')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals <= 0)
                continue;
            // Decoded only after the splitting, so an escaped comma or semicolon (%2C, %3B) stays
            // part of the value.
            entry.keys.append({pair.left(equals), QByteArray::fromPercentEncoding(pair.mid(equals + 1))});
        }
        entries.append(entry);
    }
    return entries;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll() takes a negative time as waiting without end; zero makes it
    // look once and return.
    return int(std::max<qint64>(0, left));
}

bool waitFor(int descriptor, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        // Also true when poll() reports an error or a hang-up: the caller's next socket call then
        // finds out which.
        if (ready > 0)
            return true;
        // An interrupted wait goes on with the time that is left, so signals cannot stretch the
        // deadline.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A connected socket (non-blocking), or -1.
int connectTo(const sockaddr *address, socklen_t length, int family, Clock::time_point deadline)
{
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return -1;
    if (::connect(descriptor, address, length) == 0)
        return descriptor;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        int error = 0;
        socklen_t size = sizeof(error);
        // Being writable only says that the attempt has ended; SO_ERROR says whether it succeeded
        // or was, for instance, refused.
        if (waitFor(descriptor, POLLOUT, deadline) && ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0
            && error == 0)
            return descriptor;
    }
    ::close(descriptor);
    return -1;
}

int connectUnix(const QByteArray &path, bool abstract, Clock::time_point deadline)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // One byte is kept back: the closing null of a path, or the leading null that marks an
    // abstract name. A longer name is turned down rather than cut, as a cut one would be another
    // address.
    const qsizetype room = qsizetype(sizeof(address.sun_path)) - 1;
    if (path.isEmpty() || path.size() > room)
        return -1;
    socklen_t length;
    if (abstract) {
        std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size()));
        // The length must be exact, because each byte within it belongs to an abstract name,
        // trailing nulls included.
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    } else {
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        length = socklen_t(sizeof(address));
    }
    return connectTo(reinterpret_cast<const sockaddr *>(&address), length, AF_UNIX, deadline);
}

// Only numeric hosts: a name would need a look-up that may block on its own.
int connectTcp(const QByteArray &host, const QByteArray &port, Clock::time_point deadline, bool *tried)
{
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The numeric-only flag would refuse "localhost", so it is put as a number first.
    const QByteArray name = host.isEmpty() || host == "localhost" ? QByteArray("127.0.0.1") : host;
    // Tells the caller that no connection was attempted, which is different from one that failed.
    if (::getaddrinfo(name.constData(), port.constData(), &hints, &found) != 0 || !found) {
        *tried = false;
        return -1;
    }
    *tried = true;
    int descriptor = -1;
    // Stops at the first address that connects.
    for (addrinfo *item = found; item && descriptor < 0; item = item->ai_next)
        descriptor = connectTo(item->ai_addr, item->ai_addrlen, item->ai_family, deadline);
    ::freeaddrinfo(found);
    return descriptor;
}

// Sends the first authentication line and waits for any answer line.
bool greets(int descriptor, Clock::time_point deadline)
{
    // The protocol starts with a single null byte. The user id follows as the hex of its decimal
    // digits: 1000 is sent as 31303030.
    QByteArray line(1, '\0');
    line += "AUTH EXTERNAL " + QByteArray::number(uint(::geteuid())).toHex() + "\r\n";
    qsizetype sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error; otherwise
        // SIGPIPE could end the program.
        const ssize_t written = ::send(descriptor, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EINTR) && waitFor(descriptor, POLLOUT, deadline))
            continue;
        return false;
    }
    QByteArray answer;
    // The content does not matter: a line that rejects the user still shows that the bus replies.
    while (!answer.contains("\r\n")) {
        if (!waitFor(descriptor, POLLIN, deadline))
            return false;
        char buffer[256];
        const ssize_t received = ::recv(descriptor, buffer, sizeof(buffer), 0);
        // Closed without a full line, which counts as no greeting.
        if (received == 0)
            return false;
        if (received < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        answer.append(buffer, received);
        // Limits what is kept from a peer that sends no line end; so much data counts as an
        // answer.
        if (answer.size() > 4096)
            break;
    }
    return true;
}

} // namespace

BusReply askBus(const QString &address, std::chrono::milliseconds timeout)
{
    // One deadline for the whole list, so several entries do not multiply the waiting time.
    const auto deadline = Clock::now() + timeout;
    const QList<Entry> entries = parseAddress(address.toUtf8());
    bool reached = false;
    for (const Entry &entry : entries) {
        int descriptor = -1;
        if (entry.transport == "unix" && entry.has("path")) {
            descriptor = connectUnix(entry.value("path"), false, deadline);
        } else if (entry.transport == "unix" && entry.has("abstract")) {
            descriptor = connectUnix(entry.value("abstract"), true, deadline);
        } else if (entry.transport == "tcp") {
            bool tried = false;
            descriptor = connectTcp(entry.value("host"), entry.value("port"), deadline, &tried);
            // An entry that cannot be tried settles the whole address, even after an earlier one
            // stayed silent.
            if (!tried)
                return BusReply::answers;
        } else {
            // A kind this check cannot make (launchd, unixexec, ...).
            return BusReply::answers;
        }
        if (descriptor < 0)
            continue;
        reached = true;
        const bool answered = greets(descriptor, deadline);
        ::close(descriptor);
        if (answered)
            return BusReply::answers;
    }
    // One entry that connected without greeting is enough for silent, even if the others could not
    // be reached.
    return reached ? BusReply::silent : BusReply::absent;
}

#endif

QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without the socket the result is empty, rather than an address that leads nowhere.
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return {};
    return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

namespace {
QString &hiddenAddress()
{
    static QString address;
    return address;
}
} // namespace

bool hideSilentSessionBus(std::chrono::milliseconds timeout)
{
    const QString address = sessionBusAddress();
    // An absent bus is left alone: connecting to it fails without a long wait.
    if (address.isEmpty() || askBus(address, timeout) != BusReply::silent)
        return false;
    // Kept before the variable changes, because sessionBusAddress() returns the replacement from
    // then on.
    hiddenAddress() = address;
    // Nothing can exist below /dev/null, so connecting fails at once. The variable is replaced,
    // not removed, as without it the "bus" socket in the runtime folder would be found again.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/korvel-silent-session-bus");
    return true;
}

QString hiddenSessionBusAddress()
{
    return hiddenAddress();
}

#ifndef Q_OS_UNIX

BusReply askBus(const QString &, std::chrono::milliseconds)
{
    return BusReply::answers;
}

#endif

} // namespace korvel
