// Download speed and memory of the HTTP client against curl, both fetching the same file from a
// private nginx on loopback into a file.
//
//   bench_http_download [MB]        (default 200)
//
// Each tool runs as its own process (ours: this program with --child), several times in
// alternation; the best wall time of each is compared. Every download is checked for its size,
// and the first one of ours byte for byte. Peak resident memory (ru_maxrss of the child) is
// printed for the large file and for a tenth of it: it must not grow with the file.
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
#include "support/Nginx.h"

extern char** environ;

namespace {
struct RunResult {
    double Seconds = 0;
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
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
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
        const std::string url = nginx.Url("/big.zip");
        std::printf("file %lld bytes from nginx at %s\n", static_cast<long long>(bigSize), url.c_str());

        Spawn({"curl", "-s", "-o", out, url});  // warms the page cache
        double bestOurs = 1e9, bestCurl = 1e9;
        long oursRss = 0, curlRss = 0;
        for (int round = 0; round < 5; ++round) {
            std::filesystem::remove(out);
            RunResult ours = Spawn({self, "--child", url, out});
            if (ours.Status != 0 || std::filesystem::file_size(out) != static_cast<std::uintmax_t>(bigSize) ||
                (round == 0 && !SameFiles(out, root + "/big.zip"))) {
                std::printf("our download failed or differs (status %d)\n", ours.Status);
                rc = 1;
                break;
            }
            std::filesystem::remove(out);
            RunResult curl = Spawn({"curl", "-s", "-o", out, url});
            if (curl.Status != 0 || std::filesystem::file_size(out) != static_cast<std::uintmax_t>(bigSize)) {
                std::printf("curl failed (status %d)\n", curl.Status);
                rc = 1;
                break;
            }
            std::printf("round %d: ours %.3f s, curl %.3f s\n", round + 1, ours.Seconds, curl.Seconds);
            bestOurs = std::min(bestOurs, ours.Seconds);
            bestCurl = std::min(bestCurl, curl.Seconds);
            oursRss = ours.MaxRssKb;
            curlRss = curl.MaxRssKb;
        }
        if (rc == 0) {
            std::printf("best: ours %.3f s (%.0f MB/s), curl %.3f s (%.0f MB/s)\n", bestOurs, bigSize / 1048576.0 / bestOurs, bestCurl,
                        bigSize / 1048576.0 / bestCurl);
            std::printf("ratio ours/curl (wall time): %.3f\n", bestOurs / bestCurl);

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
