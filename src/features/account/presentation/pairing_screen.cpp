/*
 * Translates the state of a PairingCubit into properties and signals for the view. attach() wires
 * up the account changes, the cubit's state and a countdown timer; from then on stateChanged() is
 * the central step, which refreshes the properties and announces an approval request or the end of
 * the pairing. Calls from the view are passed on to the cubit, and their results come back through
 * the state.
 */
#include "features/account/presentation/pairing_screen.h"

#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "features/account/presentation/account_labels.h"
#include "l10n/texts.h"

#include <QLoggingCategory>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcPairingScreen, "korvel.pairing.screen")
}

PairingScreen::PairingScreen(QObject *parent)
    : QObject(parent)
{
    try {
        cubit_ = serviceLocator().get<PairingCubit>();
    } catch (const std::exception &error) {
        // Only a program that was not wired up gets here.
        qCWarning(lcPairingScreen) << "pairing screen without state holder:" << error.what();
        // The cubit stays null and attach() is skipped. The getters then give false or empty
        // values and the calls from the view do nothing.
        return;
    }
    attach();
}

// The cubit must not be null, since attach() uses it without a check.
PairingScreen::PairingScreen(std::shared_ptr<PairingCubit> cubit, QObject *parent)
    : QObject(parent)
    , cubit_(std::move(cubit))
{
    attach();
}

PairingScreen::~PairingScreen()
{
    // Closed explicitly, because another holder of the shared pointer could keep the cubit alive
    // beyond the screen.
    if (cubit_)
        cubit_->close();
}

void PairingScreen::attach()
{
    // Read before listening, so the callback can tell joining or leaving a chain from a mere
    // change of the session.
    inChain_ = cubit_->account()->isSignedIn();
    accountChanges_ = cubit_->account()->changes().listen([this](const std::optional<AccountSession> &account) {
        if (account.has_value() == inChain_)
            return;
        inChain_ = account.has_value();
        emit inChainChanged();
        // The two keyring properties depend on inChain_ but are announced by changed().
        emit changed();
    });
    connect(cubit_.get(), &StateHolder::changed, this, &PairingScreen::stateChanged);
    countdownTimer_.setInterval(1000);
    connect(&countdownTimer_, &QTimer::timeout, this, &PairingScreen::tick);
    // The connection above has to exist first: start() may emit a state before this call returns.
    // The direct call below covers the initial state, which no signal announces.
    spawn(cubit_->start(), "starting a pairing");
    stateChanged();
}

QString PairingScreen::codeText() const
{
    return cubit_ && cubit_->state().shown ? cubit_->state().shown->code.text() : QString();
}

bool PairingScreen::busy() const
{
    return cubit_ && cubit_->state().busy;
}

QString PairingScreen::errorText() const
{
    if (!cubit_ || !cubit_->state().error)
        return {};
    return AccountLabels::accountErrorText(Texts::instance()->localizations(), *cubit_->state().error);
}

bool PairingScreen::done() const
{
    return cubit_ && cubit_->state().done;
}

bool PairingScreen::keyringNeeded() const
{
    return cubit_ && !inChain_ && !cubit_->account()->canKeepSignIn();
}

bool PairingScreen::keyringLocked() const
{
    return cubit_ && !inChain_ && cubit_->account()->keyringState() == KeyringState::locked;
}

// For example, 299 s gives "4:59", 65 s gives "1:05" and -3 s gives "0:00".
QString PairingScreen::durationText(std::chrono::seconds remaining)
{
    const qint64 seconds = std::max<qint64>(0, remaining.count());
    return QString::number(seconds / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Runs every second and also on each state change, so a new code shows its time at once and a
// removed code empties the text.
void PairingScreen::tick()
{
    QString next;
    if (cubit_ && cubit_->state().shown) {
        const auto remaining = std::chrono::duration_cast<std::chrono::seconds>(cubit_->state().shown->expiresAt
                                                                                - cubit_->account()->clock()->now());
        next = Texts::instance()->localizations().pairingExpiresIn(durationText(remaining));
    }
    // Several calls can fall within one second; the view is told only when the text differs.
    if (next != countdown_) {
        countdown_ = next;
        emit countdownChanged();
    }
}

void PairingScreen::stateChanged()
{
    const PairingState &state = cubit_->state();
    // A running timer is not started again, as that would restart its current second on each state
    // change.
    if (state.shown && !countdownTimer_.isActive())
        countdownTimer_.start();
    else if (!state.shown)
        countdownTimer_.stop();
    tick();
    emit changed();

    if (state.done) {
        // Later emissions of a done state must not send the confirmation twice.
        if (finished_)
            return;
        finished_ = true;
        const AppLocalizations &texts = Texts::instance()->localizations();
        // The role this device had in the pairing decides, not whether it is
        // signed in now: a device that just joined is signed in as well.
        const QString message = state.joined
            ? texts.syncConnected()
            : texts.pairingAdded(state.pairedDeviceName.value_or(texts.pairingUnknownDevice()));
        emit finished(message);
        return;
    }
    // Remembering the last request makes the question appear once per request: the change to busy
    // during an approval does not repeat it. Once the request is cleared, pending_ is empty again,
    // so scanning the same code later asks anew.
    if (state.pendingApproval != pending_) {
        pending_ = state.pendingApproval;
        if (pending_) {
            const AppLocalizations &texts = Texts::instance()->localizations();
            emit approvalRequested(state.pendingDeviceName.value_or(texts.pairingUnknownDevice()));
        }
    }
}

void PairingScreen::scanned(const QString &text)
{
    if (cubit_)
        spawn(cubit_->scanned(text), "handling a scanned code");
}

void PairingScreen::approve()
{
    if (cubit_)
        spawn(cubit_->approve(), "approving a device");
}

void PairingScreen::rejectPending()
{
    if (cubit_)
        cubit_->rejectPending();
}

} // namespace korvel
