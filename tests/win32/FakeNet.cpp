// A recording stand-in for Windows' "net", put beside TavistoUpdater.exe by the demo and the
// Windows end-to-end runs (a program's own folder comes first when Windows looks for a command),
// so that "net stop NAME" and "net start NAME" touch no real service.
//
// Every call appends one line to the file named by TAVISTO_NET_LOG: the arguments joined by
// single spaces, e.g. "stop ZrReplicator". The exit code is always 0.
//
// TAVISTO_NET_SERVICES, when set, names the fake services as NAME=PROGRAM pairs separated by
// ";", PROGRAM a full path: "stop NAME" then ends every process running PROGRAM's file name and
// "start NAME" starts PROGRAM again, so that a stopped service really stops running.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring FileName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ProgramOf(const std::wstring& service) {
    const std::wstring all = Env(L"TAVISTO_NET_SERVICES");
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find(L';', pos);
        if (end == std::wstring::npos) end = all.size();
        const std::wstring pair = all.substr(pos, end - pos);
        const std::size_t eq = pair.find(L'=');
        if (eq != std::wstring::npos && _wcsicmp(pair.substr(0, eq).c_str(), service.c_str()) == 0) return pair.substr(eq + 1);
        pos = end + 1;
    }
    return {};
}

void Stop(const std::wstring& program) {
    const std::wstring exe = FileName(program);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, exe.c_str()) != 0) continue;
        if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(p, 0);
            WaitForSingleObject(p, 5000);
            CloseHandle(p);
        }
    }
    CloseHandle(snapshot);
}

void Start(const std::wstring& program) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
    const std::wstring log = Env(L"TAVISTO_NET_LOG");
    if (!log.empty()) {
        if (FILE* f = _wfopen(log.c_str(), L"ab")) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), n, nullptr, nullptr);
            utf8 += '\n';
            std::fwrite(utf8.data(), 1, utf8.size(), f);
            std::fclose(f);
        }
    }
    if (argc >= 3) {
        const std::wstring program = ProgramOf(argv[2]);
        if (!program.empty()) {
            if (_wcsicmp(argv[1], L"stop") == 0) Stop(program);
            if (_wcsicmp(argv[1], L"start") == 0) Start(program);
        }
    }
    return 0;
}
