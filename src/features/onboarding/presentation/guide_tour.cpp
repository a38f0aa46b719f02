/*
 * Decides when a screen's guided tour or its one-time offer may show, and steps through the
 * running tour. Controls register themselves in one shared list and announce through a hub that
 * they can be seen. Such an announcement, like a change of host, properties, curtain, navigator or
 * popup layer, only requests an update. The requests merge into one deferred update(), which
 * renews its connections, checks that the screen is free and then asks for the offer or starts a
 * tour. A run lasts until finish() or dismiss(), and an application-wide event filter holds the
 * keyboard for that time.
 */
#include "features/onboarding/presentation/guide_tour.h"

#include "app/curtain_intro.h"
#include "app/curtain_painter.h"
#include "app/korvel_app_state.h"
#include "core/async/next_frame.h"
#include "core/async/task.h"
#include "features/onboarding/presentation/onboarding_cubit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <utility>

namespace korvel {

namespace {

// Holds the attached objects in order of creation. renderedTarget() takes the first match, so of
// two visible controls with the same step in one screen the older one wins.
QList<QPointer<GuideTargetAttached>> &targets()
{
    static QList<QPointer<GuideTargetAttached>> all;
    return all;
}

// Tests by class name, so no header of the stack view's own type is needed. Null gives false,
// which lets callers pass a missing parent.
bool isNavigator(const QQuickItem *item)
{
    return item && item->inherits("QQuickStackView");
}

QString shapeName(GuideShape shape)
{
    switch (shape) {
    case GuideShape::roundedRectangle:
        return QStringLiteral("roundedRectangle");
    case GuideShape::circle:
        return QStringLiteral("circle");
    case GuideShape::stadium:
        return QStringLiteral("stadium");
    }
    return {};
}

// Inverse of guideStepName() by linear search, so a step added to allGuideSteps() is found here
// without another table.
std::optional<GuideStep> stepFromName(const QString &name)
{
    for (GuideStep step : allGuideSteps()) {
        if (guideStepName(step) == name)
            return step;
    }
    return std::nullopt;
}

} // namespace

GuideTargetHub &GuideTargetHub::instance()
{
    static GuideTargetHub hub;
    return hub;
}

// An attachee that is no QQuickItem leaves item_ null. It stays in the list, but renderedTarget()
// passes over it.
GuideTargetAttached::GuideTargetAttached(QObject *attachee)
    : QObject(attachee)
    , item_(qobject_cast<QQuickItem *>(attachee))
{
    targets().append(this);
    if (item_) {
        // Only becoming visible is announced. Hiding needs no signal, because renderedTarget()
        // checks visibility anew on each call.
        connect(item_, &QQuickItem::visibleChanged, this, [this] {
            if (item_ && item_->isVisible())
                announce();
        });
        // An item without a window is not a possible target, so entering one can make it eligible
        // without any change of visibility.
        connect(item_, &QQuickItem::windowChanged, this, &GuideTargetAttached::announce);
    }
}

GuideTargetAttached::~GuideTargetAttached()
{
    targets().removeAll(this);
    targets().removeAll(nullptr);
}

// An unknown name is kept as the property's value but leaves step_ empty, so the control takes
// part in no tour and announce() stays silent.
void GuideTargetAttached::setStepName(const QString &name)
{
    if (name == stepName_)
        return;
    stepName_ = name;
    step_ = stepFromName(name);
    if (!step_)
        qWarning().noquote() << "GuideTarget: no tour step" << name;
    Q_EMIT stepChanged();
    announce();
}

void GuideTargetAttached::announce()
{
    if (step_)
        Q_EMIT GuideTargetHub::instance().targetAppeared();
}

GuideTargetAttached *GuideTarget::qmlAttachedProperties(QObject *object)
{
    return new GuideTargetAttached(object);
}

// Climbs the parents until the next one up is a navigator or the window's content item. For a
// button in a column in a page of a stack view the result is the page. With nested navigators the
// innermost one decides, an item outside any window yields its topmost ancestor, and null yields
// null.
QQuickItem *GuideTarget::scopeOf(const QQuickItem *item)
{
    const QQuickItem *at = item;
    while (at) {
        QQuickItem *parent = at->parentItem();
        if (isNavigator(parent))
            return const_cast<QQuickItem *>(at);
        // The window's own root: the item below it is the scope.
        if (!parent || (at->window() && parent == at->window()->contentItem()))
            return const_cast<QQuickItem *>(at);
        at = parent;
    }
    return nullptr;
}

// A control counts only when it is in a window, visible and larger than zero both ways, since a
// highlight needs an area to surround. Comparing scopes keeps apart two pages of one navigator
// that both hold the same step.
QQuickItem *GuideTarget::renderedTarget(GuideStep step, const QQuickItem *scope)
{
    if (!scope)
        return nullptr;
    for (const QPointer<GuideTargetAttached> &target : std::as_const(targets())) {
        if (!target || target->step() != step)
            continue;
        QQuickItem *item = target->item();
        if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
            continue;
        if (scopeOf(item) == scope)
            return item;
    }
    return nullptr;
}

// The hub does not say which target appeared, so a target in any screen wakes every controller.
// update() then finds out whether it matters here.
GuideTourController::GuideTourController(QObject *parent)
    : QObject(parent)
{
    connect(&GuideTargetHub::instance(), &GuideTargetHub::targetAppeared, this, &GuideTourController::scheduleUpdate);
}

GuideTourController::~GuideTourController()
{
    if (running_)
        QCoreApplication::instance()->removeEventFilter(this);
}

// The old host's signals are cut before the switch, so a former host can no longer request
// updates. Connections to things found through the host are renewed by follow() in the next
// update.
void GuideTourController::setHost(QQuickItem *host)
{
    if (host_ == host)
        return;
    if (host_)
        disconnect(host_, nullptr, this, nullptr);
    host_ = host;
    if (host_) {
        connect(host_, &QQuickItem::windowChanged, this, &GuideTourController::scheduleUpdate);
        connect(host_, &QQuickItem::visibleChanged, this, &GuideTourController::scheduleUpdate);
    }
    Q_EMIT hostChanged();
    scheduleUpdate();
}

QStringList GuideTourController::tourNames() const
{
    QStringList names;
    for (GuideTour tour : tours_)
        names << guideTourName(tour);
    return names;
}

// Unknown names are dropped with a warning and the rest keep their order. The comparison comes
// after this filtering, so a list that differs only in unknown names emits nothing.
void GuideTourController::setTourNames(const QStringList &names)
{
    QList<GuideTour> tours;
    for (const QString &name : names) {
        if (const std::optional<GuideTour> tour = guideTourFromName(name))
            tours << *tour;
        else
            qWarning().noquote() << "GuideTourHost: no tour" << name;
    }
    if (tours == tours_)
        return;
    tours_ = tours;
    Q_EMIT toursChanged();
    scheduleUpdate();
}

void GuideTourController::setOffer(bool offer)
{
    if (offer_ == offer)
        return;
    offer_ = offer;
    Q_EMIT offerChanged();
    scheduleUpdate();
}

QObject *GuideTourController::cubitObject() const
{
    return cubit_.data();
}

// Any assignment, even of null or of an object of another type, counts as set. From then on
// currentCubit() no longer looks for the root state's holder.
void GuideTourController::setCubit(QObject *cubit)
{
    cubitSet_ = true;
    auto *onboarding = qobject_cast<OnboardingCubit *>(cubit);
    if (onboarding == cubit_)
        return;
    cubit_ = onboarding;
    Q_EMIT cubitChanged();
    scheduleUpdate();
}

// Until this point scheduleUpdate() ignores requests, so properties assigned one after another
// during creation cannot start a tour with half of them set.
void GuideTourController::componentComplete()
{
    completed_ = true;
    scheduleUpdate();
}

// Without an explicit cubit the root state is looked up on each call, as the host may have moved
// or the root may have replaced its holder. cubitChanged is emitted only when the result differs.
OnboardingCubit *GuideTourController::currentCubit()
{
    if (cubitSet_)
        return cubit_;
    KorvelAppState *root = host_ ? KorvelAppState::of(host_) : nullptr;
    OnboardingCubit *found = root ? root->onboarding() : nullptr;
    if (found != cubit_) {
        cubit_ = found;
        Q_EMIT cubitChanged();
    }
    return cubit_;
}

// Non-null only when the host's screen sits directly in a navigator. A host outside one has a
// scope too, but that scope's parent is something else.
QObject *GuideTourController::navigator() const
{
    QQuickItem *scope = GuideTarget::scopeOf(host_);
    QQuickItem *parent = scope ? scope->parentItem() : nullptr;
    return isNavigator(parent) ? parent : nullptr;
}

namespace {
// The layer that popups open in; made with the window's first popup.
QQuickItem *popupLayerOf(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}
} // namespace

// Connects to whatever the next update depends on, as it is now: the state
// holder, the curtain, the navigator, the window and its popup layer.
void GuideTourController::follow()
{
    OnboardingCubit *cubit = currentCubit();
    // Passing true creates the attached object if the host has none yet, so there is something to
    // connect to.
    QObject *curtain = host_ ? qmlAttachedPropertiesObject<CurtainIntro>(host_.data(), true) : nullptr;
    QObject *stack = navigator();
    QQuickWindow *window = host_ ? host_->window() : nullptr;
    QQuickItem *overlay = popupLayerOf(window);
    // Nothing has changed in most updates, and returning here avoids duplicate connections. The
    // followed pointers turn null when their object dies, so a replacement is noticed even if it
    // reuses the old address.
    if (cubit == followedCubit_ && curtain == followedCurtain_ && stack == followedNavigator_ && window == followedWindow_
        && overlay == followedOverlay_)
        return;
    // One difference renews the whole set, which is simpler than tracking which connection belongs
    // to which object.
    for (const QMetaObject::Connection &connection : std::as_const(following_))
        disconnect(connection);
    following_.clear();
    followedCubit_ = cubit;
    followedCurtain_ = curtain;
    followedNavigator_ = stack;
    followedWindow_ = window;
    followedOverlay_ = overlay;
    if (cubit)
        following_ << connect(cubit, &StateHolder::changed, this, &GuideTourController::scheduleUpdate);
    if (auto *attached = qobject_cast<CurtainIntroAttached *>(curtain))
        following_ << connect(attached, &CurtainIntroAttached::isOpenChanged, this, &GuideTourController::scheduleUpdate);
    // A popup's scrim leaves the layer when the popup has closed.
    if (overlay)
        following_ << connect(overlay, &QQuickItem::childrenChanged, this, &GuideTourController::scheduleUpdate);
    if (stack) {
        // The navigator is known only as a QObject, hence the connection by name. scheduleUpdate()
        // must stay visible to the meta-object system, or this connection fails at run time and
        // not when building.
        following_ << connect(stack, SIGNAL(currentItemChanged()), this, SLOT(scheduleUpdate()));
        following_ << connect(stack, SIGNAL(busyChanged()), this, SLOT(scheduleUpdate()));
    }
}

bool GuideTourController::curtainOpen() const
{
    return !host_ || CurtainIntro::isOpenOf(host_);
}

// A screen outside any navigator has nothing that could replace it and counts as current.
bool GuideTourController::routeCurrent() const
{
    QObject *stack = navigator();
    if (!stack)
        return true;
    // The navigator is busy while any screen enters or leaves.
    return stack->property("currentItem").value<QQuickItem *>() == GuideTarget::scopeOf(host_)
           && !stack->property("busy").toBool();
}

// Reads the layer stored by follow(), so follow() has to run first in the same update.
bool GuideTourController::screenCovered() const
{
    // Modal popups darken the window with a scrim of their own in the popup
    // layer, beside the popup's item; tool tips and the tour's bubble have none.
    const QQuickItem *overlay = followedOverlay_;
    if (!overlay || !overlay->isVisible())
        return false;
    for (QQuickItem *child : overlay->childItems()) {
        if (child->isVisible() && !child->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

// Merges requests: when ten controls of a page appear together, the first sets scheduled_ and the
// other nine return at once, so update() runs once for all of them.
void GuideTourController::scheduleUpdate()
{
    if (scheduled_ || !completed_)
        return;
    scheduled_ = true;
    // The timer inside the frame callback has no receiver that would cancel it, so the callback
    // itself checks that the controller still exists.
    QPointer<GuideTourController> self(this);
    auto run = [self] {
        if (!self)
            return;
        // Cleared before update(), so that a change caused by the update can request another one.
        self->scheduled_ = false;
        self->update();
    };
    QQuickWindow *window = host_ ? host_->window() : nullptr;
    // A window that is not exposed may draw no frame for a long time, so the other branch waits
    // only for the event loop.
    if (window && window->isExposed()) {
        // After the next frame: the screen's layout is placed by then.
        afterNextFrame(window, this, [run](bool) {
            // Out of the waiter before anything is shown.
            QTimer::singleShot(0, run);
        });
    } else {
        QTimer::singleShot(0, this, run);
    }
}

void GuideTourController::update()
{
    // Runs before any early return. If the screen is not ready now, the change that makes it ready
    // must still be able to wake the controller.
    follow();
    // An open offer or a running tour blocks further starts, so there is one at a time per
    // controller.
    if (!host_ || !host_->window() || !host_->isVisible() || offering_ || running_)
        return;
    if (!curtainOpen())
        return;
    if (!routeCurrent() || screenCovered())
        return;
    OnboardingCubit *cubit = currentCubit();
    if (!cubit || cubit->isClosed())
        return;
    const OnboardingProgress &progress = cubit->state();
    // The offer comes before any tour. Nothing further happens until answerOffer() resets
    // offering_, so the view must answer each request, also when its dialog closes without a
    // choice.
    if (offer_ && !progress.offerAnswered) {
        offering_ = true;
        Q_EMIT offeringChanged();
        Q_EMIT offerRequested();
        return;
    }
    if (!progress.toursEnabled)
        return;
    const QQuickItem *scope = GuideTarget::scopeOf(host_);
    // Takes the first unseen tour with a control on show. If a tour has three steps and one
    // control is hidden, it runs with two; if none is shown, the tour stays unseen and the next
    // one is tried.
    for (GuideTour tour : std::as_const(tours_)) {
        if (progress.seenTours.contains(tour))
            continue;
        QList<GuideStep> rendered;
        for (GuideStep step : stepsOf(tour)) {
            if (GuideTarget::renderedTarget(step, scope))
                rendered << step;
        }
        if (!rendered.isEmpty()) {
            start(tour, rendered);
            return;
        }
    }
}

void GuideTourController::start(GuideTour tour, const QList<GuideStep> &steps)
{
    OnboardingCubit *cubit = currentCubit();
    std::set<GuideTour> started{tour};
    // Another tour of this screen whose every step is part of this run counts
    // as seen too.
    for (GuideTour other : std::as_const(tours_)) {
        if (other == tour || cubit->state().seenTours.contains(other) || !cubit->state().toursEnabled)
            continue;
        // With steps A, B and C in this run, a tour made of B and C is marked as seen too, while
        // one made of C and D is not and can still run later.
        bool covered = true;
        for (GuideStep step : stepsOf(other))
            covered = covered && steps.contains(step);
        if (covered)
            started.insert(other);
    }
    // Steps and index are in place before setRunning(), because runningChanged also announces the
    // step count and bindings read it at once.
    steps_ = steps;
    stepIndex_ = 0;
    // Where the keyboard goes back to afterwards; a tour that follows one
    // still fading out keeps the first one's.
    QQuickWindow *window = host_ ? host_->window() : nullptr;
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    // If the focus is still inside the overlay of the previous tour, it is not a control of the
    // screen, and the remembered one is kept.
    if (!(keyScope_ && focused && (focused == keyScope_ || keyScope_->isAncestorOf(focused))))
        focusBeforeTour_ = focused;
    setRunning(true);
    Q_EMIT stepChanged();
    spawn(cubit->toursStarted(started), "tours started");
}

// The filter sits on the application object to see keys before any item does. It is installed only
// during a run, as it is called for every event of the GUI thread.
void GuideTourController::setRunning(bool running)
{
    if (running_ == running)
        return;
    running_ = running;
    if (running)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    Q_EMIT runningChanged();
}

QVariantMap GuideTourController::stepInfo() const
{
    // finish() and dismiss() clear the steps but leave the index, so both have to be checked
    // before the list is read.
    if (!running_ || stepIndex_ < 0 || stepIndex_ >= steps_.size())
        return {};
    const GuideStep step = steps_.at(stepIndex_);
    const GuideStepInfo &info = infoOf(step);
    return {{QStringLiteral("name"), guideStepName(step)},
            {QStringLiteral("titleKey"), QString::fromLatin1(info.titleKey)},
            {QStringLiteral("messageKey"), QString::fromLatin1(info.messageKey)},
            {QStringLiteral("shape"), shapeName(info.shape)},
            {QStringLiteral("radius"), info.radius}};
}

void GuideTourController::setKeyScope(QQuickItem *scope)
{
    if (keyScope_ == scope)
        return;
    keyScope_ = scope;
    Q_EMIT keyScopeChanged();
}

void GuideTourController::returnFocus()
{
    // Taken out at once, so a second call finds nothing to restore.
    QPointer<QQuickItem> before = std::exchange(focusBeforeTour_, nullptr);
    // Focus is given back only if the control is visible, enabled and in the host's window and
    // screen, and that screen is current. Otherwise the focus stays where it is.
    if (running_ || !before || !host_ || !before->isVisible() || !before->isEnabled() || before->window() != host_->window()
        || !routeCurrent() || GuideTarget::scopeOf(before) != GuideTarget::scopeOf(host_))
        return;
    // The tour held every key and pointer: nothing was chosen meanwhile.
    before->forceActiveFocus(Qt::OtherFocusReason);
}

// Searched anew on each read, so it can become null during a run when the step's control is hidden
// or destroyed.
QQuickItem *GuideTourController::target() const
{
    if (!running_ || stepIndex_ < 0 || stepIndex_ >= steps_.size())
        return nullptr;
    return GuideTarget::renderedTarget(steps_.at(stepIndex_), GuideTarget::scopeOf(host_));
}

// A second answer to the same offer is ignored. The cubit's state change then triggers the update
// that can start the first tour.
void GuideTourController::answerOffer(bool accepted)
{
    if (!offering_)
        return;
    offering_ = false;
    Q_EMIT offeringChanged();
    if (OnboardingCubit *cubit = currentCubit())
        spawn(cubit->answerOffer(accepted), "tour offer");
}

void GuideTourController::next()
{
    if (!running_)
        return;
    // With three steps, next() at index 2 ends the tour instead of moving on.
    if (stepIndex_ + 1 >= steps_.size()) {
        finish();
        return;
    }
    ++stepIndex_;
    Q_EMIT stepChanged();
}

void GuideTourController::previous()
{
    if (!running_ || stepIndex_ == 0)
        return;
    --stepIndex_;
    Q_EMIT stepChanged();
}

// Nothing is saved here, since start() has already recorded the tour as seen.
void GuideTourController::finish()
{
    steps_.clear();
    setRunning(false);
    Q_EMIT stepChanged();
    // The next unseen tour of this screen follows at once.
    scheduleUpdate();
}

// Unlike finish(), this requests no update for a following tour: tourSkipped() switches tours off,
// and update() stops at that flag.
void GuideTourController::dismiss()
{
    if (!running_)
        return;
    steps_.clear();
    setRunning(false);
    Q_EMIT stepChanged();
    if (OnboardingCubit *cubit = currentCubit())
        spawn(cubit->tourSkipped(), "tour skipped");
}

// Returning true swallows the event, while false lets it travel on to its receiver. Events other
// than keys, and keys for other windows, pass through untouched.
bool GuideTourController::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!running_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    // Only keys meant for this screen's window.
    QQuickWindow *window = host_ ? host_->window() : nullptr;
    auto *item = qobject_cast<QQuickItem *>(watched);
    if (!window || (watched != window && !(item && item->window() == window)))
        return QObject::eventFilter(watched, event);
    // The tour has the keyboard to itself: no shortcut of the screen below
    // runs, and no key reaches a control under the dimming (Tab stays in
    // the bubble).
    if (type == QEvent::ShortcutOverride) {
        // Qt asks with this event before it runs a shortcut. Accepting it claims the key as
        // ordinary input, and the key press that follows is then handled below.
        event->accept();
        return true;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    // Combinations with these modifiers are swallowed without effect. Shift is not among them, so
    // Shift+Tab still walks backwards.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    // Tab walks the bubble's buttons; Enter and Space press the one it is on.
    QQuickItem *focused = window->activeFocusItem();
    const bool inBubble = keyScope_ && focused && (focused == keyScope_ || keyScope_->isAncestorOf(focused));
    // The overlay itself may hold the focus without any button being chosen. Enter then moves the
    // tour on, whereas on a button inside the overlay it is passed through and presses that
    // button.
    const bool onButton = inBubble && focused != keyScope_;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (inBubble)
            return false;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onButton)
            return false;
        break;
    default:
        break;
    }
    // Actions happen on the press. The release is swallowed too, so that no control below receives
    // half of a key stroke.
    if (type == QEvent::KeyRelease)
        return true;
    switch (key->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        // Ignoring repeats keeps a held key from racing through the steps and ending the tour.
        if (!key->isAutoRepeat())
            next();
        break;
    case Qt::Key_Left:
        if (!key->isAutoRepeat())
            previous();
        break;
    default:
        break;
    }
    return true;
}

} // namespace korvel
