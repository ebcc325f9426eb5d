// Full extraction of a package zip by tavisto-unzip, Info-ZIP unzip and bsdtar, on the same
// disk in the same run. The package (~200 MB, Info-ZIP "zip -6" of files from /usr) is built once
// and kept in the work folder. Each extractor's tree is compared with unzip's before timing;
// wall times are the best of three, and peak resident memory is taken from wait4().
//
//   bench_extract [WORKDIR] [MEGABYTES-OF-SOURCE]     (defaults: /tmp/tavisto-bench-extract, 600)
//   bench_extract WORKDIR 600 stored                  (a stored zip instead, zip -0)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TResult {
    double Seconds = 1e30;
    long PeakRssKb = 0;
};

int Shell(const std::string& command)
{
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Runs argv with stdout/stderr to /dev/null; returns wall seconds and peak RSS.
TResult RunTimed(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    TResult r;
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.PeakRssKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    return r;
}

std::string ToolPath()
{
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "tavisto-unzip";
    std::string p = self;
    p = p.substr(0, p.rfind('/'));
    return p.substr(0, p.rfind('/')) + "/tools/tavisto-unzip";
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string work = argc > 1 ? argv[1] : "/tmp/tavisto-bench-extract";
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 600;
    const bool stored = argc > 3 && std::string(argv[3]) == "stored";
    const std::string zip = work + (stored ? "/package-stored.zip" : "/package.zip");
    const std::string ours = ToolPath();
    Shell("mkdir -p " + work);

    struct stat st {};
    if (::stat(zip.c_str(), &st) != 0) {
        // Regular files from /usr/lib, /usr/bin and /usr/share in a fixed order, up to the budget.
        const std::string list = work + "/files.txt";
        const std::string cmd = "cd / && find usr/lib usr/bin usr/share -type f -size -64M -printf '%s %p\\n' 2>/dev/null | "
                                "LC_ALL=C sort -k2 | awk -v budget=" + std::to_string(megabytes * 1024 * 1024) +
                                " '{ if (total + $1 > budget) exit; total += $1; print substr($0, index($0, \" \") + 1) }' > " + list;
        if (Shell(cmd) != 0) return 1;
        if (Shell("cd / && zip -q " + std::string(stored ? "-0" : "-6") + " " + zip + " -@ < " + list) != 0) return 1;
        ::stat(zip.c_str(), &st);
    }
    std::printf("package %s: %.1f MB\n", zip.c_str(), st.st_size / 1e6);

    const std::string outUnzip = work + "/out-unzip", outOurs = work + "/out-ours", outTar = work + "/out-bsdtar";
    auto fresh = [&](const std::string& dir) { Shell("rm -rf " + dir + " && mkdir -p " + dir + " && sync"); };

    // Check the trees once.
    fresh(outUnzip);
    fresh(outOurs);
    fresh(outTar);
    RunTimed({"unzip", "-q", "-o", zip, "-d", outUnzip});
    RunTimed({ours, zip, outOurs});
    RunTimed({"bsdtar", "-xf", zip, "-C", outTar});
    if (Shell("diff -r " + outUnzip + " " + outOurs + " >/dev/null") != 0) {
        std::printf("tavisto-unzip output differs from unzip's\n");
        return 1;
    }

    TResult best[3];
    for (int run = 0; run < 3; ++run) {
        const std::string dirs[3] = {outOurs, outUnzip, outTar};
        const std::vector<std::string> cmds[3] = {{ours, zip, outOurs},
                                                  {"unzip", "-q", "-o", zip, "-d", outUnzip},
                                                  {"bsdtar", "-xf", zip, "-C", outTar}};
        for (int k = 0; k < 3; ++k) {
            const int i = (k + run) % 3;  // rotate the order between runs
            fresh(dirs[i]);
            const TResult r = RunTimed(cmds[i]);
            best[i].Seconds = std::min(best[i].Seconds, r.Seconds);
            best[i].PeakRssKb = std::max(best[i].PeakRssKb, r.PeakRssKb);
        }
    }
    const char* names[3] = {"tavisto-unzip", "unzip -q -o", "bsdtar -xf"};
    for (int i = 0; i < 3; ++i)
        std::printf("%-14s %7.2f s  %7.1f MB/s of package  peak RSS %6.1f MB\n", names[i], best[i].Seconds,
                    st.st_size / 1e6 / best[i].Seconds, best[i].PeakRssKb / 1024.0);
    std::printf("ratio ours/unzip wall time: %.2f (must be <= 1.0)\n", best[0].Seconds / best[1].Seconds);
    std::printf("ratio ours/bsdtar wall time: %.2f\n", best[0].Seconds / best[2].Seconds);
    fresh(outOurs);
    fresh(outUnzip);
    fresh(outTar);
    return 0;
}
