#include "ui/FrameLimiter.h"

#include <QWidget>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
// Every limiter alive; widgets and their limiters live on the window thread only.
std::unordered_set<TFrameLimiter*>& Limiters() {
    static std::unordered_set<TFrameLimiter*> limiters;
    return limiters;
}
}  // namespace

TFrameLimiter::TFrameLimiter(QWidget* widget, std::function<void()> beforePaint)
    : FWidget(widget), FBeforePaint(std::move(beforePaint)) {
    FPending.setSingleShot(true);
    QObject::connect(&FPending, &QTimer::timeout, [this] { PaintNow(); });
    Limiters().insert(this);
}

TFrameLimiter::~TFrameLimiter() { Limiters().erase(this); }

void TFrameLimiter::PaintAllPending() {
    // Over a copy, so that a paint handler that makes or drops a widget does no harm.
    const std::vector<TFrameLimiter*> limiters(Limiters().begin(), Limiters().end());
    for (TFrameLimiter* limiter : limiters) {
        if (Limiters().count(limiter) == 0 || !limiter->FPending.isActive()) continue;
        limiter->FPending.stop();
        limiter->PaintNow();
    }
}

void TFrameLimiter::Repaint() {
    if (!FSinceLast.isValid() || FSinceLast.elapsed() >= FrameMs) {
        FPending.stop();
        PaintNow();
    } else if (!FPending.isActive()) {
        FPending.start(static_cast<int>(FrameMs - FSinceLast.elapsed()));
    }
}

void TFrameLimiter::PaintNow() {
    FSinceLast.start();
    ++FPaints;
    if (FBeforePaint) FBeforePaint();
    if (FWidget->isVisible()) FWidget->repaint();
}
