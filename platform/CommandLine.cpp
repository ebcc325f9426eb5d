/*
 * Splits one command-line text into arguments by Windows quoting rules, walking it once with a
 * quoted flag and a backslash counter.
 */
#include "Process.h"

std::vector<std::string> SplitCommandLine(std::string_view s)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = s.size();
    for (;;) {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = s[i];
            // Quotes do not end an argument, so a"b c"d is the single argument ab cd.
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                std::size_t slashes = 0;
                while (i < n && s[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && s[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote; two
                    // give one backslash, and the quote then toggles quoting.
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                    // even count: the quote is handled by the next round
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.push_back(c);
            ++i;
        }
        // Pushed even when empty, so a "" b gives three arguments, the middle one empty.
        args.push_back(std::move(arg));
    }
    return args;
}
