#pragma once
// Reader of profile ("INI") files: on Windows the profile-string service itself
// (GetPrivateProfileStringW), elsewhere our reader of the same contract:
//
//   [Section]          section names are matched without regard to (ASCII) case, spaces trimmed
//   Key = "value"      key names likewise; the value is trimmed of spaces and tabs, then one
//                      pair of enclosing quotes ("..." or '...') is removed
//
// A missing file, section or key gives the default (with its trailing blanks removed); a key that
// is present with an empty value gives an empty text. The first matching key wins. A value
// arrives in a buffer of 2048 UTF-16 units, so at most 2047 of them are returned.
// A file with a byte-order mark is UTF-8 / UTF-16 LE / UTF-16 BE; without one our reader takes
// Windows-1252 and the Windows service the process's ANSI code page (UTF-8 under our manifest).
// All texts in and out are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kProfileValueBufferUnits = 2048;

// windows.h names the wide call so (a macro under UNICODE); ours is the UTF-8 one.
#ifdef GetPrivateProfileString
#undef GetPrivateProfileString
#endif

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName);

// Same lookup over text already decoded to UTF-8 (for callers that hold the file in memory).
std::string GetProfileStringFromText(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view defaultValue);
