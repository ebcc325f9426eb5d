// The shared text and byte helpers: trimming up to U+0020, ASCII-only case, little-endian loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/LittleEndian.h"
#include "base/Text.h"

namespace {

TEST(TextHelpers, TrimDropsEverythingUpToTheSpaceButNoMultibyteCharacter) {
    const struct {
        const char* Text;
        const char* Both;
        const char* Right;
    } cases[] = {
        {"", "", ""},
        {" \t\r\n", "", ""},
        {"\x01 a b \x1F", "a b", "\x01 a b"},
        {"\xC2\xA0" "a" "\xC2\xA0", "\xC2\xA0" "a" "\xC2\xA0", "\xC2\xA0" "a" "\xC2\xA0"},  // no-break space stays
        {"\x7F" "a", "\x7F" "a", "\x7F" "a"},                                                // DEL is no blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TrimBlanks(c.Text), c.Both);
        EXPECT_EQ(TrimBlanksRight(c.Text), c.Right);
    }
}

TEST(TextHelpers, CaseTouchesAsciiLettersOnly) {
    EXPECT_EQ(AsciiUpperCase("Città-1710.dbqz"), "CITTà-1710.DBQZ");
    EXPECT_EQ(AsciiLowerCase("ÀB_Z@["), "Àb_z@[");
    EXPECT_TRUE(SameTextAscii("Content-Length", "CONTENT-length"));
    EXPECT_FALSE(SameTextAscii("è", "È"));
    EXPECT_FALSE(SameTextAscii("ab", "abc"));
    EXPECT_FALSE(SameTextAscii("@", "`"));  // one apart from "A" and "a", but no letters
}

TEST(TextHelpers, LittleEndianLoads) {
    const std::uint8_t bytes[] = {0x50, 0x4B, 0x05, 0x06, 0xFF};
    EXPECT_EQ(LoadLE16(bytes), 0x4B50u);
    EXPECT_EQ(LoadLE24(bytes), 0x054B50u);
    EXPECT_EQ(LoadLE32(bytes), 0x06054B50u);
    EXPECT_EQ(LoadLE32(bytes + 1), 0xFF06054Bu);
}

}  // namespace
