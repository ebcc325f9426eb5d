#include "ui/FrameLimiter.h"

#include <QWidget>

TFrameLimiter::TFrameLimiter(QWidget* widget) : FWidget(widget) {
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
    if (FWidget->isVisible()) FWidget->repaint();
}
