/*
 * Formats printf-style arguments into a std::string in two passes: measure the output first, then
 * write it.
 */
#include "Format.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string result;
    if (needed > 0) {
        result.resize(static_cast<std::size_t>(needed));
        // The extra byte is room for vsnprintf's terminator, which std::string keeps just past
        // size().
        std::vsnprintf(result.data(), result.size() + 1, fmt, args);
    }
    va_end(args);
    return result;
}
