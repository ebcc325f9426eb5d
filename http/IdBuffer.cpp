/*
 * Implements the byte FIFO. Reserve and Commit write at the tail, and Append pairs them with a
 * copy. Remove and Extract advance the head. Compact slides the live bytes back to offset 0,
 * running from Reserve when the tail lacks room and from Remove when the dead head exceeds the
 * live bytes.
 */
#include "IdBuffer.h"

#include <cstring>

std::uint8_t* TIdBuffer::Reserve(std::size_t n)
{
    // Compaction is tried before growing. When room is still short, storage grows by half or to
    // exactly FTail+n, whichever is larger: 8 full bytes and n=10 give max(12, 18) = 18.
    if (FData.size() - FTail < n) {
        Compact();
        if (FData.size() - FTail < n) {
            std::size_t want = FTail + n;
            std::size_t grown = FData.size() + FData.size() / 2;
            FData.resize(grown > want ? grown : want);
        }
    }
    return FData.data() + FTail;
}

void TIdBuffer::Commit(std::size_t n)
{
    FTail += n;
}

void TIdBuffer::Append(const void* data, std::size_t n)
{
    if (n == 0) return;
    std::memcpy(Reserve(n), data, n);
    Commit(n);
}

void TIdBuffer::Remove(std::size_t n)
{
    FHead += n;
    if (FHead == FTail) {
        FHead = FTail = 0;
    } else if (FHead > Size()) {
        Compact();  // the dead head outweighs the live bytes
    }
}

void TIdBuffer::Extract(void* out, std::size_t n)
{
    if (n) std::memcpy(out, Data(), n);
    Remove(n);
}

void TIdBuffer::Clear()
{
    FHead = FTail = 0;
}

std::ptrdiff_t TIdBuffer::IndexOf(std::uint8_t b, std::size_t from) const
{
    if (from >= Size()) return -1;
    const void* p = std::memchr(Data() + from, b, Size() - from);
    return p ? static_cast<const std::uint8_t*>(p) - Data() : -1;
}

void TIdBuffer::Compact()
{
    if (FHead == 0) return;
    std::size_t live = Size();
    if (live) std::memmove(FData.data(), FData.data() + FHead, live);
    FHead = 0;
    FTail = live;
}
