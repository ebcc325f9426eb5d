#include "ProfileString.h"

#include <windows.h>
#undef GetPrivateProfileString  // the header's name for the wide call; ours is the UTF-8 one

#include "Wide.h"
#include "base/CodePage.h"
#include "base/TextFile.h"

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName)
{
    // Without a folder the service would look in the Windows folder; an empty name reads nothing.
    if (fileName.empty()) return GetProfileStringFromText({}, section, key, defaultValue);
    // The service reads a file without byte-order mark in the process's ANSI code page, which our
    // manifest makes UTF-8: a config.ini saved in Windows-1252 (accents in a password) would come
    // out as U+FFFD. Such a file, no UTF-8, goes through our reader of the same contract instead.
    std::string bytes;
    if (ReadFileBytes(fileName, bytes) && DetectTextEncoding(bytes, nullptr) == TTextEncoding::Ansi1252 && !IsValidUtf8(bytes))
        return GetProfileStringFromText(DecodeText(bytes), section, key, defaultValue);
    const std::wstring wsection = Widen(section);
    const std::wstring wkey = Widen(key);
    const std::wstring wdefault = Widen(defaultValue);
    const std::wstring wfile = Widen(fileName);
    wchar_t buffer[kProfileValueBufferUnits];
    const DWORD n = ::GetPrivateProfileStringW(wsection.c_str(), wkey.c_str(), wdefault.c_str(), buffer,
                                               static_cast<DWORD>(kProfileValueBufferUnits), wfile.c_str());
    return Narrow(std::wstring_view(buffer, n));
}
