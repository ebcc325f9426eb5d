#pragma once
// Repaints a widget "at once", but no more often than a screen can show: a repaint asked for
// within a frame (16 ms) of the last one is done when that frame ends, by a timer that the
// message processing of the running phase fires. A person sees every state the screen can
// show, and a run of tens of thousands of steps does not spend its time copying pixels.
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class QWidget;

class TFrameLimiter {
public:
    // beforePaint, when given, runs at every frame, also while the widget is hidden: the place
    // for state that is as costly to keep current as the pixels (a scroll bar's range).
    explicit TFrameLimiter(QWidget* widget, std::function<void()> beforePaint = nullptr);
    // Repaints now, or at the end of the current frame.
    void Repaint();
    // Number of repaints done (for the benchmark's proof that the window follows the run).
    int Paints() const { return FPaints; }

    static constexpr int FrameMs = 16;

private:
    void PaintNow();
    QWidget* FWidget;
    std::function<void()> FBeforePaint;
    QElapsedTimer FSinceLast;
    QTimer FPending;
    int FPaints = 0;
};
