// The profile-string reader: lookup rules, limits and encodings of real files.
#include <gtest/gtest.h>

#include "platform/ProfileString.h"
#include "support/ScratchFolder.h"

namespace {

const char* const kIni =
    "; a comment\r\n"
    "[General]\r\n"
    "PWD=wrong section\r\n"
    "[  mysql ]\r\n"
    "  Server =  db.local  \r\n"
    "PWD=\r\n"
    "RootPass=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Lone=\"half\r\n"
    "Twice=\"\"a\"\"\r\n"
    "Eq=a=b\r\n"
    "server=second wins not\r\n"
    "NoEquals\r\n"
    "[Other]\r\n"
    "User=other\r\n";

TEST(ProfileString, LookupRules)
{
    const struct {
        const char* Section;
        const char* Key;
        const char* Default;
        const char* Expected;
    } cases[] = {
        {"MySQL", "SERVER", "def", "db.local"},      // case and blanks ignored, first key wins
        {"MYSQL", "server", "def", "db.local"},
        {"MySQL", "PWD", "def", ""},                 // present but empty: empty, not the default
        {"MySQL", "RootPass", "def", "  quoted  "},  // one pair of quotes removed, inside kept
        {"MySQL", "Single", "def", "x"},
        {"MySQL", "Lone", "def", "\"half"},          // no pair: nothing removed
        {"MySQL", "Twice", "def", "\"a\""},          // only one pair
        {"MySQL", "Eq", "def", "a=b"},
        {"MySQL", "User", "def", "def"},             // key of another section
        {"MySQL", "NoEquals", "def", "def"},
        {"Missing", "SERVER", "def  ", "def"},       // default loses its trailing blanks
        {"Other", "USER", "", "other"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.Section) + "/" + tc.Key);
        EXPECT_EQ(GetProfileStringFromText(kIni, tc.Section, tc.Key, tc.Default), tc.Expected);
    }
}

TEST(ProfileString, MissingFileGivesDefault)
{
    TScratchFolder dir;
    EXPECT_EQ(GetPrivateProfileString("MySQL", "SERVER", "localhost", dir / "config.ini"), "localhost");
    EXPECT_EQ(GetPrivateProfileString("MySQL", "SERVER", "localhost", dir.Path()), "localhost");  // a folder
}

TEST(ProfileString, ValueIsCutAt2047Units)
{
    std::string longValue;
    for (int i = 0; i < 3000; ++i) longValue.push_back(static_cast<char>('a' + i % 26));
    const std::string ini = "[S]\nK=" + longValue + "\n";
    EXPECT_EQ(GetProfileStringFromText(ini, "S", "K", ""), longValue.substr(0, 2047));
    EXPECT_EQ(GetProfileStringFromText("[S]\n", "S", "K", longValue), longValue.substr(0, 2047));

    // Counted in UTF-16 units and never cut inside a character: 2046 units, then a pair that
    // would need units 2047 and 2048 is left out whole.
    const std::string astral = std::string(2046, 'x') + "\U0001F600" + "tail";
    EXPECT_EQ(GetProfileStringFromText("[S]\nK=" + astral, "S", "K", ""), std::string(2046, 'x'));
}

TEST(ProfileString, FileEncodings)
{
    TScratchFolder dir;
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"1252", "[MySQL]\r\nRootPass=caff\xE8\r\n"},
        {"utf8 bom", "\xEF\xBB\xBF[MySQL]\nRootPass=caff\xC3\xA8\n"},
        {"utf16le bom", std::string("\xFF\xFE[\0M\0y\0S\0Q\0L\0]\0\n\0R\0o\0o\0t\0P\0a\0s\0s\0=\0c\0a\0f\0f\0\xE8\0", 46)},
        {"utf16be bom", std::string("\xFE\xFF\0[\0M\0y\0S\0Q\0L\0]\0\r\0R\0o\0o\0t\0P\0a\0s\0s\0=\0c\0a\0f\0f\0\xE8", 46)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        WriteFile(dir / "config.ini", tc.Bytes);
        EXPECT_EQ(GetPrivateProfileString("mysql", "rootpass", "", dir / "config.ini"), "caff\u00E8");
    }
}

}  // namespace
