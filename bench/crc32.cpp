// CRC-32 throughput: ours (base/Crc32) against zlib's crc32 and, when linked, libdeflate's, on the
// same 256 MB buffer in one run. Results are checked equal before anything is timed.
//   usage: bench_crc32 [megabytes] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include <zlib.h>

#include "base/Crc32.h"

#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

template <class F>
double BestMBps(const std::vector<unsigned char>& data, int rounds, F crc, std::uint32_t& sink)
{
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        sink ^= crc(data.data(), data.size());
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        const double mbps = static_cast<double>(data.size()) / (1024.0 * 1024.0) / s;
        if (mbps > best) best = mbps;
    }
    return best;
}

std::uint32_t Ours(const unsigned char* p, std::size_t n) { return Crc32Update(0, p, n); }

std::uint32_t Zlib(const unsigned char* p, std::size_t n)
{
    // zlib takes a uInt length: feed it in pieces that fit.
    uLong c = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const uInt piece = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
        c = crc32(c, p, piece);
        p += piece;
        n -= piece;
    }
    return static_cast<std::uint32_t>(c);
}

#ifdef HAVE_LIBDEFLATE
std::uint32_t Deflate(const unsigned char* p, std::size_t n) { return libdeflate_crc32(0, p, n); }
#endif

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<unsigned char> data(mb * 1024 * 1024);
    std::mt19937_64 rng(12345);
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        const std::uint64_t v = rng();
        for (int k = 0; k < 8; ++k) data[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }

    // Correctness first: the whole buffer, and odd lengths at odd offsets.
    bool ok = Ours(data.data(), data.size()) == Zlib(data.data(), data.size());
    for (std::size_t len : {0, 1, 15, 63, 127, 128, 255, 1023, 1024, 4097, 100003})
        for (std::size_t off : {0, 1, 7, 13})
            if (Ours(data.data() + off, len) != Zlib(data.data() + off, len)) ok = false;
#ifdef HAVE_LIBDEFLATE
    if (Deflate(data.data(), data.size()) != Ours(data.data(), data.size())) ok = false;
#endif
    if (!ok) {
        std::printf("MISMATCH: our CRC-32 differs from zlib's\n");
        return 1;
    }

    std::uint32_t sink = 0;
    const double ours = BestMBps(data, rounds, Ours, sink);
    const double zlib = BestMBps(data, rounds, Zlib, sink);
    std::printf("CRC-32 over %zu MB, best of %d rounds\n", mb, rounds);
    std::printf("  ours        %10.1f MB/s\n", ours);
    // Each of our kernels on its own, for reference (the first line uses the best the CPU has).
    const char* const names[] = {"slicing-16", "pclmul", "vpclmul"};
    for (TCrc32Kernel k : {TCrc32Kernel::Table, TCrc32Kernel::Clmul, TCrc32Kernel::Vpclmul}) {
        if (!Crc32KernelAvailable(k)) continue;
        const double mbps = BestMBps(data, rounds, [k](const unsigned char* p, std::size_t n) { return Crc32UpdateWith(k, 0, p, n); }, sink);
        std::printf("    %-10s %10.1f MB/s\n", names[static_cast<int>(k)], mbps);
    }
    std::printf("  zlib        %10.1f MB/s\n", zlib);
#ifdef HAVE_LIBDEFLATE
    const double deflate = BestMBps(data, rounds, Deflate, sink);
    std::printf("  libdeflate  %10.1f MB/s\n", deflate);
    std::printf("ratio ours/libdeflate = %.2f\n", ours / deflate);
#endif
    std::printf("ratio ours/zlib = %.2f%s\n", ours / zlib, ours >= zlib ? "" : "  (below 1.0)");
    return sink == 0x12345678u ? 2 : 0;  // keeps the results alive
}
