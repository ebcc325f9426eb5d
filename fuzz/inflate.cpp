// Arbitrary bytes into the inflater. The first byte picks the variant (bit 0: the 64 KiB-window
// form of ZIP method 9); the rest is the raw deflate stream. Only EAbInflateError may escape
// the decoder, and the output is only counted, up to 256 KiB: past that the input is a compression
// bomb that would only slow the search down, and the sink stops it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zip/AbDfDec.h"
#include "zip/ArchiveErrors.h"

namespace {

class TSpanStream : public TStream {
public:
    TSpanStream(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), FSize - FPos);
        std::memcpy(buffer, FData + FPos, n);
        FPos += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return static_cast<std::int64_t>(FPos); }
    void SetSize(std::int64_t) override {}

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

struct TEnoughOutput {};

class TCountingStream : public TStream {
public:
    std::int64_t Bytes = 0;
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        // Touch the bytes so that reads of uninitialised output show up under the sanitizers.
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        std::uint8_t x = 0;
        for (std::int64_t i = 0; i < count; i += 4096) x ^= p[i];
        Checksum ^= x;
        Bytes += count;
        if (Bytes > 256 * 1024) throw TEnoughOutput();
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return Bytes; }
    void SetSize(std::int64_t) override {}
    std::uint8_t Checksum = 0;
};

TAbInflater& Inflater()
{
    static TAbInflater inflater;  // reused, as the extractor reuses it across entries
    return inflater;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    TSpanStream in(data + 1, size - 1);
    TCountingStream out;
    try {
        Inflater().Inflate(in, out, (data[0] & 1) != 0);
    } catch (const EAbInflateError&) {
    } catch (const TEnoughOutput&) {
    }
    return 0;
}
