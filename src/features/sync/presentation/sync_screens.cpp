/*
 * Lets QML views start, join, watch and leave sync through the shared SyncCubit. A call from a
 * view passes its guards and spawns a coroutine, which awaits the controller through outcomeOf,
 * converts a failure into an AccountError and reports the end through properties and signals.
 * Coroutines that touch their object after an await hold a QPointer and test it first, because the
 * view can be destroyed meanwhile; a local shared_ptr keeps the controller alive. The controller
 * can be null, in which case getters return false or empty values.
 */
#include "features/sync/presentation/sync_screens.h"

#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "core/time/clock.h"
#include "features/sync/presentation/sync_cubit.h"
#include "features/sync/presentation/sync_labels.h"
#include "l10n/texts.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcSyncScreens, "korvel.sync.screens")

std::shared_ptr<SyncCubit> registrySync()
{
    // The failure stops here so that QML can still create the object; with the null result its
    // actions do no sync work.
    try {
        return serviceLocator().get<SyncCubit>();
    } catch (const std::exception &error) {
        // Only a program that was not wired up gets here.
        qCWarning(lcSyncScreens) << "sync screen without sync controller:" << error.what();
        return nullptr;
    }
}

// Asks the keyring again for a screen. When it gives back a sign-in it had
// held back while the screen is idle, `gaveBack` is announced: the device is
// in its chain already.
template <class Screen>
QCoro::Task<void> askKeyringFor(QPointer<Screen> screen, std::shared_ptr<SyncCubit> sync, void (Screen::*gaveBack)())
{
    // Remembered before the await: only a change from signed out to signed in during this call
    // counts as given back.
    const bool signedIn = sync->signedIn();
    co_await sync->checkKeyring();
    if (!screen)
        co_return;
    // Sent whatever the answer was, because keyringNeeded and keyringLocked are read afresh from
    // the controller and bindings have to ask again.
    emit screen->changed();
    // While busy, the running operation announces its own end, and a second signal for the same
    // sign-in would confuse the view.
    if (!signedIn && sync->signedIn() && !screen->busy())
        emit(screen->*gaveBack)();
}

// Fetched at each call and not kept, so a text built after a language switch is in the new
// language.
const AppLocalizations &texts()
{
    return Texts::instance()->localizations();
}

// True for a missing keyring as well as a locked one; keyringLockedFor narrows it to the case
// where asking again can help.
bool keyringNeededBy(const std::shared_ptr<SyncCubit> &sync)
{
    return sync && sync->keyringState() != KeyringState::usable;
}

bool keyringLockedFor(const std::shared_ptr<SyncCubit> &sync)
{
    return sync && sync->keyringState() == KeyringState::locked;
}

QString errorTextOf(const std::optional<AccountError> &error)
{
    return error ? SyncLabels::accountErrorText(texts(), *error) : QString();
}

// How an awaited operation ended (a task cannot carry an exception_ptr as
// its value).
struct Outcome {
    // Null means success; callers test it directly.
    std::exception_ptr failure;
};

// Awaits `operation`; the failure it ended with, none on success.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<void> operation)
{
    // Catches everything, so the caller's code after its await still runs. An exception passing
    // through would skip the lines that clear busy_ and leave the screen blocked.
    try {
        co_await operation;
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

// The error a screen shows for `failure`; one that is not the account
// layer's own goes to the observer as well, since its text says little.
std::optional<AccountError> shownError(SyncCubit &sync, const std::exception_ptr &failure)
{
    if (!failure)
        return std::nullopt;
    // Callers come here before testing whether their screen still exists, so the observer hears of
    // the failure even when nobody is left to show it.
    if (!failureIsAccountException(failure))
        sync.addError(failure);
    return accountErrorOf(failure);
}
} // namespace

// Set-up screen

SyncSetupScreen::SyncSetupScreen(QObject *parent)
    : SyncSetupScreen(registrySync(), parent)
{
}

SyncSetupScreen::SyncSetupScreen(std::shared_ptr<SyncCubit> sync, QObject *parent)
    : QObject(parent)
    , sync_(std::move(sync))
{
    if (!sync_)
        return;
    connect(sync_.get(), &StateHolder::changed, this, &SyncSetupScreen::changed);
    // The texts are computed when read, so a language switch needs a change signal for QML to
    // fetch them again.
    connect(Texts::instance(), &Texts::languageChanged, this, &SyncSetupScreen::changed);
    spawn(checkKeyring(), "asking the keyring");
}

QString SyncSetupScreen::disconnectedText() const
{
    if (!sync_ || sync_->signedIn())
        return {};
    const std::optional<SyncError> &error = sync_->state().error;
    // Only these two errors explain a lost chain. Signed out with a network error gives an empty
    // text, and so does sessionExpired while still signed in.
    if (!error || (*error != SyncError::disconnected && *error != SyncError::sessionExpired))
        return {};
    return sync_->errorText();
}

QCoro::Task<void> SyncSetupScreen::checkKeyring()
{
    // This is not a coroutine itself: the helper's frame owns copies of both pointers, so the
    // screen may go while the keyring is being asked.
    return askKeyringFor(QPointer<SyncSetupScreen>(this), sync_, &SyncSetupScreen::restored);
}

SyncSetupScreen::~SyncSetupScreen() = default;

QString SyncSetupScreen::errorText() const
{
    return errorTextOf(error_);
}

bool SyncSetupScreen::keyringNeeded() const
{
    return keyringNeededBy(sync_);
}

bool SyncSetupScreen::keyringLocked() const
{
    return keyringLockedFor(sync_);
}

void SyncSetupScreen::startNew()
{
    if (busy_ || !sync_)
        return;
    // A QCoro task runs at once up to its first suspension, so busy_ is set before this call
    // returns and a second press is ignored.
    spawn(create(), "starting sync");
}

QCoro::Task<void> SyncSetupScreen::create()
{
    QPointer<SyncSetupScreen> self(this);
    auto sync = sync_;
    busy_ = true;
    error_.reset();
    emit changed();
    // A sign-in that a locked keyring held back comes first: a new chain
    // would take its place.
    if (sync->signInHeldBack()) {
        co_await sync->checkKeyring();
        if (!self)
            co_return;
        const KeyringState keyring = sync->keyringState();
        // With a sign-in back, restored() ends the start without an error. Still signed out, a
        // missing or locked keyring ends it with the matching error. Only a usable keyring that
        // gave no sign-in lets the code go on to create a chain.
        if (sync->signedIn() || keyring != KeyringState::usable) {
            busy_ = false;
            if (!sync->signedIn())
                error_ = keyring == KeyringState::missing ? AccountError::keyringMissing : AccountError::keyringLocked;
            emit changed();
            if (sync->signedIn())
                emit restored();
            co_return;
        }
    }
    const std::exception_ptr failure = (co_await outcomeOf(sync->createChain())).failure;
    const std::optional<AccountError> error = shownError(*sync, failure);
    if (!self)
        co_return;
    // Cleared before started() is sent, so a handler already sees the screen idle.
    busy_ = false;
    error_ = error;
    emit changed();
    if (!failure)
        emit started();
}

QStringList SyncSetupScreen::recoveryPhrase() const
{
    return sync_ ? sync_->recoveryPhrase().value_or(QStringList()) : QStringList();
}

// Recovery-key entry

RecoveryEntryScreen::RecoveryEntryScreen(QObject *parent)
    : RecoveryEntryScreen(registrySync(), parent)
{
}

RecoveryEntryScreen::RecoveryEntryScreen(std::shared_ptr<SyncCubit> sync, QObject *parent)
    : QObject(parent)
    , sync_(std::move(sync))
    , analysis_(RecoveryEntryAnalysis::of(QString()))
{
    if (sync_)
        spawn(checkKeyring(), "asking the keyring");
}

QCoro::Task<void> RecoveryEntryScreen::checkKeyring()
{
    return askKeyringFor(QPointer<RecoveryEntryScreen>(this), sync_, &RecoveryEntryScreen::joined);
}

RecoveryEntryScreen::~RecoveryEntryScreen() = default;

void RecoveryEntryScreen::setText(const QString &text)
{
    const QString plainText = withoutDirectionControls(text);
    // Compared after the direction controls are removed: text that differs only in those counts as
    // unchanged and sends no signal.
    if (plainText == text_)
        return;
    text_ = plainText;
    // Has to follow text_ and precede the signal, because countText, unknownText, suggestions and
    // ready all read the analysis.
    analysis_ = RecoveryEntryAnalysis::of(text_);
    emit textChanged();
}

QString RecoveryEntryScreen::countText() const
{
    return texts().recoveryEntryCount(int(analysis_.words.size()));
}

QString RecoveryEntryScreen::errorText() const
{
    return errorTextOf(error_);
}

bool RecoveryEntryScreen::keyringNeeded() const
{
    return keyringNeededBy(sync_);
}

bool RecoveryEntryScreen::keyringLocked() const
{
    return keyringLockedFor(sync_);
}

QString RecoveryEntryScreen::completed(const QString &word) const
{
    // Only computes the new text; text_ and the analysis stay as they are until setText is called.
    return completeRecoveryWord(text_, word);
}

QString RecoveryEntryScreen::plain(const QString &text)
{
    return withoutDirectionControls(text);
}

QString RecoveryEntryScreen::unknownText() const
{
    QStringList shown = analysis_.unknownWords;
    // The ellipsis is added as one more entry, so it gets a separator too: "foo" and "bar" with
    // more to come give "foo, bar, …".
    if (analysis_.moreUnknownWords)
        shown << QString(QChar(0x2026));
    return shown.join(QStringLiteral(", "));
}

void RecoveryEntryScreen::submit()
{
    // Eleven words or an unknown one never reach the server.
    if (busy_ || !sync_ || !analysis_.ready)
        return;
    spawn(recover(analysis_.words), "recovering sync");
}

// Takes the words by value, since editing the field during the request replaces analysis_.
QCoro::Task<void> RecoveryEntryScreen::recover(QStringList words)
{
    QPointer<RecoveryEntryScreen> self(this);
    auto sync = sync_;
    busy_ = true;
    error_.reset();
    emit changed();
    const std::exception_ptr failure = (co_await outcomeOf(sync->recover(std::move(words)))).failure;
    const std::optional<AccountError> error = shownError(*sync, failure);
    if (!self)
        co_return;
    busy_ = false;
    error_ = error;
    emit changed();
    if (!failure)
        emit joined();
}

// Sync screen

SyncScreen::SyncScreen(QObject *parent)
    : QObject(parent)
{
    sync_ = registrySync();
    // Looked up apart from the controller, so without a device list the screen still shows the
    // status and offers the chain's actions.
    try {
        devices_ = serviceLocator().get<DevicesCubit>();
    } catch (const std::exception &error) {
        qCWarning(lcSyncScreens) << "sync screen without device list:" << error.what();
    }
    attach();
}

SyncScreen::SyncScreen(std::shared_ptr<SyncCubit> sync, std::shared_ptr<DevicesCubit> devices, QObject *parent)
    : QObject(parent)
    , sync_(std::move(sync))
    , devices_(std::move(devices))
{
    attach();
}

SyncScreen::~SyncScreen()
{
    // Only the device list is closed; the controller is shared by the application and must go on.
    if (devices_)
        devices_->close();
}

void SyncScreen::attach()
{
    if (sync_)
        connect(sync_.get(), &StateHolder::changed, this, &SyncScreen::statusChanged);
    connect(Texts::instance(), &Texts::languageChanged, this, [this] {
        emit statusChanged();
        emit devicesChanged();
    });
    // Connected before loading, so that changes made by the load reach the view from the start.
    if (devices_) {
        connect(devices_.get(), &StateHolder::changed, this, &SyncScreen::devicesChanged);
        load();
    }
}

bool SyncScreen::signedIn() const
{
    return sync_ && sync_->signedIn();
}

bool SyncScreen::syncing() const
{
    return sync_ && sync_->syncing();
}

QString SyncScreen::statusText() const
{
    return sync_ ? SyncLabels::syncStatusText(texts(), sync_->state()) : QString();
}

bool SyncScreen::statusFailed() const
{
    return sync_ && sync_->state().error.has_value();
}

QString SyncScreen::deviceSymbol(const std::optional<QString> &deviceName)
{
    const QString name = deviceName.value_or(QString()).toLower();
    // Substring tests in a fixed order, so the first match wins: "Android Web" gives "phone", not
    // "globe".
    if (name.contains(QLatin1String("android")) || name.contains(QLatin1String("ios")))
        return QStringLiteral("phone");
    if (name.contains(QLatin1String("web")))
        return QStringLiteral("globe");
    return QStringLiteral("computer");
}

QVariantList SyncScreen::devices() const
{
    QVariantList list;
    // Not loaded and loaded without entries both give an empty list here; devicesLoaded() tells
    // them apart.
    if (!devices_ || !devices_->state().devices)
        return list;
    for (const SyncDevice &device : *devices_->state().devices) {
        const QString title = device.deviceName.value_or(texts().syncDeviceUnnamed());
        const QString subtitle = device.current
            ? texts().syncThisDevice()
            : texts().syncDeviceLastUsed(SyncLabels::syncTimeText(texts(), toLocalDateTime(device.lastUsedAt)));
        list.append(QVariantMap{{QStringLiteral("id"), device.id},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("symbol"), deviceSymbol(device.deviceName)},
                                {QStringLiteral("current"), device.current}});
    }
    return list;
}

bool SyncScreen::devicesLoaded() const
{
    return devices_ && devices_->state().devices.has_value();
}

QString SyncScreen::devicesErrorText() const
{
    // Once a list is held, an error beside it is not shown through this property.
    if (!devices_ || devices_->state().devices)
        return {};
    return errorTextOf(devices_->state().error);
}

void SyncScreen::load()
{
    if (devices_)
        spawn(devices_->load(), "loading the devices");
}

void SyncScreen::syncNow()
{
    // Needs no outcomeOf, because the controller's syncNow reports failures in its status.
    if (sync_ && !sync_->syncing())
        spawn(sync_->syncNow(), "syncing");
}

void SyncScreen::remove(const QString &id)
{
    if (!devices_ || !devices_->state().devices)
        return;
    // The id is looked up in the list held now; one that is no longer there is ignored without a
    // signal.
    for (const SyncDevice &device : *devices_->state().devices) {
        if (device.id == id) {
            spawn(removing(device), "removing a device");
            // Leaves the loop at once: the removal has already started and may replace the list
            // being walked, which is also why removing() takes its own copy of the device.
            return;
        }
    }
}

QCoro::Task<void> SyncScreen::removing(SyncDevice device)
{
    QPointer<SyncScreen> self(this);
    auto devices = devices_;
    // The device list reports a failure that is not the account layer's
    // itself and gives it as unexpected.
    const std::exception_ptr failure = (co_await outcomeOf(devices->remove(std::move(device)))).failure;
    if (self && failure)
        emit removeFailed(errorTextOf(accountErrorOf(failure)));
}

void SyncScreen::signOut()
{
    if (sync_)
        spawn(leaving(), "leaving sync");
}

QCoro::Task<void> SyncScreen::leaving()
{
    // No QPointer is needed, as nothing of the screen is used after the await.
    auto sync = sync_;
    // Leaving always ends signed out; whatever else fails is only reported.
    shownError(*sync, (co_await outcomeOf(sync->signOut())).failure);
}

void SyncScreen::deleteChain()
{
    if (!sync_ || deleting_)
        return;
    // Set before the task is spawned; deletingChain() clears it on success and failure alike.
    deleting_ = true;
    emit deletingChanged();
    spawn(deletingChain(), "deleting sync");
}

QCoro::Task<void> SyncScreen::deletingChain()
{
    QPointer<SyncScreen> self(this);
    auto sync = sync_;
    const std::exception_ptr failure = (co_await outcomeOf(sync->deleteChain())).failure;
    const std::optional<AccountError> error = shownError(*sync, failure);
    if (!self)
        co_return;
    // Cleared before the result is announced, so a handler of deleteFailed can call deleteChain()
    // again without being ignored.
    deleting_ = false;
    emit deletingChanged();
    if (error)
        emit deleteFailed(errorTextOf(error));
    else
        emit deleted();
}

QStringList SyncScreen::recoveryPhrase() const
{
    return sync_ ? sync_->recoveryPhrase().value_or(QStringList()) : QStringList();
}

// Leaving before the data wipe

SyncLeaving::SyncLeaving(QObject *parent)
    : SyncLeaving(registrySync(), parent)
{
}

SyncLeaving::SyncLeaving(std::shared_ptr<SyncCubit> sync, QObject *parent)
    : QObject(parent)
    , sync_(std::move(sync))
{
    if (sync_) {
        connect(sync_.get(), &StateHolder::changed, this, &SyncLeaving::changed);
        // The stored sign-in has its own signal: when it turns out that nobody is signed in,
        // reading changes even if the status does not.
        connect(sync_.get(), &SyncCubit::signInReadChanged, this, &SyncLeaving::changed);
    }
}

SyncLeaving::~SyncLeaving() = default;

bool SyncLeaving::signedIn() const
{
    return sync_ && sync_->signedIn();
}

bool SyncLeaving::reading() const
{
    return sync_ && !sync_->signInRead();
}

void SyncLeaving::leave(bool deleteChain)
{
    if (busy_)
        return;
    // Signed out counts only once the stored sign-in has been read; until then the coroutine has
    // to wait. Without a controller both tests are false, so left() follows directly.
    if (!signedIn() && !reading()) {
        emit left();
        return;
    }
    spawn(leaving(deleteChain), "leaving sync before deleting all data");
}

QCoro::Task<void> SyncLeaving::leaving(bool deleteChain)
{
    QPointer<SyncLeaving> self(this);
    auto sync = sync_;
    busy_ = true;
    emit changed();
    if (!sync->signInRead()) {
        co_await sync->signInKnown();
        if (!self)
            co_return;
        // The wait settled it: nobody is signed in, so there is no chain to leave and the caller
        // may go on. Otherwise the chosen way of leaving runs below.
        if (!sync->signedIn()) {
            busy_ = false;
            emit changed();
            emit left();
            co_return;
        }
    }
    const std::exception_ptr failure =
        (co_await outcomeOf(deleteChain ? sync->deleteChain() : sync->signOut())).failure;
    const std::optional<AccountError> error = shownError(*sync, failure);
    if (!self)
        co_return;
    // Cleared before failed() or left(), so that the caller can try leave() again from its
    // handler.
    busy_ = false;
    emit changed();
    if (error)
        emit failed(errorTextOf(error));
    else
        emit left();
}

} // namespace korvel
