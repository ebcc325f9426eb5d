#pragma once
// A read-only stream over bytes that the caller keeps alive, handing out at most `piece` bytes per
// read: small pieces move a reader's buffer refills across every boundary; the default (all that
// is asked) feeds large inputs without copying them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/Stream.h"

class TSpanStream : public TStream {
public:
    explicit TSpanStream(std::string_view data, std::int64_t piece = std::numeric_limits<std::int64_t>::max())
        : FData(data), FPiece(piece) {}
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        const std::int64_t n = std::min({count, FPiece, static_cast<std::int64_t>(FData.size()) - FPos});
        if (n <= 0) return 0;
        std::memcpy(buffer, FData.data() + FPos, static_cast<std::size_t>(n));
        FPos += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FPos; }
    void SetSize(std::int64_t) override {}

private:
    std::string_view FData;
    std::int64_t FPiece;
    std::int64_t FPos = 0;
};
