// The locale collation that sorts the update scripts. The expected orders are those of the
// system's word sort (CompareStringEx with NORM_IGNORECASE), which the Windows build calls
// directly and the Linux build reproduces with ICU.
#include "platform/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Collation, ComparesLikeTheSystemsWordSort) {
    struct Case {
        const char* a;
        const char* b;
        int expected;  // -1: a first, 0: equal, 1: b first
    };
    const std::vector<Case> cases = {
        {"1710.dbqz", "1710.DBQZ", 0},      // case does not count
        {"a-b", "A-B", 0},
        {"a_b", "a.b", 1},                  // "." before "_"
        {"a_b", "a0", -1},                  // punctuation before digits
        {"a.b", "a0", -1},
        {"a b", "a.b", -1},                 // space before "."
        {"1710_1.dbqz", "1710.dbqz", 1},
        {"1710_1.dbqz", "17100.dbqz", -1},  // bytes would put "_" after the digits
        // Hyphen and apostrophe count only between texts equal without them.
        {"1710-1.dbqz", "1710.dbqz", 1},
        {"1710-1.dbqz", "17100.dbqz", 1},
        {"1710-1.dbqz", "17102.dbqz", -1},
        {"17101.dbqz", "1710-1.dbqz", -1},
        {"ab", "a-B", -1},
        {"a-b", "aB", 1},
        {"a-b", "ab-", 1},                  // the one further right first
        {"a-bc", "ab-c", 1},
        {"a'b", "a-b", -1},                 // apostrophe before hyphen
        {"a-b", "a--b", -1},                // fewer first
        {"\u00E0", "b", -1},                // accents after their letter, before the next
        {"\u00E0", "A", 1},
        {"1710.trcqz", "1710.trgqz", -1},
        {"1710.dbqz", "1710.trcqz", -1},
        {"99.dbqz", "100.dbqz", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(CompareTextLocale(c.a, c.b)), c.expected);
        EXPECT_EQ(Sign(CompareTextLocale(c.b, c.a)), -c.expected);
    }
}

TEST(Collation, SortsScriptNamesWithUnderscoresAndHyphens) {
    std::vector<std::string> names = {"1710A.trgqz", "1711.dbqz", "1710-B.dbqz", "17100.dbqz", "1710_b.trcqz",
                                      "1710.trgqz",  "1710a.dbqz", "1710_1.dbqz", "1710-1.dbqz", "1710.dbqz",
                                      "1710.trcqz",  "1710 x.dbqz"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareTextLocale(a, b) < 0; });
    const std::vector<std::string> expected = {"1710 x.dbqz", "1710.dbqz",   "1710.trcqz", "1710.trgqz",
                                               "1710_1.dbqz", "1710_b.trcqz", "17100.dbqz", "1710-1.dbqz",
                                               "1710a.dbqz",  "1710A.trgqz", "1710-B.dbqz", "1711.dbqz"};
    EXPECT_EQ(names, expected);
}

}  // namespace
