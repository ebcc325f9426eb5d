/*
 * Reads process and system values through the wide-character Windows calls, converting with Widen
 * and Narrow. Calls that fill a buffer are repeated with more room until the text fits. Paths from
 * GetTempPathW and GetWindowsDirectoryW lose trailing backslashes except a drive root's, while
 * ProgramFilesPath always ends in one.
 */
#include "Environment.h"

#include <windows.h>

#include "Wide.h"

namespace {

// Drops trailing backslashes, but keeps the one of a drive root ("C:\").
std::wstring WithoutTrailingDelimiter(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'\\' && !(path.size() == 3 && path[1] == L':')) path.pop_back();
    return path;
}

}  // namespace

// True with the text for a set variable, true with empty text for one set to empty, false for a
// missing variable or an empty name.
bool GetEnvironmentValue(const std::string& name, std::string& value)
{
    value.clear();
    const std::wstring wname = Widen(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            // A variable set to the empty text also gives 0, but leaves no error behind.
            return ::GetLastError() != ERROR_ENVVAR_NOT_FOUND && !name.empty();
        }
        // A count below the buffer size is the length without the terminating zero, so the whole
        // text fit.
        if (n < buffer.size()) {
            buffer.resize(n);
            value = Narrow(buffer);
            return true;
        }
        buffer.resize(n);  // n is the room needed, terminating zero included
    }
}

std::string ExecutablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // GetModuleFileNameW returns the full buffer size when it cut the path, so only a smaller
        // count means the path is whole.
        if (n < buffer.size()) {
            buffer.resize(n);
            return Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);  // cut: try again with more room
    }
}

std::string TempBaseFolder()
{
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    // A count over MAX_PATH + 1 is the room a longer path needs; such a path is given up as empty.
    if (n == 0 || n > MAX_PATH + 1) return {};
    return Narrow(WithoutTrailingDelimiter(std::wstring(buffer, n)));
}

std::string ProgramFilesPath()
{
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = sizeof value - sizeof(wchar_t);  // room for a terminating zero the value may lack
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "\\";
    DWORD type = 0;
    const LONG rc = ::RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    // A failure or a value that isn't text gives "\\".
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "\\";
    // size is now in bytes; stored zeros are dropped next and a missing final backslash added, so
    // C:\Program Files becomes C:\Program Files\.
    std::wstring folder(value, size / sizeof(wchar_t));
    while (!folder.empty() && folder.back() == L'\0') folder.pop_back();
    if (folder.empty()) return "\\";
    if (folder.back() != L'\\') folder.push_back(L'\\');
    return Narrow(folder);
}

std::string WindowsFolderPath()
{
    wchar_t buffer[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH);
    // A count at or over MAX_PATH is the room needed, not a copied length.
    if (n == 0 || n >= MAX_PATH) return {};
    return Narrow(WithoutTrailingDelimiter(std::wstring(buffer, n)));
}

// The millisecond count wraps to zero about every 49.7 days.
std::uint32_t TickCount() { return ::GetTickCount(); }

void SleepMilliseconds(std::uint32_t milliseconds) { ::Sleep(milliseconds); }
