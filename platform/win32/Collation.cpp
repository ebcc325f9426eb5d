#include "platform/Collation.h"

#include <windows.h>

#include <string>

#include "Wide.h"

int CompareTextLocale(std::string_view a, std::string_view b) {
    const std::wstring wa = Widen(a), wb = Widen(b);
    // NORM_IGNORECASE without SORT_STRINGSORT: the word sort that sorted lists use.
    const int r = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wa.c_str(), static_cast<int>(wa.size()),
                                    wb.c_str(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
    if (r == 0) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);  // no collation at hand: ordinal
    return r - CSTR_EQUAL;
}
