// Arbitrary bytes into the inflater. The first byte picks the variant (bit 0: the 64 KiB-window
// form of ZIP method 9); the rest is the raw deflate stream. Only EAbInflateError may escape
// the decoder, and the output is kept up to 256 KiB: past that the input is a compression bomb
// that would only slow the search down, and the sink stops it.
//
// Plain deflate streams are also given to zlib, and both must agree: a stream one decoder
// accepts the other accepts with the same bytes, and a stream one rejects the other rejects
// (as far as the 256 KiB both keep).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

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

constexpr std::size_t kOutputCap = 256 * 1024;

struct TEnoughOutput {};

class TCappedSink : public TStream {
public:
    std::string Bytes;  // the output, up to kOutputCap
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        const auto n = static_cast<std::size_t>(count);
        Bytes.append(static_cast<const char*>(buffer), std::min(n, kOutputCap + 1 - std::min(Bytes.size(), kOutputCap + 1)));
        if (Bytes.size() > kOutputCap) throw TEnoughOutput();
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return static_cast<std::int64_t>(Bytes.size()); }
    void SetSize(std::int64_t) override {}
};

enum class TOutcome { Complete, Failed, Capped };

// zlib's raw inflate over the same stream, output kept up to just past kOutputCap.
TOutcome ZlibInflate(const std::uint8_t* data, std::size_t size, std::string& out)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    unsigned char buffer[16384];
    int rc;
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
    } while (rc == Z_OK && out.size() <= kOutputCap);
    inflateEnd(&z);
    if (out.size() > kOutputCap) {
        out.resize(kOutputCap + 1);
        return TOutcome::Capped;
    }
    return rc == Z_STREAM_END ? TOutcome::Complete : TOutcome::Failed;
}

[[noreturn]] void Disagree(const char* what)
{
    std::fprintf(stderr, "inflater and zlib disagree: %s\n", what);
    std::abort();
}

TAbInflater& Inflater()
{
    static TAbInflater inflater;  // reused, as the extractor reuses it across entries
    return inflater;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const bool isDeflate64 = (data[0] & 1) != 0;
    TSpanStream in(data + 1, size - 1);
    TCappedSink out;
    TOutcome ours = TOutcome::Complete;
    try {
        Inflater().Inflate(in, out, isDeflate64);
    } catch (const EAbInflateError&) {
        ours = TOutcome::Failed;
    } catch (const TEnoughOutput&) {
        ours = TOutcome::Capped;
    }
    if (isDeflate64) return 0;  // zlib has no 64 KiB-window variant

    std::string theirs;
    const TOutcome zlib = ZlibInflate(data + 1, size - 1, theirs);
    switch (ours) {
    case TOutcome::Complete:
        if (zlib != TOutcome::Complete) Disagree("accepted by us only");
        if (out.Bytes != theirs) Disagree("different output");
        break;
    case TOutcome::Capped:
        if (zlib != TOutcome::Capped) Disagree("long output from us only");
        if (out.Bytes != theirs) Disagree("different output");
        break;
    case TOutcome::Failed:
        // Our output is flushed in large pieces, so a failure may come after more than the cap.
        if (zlib == TOutcome::Complete) Disagree("accepted by zlib only");
        break;
    }
    return 0;
}
