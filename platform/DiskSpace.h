#pragma once
// Which paths share a volume (the room on one: FreeDiskBytes in FileSystem.h). The run checks
// room before it unpacks the package and before it copies over the installation, and a copy and
// its backup on one volume need room together.
#include <cstdint>
#include <string>

// An identifier of the volume holding `path`, equal for two paths on the same volume; false
// when the path cannot be asked.
bool VolumeId(const std::string& path, std::uint64_t& id);

