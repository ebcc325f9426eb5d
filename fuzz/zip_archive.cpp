// Arbitrary bytes opened as a package and extracted whole into a scratch folder, the way the
// wizard does it. Only our own exceptions may escape the component; nothing may be written
// beside the extraction folder (a canary folder next to it must stay empty, and the scratch
// folder must hold nothing else).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "zip/AbUnzper.h"

namespace {

namespace fs = std::filesystem;

const std::string& Scratch()
{
    static const std::string path = [] {
        std::string p;
        for (unsigned attempt = 0; attempt < 1000 && p.empty(); ++attempt) {
            const std::string name = TempBaseFolder() + kPathDelimiter + "tavisto-fuzz-zip-" +
                                     std::to_string(TickCount()) + "-" + std::to_string(attempt);
            if (CreateFolderLevel(name) == 0) p = name;
        }
        if (p.empty()) std::abort();
        CreateFolderLevel(p + kPathDelimiter + "out");
        CreateFolderLevel(p + kPathDelimiter + "canary");
        return p;
    }();
    return path;
}

void Wipe(const std::string& dir)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

int CountEntries(const std::string& dir)
{
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& scratch = Scratch();
    // Registered after the path exists, so the clean-up runs before the path is destroyed.
    static const bool isCleanupRegistered = std::atexit([] {
        std::error_code ec;
        fs::remove_all(Scratch(), ec);
    }) == 0;
    (void)isCleanupRegistered;
    const std::string archive = scratch + "/package.qzzip";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        TAbUnZipper UnZipper;
        UnZipper.ExtractOptions = eoCreateDirs | eoRestorePath;
        UnZipper.SetBaseDirectory(scratch + "/out");
        UnZipper.SetFileName(archive);
        UnZipper.ExtractFiles("*.*");
        UnZipper.CloseArchive();
    } catch (const Exception&) {
        // EAbException and the stream errors: the documented ways for a bad archive to fail
    }
    // Three things may be in the scratch folder: the archive, out/ and canary/.
    if (CountEntries(scratch) != 3 || CountEntries(scratch + "/canary") != 0) {
        std::fprintf(stderr, "write outside the extraction folder\n");
        std::abort();
    }
    Wipe(scratch + "/out");
    return 0;
}
