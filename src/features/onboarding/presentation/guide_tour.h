#pragma once

#include "features/onboarding/domain/onboarding_progress.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class OnboardingCubit;

// `GuideTarget.step: "settings"` on a control marks it as that step of the
// guided tour. The outline of its highlight and its bubble texts come from
// the step.
class GuideTargetAttached final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString step READ stepName WRITE setStepName NOTIFY stepChanged)
public:
    explicit GuideTargetAttached(QObject *attachee);
    ~GuideTargetAttached() override;

    QString stepName() const { return stepName_; }
    void setStepName(const QString &name);
    std::optional<GuideStep> step() const { return step_; }
    QQuickItem *item() const { return item_; }

Q_SIGNALS:
    void stepChanged();

private:
    void announce();

    QPointer<QQuickItem> item_;
    QString stepName_;
    std::optional<GuideStep> step_;
};

class GuideTarget : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("GuideTarget is an attached property")
    QML_ATTACHED(GuideTargetAttached)
public:
    using QObject::QObject;
    static GuideTargetAttached *qmlAttachedProperties(QObject *object);

    // The control of `step` shown in the screen of `scope`, or null.
    static QQuickItem *renderedTarget(GuideStep step, const QQuickItem *scope);
    // The screen an item belongs to: the navigator's page that holds it, or
    // its topmost item outside any navigator.
    static QQuickItem *scopeOf(const QQuickItem *item);
};

// Tells every tour host that a target appeared (or showed again).
class GuideTargetHub final : public QObject {
    Q_OBJECT
public:
    static GuideTargetHub &instance();
Q_SIGNALS:
    void targetAppeared();
};

// The logic of a screen's tour host: it offers the tour once (if the screen
// may) and starts the screen's first unseen tour whose controls are shown,
// but only once the opening curtain has opened and the screen is the current
// one with its transitions done. While a tour runs it has the window's
// keyboard to itself: Enter or Right goes on, Left goes back, Escape
// dismisses it, Tab walks the bubble's buttons (Enter and Space then press
// the one it is on); every other key stops there. Dismissing turns every
// tour off. When a tour ends the keyboard goes back to the control that had
// it before. GuideTourHost.qml shows the offer, the highlight and the bubble.
class GuideTourController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The host item in the screen.
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    // Tour names ("library", "librarySearch", ...) in priority order.
    Q_PROPERTY(QStringList tours READ tourNames WRITE setTourNames NOTIFY toursChanged)
    Q_PROPERTY(bool offer READ offer WRITE setOffer NOTIFY offerChanged)
    // The app-wide OnboardingCubit; the root state's when not set.
    Q_PROPERTY(QObject *cubit READ cubitObject WRITE setCubit NOTIFY cubitChanged)
    Q_PROPERTY(bool offering READ offering NOTIFY offeringChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY runningChanged)
    // {name, titleKey, messageKey, shape ("roundedRectangle", "circle",
    // "stadium"), radius} of the step on show.
    Q_PROPERTY(QVariantMap step READ stepInfo NOTIFY stepChanged)
    Q_PROPERTY(QQuickItem *target READ target NOTIFY stepChanged)
    // The running tour's overlay: the keys of Tab, and of the bubble's
    // button it leads to, go there.
    Q_PROPERTY(QQuickItem *keyScope READ keyScope WRITE setKeyScope NOTIFY keyScopeChanged)
public:
    explicit GuideTourController(QObject *parent = nullptr);
    ~GuideTourController() override;

    QQuickItem *host() const { return host_; }
    void setHost(QQuickItem *host);
    QStringList tourNames() const;
    void setTourNames(const QStringList &names);
    bool offer() const { return offer_; }
    void setOffer(bool offer);
    QObject *cubitObject() const;
    void setCubit(QObject *cubit);
    bool offering() const { return offering_; }
    bool running() const { return running_; }
    int stepIndex() const { return stepIndex_; }
    int stepCount() const { return int(steps_.size()); }
    QVariantMap stepInfo() const;
    QQuickItem *target() const;
    QQuickItem *keyScope() const { return keyScope_; }
    void setKeyScope(QQuickItem *scope);

    // The offer dialog closed with this answer (false also when it closed
    // without one).
    Q_INVOKABLE void answerOffer(bool accepted);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // Skip, Escape or back navigation.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void scheduleUpdate();
    // The overlay has gone: the control that had the keyboard before the
    // tour gets it back, when it is still shown in this screen.
    Q_INVOKABLE void returnFocus();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void hostChanged();
    void toursChanged();
    void offerChanged();
    void cubitChanged();
    void offeringChanged();
    void runningChanged();
    void stepChanged();
    void keyScopeChanged();
    // The view shows the offer dialog and answers with answerOffer().
    void offerRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void start(GuideTour tour, const QList<GuideStep> &steps);
    void finish();
    void setRunning(bool running);
    OnboardingCubit *currentCubit();
    void follow();
    bool curtainOpen() const;
    bool routeCurrent() const;
    // A dialog over the screen (the wipe report, a notice) hides it.
    bool screenCovered() const;
    QObject *navigator() const;

    QPointer<QQuickItem> host_;
    QList<GuideTour> tours_;
    bool offer_ = false;
    QPointer<OnboardingCubit> cubit_;
    bool cubitSet_ = false;
    QPointer<OnboardingCubit> followedCubit_;
    QPointer<QObject> followedCurtain_;
    QPointer<QObject> followedNavigator_;
    QPointer<QQuickWindow> followedWindow_;
    QPointer<QQuickItem> followedOverlay_;
    QList<QMetaObject::Connection> following_;
    bool completed_ = false;
    bool offering_ = false;
    bool running_ = false;
    bool scheduled_ = false;
    QList<GuideStep> steps_;
    int stepIndex_ = 0;
    QPointer<QQuickItem> keyScope_;
    QPointer<QQuickItem> focusBeforeTour_;
};

} // namespace korvel
