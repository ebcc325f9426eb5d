#include "ui/FrameLimiter.h"

#include <QWidget>
#include <utility>

TFrameLimiter::TFrameLimiter(QWidget* widget, std::function<void()> beforePaint)
    : FWidget(widget), FBeforePaint(std::move(beforePaint)) {
    FPending.setSingleShot(true);
    QObject::connect(&FPending, &QTimer::timeout, [this] { PaintNow(); });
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
