#pragma once
// Growing byte FIFO: bytes are appended at the tail and taken from the head. Taking moves a head
// offset; the live bytes are moved to the front only when the dead head outweighs them, so that
// taking n bytes costs O(n) amortised and the storage never grows beyond twice the live bytes
// plus one append.
#include <cstddef>
#include <cstdint>
#include <vector>

class TIdBuffer {
public:
    std::size_t Size() const { return FTail - FHead; }
    bool Empty() const { return FTail == FHead; }
    const std::uint8_t* Data() const { return FData.data() + FHead; }

    // Room for at least n more bytes at the tail; returns where they go. Commit(k) then makes
    // k <= n of them live.
    std::uint8_t* Reserve(std::size_t n);
    void Commit(std::size_t n);
    void Append(const void* data, std::size_t n);

    // Drops n (<= Size()) bytes from the head.
    void Remove(std::size_t n);
    // Copies n (<= Size()) head bytes out and drops them.
    void Extract(void* out, std::size_t n);
    void Clear();

    // Offset (from the head) of the first byte b at or after offset from, or -1.
    std::ptrdiff_t IndexOf(std::uint8_t b, std::size_t from) const;

    std::size_t Capacity() const { return FData.size(); }

private:
    void Compact();

    std::vector<std::uint8_t> FData;  // storage; [FHead, FTail) holds the live bytes
    std::size_t FHead = 0;
    std::size_t FTail = 0;
};
