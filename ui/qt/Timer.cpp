/*
 * Wraps a QTimer as a single-shot timer: the callback given at construction fires once after each
 * Start, and calling Start again restarts the countdown.
 */
#include "ui/Timer.h"

#include <QTimer>

struct TSingleShotTimer::TImpl {
    QTimer Timer;
};

TSingleShotTimer::TSingleShotTimer(std::function<void()> onTimeout) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Timer.setSingleShot(true);
    QObject::connect(&FImpl->Timer, &QTimer::timeout, std::move(onTimeout));
}

TSingleShotTimer::~TSingleShotTimer() = default;

void TSingleShotTimer::Start(int ms) { FImpl->Timer.start(ms); }

void TSingleShotTimer::Stop() { FImpl->Timer.stop(); }

bool TSingleShotTimer::Active() const { return FImpl->Timer.isActive(); }
