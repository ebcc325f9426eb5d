#pragma once
// Repaints a widget "at once", but no more often than a screen can show: a repaint asked for
// within a frame (16 ms) of the last one is done when that frame ends, by a timer that the
// message processing of the running phase fires. A person sees every state the screen can
// show, and a run of tens of thousands of steps does not spend its time copying pixels.
#include <QElapsedTimer>
#include <QTimer>

class QWidget;

class TFrameLimiter {
public:
    explicit TFrameLimiter(QWidget* widget);
    // Repaints now, or at the end of the current frame.
    void Repaint();
    // Number of repaints done (for the benchmark's proof that the window follows the run).
    int Paints() const { return FPaints; }

    static constexpr int FrameMs = 16;

private:
    void PaintNow();
    QWidget* FWidget;
    QElapsedTimer FSinceLast;
    QTimer FPending;
    int FPaints = 0;
};
