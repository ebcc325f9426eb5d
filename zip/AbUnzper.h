#pragma once
// The extractor component. Typical use, as the update wizard does it:
//
//   TAbUnZipper UnZipper;
//   UnZipper.ExtractOptions = eoCreateDirs | eoRestorePath;
//   UnZipper.SetBaseDirectory(tempFolder);
//   UnZipper.SetFileName(packagePath);   // opens and reads the archive; raises EAbException
//   UnZipper.ExtractFiles("*.*");        // damaged entries go to OnProcessItemFailure
//   UnZipper.CloseArchive();
//
// Class chain: TAbUnZipper -> TAbCustomUnZipper -> TAbCustomZipBrowser -> TAbBaseBrowser.
// Unassigned events answer: confirm process item yes, confirm overwrite yes, need password
// "no password", process-item failure nothing, progress continue, disk requests abort.
#include <functional>
#include <memory>
#include <string>

#include "AbZipTyp.h"

class TAbBaseBrowser;

using TAbProgressEvent = std::function<void(TAbBaseBrowser& sender, int progress, bool& abort)>;
using TAbItemProgressEvent =
    std::function<void(TAbBaseBrowser& sender, TAbArchiveItem& item, int progress, bool& abort)>;
using TAbConfirmProcessItemEvent =
    std::function<void(TAbBaseBrowser& sender, TAbArchiveItem& item, TAbProcessType processType, bool& confirm)>;
using TAbProcessItemFailureEvent = std::function<void(TAbBaseBrowser& sender, TAbArchiveItem& item,
                                                      TAbProcessType processType, TAbErrorClass errorClass,
                                                      int errorCode)>;
using TAbNeedPasswordComponentEvent = std::function<void(TAbBaseBrowser& sender, std::string& newPassword)>;
using TAbDiskRequestEvent = std::function<void(TAbBaseBrowser& sender, int diskNumber, bool& abort)>;
using TAbComponentEvent = std::function<void(TAbBaseBrowser& sender)>;

class TAbBaseBrowser {
public:
    TAbBaseBrowser();
    virtual ~TAbBaseBrowser();
    TAbBaseBrowser(const TAbBaseBrowser&) = delete;
    TAbBaseBrowser& operator=(const TAbBaseBrowser&) = delete;

    const std::string& FileName() const { return FFileName; }
    // Closes any open archive and opens the named one: EAbFileNotFound, EAbBadStream (empty file),
    // EAbUnhandledType (not a zip), EAbZipInvalid, EAbNoSuchDirectory (BaseDirectory), the
    // platform's open and read errors. An empty name only closes.
    void SetFileName(const std::string& value);

    const std::string& BaseDirectory() const { return FBaseDirectory; }
    // Stored; passed on to an open archive (which checks that the folder exists).
    void SetBaseDirectory(const std::string& value);

    // Releases the archive and its file.
    void CloseArchive();

    int Count() const { return FArchive ? FArchive->Count() : 0; }
    TAbArchiveItem& Items(int index) { return FArchive->Item(index); }
    TAbArchiveStatus Status() const { return FArchive ? FArchive->Status() : asInvalid; }
    TAbArchive* Archive() { return FArchive.get(); }

    TAbArchiveType ArchiveType = atUnknown;
    bool ForceType = false;  // with ArchiveType set, skips recognition by content
    std::string TempDirectory;

    TAbProgressEvent OnArchiveProgress;
    TAbItemProgressEvent OnArchiveItemProgress;
    TAbComponentEvent OnChange;
    TAbComponentEvent OnLoad;
    TAbDiskRequestEvent OnRequestNthDisk;

protected:
    // Copies the settings into the freshly opened archive and points its hooks at our events.
    virtual void InitArchive();

    std::unique_ptr<TAbArchive> FArchive;
    std::string FFileName;
    std::string FBaseDirectory;
};

class TAbCustomZipBrowser : public TAbBaseBrowser {
public:
    std::string Password;
    int PasswordRetries = 3;

protected:
    void InitArchive() override;
};

class TAbCustomUnZipper : public TAbCustomZipBrowser {
public:
    // Extracts every entry that matches mask (see EntryMask.h); "*.*" takes them all. Raises only
    // EAbNoArchive (nothing open, or the archive was invalidated by an abort) and EAbUserAbort
    // (archive progress aborted); failed entries are reported through OnProcessItemFailure.
    void ExtractFiles(const std::string& mask);
    // As ExtractFiles, leaving out the entries that match exclusionMask.
    void ExtractFilesEx(const std::string& mask, const std::string& exclusionMask);
    // Extracts one entry, to newName when given.
    void ExtractAt(int index, const std::string& newName = "");

    TAbExtractOptions ExtractOptions = eoCreateDirs;

    TAbConfirmOverwriteEvent OnConfirmOverwrite;
    TAbNeedPasswordComponentEvent OnNeedPassword;
    TAbConfirmProcessItemEvent OnConfirmProcessItem;
    TAbProcessItemFailureEvent OnProcessItemFailure;

protected:
    void InitArchive() override;

private:
    TAbArchive& ReadyArchive();
};

class TAbUnZipper : public TAbCustomUnZipper {};
