#pragma once
// A private folder under the temporary folder (/tmp; on Windows GetTempPathW's) for one test,
// removed with everything in it at the end, plus small file helpers for building fixtures in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#ifdef _WIN32
#include <random>

#include "platform/Environment.h"
#endif
#include "platform/FileSystem.h"

// Between the folder and a name: the system's own delimiter, so that paths look as the program
// sees them there.
#ifdef _WIN32
inline constexpr const char* kPathSeparator = "\\";
#else
inline constexpr const char* kPathSeparator = "/";
#endif

class TScratchFolder {
public:
    // Always under /tmp (tests point $TMPDIR at folders of their own, which end with them); on
    // Windows under GetTempPathW's folder.
    TScratchFolder()
    {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
            const std::string name = TempBaseFolder() + "\\tav-test-" + std::to_string(random() % 1000000000u);
            if (CreateFolderLevel(name) == 0) FPath = name;
        }
        if (FPath.empty()) throw std::runtime_error("cannot create a scratch folder");
#else
        char name[] = "/tmp/tav-test-XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = name;
#endif
    }
    ~TScratchFolder()
    {
#ifdef _WIN32
        // Read-only files must become writable before they can go.
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path root = fs::u8path(FPath);
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ec);
        fs::remove_all(root, ec);
        if (ec) std::fprintf(stderr, "could not remove %s\n", FPath.c_str());
#else
        namespace fs = std::filesystem;
        std::error_code ec;
        // Read-only folders made by a test must not stop the clean-up; links are not followed.
        for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        ::chmod(FPath.c_str(), 0700);
        fs::remove_all(FPath, ec);
        if (ec) std::fprintf(stderr, "could not remove %s: %s\n", FPath.c_str(), ec.message().c_str());
#endif
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + kPathSeparator + name; }

private:
    std::string FPath;
};

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

// The whole file; a file that cannot be read is a failure of the test (and reads as empty).
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool PathExists(const std::string& path) { return PathKind(path) != TPathKind::Missing; }

inline void MakeFolder(const std::string& path)
{
    if (CreateFolderLevel(path) != 0) ADD_FAILURE() << "cannot create " << path;
}
