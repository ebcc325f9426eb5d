/*
 * Identifies the volume holding a path by the serial number of its root, found from the path;
 * false if either lookup fails.
 */
#include "DiskSpace.h"

#include <windows.h>

#include "win32/Wide.h"

bool VolumeId(const std::string& path, std::uint64_t& id)
{
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(Widen(path).c_str(), root, MAX_PATH + 1))
        return false;
    DWORD serial = 0;
    if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return false;
    id = serial;
    return true;
}
