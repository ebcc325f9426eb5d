/*
 * Opens a zip file for the browser and unzipper components, connects the archive's hooks to the
 * component's own events, and passes extraction calls on to the open archive. SetFileName drops
 * any open archive, checks the file size and picks a type, either the forced one or one found by
 * content. It then builds a zip archive over a read-only, share-allowing stream and runs the
 * virtual InitArchive chain before Load. Each InitArchive level calls its base first and then adds
 * password or extraction settings. Extraction goes through ReadyArchive, which copies the current
 * settings onto the archive again for each call.
 */
#include "AbUnzper.h"

#include "platform/FileSystem.h"

#include "ArchiveKind.h"

TAbBaseBrowser::TAbBaseBrowser() = default;
TAbBaseBrowser::~TAbBaseBrowser() = default;

void TAbBaseBrowser::SetFileName(const std::string& value)
{
    // OnChange fires once when the old archive is dropped and again after a new one opens, so
    // reopening notifies twice.
    if (FArchive) {
        // A modified archive would be saved here; ours are only read.
        FArchive.reset();
        if (OnChange) OnChange(*this);
    }
    FFileName = value;
    if (value.empty()) return;

    const std::int64_t size = FileSizeOf(value);
    // A negative size is taken as a missing file, and a zero size as an unreadable stream.
    if (size < 0) throw EAbFileNotFound();
    if (size == 0) throw EAbBadStream();

    // ForceType counts only when ArchiveType is known; otherwise the file's content decides.
    const TAbArchiveType type = (ForceType && ArchiveType != atUnknown) ? ArchiveType : AbDetermineArcType(value);
    switch (type) {
    case atZip:
    case atSpannedZip:
    case atSelfExtZip:
        FArchive = std::make_unique<TAbZipArchive>(value, std::make_unique<TFileStream>(value, fmOpenRead | fmShareDenyNone));
        break;
    default:
        // Tar, gzip, bzip2 and cabinet files are recognised but not read by this product.
        throw EAbUnhandledType();
    }
    // ArchiveType is stored before loading, so it keeps the chosen type even if Load then throws.
    ArchiveType = type;
    try {
        InitArchive();
        FArchive->Load();
    } catch (...) {
        // The half-loaded archive is discarded so FArchive never holds one that failed to load;
        // FFileName still keeps the new name.
        FArchive.reset();
        throw;
    }
    if (OnChange) OnChange(*this);
}

void TAbBaseBrowser::SetBaseDirectory(const std::string& value)
{
    if (FArchive) {
        FArchive->SetBaseDirectory(value);
        FBaseDirectory = FArchive->BaseDirectory();
    } else {
        FBaseDirectory = value;
    }
}

void TAbBaseBrowser::CloseArchive()
{
    if (!FFileName.empty()) {
        try {
            SetFileName("");
        } catch (const Exception&) {
            // closing never fails for the caller (a failing save would be ignored)
        }
    }
    // This reset is still needed when no name was set but an archive object exists.
    FArchive.reset();
}

void TAbBaseBrowser::InitArchive()
{
    TAbArchive& a = *FArchive;
    a.SetBaseDirectory(FBaseDirectory);
    a.TempDirectory = TempDirectory;
    a.OnArchiveProgress = [this](TAbArchive&, int progress, bool& abort) {
        if (OnArchiveProgress) OnArchiveProgress(*this, progress, abort);
    };
    a.OnArchiveItemProgress = [this](TAbArchive&, TAbArchiveItem& item, int progress, bool& abort) {
        if (OnArchiveItemProgress) OnArchiveItemProgress(*this, item, progress, abort);
    };
    a.OnLoad = [this](TAbArchive&) {
        if (OnLoad) OnLoad(*this);
    };
    a.OnRequestNthDisk = [this](TAbArchive&, int disk, bool& abort) {
        // Preset to true, so a request aborts unless a handler clears the flag.
        abort = true;
        if (OnRequestNthDisk) OnRequestNthDisk(*this, disk, abort);
    };
}

void TAbCustomZipBrowser::InitArchive()
{
    TAbBaseBrowser::InitArchive();
    FArchive->Password = Password;
    FArchive->PasswordRetries = PasswordRetries;
}

void TAbCustomUnZipper::InitArchive()
{
    TAbCustomZipBrowser::InitArchive();
    TAbArchive& a = *FArchive;
    a.ExtractOptions = ExtractOptions;
    // Unlike the other hooks, this one gets no sender.
    a.OnConfirmOverwrite = [this](std::string& name, bool& confirm) {
        if (OnConfirmOverwrite) OnConfirmOverwrite(name, confirm);
    };
    a.OnNeedPassword = [this](TAbArchive&, std::string& newPassword) {
        if (OnNeedPassword) OnNeedPassword(*this, newPassword);
    };
    a.OnConfirmProcessItem = [this](TAbArchive&, TAbArchiveItem& item, TAbProcessType type, bool& confirm) {
        if (OnConfirmProcessItem) OnConfirmProcessItem(*this, item, type, confirm);
    };
    a.OnProcessItemFailure = [this](TAbArchive&, TAbArchiveItem& item, TAbProcessType type,
                                    TAbErrorClass errorClass, int errorCode) {
        if (OnProcessItemFailure) OnProcessItemFailure(*this, item, type, errorClass, errorCode);
    };
}

TAbArchive& TAbCustomUnZipper::ReadyArchive()
{
    if (!FArchive) throw EAbNoArchive();
    // Settings changed since the archive was opened apply to this run.
    FArchive->ExtractOptions = ExtractOptions;
    FArchive->PasswordRetries = PasswordRetries;
    // An empty Password keeps whatever password the archive already holds.
    if (!Password.empty()) FArchive->Password = Password;
    FArchive->TempDirectory = TempDirectory;
    return *FArchive;
}

void TAbCustomUnZipper::ExtractFiles(const std::string& mask)
{
    ReadyArchive().ExtractFiles(mask);
}

void TAbCustomUnZipper::ExtractFilesEx(const std::string& mask, const std::string& exclusionMask)
{
    ReadyArchive().ExtractFiles(mask, exclusionMask);
}

void TAbCustomUnZipper::ExtractAt(int index, const std::string& newName)
{
    ReadyArchive().ExtractAt(index, newName);
}
