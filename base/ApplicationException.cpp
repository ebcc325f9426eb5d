/*
 * Keeps one process-wide handler under a mutex. ApplicationHandleException copies the handler
 * under the lock and calls it outside the lock, so a handler may replace the handler without
 * deadlocking.
 */
#include "base/ApplicationException.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex gHandlerLock;
TApplicationExceptionHandler gHandler;
}  // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
    std::lock_guard lock(gHandlerLock);
    gHandler = std::move(handler);
}

void ApplicationHandleException(const std::exception& E) {
    TApplicationExceptionHandler handler;
    {
        std::lock_guard lock(gHandlerLock);
        handler = gHandler;
    }
    if (handler)
        handler(E);
    else
        std::fprintf(stderr, "%s\n", E.what());
}
