#pragma once
// The safety net of the copy over the installation: what the copy will replace and add is known
// before it starts (the unpacked update is all there), the files it replaces are saved in a
// backup folder beside the temporary folder, and a copy that fails part-way is undone from it:
// replaced files go back, added files and folders go away. The backup stays after a good run,
// so that an operator can roll back by hand, until the next run makes its own.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// What copying the content of a source folder over the installation will do.
struct TCopyImpact {
    std::vector<std::string> Replaced;      // installation files (and links) overwritten, relative
    std::vector<std::string> Added;         // files (and links) created, relative
    std::vector<std::string> AddedFolders;  // folders created, parents before children
    std::uint64_t NewBytes = 0;             // bytes the copy writes
    std::uint64_t ReplacedBytes = 0;        // bytes the backup takes
};

// Walks the source folder (links are not followed, as the copy does not follow them).
TCopyImpact AssessCopy(const std::string& sourceFolder, const std::string& installRoot);

// tempBase + "/" + VID + "." + "yyyymmddhhnn" + ".backup/", e.g. /tmp/1711.201711171618.backup/.
std::string BackupFolderName(const std::string& tempBase, const std::string& vid, const std::tm& localTime);

// Saves the files the copy replaces under backupFolder (an existing, empty, private folder),
// keeping their relative paths, modes and times. False with a message on the first failure.
bool MakeBackup(const TCopyImpact& impact, const std::string& installRoot, const std::string& backupFolder,
                std::string& error);

// Undoes a copy that went part-way: every saved file goes back, every added file and folder is
// removed (a folder only when it is empty again). Goes through all of them; false with the
// first failure's message when any failed.
bool RestoreBackup(const TCopyImpact& impact, const std::string& installRoot, const std::string& backupFolder,
                   std::string& error);

// Backup folders of earlier runs in tempBase (ours: "*.backup" folders, not links), all but
// keep; each one removed is passed to removed.
void RemoveEarlierBackups(const std::string& tempBase, const std::string& keep,
                          const std::function<void(const std::string&)>& removed);

// The shortage message when the copy and its backup do not fit (the copy's bytes on the
// installation's volume, the backup's on the backup folder's; both on one when they share it);
// empty when they fit.
std::string CopyRoomShortage(const TCopyImpact& impact, const std::string& installRoot, const std::string& backupBase);
