#include "Process.h"

#include <windows.h>
// After windows.h:
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>

#include "Wide.h"

int SpawnAndWait(std::string_view commandLine, bool hidden)
{
    if (SplitCommandLine(commandLine).empty()) return -1;
    // CreateProcessW may write into the command line: it gets a copy of its own.
    std::wstring line = Widen(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(hidden ? SW_HIDE : SW_SHOWNORMAL);
    PROCESS_INFORMATION info{};
    // 48: a console of its own, normal priority. No application name: the program is the first
    // token, found on the search path; no handles are inherited.
    constexpr DWORD kCreationFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, kCreationFlags, nullptr, nullptr, &startup, &info))
        return -1;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    const bool known = ::GetExitCodeProcess(info.hProcess, &code) != 0;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return known ? static_cast<int>(code) : -1;
}

std::string ProcessExeName(std::uint32_t pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr) return {};
    std::string name;
    HMODULE first = nullptr;
    DWORD needed = 0;
    if (::EnumProcessModules(process, &first, sizeof first, &needed) && needed >= sizeof first) {
        wchar_t buffer[1025];
        const DWORD n = ::GetModuleBaseNameW(process, first, buffer, 1025);
        if (n > 0) name = Narrow(std::wstring_view(buffer, n));
    }
    ::CloseHandle(process);
    return name;
}

bool ListProcessIds(std::vector<std::uint32_t>& pids)
{
    pids.clear();
    // Grown until the answer no longer fills the room (EnumProcesses cannot say it was cut).
    std::vector<DWORD> ids(1025);
    for (;;) {
        DWORD bytes = 0;
        if (!::EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return false;
        const std::size_t count = bytes / sizeof(DWORD);
        if (count < ids.size()) {
            ids.resize(count);
            break;
        }
        ids.resize(ids.size() * 2);
    }
    for (DWORD id : ids)
        if (id != 0) pids.push_back(id);
    std::sort(pids.begin(), pids.end());
    return true;
}

bool ListProcesses(std::vector<TProcessEntry>& processes)
{
    processes.clear();
    // 15: heaps, modules, processes and threads, as the whole snapshot.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == 0) continue;  // the idle pseudo-process
        const std::size_t length = ::wcsnlen(entry.szExeFile, MAX_PATH);
        processes.push_back({entry.th32ProcessID, Narrow(std::wstring_view(entry.szExeFile, length))});
        entry.dwSize = sizeof entry;
    }
    ::CloseHandle(snapshot);
    std::sort(processes.begin(), processes.end(), [](const TProcessEntry& a, const TProcessEntry& b) { return a.Pid < b.Pid; });
    return true;
}

bool TerminateProcessById(std::uint32_t pid)
{
    if (pid == 0) return false;
    // All rights in their classic form (0x1F0FFF, accepted by every Windows version), inheritable.
    constexpr DWORD kAllAccess = 0x1F0FFF;
    HANDLE process = ::OpenProcess(kAllAccess, TRUE, pid);
    if (process == nullptr) return false;
    const bool ended = ::TerminateProcess(process, 0) != 0;
    ::CloseHandle(process);
    return ended;
}
