/*
 * Drives the program from environment variables to a picture of its window and an exit status.
 * captureScreenWhenReady() checks the steps up front, then polls until the root item reports its
 * curtain open. From there runSteps() is a chain of single-shot timers: perform() acts on one
 * step, the event loop runs for a pause, and the next step follows until grabAndQuit() saves the
 * picture. All of this needs a running event loop. The keyring and camera for such runs are chosen
 * separately, each by its own variable.
 */
#include "screenshot.h"

#include "core/qr/camera_module.h"

#include "core/crypto/pairing_code.h"
#include "core/storage/app_reset.h"
#include "core/platform/secure_store.h"
#include "core/qr/qr_code.h"

#include "features/library/presentation/library_route.h"
#include "features/maintenance/presentation/maintenance_labels.h"
#include "l10n/texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QJSEngine>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <optional>

namespace korvel {

namespace {

// Time the window gets after the curtain opened and after every step, for
// transitions (at most a few hundred milliseconds) and images to finish.
constexpr int settleMs = 600;

// One step, split at its first colon: "size:800x600" has the verb "size" and the argument
// "800x600".
struct Step {
    QString verb;
    QString argument;
    QString text; // as written, for messages
};

// The root view is recognised by having a curtainOpen property, not by its name. isValid() asks
// whether the property exists, so a root whose curtain is still closed is found too.
QQuickItem *rootItem(QQuickWindow &window)
{
    for (QQuickItem *child : window.contentItem()->childItems()) {
        if (child->property("curtainOpen").isValid())
            return child;
    }
    return nullptr;
}

// False as well while there is no root view yet, so the caller can poll from the very start.
bool curtainOpen(QQuickWindow &window)
{
    QQuickItem *root = rootItem(window);
    return root && root->property("curtainOpen").toBool();
}

// The object named `name` anywhere in the window: items, popups and what
// loaders and the navigator made. A visible item wins over a hidden one (a
// view that is fading out may still be there).
QObject *findNamed(QQuickWindow &window, const QString &name)
{
    QObject *hidden = nullptr;
    // An item can be reached both as a QObject child and as a visual child; remembering what was
    // visited avoids double work and ends the search even if the links form a loop.
    QSet<QObject *> seen;
    // Breadth first, so of several visible matches one nearer the window's content item tends to
    // win over a deeply nested one.
    QList<QObject *> queue{window.contentItem()};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == name) {
            // An object that is not an item, such as a popup, has no item visibility to check and
            // is returned at once.
            auto *item = qobject_cast<QQuickItem *>(object);
            if (!item || item->isVisible())
                return object;
            // The first hidden match is kept as a fallback while the search goes on for a visible
            // one.
            if (!hidden)
                hidden = object;
        }
        queue.append(object->children());
        // An item's visual children may have a different QObject parent, so both kinds of children
        // are followed.
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return hidden;
}

// "a.b" split at the last dot.
std::optional<std::pair<QString, QString>> splitMember(const QString &text)
{
    // The last dot, so the object's name may itself contain dots: "a.b.c" gives "a.b" and "c".
    // Text with no dot, or with nothing before or after it, gives no result.
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == text.size() - 1)
        return std::nullopt;
    return std::make_pair(text.left(dot), text.mid(dot + 1));
}

// "name(argument)" into name and argument; no parentheses: no argument.
std::optional<std::pair<QString, std::optional<QString>>> splitCall(const QString &text)
{
    // The name may not contain parentheses, but the argument may: it reaches to the final ")", so
    // "f(a(b))" gives "f" and "a(b)".
    static const QRegularExpression pattern(QStringLiteral(R"(^([^()]+?)(?:\((.*)\))?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::optional<QString> argument;
    // A group that took no part in the match starts at -1. This keeps "f" (no argument) apart from
    // "f()" (an empty argument).
    if (match.capturedStart(2) >= 0)
        argument = match.captured(2);
    return std::make_pair(match.captured(1), argument);
}

// The key of a name such as "Tab", "Down" or "Return"; none for anything
// that is not one key.
std::optional<Qt::Key> keyNamed(const QString &name)
{
    // A sequence can hold several keys and modifiers: "A, B" is refused for its count of two and
    // "Ctrl+A" for its modifier.
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier || sequence[0].key() == 0)
        return std::nullopt;
    return sequence[0].key();
}

// Checks what can be checked before the program runs; the reason, or empty.
QString validate(const Step &step)
{
    // perform() dereferences the results of splitCall(), splitMember() and keyNamed() without
    // looking, so it depends on these checks. A form accepted here must be one those helpers can
    // split.
    const QString &argument = step.argument;
    if (step.verb == QLatin1String("wait")) {
        bool ok = false;
        const int ms = argument.toInt(&ok);
        return ok && ms >= 0 && ms <= 10000 ? QString() : QStringLiteral("wants milliseconds from 0 to 10000");
    }
    if (step.verb == QLatin1String("size")) {
        // Three or four digits a side, which toInt() later converts without overflow: "1280x2400"
        // passes, "80x600" does not.
        static const QRegularExpression pattern(QStringLiteral("^([0-9]{3,4})x([0-9]{3,4})$"));
        return pattern.match(argument).hasMatch() ? QString() : QStringLiteral("wants <width>x<height>");
    }
    if (step.verb == QLatin1String("call")) {
        const auto call = splitCall(argument);
        return call && splitMember(call->first) ? QString() : QStringLiteral("wants <name>.<function>[(<text>)]");
    }
    if (step.verb == QLatin1String("set")) {
        // The first "=" ends the property name and the rest is the value, so "field.text=a=b" sets
        // "a=b". The value may be empty; the name may not.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        return equals > 0 && splitMember(argument.left(equals)) ? QString()
                                                                 : QStringLiteral("wants <name>.<property>=<value>");
    }
    if (step.verb == QLatin1String("type"))
        return argument.indexOf(QLatin1Char('=')) > 0 ? QString() : QStringLiteral("wants <name>=<text>");
    if (step.verb == QLatin1String("key"))
        return keyNamed(argument) ? QString() : QStringLiteral("wants a key such as Tab, Down, Return, Escape, Delete");
    if (step.verb == QLatin1String("push")) {
        const auto call = splitCall(argument);
        if (!call)
            return QStringLiteral("wants <Screen>[(<property>=<value>,...)]");
        // Asking the route now stops a misspelled screen before the program has opened its window
        // for the steps.
        if (!LibraryRoute::has(call->first))
            return QStringLiteral("this program has no screen %1").arg(call->first);
        if (call->second) {
            // Commas separate pairs, so a value cannot contain one: "a=1,2" splits into "a=1" and
            // "2", and the second is refused. Empty parentheses give one empty pair and are
            // refused too; a screen without properties is written without them.
            for (const QString &pair : call->second->split(QLatin1Char(','))) {
                if (pair.indexOf(QLatin1Char('=')) <= 0)
                    return QStringLiteral("wants <property>=<value> pairs, not \"%1\"").arg(pair);
            }
        }
        return {};
    }
    if (step.verb == QLatin1String("focus")) {
        return argument == QLatin1String("in") || argument == QLatin1String("out") ? QString()
                                                                                   : QStringLiteral("wants in or out");
    }
    if (step.verb == QLatin1String("maintenance")) {
        for (const char *code : {"deploy", "host", "migration", "unknown"}) {
            if (argument == QLatin1String(code))
                return {};
        }
        return QStringLiteral("wants deploy, host, migration or unknown");
    }
    if (step.verb == QLatin1String("wipeReport")) {
        QStringList known;
        for (AppDataLocation location : allAppDataLocations())
            known << appDataLocationName(location);
        // Empty parts are skipped, so an argument with no places at all is valid and asks for the
        // report that nothing was left.
        for (const QString &place : argument.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!known.contains(place))
                return QStringLiteral("wants places among %1, not \"%2\"").arg(known.join(u','), place);
        }
        return {};
    }
    return QStringLiteral("unknown step");
}

// Goes on after a bad step so that one run reports every problem, then returns nothing if there
// was one. Empty text is valid and gives an empty list.
std::optional<QList<Step>> parseSteps(const QString &text)
{
    QList<Step> steps;
    bool valid = true;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Without a colon the whole text is the verb and the argument is empty, so "wipeReport"
        // means the same as "wipeReport:". Later colons belong to the argument.
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        Step step{colon < 0 ? trimmed : trimmed.left(colon), colon < 0 ? QString() : trimmed.mid(colon + 1), trimmed};
        const QString problem = validate(step);
        if (!problem.isEmpty()) {
            qCritical().noquote() << "KORVEL_SCREENSHOT_STEPS:" << step.text << "-" << problem;
            valid = false;
        }
        steps.append(step);
    }
    return valid ? std::optional(steps) : std::nullopt;
}

// An object that no QML engine knows gives an undefined value. Looking up a function on it yields
// something not callable, which the call step reports as a missing function.
QJSValue scriptValue(QObject *object)
{
    QJSEngine *engine = qjsEngine(object);
    return engine ? engine->newQObject(object) : QJSValue();
}

// Only a script error counts as a failure; whatever else a function returns, false included, is
// ignored.
QString describe(const QJSValue &value)
{
    return value.isError() ? value.toString() : QString();
}

// Runs one step; the reason it failed, or empty.
QString perform(QQuickWindow &window, const Step &step)
{
    // The argument has passed validate(), so its form is not checked again; what remains to fail
    // is what depends on the running window.
    const QString &argument = step.argument;
    // Nothing to do here: runSteps() uses the argument as the length of its pause.
    if (step.verb == QLatin1String("wait"))
        return {};

    if (step.verb == QLatin1String("size")) {
        const qsizetype x = argument.indexOf(QLatin1Char('x'));
        const QSize size(argument.left(x).toInt(), argument.mid(x + 1).toInt());
        window.resize(size);
        // The size is read back because the window may be held to other dimensions, and the
        // picture would then have the wrong size without anyone noticing.
        if (window.size() != size)
            return QStringLiteral("the window stays %1x%2").arg(window.width()).arg(window.height());
        return {};
    }

    if (step.verb == QLatin1String("call")) {
        const auto call = splitCall(argument);
        const auto member = splitMember(call->first);
        QObject *object = findNamed(window, member->first);
        if (!object)
            return QStringLiteral("no object named %1").arg(member->first);
        QJSValue self = scriptValue(object);
        // Looked up as a script property, which finds functions written in QML, invokables and
        // signals in the same way.
        QJSValue function = self.property(member->second);
        if (!function.isCallable())
            return QStringLiteral("%1 has no function %2").arg(member->first, member->second);
        // "call:x.f" passes nothing, while "call:x.f()" passes one empty text.
        QJSValueList arguments;
        if (call->second)
            arguments.append(QJSValue(*call->second));
        const QJSValue result = function.callWithInstance(self, arguments);
        return describe(result);
    }

    if (step.verb == QLatin1String("set")) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const auto member = splitMember(argument.left(equals));
        QObject *object = findNamed(window, member->first);
        if (!object)
            return QStringLiteral("no object named %1").arg(member->first);
        // setProperty() with an unknown name would add a dynamic property to the object, so the
        // name is checked first. This also gives a misspelled property its own message.
        if (object->metaObject()->indexOfProperty(member->second.toUtf8().constData()) < 0)
            return QStringLiteral("%1 has no property %2").arg(member->first, member->second);
        // The value goes in as text and is converted to the property's type, so "false" works for
        // a bool. A conversion that is not possible makes the step fail.
        if (!object->setProperty(member->second.toUtf8().constData(), argument.mid(equals + 1)))
            return QStringLiteral("%1.%2 does not take \"%3\"").arg(member->first, member->second,
                                                                    argument.mid(equals + 1));
        return {};
    }

    if (step.verb == QLatin1String("type")) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.left(equals);
        const QString text = argument.mid(equals + 1);
        QObject *object = findNamed(window, name);
        // A composed field names its text input `input`.
        if (object && object->property("input").value<QObject *>())
            object = object->property("input").value<QObject *>();
        auto *input = qobject_cast<QQuickItem *>(object);
        // Any item with a text property is accepted here, even a label; one that ignores keys is
        // caught by the check after typing.
        if (!input || !input->property("text").isValid())
            return QStringLiteral("no text input named %1").arg(name);
        input->forceActiveFocus(Qt::OtherFocusReason);
        // Key by key, as typed: the field reports user edits only. A
        // character beyond 16 bits (an emoji) is one key, not two halves.
        for (const char32_t codePoint : text.toUcs4()) {
            const QString character = QString::fromUcs4(&codePoint, 1);
            // The key code is 0 and the character travels as the event's text, which is what a
            // text input inserts.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
            QCoreApplication::sendEvent(input, &press);
            QCoreApplication::sendEvent(input, &release);
        }
        // Compared at the end because the field may have held text before: typing "cd" after "ab"
        // gives "abcd". A validator or length limit that dropped characters makes the step fail.
        if (!input->property("text").toString().endsWith(text))
            return QStringLiteral("%1 did not take the typed text").arg(name);
        return {};
    }

    if (step.verb == QLatin1String("key")) {
        // To whatever has the keyboard focus, as a key pressed on the keyboard.
        const Qt::Key key = *keyNamed(argument);
        // These events carry no text, so they suit navigation and editing keys; characters to be
        // entered need the type step.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        // Sent to the window, which passes them to its focused item; the outcome is not checked.
        QCoreApplication::sendEvent(&window, &press);
        QCoreApplication::sendEvent(&window, &release);
        return {};
    }

    if (step.verb == QLatin1String("push")) {
        const auto call = splitCall(argument);
        QQuickItem *root = rootItem(window);
        auto *navigator = root ? root->property("navigator").value<QObject *>() : nullptr;
        if (!navigator)
            return QStringLiteral("no navigator");
        // Values stay text, trimmed on both sides: "mediaId = s-1" becomes the property "mediaId"
        // with the value "s-1".
        QVariantMap properties;
        if (call->second) {
            for (const QString &pair : call->second->split(QLatin1Char(','))) {
                const qsizetype equals = pair.indexOf(QLatin1Char('='));
                properties.insert(pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed());
            }
        }
        // Pushed the way the library screen opens its screens: with its
        // state holders handed on from the screen on top.
        auto *current = navigator->property("currentItem").value<QObject *>();
        if (!current)
            return QStringLiteral("the navigator shows no screen");
        // A push can fail without throwing a script error, so the depth is compared as well: from
        // 1 it must be 2 right after the call.
        const int depth = navigator->property("depth").toInt();
        QJSEngine *engine = qjsEngine(navigator);
        QJSValue self = scriptValue(navigator);
        const QJSValue result = self.property(QStringLiteral("push"))
                                    .callWithInstance(self, {engine->toScriptValue(LibraryRoute::url(call->first)),
                                                             engine->toScriptValue(LibraryRoute::handOn(current, properties))});
        if (result.isError())
            return describe(result);
        if (navigator->property("depth").toInt() != depth + 1)
            return QStringLiteral("the navigator did not take %1").arg(call->first);
        return {};
    }

    if (step.verb == QLatin1String("focus")) {
        // Another window of the program takes the focus, as a second window
        // of another program would.
        static QWindow *other = nullptr;
        // The other window is made at the first "out" and kept for later steps, being shown and
        // hidden in turn.
        if (argument == QLatin1String("out")) {
            if (!other) {
                other = new QWindow();
                other->setGeometry(0, 0, 1, 1);
            }
            other->show();
            other->requestActivate();
        } else {
            // An "in" with no "out" before it has nothing to hide and just activates the window.
            if (other)
                other->hide();
            window.requestActivate();
        }
        return {};
    }

    if (step.verb == QLatin1String("maintenance")) {
        // The notice loads its dialog on first use, as for a real window.
        QObject *notice = findNamed(window, QStringLiteral("maintenanceNotice"));
        if (!notice)
            return QStringLiteral("no maintenanceNotice");
        // No server here: the dialog gets the texts of a window that ends
        // tomorrow at 06:30, as the notice would set them.
        const AppLocalizations &texts = Texts::instance()->localizations();
        // Taken once, so that the end time and the wording made from it refer to the same moment
        // even around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime end(now.date().addDays(1), QTime(6, 30));
        // "unknown" is not among the candidates below; it is reached by keeping this default.
        MaintenanceCode code = MaintenanceCode::unknown;
        for (MaintenanceCode candidate : {MaintenanceCode::deploy, MaintenanceCode::host, MaintenanceCode::migration}) {
            if (maintenanceCodeName(candidate) == argument)
                code = candidate;
        }
        // Functions written in QML without type annotations take and return QVariant, so the
        // arguments and the result must be wrapped to match. A missing function and an answer of
        // false both count as not opened.
        QVariant opened;
        if (!QMetaObject::invokeMethod(notice, "showDialog", Q_RETURN_ARG(QVariant, opened),
                                       Q_ARG(QVariant, MaintenanceLabels::maintenanceReason(texts, code)),
                                       Q_ARG(QVariant, MaintenanceLabels::maintenanceUntilText(texts, end, now)))
            || !opened.toBool())
            return QStringLiteral("the maintenanceDialog did not open");
        return {};
    }

    if (step.verb == QLatin1String("wipeReport")) {
        // Made by the root view on first use, as after a real wipe.
        QQuickItem *root = rootItem(window);
        // invokeMethod() returns false when the root has no such function. The places are handed
        // over as the one comma-separated text that was checked earlier.
        if (!root || !QMetaObject::invokeMethod(root, "showWipeReport", Q_ARG(QVariant, QVariant(argument))))
            return QStringLiteral("the root view shows no wipe report");
        return {};
    }
    // validate() turns unknown verbs away, so this is reached when a verb has been added there but
    // not here.
    return QStringLiteral("unknown step");
}

// The picture is written even when `ready` is false, to show what was on screen at that point. The
// exit status is 0 only if the window was ready and the file was saved.
void grabAndQuit(QQuickWindow &window, const QString &path, bool ready)
{
    // A failed grab gives a null image, which is reported like a failed save.
    const QImage image = window.grabWindow();
    const bool saved = !image.isNull() && image.save(path);
    if (!saved)
        qCritical().noquote() << "Could not write the screen to" << path;
    QCoreApplication::exit(saved && ready ? 0 : 1);
}

// Runs the steps from `index` on, each followed by time to settle, then grabs.
void runSteps(QQuickWindow &window, const QString &path, std::shared_ptr<const QList<Step>> steps, qsizetype index)
{
    // An empty list ends here straight away, which makes a plain capture without steps.
    if (index == steps->size()) {
        grabAndQuit(window, path, true);
        return;
    }
    const Step &step = steps->at(index);
    const QString problem = perform(window, step);
    // A failed step ends the run without a picture, so a wrong screen is not taken for the wanted
    // one.
    if (!problem.isEmpty()) {
        qCritical().noquote() << "KORVEL_SCREENSHOT_STEPS:" << step.text << "failed -" << problem;
        QCoreApplication::exit(1);
        return;
    }
    // Asks for a new frame, so that the step's changes are drawn during the pause.
    window.update();
    // A wait step's own time replaces the usual pause, but it comes after the pause of the step
    // before: "call:a.b;wait:300" lets 600 + 300 = 900 ms pass after the call.
    const int pause = step.verb == QLatin1String("wait") ? step.argument.toInt() : settleMs;
    // The window is the timer's context object: if it is destroyed first, the callback is dropped
    // and its reference is not used. The shared pointer keeps the steps alive between timers.
    QTimer::singleShot(pause, &window, [&window, path, steps, index] { runSteps(window, path, steps, index + 1); });
}

// Keeps secrets in a hash that goes away with the object. No method suspends, so each finishes as
// soon as it runs.
class ScreenshotKeyring final : public SecureStore {
public:
    explicit ScreenshotKeyring(bool kept)
        : kept_(kept)
    {
    }
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto found = entries_.constFind(key);
        // A missing key gives no value, which differs from a key stored with empty text.
        co_return found == entries_.constEnd() ? std::nullopt : std::optional(found.value());
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Replaces the value of a key that is already there.
        entries_.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        entries_.remove(key);
        co_return;
    }
    // Affects only what callers are told; entries are held in memory either way.
    bool isPersistent() const override { return kept_; }

private:
    bool kept_;
    QHash<QString, QString> entries_;
};

} // namespace

// Any text other than "kept" acts like "none", a misspelling included.
std::shared_ptr<SecureStore> screenshotKeyring()
{
    const QString kind = qEnvironmentVariable("KORVEL_SCREENSHOT_KEYRING");
    // A variable that is set but empty counts as not set.
    if (kind.isEmpty())
        return nullptr;
    return std::make_shared<ScreenshotKeyring>(kind == QLatin1String("kept"));
}

std::shared_ptr<QrScanner> screenshotCamera()
{
    const QString kind = qEnvironmentVariable("KORVEL_SCREENSHOT_CAMERA");
    if (kind.isEmpty())
        return nullptr;
    // Any text other than "code" ends up here; the null image is what stands for having no camera.
    if (kind != QLatin1String("code"))
        return std::make_shared<ModuleCamera>(
            [](CameraModule &module) { return module.stillCamera(QImage(), 10, std::chrono::milliseconds(0)); });
    // A phone held up in front of the camera, showing an offer.
    QImage scene(1280, 720, QImage::Format_RGB32);
    QPainter painter(&scene);
    QLinearGradient room(0, 0, 0, 720);
    room.setColorAt(0, QColor(0x5b, 0x55, 0x4f));
    room.setColorAt(1, QColor(0x2e, 0x2a, 0x27));
    painter.fillRect(scene.rect(), room);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x18, 0x18, 0x1a));
    painter.setPen(Qt::NoPen);
    // The body is centred across the scene: 440 + 400 / 2 = 640, half of 1280.
    painter.drawRoundedRect(QRectF(440, 60, 400, 640), 44, 44);
    painter.setBrush(QColor(0xf4, 0xf1, 0xee));
    // The screen sits inside the body with its centre at 458 + 364 / 2 = 640 across and 80 + 600 /
    // 2 = 380 down.
    painter.drawRoundedRect(QRectF(458, 80, 364, 600), 30, 30);
    const QImage code = renderQr(*QrMatrix::encode(PairingCode::generate(PairingRole::offer).text()), 9, 2,
                                 Qt::black, Qt::white);
    // Half the code's own size is taken off the screen's centre (640, 380), so it stays centred
    // whatever size it is rendered at. Moving the screen means changing these two numbers too.
    painter.drawImage(QPointF(640 - code.width() / 2.0, 380 - code.height() / 2.0), code);
    // Painting ends before the image is copied into the callback below.
    painter.end();
    // The scene is captured by value because the callback may run after this function has
    // returned.
    return std::make_shared<ModuleCamera>(
        [scene](CameraModule &module) { return module.stillCamera(scene, 15, std::chrono::milliseconds(2000)); });
}

// Returns at once; the capture itself happens later, in timers, and ends by setting the exit
// status.
bool captureScreenWhenReady(QQuickWindow &window)
{
    const QString path = qEnvironmentVariable("KORVEL_SCREENSHOT");
    if (path.isEmpty())
        return false;
    // A variable that is not set reads as empty text and gives no steps, not an error.
    const auto parsed = parseSteps(qEnvironmentVariable("KORVEL_SCREENSHOT_STEPS"));
    if (!parsed) {
        // Exits once the event loop runs; exit() before that would be lost.
        QTimer::singleShot(0, &window, [] { QCoreApplication::exit(2); });
        // Still true: this is a capture run, even though it will end without a picture.
        return true;
    }
    auto steps = std::make_shared<const QList<Step>>(*parsed);
    // The window owns the timer, so polling ends with the window.
    auto *poll = new QTimer(&window);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, path, elapsed, steps] {
        // Asked anew at every tick, since the root view itself may not exist at the first ones.
        const bool open = curtainOpen(window);
        // Give up waiting for the curtain after 15 s.
        if (!open && elapsed->elapsed() < 15000)
            return;
        // Stopped before anything else, so that no later tick starts a second run of the steps.
        poll->stop();
        if (!open) {
            qCritical().noquote() << "The opening curtain did not open";
            grabAndQuit(window, path, false);
            return;
        }
        // One pause before the first step, so the curtain's own transition is over when the steps
        // begin.
        QTimer::singleShot(settleMs, &window, [&window, path, steps] { runSteps(window, path, steps, 0); });
    });
    poll->start(100);
    return true;
}

} // namespace korvel
