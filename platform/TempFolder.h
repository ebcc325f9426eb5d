#pragma once
// Safe creation of a private folder at a predictable path in a shared folder (the updater's
// temporary folder is named after the MD5 digest of the update id under the temporary base, and
// the updater runs with the highest rights). Anyone could plant something at that path first, so
// what is already there is used only when it is a real folder owned by us; it is then narrowed to
// its owner alone (mode 0700 on Linux; on Windows a protected access list granting the owner's
// account full control and nobody else anything).
#include <string>

enum class TPrivateFolderResult {
    Created,   // made now, private
    Existing,  // was there, a folder of ours; now private
    Refused,   // a link / reparse point, not a folder, or a folder of another account: not to be used
    Failed,    // could not be made (missing parent, permission, ...)
};

// Creates one folder level (the parent must exist). `path` may end in a delimiter.
TPrivateFolderResult CreatePrivateFolder(const std::string& path);
