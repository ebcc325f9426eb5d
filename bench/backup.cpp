// What the copy's backup adds to an installation run: on the demo package and on a 200 MB
// installation whose every file the update replaces (the backup's worst case), the time of
// the run's own copy over the installation, of the backup (assessing the copy and saving the
// files it replaces), and of `cp -a` saving the same files, in the same run on the same disk.
// Best of three rounds; the installation is put back (untimed) before each.
//
//   bench_backup [WORKDIR] [MEGABYTES]      (defaults: /tmp/tavisto-bench-backup, 200)
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "app/InstallBackup.h"
#include "host/CorvanExtra.h"

namespace {

int Shell(const std::string& command)
{
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void MustShell(const std::string& command)
{
    if (Shell(command) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

double Seconds(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void WriteRandomFile(const std::string& path, std::size_t bytes, std::mt19937_64& rng)
{
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t v = rng();
        for (int k = 0; k < 8; ++k) data[i + k] = static_cast<char>(v >> (8 * k));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::exit(1);
    std::fclose(f);
}

// An installation of about `megabytes` (files of 64 KB to 2 MB in a few folders) and an update
// with the same names and new content under update/Tavisto.
void MakeLargeWorld(const std::string& dir, int megabytes)
{
    std::mt19937_64 rng(1711);
    MustShell("rm -rf '" + dir + "' && mkdir -p '" + dir + "/pristine/Tavisto' '" + dir + "/update/Tavisto'");
    std::size_t total = 0;
    for (int i = 0; total < static_cast<std::size_t>(megabytes) << 20; ++i) {
        const std::string folder = "Lib" + std::to_string(i % 8);
        const std::string rel = folder + "/part" + std::to_string(i) + ".dll";
        const std::size_t bytes = (64u << 10) << (i % 6);
        MustShell("mkdir -p '" + dir + "/pristine/Tavisto/" + folder + "' '" + dir + "/update/Tavisto/" + folder + "'");
        WriteRandomFile(dir + "/pristine/Tavisto/" + rel, bytes, rng);
        WriteRandomFile(dir + "/update/Tavisto/" + rel, bytes, rng);
        total += bytes;
    }
}

// The demo: its installation and its package's content (with the 768 KB library demo-env adds).
void MakeDemoWorld(const std::string& dir)
{
    const std::string data = std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data";
    MustShell("rm -rf '" + dir + "' && mkdir -p '" + dir + "/pristine' '" + dir + "/update' && cp -a '" + data +
              "/install/Tavisto' '" + dir + "/pristine/' && cp -a '" + data + "/package/1711' '" + dir +
              "/update/Tavisto' && mkdir -p '" + dir + "/update/Tavisto/Lib'");
    std::mt19937_64 rng(1711);
    WriteRandomFile(dir + "/update/Tavisto/Lib/qzcore.dll", 768 << 10, rng);
}

void Measure(const char* title, const std::string& dir)
{
    const std::string install = dir + "/home/Tavisto/";
    const std::string source = dir + "/update/Tavisto";
    double copy = 1e30, backup = 1e30, peer = 1e30;
    TCopyImpact impact;
    for (int round = 0; round < 3; ++round) {
        MustShell("rm -rf '" + dir + "/home' '" + dir + "/bk' '" + dir + "/peer' && mkdir -p '" + dir + "/home' '" +
                  dir + "/bk' '" + dir + "/peer' && cp -a '" + dir + "/pristine/Tavisto' '" + dir + "/home/' && sync");
        backup = std::min(backup, Seconds([&] {
                              impact = AssessCopy(source, install);
                              std::string error;
                              if (!MakeBackup(impact, install, dir + "/bk/", error)) {
                                  std::fprintf(stderr, "backup failed: %s\n", error.c_str());
                                  std::exit(1);
                              }
                          }));
        // The peer saves the same files, given their list (cp -a --parents keeps the paths).
        std::string list;
        for (const std::string& rel : impact.Replaced) list += " '" + rel + "'";
        peer = std::min(peer, Seconds([&] {
                            MustShell("cd '" + install + "' && cp -a --parents" + list + " '" + dir + "/peer/'");
                        }));
        copy = std::min(copy, Seconds([&] {
                            std::string error;
                            if (!CopyFolder(source, dir + "/home/", error)) {
                                std::fprintf(stderr, "copy failed: %s\n", error.c_str());
                                std::exit(1);
                            }
                        }));
    }
    MustShell("diff -r '" + dir + "/bk' '" + dir + "/peer' >/dev/null");  // both saved the same
    std::printf("%-24s %5zu files replaced, %5zu added; %10.1f KB saved\n", title, impact.Replaced.size(),
                impact.Added.size(), impact.ReplacedBytes / 1024.0);
    std::printf("%-24s copy %9.2f ms   backup %9.2f ms   cp -a %9.2f ms   backup/copy %5.2f   backup/cp -a %5.2f\n",
                "", copy * 1e3, backup * 1e3, peer * 1e3, backup / copy, backup / peer);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string work = argc > 1 ? argv[1] : "/tmp/tavisto-bench-backup";
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 200;
    MakeDemoWorld(work + "/demo");
    Measure("demo package", work + "/demo");
    MakeLargeWorld(work + "/large", megabytes);
    Measure((std::to_string(megabytes) + " MB installation").c_str(), work + "/large");
    MustShell("rm -rf '" + work + "'");
    return 0;
}
