#pragma once
// Bounds-checked little-endian reader over a byte span. Reads past the end raise EReadError
// "Stream read error", the same error a short file read gives; Has() lets callers test first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/LittleEndian.h"
#include "base/Stream.h"

class TAbByteReader {
public:
    TAbByteReader(const void* data, std::size_t size) : FPos(static_cast<const std::uint8_t*>(data)), FEnd(FPos + size) {}
    explicit TAbByteReader(std::string_view bytes) : TAbByteReader(bytes.data(), bytes.size()) {}

    std::size_t Remaining() const { return static_cast<std::size_t>(FEnd - FPos); }
    bool Has(std::size_t n) const { return Remaining() >= n; }

    std::uint8_t U8()
    {
        Need(1);
        return *FPos++;
    }
    std::uint16_t U16()
    {
        Need(2);
        const std::uint16_t v = LoadLE16(FPos);
        FPos += 2;
        return v;
    }
    std::uint32_t U32()
    {
        Need(4);
        const std::uint32_t v = LoadLE32(FPos);
        FPos += 4;
        return v;
    }
    std::string_view Bytes(std::size_t n)
    {
        Need(n);
        const std::string_view v(reinterpret_cast<const char*>(FPos), n);
        FPos += n;
        return v;
    }

private:
    void Need(std::size_t n) const
    {
        if (Remaining() < n) throw EReadError("Stream read error");
    }

    const std::uint8_t* FPos;
    const std::uint8_t* FEnd;
};
