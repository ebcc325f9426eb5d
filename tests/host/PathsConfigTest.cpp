// Installation paths, config.ini, scrambling and the temporary folder.
// Linux only (TMPDIR, links, modes); the Windows side is tested in WindowsHostTest.cpp.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "base/CodePage.h"
#include "host/CorvanExtra.h"
#include "support/ScratchFolder.h"

namespace {

// Sets an environment variable for one scope and puts the old value back.
class TEnvOverride {
public:
    TEnvOverride(const char* name, const char* value) : FName(name)
    {
        if (const char* old = std::getenv(name)) FOld = old, FHadOld = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~TEnvOverride()
    {
        if (FHadOld) setenv(FName, FOld.c_str(), 1);
        else unsetenv(FName);
    }

private:
    const char* FName;
    std::string FOld;
    bool FHadOld = false;
};

TEST(Paths, LastFolderName)
{
    const struct {
        const char* Path;
        const char* Name;
    } cases[] = {
        {"", ""},
        {"/Tavisto/", "Tavisto"},
        {"/Tavisto", "Tavisto"},
        {"/opt/Corvan/", "Corvan"},
        {"/A/B", "B"},
        {"/A/B//", ""},    // only one trailing delimiter is dropped
        {"/", ""},         // the root has no name
        {"Tavisto", ""},   // no delimiter at all
        {"rel/dir/", "dir"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Path);
        EXPECT_EQ(LastFolderName(tc.Path), tc.Name);
    }
}

TEST(Paths, Roots)
{
    {
        TEnvOverride env("HOMEDRIVE", nullptr);
        EXPECT_EQ(HomeDriveRoot(), "/");
    }
    {
        TEnvOverride env("HOMEDRIVE", "/srv");
        EXPECT_EQ(HomeDriveRoot(), "/srv/");
    }
    EXPECT_EQ(ProgramFilesFolder(), "/opt/");
    const std::string program = ProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    struct stat st {};
    EXPECT_EQ(stat((program + "tests_host").c_str(), &st), 0) << program;
    // The system folder is a folder that exists, named without a trailing delimiter.
    ASSERT_FALSE(WindowsFolder().empty());
    EXPECT_NE(WindowsFolder().back(), '/');
    EXPECT_EQ(stat(WindowsFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Paths, Md5HexOfVid)
{
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Characters outside ASCII count as '?', one per UTF-16 unit.
    EXPECT_EQ(MD5Hex("\u00E8"), MD5Hex("?"));
    EXPECT_EQ(MD5Hex("a\U0001F600"), MD5Hex("a??"));
}

TEST(Scramble, RoundTripUpToFifteenCharacters)
{
    const std::string alphabet = "Pa$$w0rd-\u00E8\u20AC!xyzQW";  // 15 characters, two outside ASCII
    for (std::size_t n = 1; n <= 15; ++n) {
        const std::string plain = Utf16ToUtf8(Utf8ToUtf16(alphabet).substr(0, n));
        SCOPED_TRACE(plain);
        const std::string scrambled = ScrambleText("C", plain);
        EXPECT_EQ(Utf8ToUtf16(scrambled).size(), n + 1);
        EXPECT_EQ(Utf8ToUtf16(scrambled)[0], u'\u00FF');
        EXPECT_NE(scrambled.substr(2), plain);
        EXPECT_EQ(ScrambleText("D", scrambled), plain);
    }
}

// From the 16th character on the keys differ: i AND 15 when scrambling, i - 1 when unscrambling.
TEST(Scramble, SixteenthCharacterAsymmetry)
{
    const std::string plain = "ABCDEFGHIJKLMNOPQR";  // 18 characters
    const std::string back = ScrambleText("D", ScrambleText("C", plain));
    ASSERT_EQ(back.size(), plain.size());
    EXPECT_EQ(back.substr(0, 15), plain.substr(0, 15));
    // 16th: scrambled with 16 AND 15 = 0, unscrambled with 16.
    EXPECT_EQ(back[15], static_cast<char>('P' ^ 16));
    // 17th: scrambled with 17 AND 15 = 1, unscrambled with 17.
    EXPECT_EQ(back[16], static_cast<char>('Q' ^ 1 ^ 17));
    EXPECT_EQ(ScrambleText("C", "ab"), "\u00FF" "`" "`");  // 'a'^1, 'b'^2
}

TEST(Scramble, ModesAndSpecialTexts)
{
    const struct {
        const char* Mode;
        const char* Text;
        const char* Result;
    } cases[] = {
        {"C", "", ""},
        {"D", "", ""},
        {"c", "abc", ""},  // modes are compared with case
        {"X", "abc", ""},
        {"CD", "abc", ""},
        {"D", "plain", "plain"},           // no marker: a password written in plain
        {"D", "\u00FF", ""},               // the marker alone
        {"D", "\u00FF" "a", "`"},          // 'a' ^ 1
        {"C", "\u00FF", "\u00FF\u00FE"},   // the marker itself can be scrambled
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.Mode) + " " + tc.Text);
        EXPECT_EQ(ScrambleText(tc.Mode, tc.Text), tc.Result);
    }
}

class ConfigTest : public testing::Test {
protected:
    TScratchFolder FDir;
    const std::string FRoot = FDir.Path() + "/";
    TSettings Settings;
    void ReadConfig() { Settings = ::ReadConfig(ConfigFileName(FRoot)); }
    // The six values, in the order USER, PWD, SERVER, PORT, DB, ROOTPWD.
    std::vector<std::string> Values() const
    {
        return {Settings.USER, Settings.PWD, Settings.SERVER, Settings.PORT, Settings.DB, Settings.ROOTPWD};
    }
};

TEST_F(ConfigTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(ConfigFileName(FRoot), FDir / "config.ini");
    EXPECT_FALSE(ConfigFileExists(FRoot));
    ReadConfig();
    // Both passwords default to the one kept scrambled in the program, read back in plain.
    EXPECT_EQ(Values(), (std::vector<std::string>{"bjtyetmx", "Tv#8kQz2", "localhost", "3306", "ephsw8265", "Tv#8kQz2"}));

    MakeFolder(FDir / "config.ini");  // a folder of that name is no configuration file
    EXPECT_FALSE(ConfigFileExists(FRoot));
}

TEST_F(ConfigTest, ReadsSectionMySql)
{
    // 1252 file: "RootPass" holds the scrambled form of "s\xE8gret" (è is 0xE8 in 1252),
    // "PWD" is empty, "SERVER" quoted, unknown keys ignored.
    const std::string scrambled = Utf8ToWin1252(ScrambleText("C", "s\u00E8gret"));
    WriteFile(FDir / "config.ini", "[General]\r\nSERVER=wrong\r\n[mysql]\r\nserver = \"db.example\" \r\nPWD=\r\nRootPass=" +
                                       scrambled + "\r\nPORT=3307\r\nUSER=u\r\nDB=d\r\nOther=x\r\n");
    ASSERT_TRUE(ConfigFileExists(FRoot));
    ReadConfig();
    EXPECT_EQ(Values(), (std::vector<std::string>{"u", "", "db.example", "3307", "d", "s\u00E8gret"}));

    // A plain password is used as written; an empty RootPass stays empty.
    WriteFile(FDir / "config.ini", "[MySQL]\nRootPass=plain\nPWD=\xFF\n");
    ReadConfig();
    EXPECT_EQ(Settings.ROOTPWD, "plain");
    EXPECT_EQ(Settings.PWD, "");  // the marker alone
    EXPECT_EQ(Settings.SERVER, "localhost");  // every value is replaced on each read
    WriteFile(FDir / "config.ini", "[MySQL]\nRootPass=\n");
    ReadConfig();
    EXPECT_EQ(Settings.ROOTPWD, "");
}

class TempFolderTest : public testing::Test {
protected:
    TScratchFolder FDir;
    TEnvOverride FTmp{"TMPDIR", FDir.Path().c_str()};
};

TEST_F(TempFolderTest, NamedAfterVidAndCreatedPrivate)
{
    std::string error = "x";
    const std::string folder = UpdateTempFolder("1710", &error);
    EXPECT_EQ(folder, FDir.Path() + "/" + MD5Hex("1710") + "/");
    EXPECT_TRUE(error.empty());
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(UpdateTempFolder("1710"), folder);  // same VID, same folder, again fine
    EXPECT_EQ(UpdatePackageName("1710", &error), folder + "1710.qzzip");
    EXPECT_TRUE(error.empty());

    EXPECT_EQ(UpdateTempFolder(""), FDir.Path() + "/d41d8cd98f00b204e9800998ecf8427e/");
}

TEST_F(TempFolderTest, PlantedLinkIsRefused)
{
    MakeFolder(FDir / "victim");
    const std::string path = FDir / MD5Hex("1711");
    ASSERT_EQ(symlink((FDir / "victim").c_str(), path.c_str()), 0);
    std::string error;
    EXPECT_EQ(UpdateTempFolder("1711", &error), path + "/");
    EXPECT_NE(error.find(path), std::string::npos) << error;
    error.clear();
    UpdatePackageName("1711", &error);
    EXPECT_FALSE(error.empty());
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // left alone, not replaced or followed
}

TEST(Dialogs, HooksAndDefaults)
{
    BrowseForFolderHook = nullptr;
    AskOkCancelHook = nullptr;
    EXPECT_EQ(ChooseFolder(), "");           // nobody to ask: as if cancelled
    EXPECT_EQ(AskOkCancel("Chiudere?"), idCancel);

    std::string seenTitle;
    unsigned seenFlags = 0;
    BrowseForFolderHook = [&](const std::string& title, unsigned flags) {
        seenTitle = title;
        seenFlags = flags;
        return std::string("/srv/Tavisto");
    };
    EXPECT_EQ(ChooseFolder(), "/srv/Tavisto");
    EXPECT_EQ(seenTitle, "Scegli Directory...");
    EXPECT_EQ(seenFlags, 1u);
    std::string seenMessage;
    AskOkCancelHook = [&](const std::string& m) {
        seenMessage = m;
        return idOK;
    };
    EXPECT_EQ(AskOkCancel("Chiudere?"), idOK);
    EXPECT_EQ(seenMessage, "Chiudere?");
    BrowseForFolderHook = nullptr;
    AskOkCancelHook = nullptr;
}

}  // namespace
#endif  // _WIN32
