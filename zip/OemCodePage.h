#pragma once
// The OEM code page of entry names written by DOS-era zip tools: code page 850 (Western
// European DOS, the OEM page of Italian Windows). The "ANSI" page is Windows-1252 (base/CodePage.h).
#include <string>
#include <string_view>

constexpr int kOemCodePage = 850;

std::string Oem850ToUtf8(std::string_view bytes);

// Whether a name reads as OEM text rather than Windows-1252: every byte >= 0x80 is a letter in
// code page 850, and not every one of them is also a letter in Windows-1252.
bool LooksLikeOemName(std::string_view bytes);
