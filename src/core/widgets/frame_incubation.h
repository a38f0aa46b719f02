#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QQmlIncubationController>

class QQuickWindow;

namespace korvel {

// Builds what views make asynchronously (rows coming into a list's margin, a
// page made behind the curtain, a slow cover's shimmer) in slices of a third
// of a frame: one after each frame the window shows, and one each frame's
// time while it shows none. Qt's own controller builds, where the processor
// draws the window and nothing animates, in slices of two thirds of a frame,
// which leaves a frame drawn in between too little.
//
// Owned by `parent`, usually the engine it serves: a new engine for the same
// window (after a wipe) gets a new controller, and the old one goes with its
// engine.
class FrameIncubation final : public QObject, public QQmlIncubationController {
public:
    FrameIncubation(QQuickWindow *window, QObject *parent);

protected:
    void incubatingObjectCountChanged(int count) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void slice();

    QBasicTimer idle_;
    int sliceMs_ = 5;
    int frameMs_ = 16;
};

} // namespace korvel
