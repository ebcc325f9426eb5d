#pragma once
// Repaints a control "at once", but at most once a frame (33 ms, thirty frames a second, the pace
// of film): a repaint asked for within a frame of the last one is done when that frame ends, by
// a timer that the message processing of the running phase fires. A person sees the log and the
// bars move smoothly, and a run of tens of thousands of statements does not spend its time
// drawing: at sixty frames a second the drawing alone made a run of small scripts about a tenth
// slower.
#include <chrono>
#include <functional>

#include "ui/Timer.h"

class TFrameLimiter {
public:
    // paint repaints the control now (when it is on screen). beforePaint, when given, runs at
    // every frame, also while the control is hidden: the place for state that is as costly to
    // keep current as the pixels (a scroll bar's range).
    explicit TFrameLimiter(std::function<void()> paint, std::function<void()> beforePaint = nullptr);
    ~TFrameLimiter();
    TFrameLimiter(const TFrameLimiter&) = delete;
    TFrameLimiter& operator=(const TFrameLimiter&) = delete;
    // Repaints now, or at the end of the current frame.
    void Repaint();
    // Number of repaints done (for the benchmark's proof that the window follows the run).
    int Paints() const { return FPaints; }
    // Draws at once whatever every limiter holds back for the end of its frame. For the moment
    // before work that processes no messages (a wait for a service, a copy): the window then
    // shows the state that work starts from, not one of a frame earlier.
    static void PaintAllPending();

    static constexpr int FrameMs = 33;

private:
    using TClock = std::chrono::steady_clock;
    void PaintNow();
    std::function<void()> FPaint;
    std::function<void()> FBeforePaint;
    TClock::time_point FLast{};
    bool FPainted = false;
    TSingleShotTimer FPending;
    int FPaints = 0;
};
