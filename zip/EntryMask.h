#pragma once
// Selection of archive entries by a mask list such as "*.*" or "bin/*.exe; *.txt".
//
// The list is split at ";" and each pattern trimmed; an entry is selected when any pattern
// matches, so an empty list selects nothing. One pattern against one name: "\" counts as "/";
// a drive ("C:", "C:\") or "\\server\share\" prefix of the pattern is dropped; a directory
// entry's trailing "/" is dropped; case is ignored (the letters of Windows-1252). When the
// pattern has a folder part, the entry's folder part must match it, then the file-name parts
// must match. "*" and "*.*" alone match every name (also names without a dot); otherwise "?"
// matches one character (of the UTF-8 text, not one byte),
// "*" any run (also empty), and the match must cover the whole name.
#include <string>
#include <string_view>

bool AbWildcardMatch(std::string_view pattern, std::string_view text);
bool AbPatternMatch(std::string_view pattern, std::string_view entryName, bool isDirectory);
bool AbMaskListMatch(std::string_view maskList, std::string_view entryName, bool isDirectory);
