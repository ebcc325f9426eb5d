// Download speed, CPU and memory of the HTTP client against curl, both fetching the same file
// from a private nginx on loopback into a file, once with a Content-Length and once chunked.
//
//   bench_http_download [MB [ROUNDS]]        (default 200 MB, 10 rounds)
//
// Each tool runs as its own process (ours: this program with --child), in alternation, ROUNDS
// times per framing; the medians of wall time and of the child's CPU time (user + system) are
// compared. Every download is checked for its size, and the first one of ours per framing byte
// for byte. Peak resident memory (ru_maxrss of the child) is printed for the large file and for
// a tenth of it: it must not grow with the file. The run has a process table and a network of
// its own (the product kills processes by name machine-wide).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/Stream.h"
#include "http/IdHTTP.h"
#include "support/Isolation.h"
#include "support/Nginx.h"

extern char** environ;

namespace {
struct RunResult {
    double Seconds = 0;
    double CpuSeconds = 0;  // user + system time of the child
    long MaxRssKb = 0;
    int Status = -1;
};

RunResult Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunResult r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.MaxRssKb = usage.ru_maxrss;
    r.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void WriteFile(const std::string& path, std::int64_t size)
{
    std::vector<char> block(1 << 20);
    std::uint32_t x = 12345;
    for (char& c : block) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t left = size; left > 0;) {
        std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
        block[0] = static_cast<char>(left);  // blocks differ from each other
        out.write(block.data(), n);
        left -= n;
    }
}

bool SameFiles(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (true) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) return false;
        if (fa.gcount() == 0) return true;
    }
}

// --child URL FILE: one Get into a file stream, as the wizard does it.
int Child(const char* url, const char* file)
{
    try {
        TIdHTTP http;
        http.Request.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";
        std::int64_t last = 0;
        http.OnWork = [&](TIdComponent*, TWorkMode, std::int64_t count) { last = count; };
        TFileStream stream(file, fmCreate);
        http.Get(url, stream);
        return last > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 1;
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Measured {
    std::vector<double> Seconds, Cpu;
    long MaxRssKb = 0;
};

// ROUNDS downloads of url by ours and by curl, alternating; false when one fails or differs.
bool Compare(const std::string& self, const std::string& url, const std::string& original, const std::string& out,
             std::int64_t size, int rounds, Measured& ours, Measured& curl)
{
    Spawn({"curl", "-s", "-o", out, url});  // warms the page cache and the server
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::remove(out);
        RunResult o = Spawn({self, "--child", url, out});
        if (o.Status != 0 || std::filesystem::file_size(out) != static_cast<std::uintmax_t>(size) ||
            (round == 0 && !SameFiles(out, original))) {
            std::printf("our download failed or differs (status %d)\n", o.Status);
            return false;
        }
        std::filesystem::remove(out);
        RunResult c = Spawn({"curl", "-s", "-o", out, url});
        if (c.Status != 0 || std::filesystem::file_size(out) != static_cast<std::uintmax_t>(size)) {
            std::printf("curl failed (status %d)\n", c.Status);
            return false;
        }
        std::printf("  round %2d: ours %.3f s (cpu %.3f s), curl %.3f s (cpu %.3f s)\n", round + 1, o.Seconds, o.CpuSeconds,
                    c.Seconds, c.CpuSeconds);
        ours.Seconds.push_back(o.Seconds);
        ours.Cpu.push_back(o.CpuSeconds);
        ours.MaxRssKb = std::max(ours.MaxRssKb, o.MaxRssKb);
        curl.Seconds.push_back(c.Seconds);
        curl.Cpu.push_back(c.CpuSeconds);
        curl.MaxRssKb = std::max(curl.MaxRssKb, c.MaxRssKb);
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
    if (!IsIsolated()) {
        ExecSelfIsolated(argc, argv);
        std::fprintf(stderr, "cannot isolate the run (needs root and unshare)\n");
        return 1;
    }
    std::string why;
    if (!BringLoopbackUp(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::int64_t bigSize = megabytes * 1024 * 1024;
    const std::int64_t smallSize = bigSize / 10;

    char folder[] = "/tmp/tavisto-bench-http-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string root = folder;
    WriteFile(root + "/big.zip", bigSize);
    WriteFile(root + "/small.zip", smallSize);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string out = root + "/out.bin";

    int rc = 0;
    {
        TestNginx nginx(root);
        std::printf("file %lld bytes from nginx on loopback, %d rounds per framing, medians compared\n",
                    static_cast<long long>(bigSize), rounds);
        long oursRss = 0, curlRss = 0;
        for (const char* framing : {"length", "chunked"}) {
            const std::string url = nginx.Url(std::strcmp(framing, "chunked") == 0 ? "/chunked/big.zip" : "/big.zip");
            std::printf("%s: %s\n", framing, url.c_str());
            Measured ours, curl;
            if (!Compare(self, url, root + "/big.zip", out, bigSize, rounds, ours, curl)) {
                rc = 1;
                break;
            }
            const double t = Median(ours.Seconds), tc = Median(curl.Seconds);
            const double c = Median(ours.Cpu), cc = Median(curl.Cpu);
            std::printf("%s: ours %.3f s (%.0f MB/s), cpu %.3f s; curl %.3f s (%.0f MB/s), cpu %.3f s\n", framing, t,
                        bigSize / 1048576.0 / t, c, tc, bigSize / 1048576.0 / tc, cc);
            std::printf("%s: ratio ours/curl  time %.3f  cpu %.3f\n", framing, t / tc, c / cc);
            oursRss = std::max(oursRss, ours.MaxRssKb);
            curlRss = std::max(curlRss, curl.MaxRssKb);
        }
        if (rc == 0) {
            std::filesystem::remove(out);
            RunResult small = Spawn({self, "--child", nginx.Url("/small.zip"), out});
            std::printf("peak RSS ours: %lld MB file %ld kB, %lld MB file %ld kB (curl %ld kB)\n",
                        static_cast<long long>(megabytes), oursRss, static_cast<long long>(smallSize / 1048576), small.MaxRssKb,
                        curlRss);
            if (small.Status != 0) rc = 1;
        }
    }
    std::filesystem::remove_all(root);
    return rc;
}
