/*
 * Shows an open or save dialog through the desktop's portal on D-Bus and gives back the chosen
 * local path. Each dialog first checks that the portal is there, then sends it one request and
 * waits for the signal that carries the answer. Replies and signals arrive as events and resolve a
 * SharedOutcome, which the coroutines await, so the event loop keeps running meanwhile. Two nested
 * optionals keep "the portal could not do it", which leads to the fallback picker, apart from "the
 * person closed the dialog", which ends the matter.
 */
#include "services/portal_file_picker.h"
#include "services/desktop_portal.h"

#include "core/async/off_thread.h"
#include "core/async/shared_outcome.h"
#include "l10n/texts.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrl>
#include <QWindow>

Q_LOGGING_CATEGORY(lcFilePortal, "korvel.files.portal")

namespace korvel {

namespace {

const QString &portalService = desktopPortal::service;
const QString &portalPath = desktopPortal::path;
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Limits the wait for the portal to accept the call, not the time the person spends in the dialog.
constexpr int callTimeoutMs = 10000;
// Not a code of the portal's: it went away with its dialog open.
constexpr uint portalGone = 0xffffffffu;

// One glob of a portal filter: (0, "*.json").
struct PortalRule {
    uint kind = 0;
    QString pattern;
};
// A named filter: ("JSON", [(0, "*.json")]).
struct PortalFilter {
    QString name;
    QList<PortalRule> rules;
};

} // namespace
} // namespace korvel

// The macro has to stand outside any namespace and before the types are first used as metatypes,
// which is why korvel is closed and reopened around it.
Q_DECLARE_METATYPE(korvel::PortalRule)
Q_DECLARE_METATYPE(korvel::PortalFilter)

namespace korvel {
namespace {

// The order of the fields is the wire format: the number, then the text, signature (us). The
// reading operator below must keep the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalRule &rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalRule &rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}
// Goes out as (sa(us)): the label, then the rules, each written by the operator for PortalRule.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalFilter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalFilter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

// Must run before a filter list is sent, since QtDBus can only marshal types registered with it.
// The static makes repeated calls free: the lambda runs at the first one only.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalRule>();
        qDBusRegisterMetaType<QList<PortalRule>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The portal's globs are matched as written: each pattern in lower and upper case.
PortalFilter portalFilter(const FileFilter &filter)
{
    PortalFilter result{filter.label(), {}};
    for (const QString &pattern : filter.patterns) {
        result.rules.append({0, pattern.toLower()});
        // A pattern without letters is the same in both cases and gets one rule: "*.png" gives
        // "*.png" and "*.PNG", but "*" gives just "*".
        if (pattern.toUpper() != pattern.toLower())
            result.rules.append({0, pattern.toUpper()});
    }
    return result;
}

// The window the dialog belongs to, as the portal names it ("x11:1c00007");
// empty where it cannot be said.
QString parentWindow(QWindow *window)
{
    // Window numbers mean something to the portal only under X11; elsewhere the dialog opens
    // without a parent.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // The number is in hexadecimal without "0x": window 29360135 becomes "x11:1c00007".
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

// The handle the portal gives its request object (known before the call, so
// no answer can come before we listen).
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    // Object paths allow no colon or dot, so the unique bus name ":1.42" becomes "1_42", and with
    // the token "korvel1_7" the path ends in "/1_42/korvel1_7".
    QString sender = bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Takes its arguments by value because a coroutine may outlive the caller's temporaries. A timeout
// or a refusal comes back as an error message, not as an exception, so callers must check the type
// of the reply.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message, int timeoutMs)
{
    SharedOutcome<QDBusMessage> outcome;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs));
    // The lambda's copy of the outcome shares its result with the one awaited below. The watcher
    // deletes itself later, as it is still emitting its signal here.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, outcome]() mutable {
        outcome.resolve(watcher->reply());
        watcher->deleteLater();
    });
    co_return co_await outcome;
}

} // namespace

// Receives the portal's one answer to a request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    SharedOutcome<std::pair<uint, QVariantMap>> outcome;

public Q_SLOTS:
    void response(uint code, const QVariantMap &results) { outcome.resolve(std::pair{code, results}); }
};

PortalFilePicker::PortalFilePicker(BusProvider bus, std::shared_ptr<FilePicker> fallback, QWindow *window,
                                   std::chrono::milliseconds probeTimeout)
    : bus_(std::move(bus))
    , fallback_(std::move(fallback))
    , window_(window)
    , probeTimeout_(probeTimeout)
{
}

QCoro::Task<std::optional<QString>> PortalFilePicker::choose(FileRequest request)
{
    // Cleared first, so that a dialog from the fallback does not keep the value of an earlier one.
    usedPortal_ = false;
    // Asked anew for each dialog: a bus that was missing at the last one may be there now.
    const std::optional<QDBusConnection> bus = bus_ ? bus_() : std::nullopt;
    if (bus && bus->isConnected() && co_await portalAvailable(*bus)) {
        std::optional<std::optional<QString>> answer = co_await askPortal(*bus, request);
        if (answer) {
            usedPortal_ = true;
            // The inner value may be none when the person closed the dialog; that is an answer
            // too, and the fallback stays shut.
            co_return *answer;
        }
    }
    if (!fallback_)
        throw PlatformDialogError("no file dialog is available");
    co_return co_await fallback_->choose(std::move(request));
}

QCoro::Task<bool> PortalFilePicker::portalAvailable(QDBusConnection bus)
{
    if (available_)
        co_return *available_;
    QDBusMessage get = QDBusMessage::createMethodCall(portalService, portalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Reading a property proves that the portal has a file chooser without showing anything on
    // screen.
    get << chooserInterface << QStringLiteral("version");
    const QDBusMessage reply = co_await callAsync(bus, get, int(probeTimeout_.count()));
    // An error such as an unknown service is remembered as false and the portal is not probed
    // again; NoReply leaves available_ empty.
    const bool found = reply.type() == QDBusMessage::ReplyMessage;
    if (!found)
        qCDebug(lcFilePortal) << "no file chooser portal:" << reply.errorName();
    // A portal that did not answer in time may still come: ask again next time.
    if (found || reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        available_ = found;
    co_return found;
}

QCoro::Task<std::optional<std::optional<QString>>> PortalFilePicker::askPortal(QDBusConnection bus, FileRequest request)
{
    registerTypes();
    const bool saving = request.mode == FileRequest::Mode::save;
    // The counter tells this picker's requests apart, the random number those of other pickers on
    // the same connection.
    const QString token = QStringLiteral("korvel%1_%2").arg(++requests_).arg(QRandomGenerator::global()->generate());
    QVariantMap options;
    // The portal builds its request path from this token, which lets requestPath() work it out
    // beforehand.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    const AppLocalizations &texts = Texts::instance()->localizations();
    options.insert(QStringLiteral("accept_label"), saving ? texts.actionSave() : texts.actionOpen());
    if (!request.filters.isEmpty()) {
        QList<PortalFilter> filters;
        for (const FileFilter &filter : std::as_const(request.filters))
            filters.append(portalFilter(filter));
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        // Preselects the first filter; it is built from the same value as the first entry of the
        // list, so the two match.
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.constFirst()));
    }
    const QString wanted = request.folder;
    // Looking at a folder can block for long on a network disk, so it happens on another thread. A
    // folder that is gone is left out of the options and the portal picks the place.
    const bool folderThere = !wanted.isEmpty() && co_await runOffThread([wanted] { return QFileInfo(wanted).isDir(); });
    if (folderThere) {
        QByteArray folder = QFile::encodeName(request.folder);
        // The portal expects the path as bytes with a closing zero: "/home/a" is sent as eight
        // bytes.
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    if (saving) {
        options.insert(QStringLiteral("current_name"), request.suggestedName);
    } else {
        options.insert(QStringLiteral("multiple"), false);
    }

    // Owned by the coroutine, so it lives through the waits below and is deleted on each way out,
    // which also ends its signal connections.
    auto response = std::make_unique<PortalResponse>();
    // The request's Response signal, followed on the handle the portal uses.
    const auto follow = [&bus, &response](const QString &handle, bool on) {
        const QString name = QStringLiteral("Response");
        const char *slot = SLOT(response(uint, QVariantMap));
        if (on)
            bus.connect(portalService, handle, requestInterface, name, response.get(), slot);
        else
            bus.disconnect(portalService, handle, requestInterface, name, response.get(), slot);
    };
    QString handle = requestPath(bus, token);
    // Has to come before the call: a Response sent before anyone listens would be lost, and the
    // wait for it below has no time limit.
    follow(handle, true);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface,
                                                       saving ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    call << parentWindow(window_) << request.title << options;
    // This reply carries only the request's handle; the person's choice comes later with the
    // signal.
    const QDBusMessage reply = co_await callAsync(bus, call, callTimeoutMs);
    // The outer none makes choose() open the fallback.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        follow(handle, false);
        qCWarning(lcFilePortal) << "the file chooser portal refused the dialog:" << reply.errorName();
        co_return std::nullopt;
    }
    const QString given = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (!given.isEmpty() && given != handle) {
        // Older portals choose the handle themselves.
        follow(handle, false);
        handle = given;
        follow(handle, true);
    }
    // A portal that goes away while its dialog is open never answers: ours opens.
    QDBusServiceWatcher vanished(portalService, bus, QDBusServiceWatcher::WatchForUnregistration);
    // Resolves the same outcome as the signal would, with a code of our own, so a single wait
    // covers both endings.
    QObject::connect(&vanished, &QDBusServiceWatcher::serviceUnregistered, response.get(),
                     [outcome = response->outcome]() mutable { outcome.resolve(std::pair{portalGone, QVariantMap()}); });
    const auto [code, results] = co_await response->outcome;
    follow(handle, false);
    if (code == portalGone) {
        qCWarning(lcFilePortal) << "the file chooser portal went away with its dialog open";
        co_return std::nullopt;
    }
    // 0 chosen; 1 cancelled, 2 ended otherwise (Escape, the window's close
    // button): the person closed the dialog, and nothing further opens.
    if (code != 0) {
        if (code != 1 && code != 2)
            qCWarning(lcFilePortal) << "the file chooser portal ended the dialog with" << code;
        // An outer value holding an inner none: "closed". A plain nullopt here would open the
        // fallback after the person had cancelled.
        co_return std::optional<QString>();
    }
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty())
        co_return std::optional<QString>();
    const QUrl chosen(uris.constFirst());
    if (!chosen.isLocalFile())
        throw PlatformDialogError("the chosen file is not a local file");
    co_return std::optional<QString>(chosen.toLocalFile());
}

} // namespace korvel

#include "portal_file_picker.moc"
