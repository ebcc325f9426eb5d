#pragma once
// A private folder under /tmp for one test, removed with everything in it at the end, plus small
// file helpers for building fixtures in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

class TScratchFolder {
public:
    // Always under /tmp: tests point $TMPDIR at folders of their own, which end with them.
    TScratchFolder()
    {
        char name[] = "/tmp/tav-test-XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = name;
    }
    ~TScratchFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Read-only folders made by a test must not stop the clean-up; links are not followed.
        for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        ::chmod(FPath.c_str(), 0700);
        fs::remove_all(FPath, ec);
        if (ec) std::fprintf(stderr, "could not remove %s: %s\n", FPath.c_str(), ec.message().c_str());
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

// The whole file; a file that cannot be read is a failure of the test (and reads as empty).
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline void MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0) ADD_FAILURE() << "cannot create " << path;
}
