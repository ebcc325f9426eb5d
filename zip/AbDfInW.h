#pragma once
// Input side of the inflater: compressed bytes are pulled from a stream into one fixed buffer
// that the bit reader walks with raw pointers. Refill keeps the unread tail and appends, so the
// decoder sees one contiguous run [Next, End) and never a byte twice.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Stream.h"

class TAbDfInputBuffer {
public:
    static constexpr std::size_t kSize = 64 * 1024;  // bytes read from the source per refill (at most)
    static constexpr std::size_t kSlack = 16;        // tail kept zeroed so 8-byte loads never leave the buffer

    TAbDfInputBuffer();

    // Starts over on a new source; nothing of the previous one is kept.
    void Attach(TStream& source);

    // Moves [Next, End) to the front and appends what the source gives. Returns false when the
    // source is exhausted (the unread tail is then all there is).
    bool Refill();

    bool AtEof() const { return FAtEof; }

    const std::uint8_t* Next = nullptr;  // first unread byte
    const std::uint8_t* End = nullptr;   // one past the last valid byte

private:
    std::unique_ptr<std::uint8_t[]> FData;  // kSize + kSlack bytes
    TStream* FSource = nullptr;
    bool FAtEof = false;
};
