/*
 * Works out, before a copy over the installation, which relative paths it will add or replace and
 * how many bytes it writes. It saves the replaced files into a backup folder and can undo a copy
 * that stopped part-way. AssessCopy fills a TCopyImpact that MakeBackup, RestoreBackup and
 * CopyRoomShortage all read, so it must run while the installation is still untouched; afterwards
 * added files would look replaced. Restoring puts saved files back, then removes added files and
 * added folders in reverse order. RemoveEarlierBackups clears other runs' timestamped folders.
 */
#include "app/InstallBackup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/InstallRun.h"
#include "app/PackageCheck.h"
#include "host/CorvanExtra.h"
#include "platform/Environment.h"
#include "platform/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 texts; std::filesystem takes them as such only through u8 strings.
fs::path P(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
// generic_u8string gives '/' delimiters, which is why Walk joins relative paths with "/".
std::string S(const fs::path& p) {
    const std::u8string u = p.generic_u8string();
    return std::string(u.begin(), u.end());
}

// name inside folder, in the system's own delimiter, as the log shows it to the operator who may
// roll back by hand.
std::string InFolder(const std::string& folder, const std::string& name) {
    // "/tmp" and "x" give "/tmp" + delimiter + "x"; "/tmp/" gives "/tmp/x". An empty folder yields
    // the delimiter followed by name.
    const bool ended = !folder.empty() && (folder.back() == '/' || folder.back() == kPathDelimiter);
    return ended ? folder + name : folder + kPathDelimiter + name;
}

// Recurses through source, comparing each entry with the same relative place under target; rel is
// the '/'-joined path from the top, empty at the top.
void Walk(const fs::path& source, const fs::path& target, const std::string& rel, TCopyImpact& impact) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(source, ec)) entries.push_back(e);
    // Sorting makes the lists independent of the order in which the system returns entries.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        const std::string name = S(e.path().filename());
        const std::string relPath = rel.empty() ? name : rel + "/" + name;
        const fs::path dest = target / e.path().filename();
        // symlink_status on both sides, so a link to a folder counts as a link and is never
        // descended into.
        const fs::file_status ss = e.symlink_status(ec);
        const fs::file_status ts = fs::symlink_status(dest, ec);
        if (fs::is_directory(ss)) {
            // Pushed before recursing, so parents precede children; RestoreBackup walks the list
            // backwards to remove children first.
            if (!fs::exists(ts)) impact.AddedFolders.push_back(relPath);
            // Existing folders are walked too, so the files inside them are classed as added or
            // replaced.
            Walk(e.path(), dest, relPath, impact);
            continue;
        }
        if (!fs::is_regular_file(ss) && !fs::is_symlink(ss)) continue;  // the copy skips the rest
        // Only regular files add to NewBytes; a link adds nothing.
        if (fs::is_regular_file(ss)) impact.NewBytes += fs::file_size(e.path(), ec);
        if (!fs::exists(ts)) {
            impact.Added.push_back(relPath);
        } else if (fs::is_regular_file(ts) || fs::is_symlink(ts)) {
            impact.Replaced.push_back(relPath);
            // A replaced link takes no backup bytes, only a replaced regular file does.
            if (fs::is_regular_file(ts)) impact.ReplacedBytes += fs::file_size(dest, ec);
        }
        // A folder where a file goes: the copy will fail there, and nothing of it needs saving.
    }
}

// Copies one file or link from `from` to `to` (parents made), keeping mode and time.
bool CopyOne(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // A link is recreated as a link, not copied through; the old target is removed first because
    // copy_symlink does not overwrite.
    if (fs::is_symlink(fs::symlink_status(from, ec))) {
        fs::remove(to, ec);
        fs::copy_symlink(from, to, ec);
    } else if (!CopyFileOver(S(from), S(to))) {
        ec = std::make_error_code(std::errc::io_error);
    }
    if (ec) {
        error = S(from) + " -> " + S(to) + ": " + ec.message();
        return false;
    }
    return true;
}

// VID "." 12 digits ".backup", as BackupFolderName makes them.
bool IsBackupFolderName(const std::string& name) {
    const std::string tail = ".backup";
    // The shortest match is 21 characters: one VID character, the dot, 12 digits and ".backup".
    if (name.size() < 1 + 1 + 12 + tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // For "1711.201711171618.backup" (24 characters), stamp is 24 - 7 - 12 = 5, and name[4] must
    // be the dot; the length check keeps stamp - 1 in range.
    const std::size_t stamp = name.size() - tail.size() - 12;
    if (name[stamp - 1] != '.') return false;
    for (std::size_t i = stamp; i < stamp + 12; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

TCopyImpact AssessCopy(const std::string& sourceFolder, const std::string& installRoot) {
    TCopyImpact impact;
    Walk(P(sourceFolder), P(installRoot), "", impact);
    return impact;
}

std::string BackupFolderName(const std::string& tempBase, const std::string& vid, const std::tm& localTime) {
    // The trailing delimiter is why RemoveEarlierBackups compares folders with and without one.
    return InFolder(tempBase, vid + "." + FormatRunStamp(localTime) + ".backup") + kPathDelimiter;
}

bool MakeBackup(const TCopyImpact& impact, const std::string& installRoot, const std::string& backupFolder,
                std::string& error) {
    // Stops at the first failure; files already saved stay in the backup folder.
    for (const std::string& rel : impact.Replaced)
        if (!CopyOne(P(installRoot) / P(rel), P(backupFolder) / P(rel), error)) return false;
    return true;
}

bool RestoreBackup(const TCopyImpact& impact, const std::string& installRoot, const std::string& backupFolder,
                   std::string& error) {
    bool ok = true;
    // Records only the first message but lets every step run, so one failure does not leave the
    // rest unrestored.
    auto fail = [&](const std::string& why) {
        if (ok) error = why;
        ok = false;
    };
    std::error_code ec;
    for (const std::string& rel : impact.Replaced) {
        std::string why;
        if (!CopyOne(P(backupFolder) / P(rel), P(installRoot) / P(rel), why)) fail(why);
    }
    for (auto it = impact.Added.rbegin(); it != impact.Added.rend(); ++it) {
        const fs::path p = P(installRoot) / P(*it);
        const fs::file_status st = fs::symlink_status(p, ec);
        // An added path that is now a folder is left alone here.
        if (fs::exists(st) && !fs::is_directory(st) && !fs::remove(p, ec)) fail(S(p) + ": " + ec.message());
    }
    for (auto it = impact.AddedFolders.rbegin(); it != impact.AddedFolders.rend(); ++it) {
        const fs::path p = P(installRoot) / P(*it);
        // Only a folder that is empty again goes; one holding anything else stays.
        if (fs::is_directory(fs::symlink_status(p, ec)) && fs::is_empty(p, ec)) fs::remove(p, ec);
    }
    return ok;
}

void RemoveEarlierBackups(const std::string& tempBase, const std::string& keep,
                          const std::function<void(const std::string&)>& removed) {
    std::error_code ec;
    const fs::path kept = P(keep).lexically_normal();
    for (const fs::directory_entry& e : fs::directory_iterator(P(tempBase), ec)) {
        if (!IsBackupFolderName(S(e.path().filename())) || !e.is_directory(ec) || e.is_symlink(ec)) continue;
        // Only a folder of ours: the temporary base is shared, and the run may be root's.
        if (CreatePrivateFolder(S(e.path())) != TPrivateFolderResult::Existing) continue;
        // keep ends in a delimiter and directory entries do not, so both forms of the entry are
        // compared with it.
        if (e.path().lexically_normal() == kept || (e.path() / "").lexically_normal() == kept) continue;
        // removed hears only of folders actually deleted, named in the system's delimiter.
        if (DeleteFolder(S(e.path()))) removed(InFolder(tempBase, S(e.path().filename())));
    }
}

std::string CopyRoomShortage(const TCopyImpact& impact, const std::string& installRoot, const std::string& backupBase) {
    // Example: 10 MB new and 4 MB replaced need 14 MB on a shared volume; on separate volumes, 10
    // MB on the installation's and 4 MB on the backup's, and only the first shortage is reported.
    if (SameVolume(installRoot, backupBase)) return RoomShortage(installRoot, impact.NewBytes + impact.ReplacedBytes);
    std::string shortage = RoomShortage(installRoot, impact.NewBytes);
    if (shortage.empty()) shortage = RoomShortage(backupBase, impact.ReplacedBytes);
    return shortage;
}
