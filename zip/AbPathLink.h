#pragma once
// Whether a path names a symbolic link (on Windows: any reparse point, which also covers
// junctions and mount points) rather than following it. The extractor refuses to write beneath
// such a folder: a link planted in the target tree would otherwise carry the entries elsewhere.
#include <string>

// True when path exists and is itself a link or reparse point; false when it is anything else
// or does not exist.
bool AbIsLinkOrReparsePoint(const std::string& path);
