/*
 * Identifies a path's volume by the device number that stat reports for it.
 */
#include "DiskSpace.h"

#include <sys/stat.h>

bool VolumeId(const std::string& path, std::uint64_t& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = static_cast<std::uint64_t>(st.st_dev);
    return true;
}
