#pragma once
// A one-shot timer of the window's message loop: its handler runs once, from the message
// processing, when the time has passed. Lives on the window thread only.
#include <functional>
#include <memory>

class TSingleShotTimer {
public:
    explicit TSingleShotTimer(std::function<void()> onTimeout);
    ~TSingleShotTimer();
    TSingleShotTimer(const TSingleShotTimer&) = delete;
    TSingleShotTimer& operator=(const TSingleShotTimer&) = delete;
    // (Re)starts the timer: the handler runs after ms milliseconds.
    void Start(int ms);
    void Stop();
    bool Active() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};
