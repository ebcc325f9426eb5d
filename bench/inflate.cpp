// Inflate speed: our inflater against zlib's raw inflate and libdeflate on the same raw deflate
// streams (zlib level 6), one per file, built from at least 100 MB of the machine's binaries and
// text. Every decoder's output is checked against the original before timing. Rounds interleave
// the decoders; each keeps its best round, by wall time and by the thread's CPU time (on a
// machine shared with other work the CPU figures are the steadier ones).
//
//   bench_inflate [MEGABYTES [ROUNDS]]     (default 120 MB, 7 rounds)
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "base/TextFile.h"
#include "support/CpuTime.h"
#include "support/RawDeflate.h"
#include "support/SpanStream.h"
#include "zip/AbDfDec.h"
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

// One entry per collected file: its raw deflate stream plus the original length and CRC-32 that
// every decoder's output is checked against; Size also sets how large the single libdeflate output
// buffer must be.
struct TSample {
    std::string Compressed;
    std::size_t Size = 0;
    std::uint32_t Crc = 0;
};

// Counts (and optionally checksums) what it is given.
class TSinkStream : public TStream {
public:
    // Set only during the checking pass, so the timed rounds measure inflating alone and not CRC
    // work.
    bool IsChecking = false;
    std::uint32_t Crc = 0;
    std::int64_t Bytes = 0;
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        if (IsChecking) Crc = Crc32Update(Crc, buffer, static_cast<std::size_t>(count));
        Bytes += count;
        return count;
    }
    // Ignores its arguments and reports the byte count, so the position always equals the end of
    // what has been written so far.
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return Bytes; }
    void SetSize(std::int64_t) override {}
};

// Walks dir depth-first, at most 8 levels below the start, adding regular files of 1 byte up to
// just under 64 MiB until taken reaches budget. Because taken is shared across calls, a later call
// with a larger budget only adds the remainder. The budget is checked before each file, so the
// total can overshoot by one file.
void Collect(const std::string& dir, std::size_t budget, std::size_t& taken, std::vector<std::string>& files, int depth = 0)
{
    if (taken >= budget || depth > 8) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    // Sorting the names keeps the chosen files the same from run to run on an unchanged machine,
    // whatever order readdir returns.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (n == "." || n == ".." || taken >= budget) continue;
        const std::string path = dir + "/" + n;
        struct stat st {};
        // lstat does not follow symbolic links, so a link is neither a directory nor a regular
        // file and is skipped, which also keeps the walk out of link loops.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) Collect(path, budget, taken, files, depth + 1);
        else if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < 64 * 1024 * 1024) {
            // Already-compressed files would only measure stored blocks.
            if (n.size() > 3 && (n.ends_with(".gz") || n.ends_with(".xz") || n.ends_with(".zst") || n.ends_with(".bz2") || n.ends_with(".zip") || n.ends_with(".png") || n.ends_with(".jpg"))) continue;
            files.push_back(path);
            taken += static_cast<std::size_t>(st.st_size);
        }
    }
}

struct TTiming {
    double Wall = 1e30;
    double Cpu = 1e30;
};

// Wall and CPU minima are kept independently, so the two best figures may come from different
// rounds; the 1e30 start values make the first round always count.
void TimeRound(TTiming& best, const std::function<void()>& work)
{
    const double cpu0 = ThreadCpuNow();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    best.Wall = std::min(best.Wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    best.Cpu = std::min(best.Cpu, ThreadCpuNow() - cpu0);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 120;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<std::string> files;
    std::size_t taken = 0;
    // With the default 120, /usr/lib may fill at most 0.6 × 120 MiB = 72 MiB, and the next trees
    // top the total up to 120 MiB, so the sample is not all binaries.
    Collect("/usr/lib", megabytes * 1024 * 1024 * 6 / 10, taken, files);
    Collect("/usr/share/doc", megabytes * 1024 * 1024, taken, files);
    Collect("/usr/include", megabytes * 1024 * 1024, taken, files);
    Collect("/usr/share", megabytes * 1024 * 1024, taken, files);

    std::vector<TSample> samples;
    std::size_t total = 0, compressed = 0, maxSize = 0;
    for (const std::string& f : files) {
        std::string data;
        // Unreadable and empty files are dropped here, so samples can be fewer than files.
        if (!ReadFileBytes(f, data) || data.empty()) continue;
        TSample s;
        s.Size = data.size();
        s.Crc = Crc32(data);
        s.Compressed = DeflateRaw(data);
        total += s.Size;
        compressed += s.Compressed.size();
        maxSize = std::max(maxSize, s.Size);
        samples.push_back(std::move(s));
    }
    std::printf("%zu files, %.1f MB, deflated to %.1f MB (zlib level 6, raw)\n", samples.size(), total / 1e6,
                compressed / 1e6);

    // Check every decoder once.
    TAbInflater ours;
    std::vector<unsigned char> out(256 * 1024);
    // libdeflate writes a whole stream in one call into a fixed buffer, so the buffer must hold
    // the largest original.
    std::vector<unsigned char> whole(maxSize + 1);
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header or trailer, matching DeflateRaw;
    // the one stream is reused through inflateReset for each sample.
    inflateInit2(&z, -15);
#ifdef HAVE_LIBDEFLATE
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
#endif
    for (const TSample& s : samples) {
        TSpanStream in(s.Compressed);
        TSinkStream sink;
        sink.IsChecking = true;
        ours.Inflate(in, sink, false);
        if (sink.Crc != s.Crc || static_cast<std::size_t>(sink.Bytes) != s.Size) {
            std::printf("MISMATCH in our inflater\n");
            return 1;
        }
        inflateReset(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.Compressed.data()));
        z.avail_in = static_cast<uInt>(s.Compressed.size());
        std::uint32_t crc = 0;
        int rc;
        // Output comes in 256 KiB pieces and the CRC is folded over each piece; Z_OK means more is
        // left, any other code ends the loop, and only Z_STREAM_END with a matching CRC passes.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            crc = Crc32Update(crc, out.data(), out.size() - z.avail_out);
        } while (rc == Z_OK);
        if (rc != Z_STREAM_END || crc != s.Crc) {
            std::printf("MISMATCH in zlib\n");
            return 1;
        }
#ifdef HAVE_LIBDEFLATE
        std::size_t n = 0;
        // n is the length libdeflate reports, so the CRC covers exactly the bytes it produced, not
        // the rest of the buffer.
        if (libdeflate_deflate_decompress(ld, s.Compressed.data(), s.Compressed.size(), whole.data(), whole.size(), &n) != LIBDEFLATE_SUCCESS ||
            Crc32Update(0, whole.data(), n) != s.Crc) {
            std::printf("MISMATCH in libdeflate\n");
            return 1;
        }
#endif
    }

    // Rounds interleave the decoders so that load from elsewhere on the machine hits them alike;
    // each keeps its best round.
    auto runOurs = [&] {
        // No CRC here: IsChecking stays false in the timed sink.
        for (const TSample& s : samples) {
            TSpanStream in(s.Compressed);
            TSinkStream sink;
            ours.Inflate(in, sink, false);
        }
    };
    auto runZlib = [&] {
        for (const TSample& s : samples) {
            inflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.Compressed.data()));
            z.avail_in = static_cast<uInt>(s.Compressed.size());
            int rc;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
            } while (rc == Z_OK);
        }
    };
#ifdef HAVE_LIBDEFLATE
    auto runLibdeflate = [&] {
        for (const TSample& s : samples) {
            std::size_t n = 0;
            libdeflate_deflate_decompress(ld, s.Compressed.data(), s.Compressed.size(), whole.data(), whole.size(), &n);
        }
    };
#endif
    TTiming tOurs, tZlib, tLd;
    // Each round runs all decoders back to back, so a burst of outside load is likely to hit each
    // of them in some round while each still keeps a clean best.
    for (int round = 0; round < rounds; ++round) {
        TimeRound(tOurs, runOurs);
        TimeRound(tZlib, runZlib);
#ifdef HAVE_LIBDEFLATE
        TimeRound(tLd, runLibdeflate);
#endif
    }
    inflateEnd(&z);
    // Rates use decimal megabytes (1e6), while the collection budget above counts in MiB.
    const double mb = total / 1e6;
    std::printf("%-12s %9s %9s\n", "", "MB/s wall", "MB/s CPU");
    std::printf("%-12s %9.1f %9.1f\n", "ours", mb / tOurs.Wall, mb / tOurs.Cpu);
    std::printf("%-12s %9.1f %9.1f\n", "zlib", mb / tZlib.Wall, mb / tZlib.Cpu);
#ifdef HAVE_LIBDEFLATE
    libdeflate_free_decompressor(ld);
    std::printf("%-12s %9.1f %9.1f\n", "libdeflate", mb / tLd.Wall, mb / tLd.Cpu);
    // Ratios divide the other decoder's time by ours, so above 1 means ours is faster: libdeflate
    // at 0.50 s and ours at 0.40 s gives 1.25.
    std::printf("ratio ours/libdeflate speed: %.2f wall, %.2f CPU\n", tLd.Wall / tOurs.Wall, tLd.Cpu / tOurs.Cpu);
#endif
    std::printf("ratio ours/zlib speed: %.2f wall, %.2f CPU (must be >= 1.0)\n", tZlib.Wall / tOurs.Wall,
                tZlib.Cpu / tOurs.Cpu);
    return 0;
}
