// One-shot timers on the thread's message queue: SetTimer without a window, its procedure
// called by DispatchMessage from the message loop or ProcessMessages.
#include <windows.h>

#include <unordered_map>

#include "ui/Timer.h"

// Runs a callback once after a delay, using thread timers with no window. Start records the impl
// under its timer id in a shared map. When the timer fires, TimerProc looks the id up, kills the
// timer, drops the entry, clears Id and then calls OnTimeout, so the callback may call Start
// again. Stop and the destructor remove the entry.
struct TSingleShotTimer::TImpl {
    std::function<void()> OnTimeout;
    UINT_PTR Id = 0;
};

namespace {
std::unordered_map<UINT_PTR, TSingleShotTimer::TImpl*>& Timers() {
    static std::unordered_map<UINT_PTR, TSingleShotTimer::TImpl*> timers;
    return timers;
}

void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Timers().find(id);
    // An id no longer in the map belongs to a stopped timer; it is only killed.
    if (it == Timers().end()) {
        KillTimer(nullptr, id);
        return;
    }
    TSingleShotTimer::TImpl* timer = it->second;
    KillTimer(nullptr, id);
    Timers().erase(it);
    timer->Id = 0;
    timer->OnTimeout();
}
}  // namespace

TSingleShotTimer::TSingleShotTimer(std::function<void()> onTimeout) : FImpl(std::make_unique<TImpl>()) {
    FImpl->OnTimeout = std::move(onTimeout);
}

TSingleShotTimer::~TSingleShotTimer() { Stop(); }

void TSingleShotTimer::Start(int ms) {
    Stop();
    // A delay of 0 or less becomes 1 ms; SetTimer returns 0 on failure, which leaves the timer
    // inactive.
    FImpl->Id = SetTimer(nullptr, 0, static_cast<UINT>(ms > 0 ? ms : 1), TimerProc);
    if (FImpl->Id != 0) Timers()[FImpl->Id] = FImpl.get();
}

void TSingleShotTimer::Stop() {
    if (FImpl->Id == 0) return;
    KillTimer(nullptr, FImpl->Id);
    Timers().erase(FImpl->Id);
    FImpl->Id = 0;
}

bool TSingleShotTimer::Active() const { return FImpl->Id != 0; }
