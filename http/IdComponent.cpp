/*
 * Keeps a nesting count per work mode and turns it into events, or forwards every work call
 * unchanged to WorkTarget, whose own counts and handlers then apply.
 */
#include "IdComponent.h"

void TIdComponent::BeginWork(TWorkMode mode, std::int64_t size)
{
    if (WorkTarget) {
        WorkTarget->BeginWork(mode, size);
        return;
    }
    TWorkInfo& info = Info(mode);
    if (++info.Level == 1) {
        info.Max = size;
        info.Count = 0;
        if (OnWorkBegin) OnWorkBegin(this, mode, size);
    }
}

void TIdComponent::DoWork(TWorkMode mode, std::int64_t count)
{
    if (WorkTarget) {
        WorkTarget->DoWork(mode, count);
        return;
    }
    TWorkInfo& info = Info(mode);
    if (info.Level < 1) return;
    info.Count += count;
    if (OnWork) OnWork(this, mode, info.Count);
}

void TIdComponent::EndWork(TWorkMode mode)
{
    if (WorkTarget) {
        WorkTarget->EndWork(mode);
        return;
    }
    TWorkInfo& info = Info(mode);
    if (info.Level < 1) return;  // unbalanced end: nothing open to close
    // Level is zeroed before OnWorkEnd runs, so a handler that calls BeginWork opens a fresh
    // outermost run. Without a handler, the decrement below reaches zero the same way.
    if (info.Level == 1 && OnWorkEnd) {
        info.Level = 0;
        OnWorkEnd(this, mode);
        return;
    }
    --info.Level;
}

void TIdComponent::DoStatus(TIdStatus status, const std::string& text)
{
    if (OnStatus) OnStatus(this, status, text);
}
