/*
 * Line holds a mutex so concurrent callers cannot interleave, and it keeps the highest percent
 * seen; Within maps done of total items onto a span.
 */
#include "app/RunProgress.h"

#include <algorithm>

void TRunProgress::Line(int percent, const std::string& text) {
    std::lock_guard lock(FLock);
    FLast = std::max(FLast, std::clamp(percent, 0, 100));
    std::fprintf(FOut, "[%3d%%] %s\n", FLast, text.c_str());
    std::fflush(FOut);
}

int progress::Within(int from, int to, long long done, long long total) {
    if (total <= 0) return to;
    done = std::clamp(done, 0LL, total);
    // E.g. Within(10, 40, 1, 3) gives 10 + 30 * 1 / 3 = 20.
    return from + static_cast<int>((to - from) * done / total);
}
