/*
 * Answers free room and volume identity for a path through GetDiskFreeSpaceExW and the volume
 * serial number on Windows, and statvfs and stat elsewhere. Each returns false and leaves its
 * output untouched when the system call fails.
 */
#include "DiskSpace.h"

#ifdef _WIN32
#include <windows.h>

#include "base/CodePage.h"

bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes)
{
    ULARGE_INTEGER available{};
    // The first output is the room available to the calling account, which may be less than the
    // volume's free total.
    if (!GetDiskFreeSpaceExW(reinterpret_cast<const wchar_t*>(Utf8ToUtf16(path).c_str()), &available, nullptr, nullptr))
        return false;
    bytes = available.QuadPart;
    return true;
}

bool VolumeId(const std::string& path, std::uint64_t& id)
{
    wchar_t root[MAX_PATH + 1];
    // The volume's root folder is needed, since the serial number is asked of a root.
    if (!GetVolumePathNameW(reinterpret_cast<const wchar_t*>(Utf8ToUtf16(path).c_str()), root, MAX_PATH + 1))
        return false;
    DWORD serial = 0;
    if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return false;
    id = serial;
    return true;
}

#else
#include <sys/stat.h>
#include <sys/statvfs.h>

bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes)
{
    struct statvfs vfs {};
    // f_bavail counts blocks of f_frsize bytes; both are widened to 64 bits before multiplying.
    if (::statvfs(path.c_str(), &vfs) != 0) return false;
    // f_bavail, not f_bfree: the blocks kept for root are not the installation's to take, and
    // the product's own processes write there too.
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    return true;
}

bool VolumeId(const std::string& path, std::uint64_t& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Two paths on one mounted file system share st_dev.
    id = static_cast<std::uint64_t>(st.st_dev);
    return true;
}
#endif
