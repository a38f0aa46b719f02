#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class CurtainIntro;
class CurtainPainter;

// `CurtainIntro.isOpen` on any item: whether the nearest curtain above it has
// opened; true when there is none. It follows re-parenting (a screen pushed
// onto the navigator finds its curtain once it is placed).
class CurtainIntroAttached final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
public:
    explicit CurtainIntroAttached(QObject *attachee);
    bool isOpen() const { return open_; }

Q_SIGNALS:
    void isOpenChanged();

private:
    void resolve();

    QList<QMetaObject::Connection> watched_;
    QPointer<CurtainIntro> curtain_;
    bool open_ = true;
};

// The opening curtain over the whole application: it plays once per
// instance (at start-up and after a wipe, when a new generation builds a new
// curtain), 1700 ms, or 350 ms as a still picture that fades out when the
// desktop asks for reduced motion. While it plays, its painted layer lies over
// the children and swallows every pointer event; afterwards only the children
// remain. `drawn` turns true once a frame with the curtain has been shown:
// what lies behind it can then be built without delaying that first frame.
class CurtainIntro : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(CurtainIntroAttached)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(int duration READ duration NOTIFY reducedMotionChanged)
    Q_PROPERTY(bool drawn READ isDrawn NOTIFY drawnChanged)
    // The window's top safe-area inset in logical pixels.
    Q_PROPERTY(qreal topInset READ topInset WRITE setTopInset NOTIFY topInsetChanged)
public:
    static constexpr int fullDuration = 1700;
    static constexpr int reducedDuration = 350;

    explicit CurtainIntro(QQuickItem *parent = nullptr);
    ~CurtainIntro() override;

    bool isOpen() const { return open_; }
    bool isDrawn() const { return drawn_; }
    qreal progress() const { return progress_; }
    bool reducedMotion() const { return reducedMotion_; }
    int duration() const { return reducedMotion_ ? reducedDuration : fullDuration; }
    qreal topInset() const { return topInset_; }
    void setTopInset(qreal topInset);
    // The painted layer while the curtain plays; null once it is open.
    CurtainPainter *layer() const { return layer_; }

    // Whether the nearest curtain above `item` has opened; true without one.
    static bool isOpenOf(const QObject *item);
    static CurtainIntroAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void openChanged();
    void drawnChanged();
    void progressChanged();
    void reducedMotionChanged();
    void topInsetChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void start();
    void finish();
    void awaitFirstFrame();
    void setDrawn();

    QVariantAnimation controller_;
    QPointer<CurtainPainter> layer_;
    bool started_ = false;
    bool open_ = false;
    bool drawn_ = false;
    QMetaObject::Connection frameWatch_;
    bool reducedMotion_ = false;
    qreal progress_ = 0;
    qreal topInset_ = 0;
};

} // namespace korvel
