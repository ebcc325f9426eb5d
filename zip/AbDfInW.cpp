#include "AbDfInW.h"

#include <cstring>

TAbDfInputBuffer::TAbDfInputBuffer() : FData(new std::uint8_t[kSize + kSlack]())
{
    Next = End = FData.get();
}

void TAbDfInputBuffer::Attach(TStream& source)
{
    FSource = &source;
    FAtEof = false;
    Next = End = FData.get();
}

bool TAbDfInputBuffer::Refill()
{
    if (FAtEof || !FSource) return false;
    std::uint8_t* base = FData.get();
    const std::size_t kept = static_cast<std::size_t>(End - Next);
    if (kept && Next != base) std::memmove(base, Next, kept);
    std::size_t filled = kept;
    // Keep reading until the buffer is full or the source ends: a source may return short counts
    // (a window at its limit, a pipe), and a half-empty buffer would push the decoder onto its slow path.
    while (filled < kSize) {
        const std::int64_t n = FSource->Read(base + filled, static_cast<std::int64_t>(kSize - filled));
        if (n <= 0) {
            FAtEof = true;
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    std::memset(base + filled, 0, kSlack);
    Next = base;
    End = base + filled;
    return filled > kept;
}
