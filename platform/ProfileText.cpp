/*
 * Looks up one key of one section in INI text already decoded to UTF-8, line by line, and returns
 * its trimmed, unquoted value or the default. Both results pass through Finish, which caps them at
 * the units the Windows buffer could return.
 */
#include "ProfileString.h"

#include "base/Text.h"
#include "base/TextFile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts a UTF-8 text to at most maxUnits UTF-16 code units, never in the middle of a character.
std::string CutToUtf16Units(std::string_view text, std::size_t maxUnits)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        // A continuation byte met as a lead counts as one byte; only a four-byte character counts
        // two UTF-16 units.
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        const std::size_t need = (len == 4) ? 2 : 1;  // a supplementary character is a surrogate pair
        if (units + need > maxUnits) break;
        units += need;
        i += len;
    }
    // A last character whose lead byte claims more bytes than remain would push i past the end.
    if (i > text.size()) i = text.size();
    return std::string(text.substr(0, i));
}

std::string Finish(std::string_view value)
{
    // One unit of the 2048-unit buffer is the terminating zero, so 2047 are left.
    return CutToUtf16Units(value, kProfileValueBufferUnits - 1);
}

}  // namespace

std::string GetProfileStringFromText(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view defaultValue)
{
    const std::string_view wantSection = Trim(section);
    const std::string_view wantKey = Trim(key);
    bool inSection = false;
    for (const std::string& raw : SplitLines(text)) {
        const std::string_view line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without "]" takes the rest of the line as name; each header resets
            // inSection, so a repeated section is searched again.
            const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            inSection = SameTextAscii(name, wantSection);
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The key is the text before the first "=", so a value may itself hold "=".
        if (!SameTextAscii(Trim(line.substr(0, eq)), wantKey)) continue;
        // Quotes go only in matching pairs: "a" gives a, a lone " or "a' stays as written.
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return Finish(value);
    }
    // The default loses only trailing blanks; leading ones remain.
    std::string_view def = defaultValue;
    while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
    return Finish(def);
}
