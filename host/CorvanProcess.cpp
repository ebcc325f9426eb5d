// Process, file and folder operations of the host services.
#include "CorvanExtra.h"

#include <cstdio>
#include <string_view>

#include "base/Text.h"
#include "platform/DiskSpace.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/FolderOps.h"
#include "platform/Process.h"

TAskOkCancelHook AskOkCancelHook;

namespace {

struct TShellText {
    int Code;
    const char* Text;
};

// Texts of the shell's file-operation result codes; codes not listed have no text.
constexpr TShellText kShellTexts[] = {
    {0x71, "I file di origine e di destinazione sono lo stesso file"},
    {0x72, "Percorsi di file multipli sono stati specificati nel buffer di origine, ma solo un percorso file di destinazione"},
    {0x73, "Operazione Rename è stato specificato, ma il percorso di destinazione è una directory diversa. Utilizzare l'operazione di spostamento"},
    {0x74, "La fonte è una directory root, che non può essere spostato o rinominato"},
    {0x75, "L'operazione è stata annullata dall'utente, o in silenzio cancellata se i flag appropriati sono stati forniti al SHFileOperation"},
    {0x76, "La destinazione è una sottostruttura della fonte"},
    {0x78, "Le impostazioni di protezione negato l'accesso alla fonte"},
    {0x79, "La sorgente o il percorso di destinazione supera o supera MAX_PATH"},
    {0x7A, "L'operazione ha comportato percorsi di destinazione multipli, che possono fallire, nel caso di un'operazione di spostamento"},
    {0x7C, "Il percorso di origine o di destinazione o di entrambi non è valido"},
    {0x7D, "L'origine e di destinazione hanno la stessa cartella principale"},
    {0x7E, "Il percorso di destinazione è un file esistente"},
    {0x80, "Il percorso di destinazione è una cartella esistente"},
    {0x81, "Il nome del file supera MAX_PATH"},
    {0x82, "La destinazione è una sola lettura CD-ROM, forse non formattato"},
    {0x83, "La destinazione è un DVD di sola lettura, forse non formattato"},
    {0x84, "La destinazione è un CD-ROM scrivibile, forse non formattato"},
    {0x85, "Il file coinvolti nell'operazione è troppo grande per il supporto di destinazione o del file system"},
    {0x86, "La fonte è una sola lettura CD-ROM, forse non formattato"},
    {0x87, "La fonte è un DVD di sola lettura, forse non formattato"},
    {0x88, "La sorgente è un CD-ROM scrivibile, forse non formattato"},
    {0xB7, "MAX_PATH stato superato durante l'operazione"},
    {0x402, "Errore Sconosciuto"},
    {0x10000, "Errore non specificato nella destinazione"},
    {0x10074, "Destinazione è una directory principale e non possono essere rinominati"},
};

}  // namespace

std::string ShellErrorText(int code)
{
    for (const TShellText& t : kShellTexts)
        if (t.Code == code) return t.Text;
    return {};
}

int AskOkCancel(const std::string& message)
{
    if (AskOkCancelHook) return AskOkCancelHook(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    return idCancel;
}

bool DeleteFolder(const std::string& folder) { return ShellDeleteFolder(folder) == kShellOk; }

bool CopyFileOver(const std::string& source, const std::string& target) { return CopyFileReplacing(source, target); }

bool CopyFolder(const std::string& source, const std::string& target, std::string& errorText)
{
    errorText.clear();
    const int code = ShellCopyFolder(source, target);
    if (code != kShellOk) errorText = ShellErrorText(code);
    return code == kShellOk;
}

// The hidden flag chooses the console window's visibility on Windows; Linux has none to hide.
int RunAndWait(const std::string& commandLine, bool hidden) { return SpawnAndWait(commandLine, hidden); }

// Whole-name test, ASCII case ignored. The Windows walk skips its first entry, the idle
// pseudo-process of id 0; /proc has no such entry, so every process is compared.
bool IsProcessRunning(const std::string& exeName)
{
    std::vector<TProcessEntry> processes;
    if (!ListProcesses(processes)) return false;
    const std::string wanted = AsciiUpperCase(exeName);
    bool found = false;
    for (const TProcessEntry& p : processes)
        if (AsciiUpperCase(p.ExeName) == wanted) found = true;
    return found;
}

namespace {

// Substring test on lower-cased names: "zudedu.exe" matches a module named xzudedu.exe too.
// A process whose name cannot be read counts as "unknown".
template <class OnMatch>
bool WalkMatchingProcesses(const std::string& name, OnMatch onMatch)
{
    std::vector<std::uint32_t> pids;
    if (!ListProcessIds(pids)) return false;
    // An empty name occurs in every name and would pick the first process of all (init, whose
    // id then goes to KillProcess): it matches nothing.
    if (name.empty()) return true;
    const std::string wanted = AsciiLowerCase(name);
    for (std::uint32_t pid : pids) {
        std::string module = ProcessExeName(pid);
        if (module.empty()) module = "unknown";
        module = AsciiLowerCase(module);
        if (module.find(wanted) != std::string::npos && !onMatch(pid)) break;
    }
    return true;
}

}  // namespace

std::uint32_t FindProcessId(const std::string& name)
{
    std::uint32_t found = 0;
    WalkMatchingProcesses(name, [&](std::uint32_t pid) {
        found = pid;
        return false;  // the first match ends the search
    });
    return found;
}

int FindProcessId(const std::string& name, std::vector<std::uint32_t>& list)
{
    if (!WalkMatchingProcesses(name, [&](std::uint32_t pid) {
            list.push_back(pid);
            return true;
        }))
        return 0;
    return static_cast<int>(list.size());
}

bool KillProcess(std::uint32_t pid) { return TerminateProcessById(pid); }

void SplitAt(std::string& text, char separator, std::string& head)
{
    const std::size_t pos = text.find(separator);
    if (pos == std::string::npos) {
        head = text;
        text.clear();
        return;
    }
    head = text.substr(0, pos);
    text.erase(0, pos + 1);
}

void WaitSeconds(unsigned seconds)
{
    // Unsigned 32-bit tick arithmetic, as the tick counter wraps: wait until the elapsed time
    // reaches the span (comparing the elapsed time keeps this right across the wrap).
    const std::uint32_t start = TickCount();
    const std::uint32_t span = static_cast<std::uint32_t>(seconds) * 1000u;
    while (static_cast<std::uint32_t>(TickCount() - start) < span) SleepMilliseconds(1);
}

bool FreeDiskSpace(const std::string& path, std::uint64_t& bytes)
{
    const std::int64_t free = FreeDiskBytes(path);
    if (free < 0) return false;
    bytes = static_cast<std::uint64_t>(free);
    return true;
}

bool SameVolume(const std::string& a, const std::string& b)
{
    std::uint64_t x = 0, y = 0;
    return VolumeId(a, x) && VolumeId(b, y) && x == y;
}

bool DeleteFileIfExists(const std::string& path)
{
    switch (PathKind(path)) {
        case TPathKind::Missing: return true;
        case TPathKind::Folder: return false;
        default: return RemoveFile(path);
    }
}

std::string InstanceLockName()
{
#ifdef _WIN32
    return "TavistoUpdater";
#else
    return TempBaseFolder() + "/TavistoUpdater.lock";
#endif
}
