#pragma once
// UTF-8 <-> UTF-16 for the wide Windows calls. Every path and text crosses into the system here.
#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
