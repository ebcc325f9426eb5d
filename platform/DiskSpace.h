#pragma once
// Room on the volume that holds a path, and which paths share a volume. The run checks room
// before it unpacks the package and before it copies over the installation, so that a full
// disk stops it before any service is stopped.
#include <cstdint>
#include <string>

// Bytes an unprivileged writer may still put on the volume holding `path` (an existing file or
// folder). False when the volume cannot be asked.
bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes);

// An identifier of the volume holding `path`, equal for two paths on the same volume; false
// when the path cannot be asked.
bool VolumeId(const std::string& path, std::uint64_t& id);

