#pragma once
// Safe creation of a private folder at a predictable path in a shared folder (the updater's
// temporary folder is named after the MD5 digest of the update id under /tmp, and the updater
// runs as root). Anyone could plant something at that path first, so what is already there is
// used only when it is a real folder owned by us; it is then narrowed to mode 0700.
#include <string>

enum class TPrivateFolderResult {
    Created,   // made now, mode 0700
    Existing,  // was there, a folder of ours; now mode 0700
    Refused,   // a symbolic link, not a folder, or a folder of another user: not to be used
    Failed,    // could not be made (missing parent, permission, ...)
};

// Creates one folder level (the parent must exist). `path` may end in "/".
TPrivateFolderResult CreatePrivateFolder(const std::string& path);
