#include "app/InstallRun.h"

#include <gtest/gtest.h>

namespace {

// Only the installation's own folder goes: a folder higher up whose name holds the installation's
// name must not send the update outside the installation.
TEST(InstallRun, CopyDestinationDropsOnlyTheLastFolder) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/Tavisto/", "Tavisto", "/"},
        {"/opt/Corvan/", "Corvan", "/opt/"},
        {"/Tavisto/Tavisto/", "Tavisto", "/Tavisto/"},
        {"/srv/MyTavisto/Tavisto/", "Tavisto", "/srv/MyTavisto/"},
        {"/srv/Tavisto/sandbox/Tavisto/", "Tavisto", "/srv/Tavisto/sandbox/"},
        {"/a/XTavisto/", "XTavisto", "/a/"},
        {"/srv/tavisto/", "tavisto", "/srv/"},
        {"/srv/Tavisto", "Tavisto", "/srv/"},  // without the trailing "/"
        {"C:\\Tavisto\\", "Tavisto", "C:\\"},
        {"D:\\MyTavisto\\Tavisto\\", "Tavisto", "D:\\MyTavisto\\"},
    };
    for (const auto& [root, name, expected] : cases) {
        SCOPED_TRACE(root);
        EXPECT_EQ(CopyDestination(root, name), expected);
    }
}

TEST(InstallRun, RunLogIsNamedAfterVidAndEndTime) {
    std::tm t{};
    t.tm_year = 2017 - 1900;
    t.tm_mon = 10;
    t.tm_mday = 17;
    t.tm_hour = 16;
    t.tm_min = 18;
    EXPECT_EQ(RunLogFileName("/Tavisto/", "1710", t), "/Tavisto/1710.201711171618.uplog");
    t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4;
    EXPECT_EQ(FormatRunStamp(t), "201701020304");
}

TEST(InstallRun, RestartRules) {
    const auto& table = ProductProcesses();
    ASSERT_EQ(table.size(), 8u);
    const TProductProcess& replicator = table[0];
    const TProductProcess& listening = table[5];
    const TProductProcess& counter = table[7];
    EXPECT_TRUE(ShouldRestart(replicator, true, false));
    EXPECT_FALSE(ShouldRestart(replicator, true, true));   // came back by itself
    EXPECT_FALSE(ShouldRestart(replicator, false, false));  // was not running
    EXPECT_TRUE(ShouldRestart(listening, true, true));      // started again in any case
    EXPECT_FALSE(ShouldRestart(listening, false, false));
    EXPECT_FALSE(ShouldRestart(counter, true, false));      // programs are never restarted
#ifdef _WIN32
    EXPECT_EQ(StopCommand(table[1]), "net stop ZrReceiver");
    EXPECT_EQ(StartCommand(listening), "net start ZrListening");
#else
    EXPECT_EQ(StopCommand(table[1]), "systemctl stop ZrReceiver");
    EXPECT_EQ(StartCommand(listening), "systemctl start ZrListening");
#endif
}

TEST(InstallRun, DownloadProgressText) {
    EXPECT_EQ(DownloadProgressText(53300, 1048000), "Scaricato 52kb di 1023kb");
    EXPECT_EQ(DownloadProgressText(1048576, 1048576), "Scaricato 1024kb di 1024kb");
    EXPECT_EQ(DownloadProgressText(5000, 0), "Scaricato 4kb di 0kb");
    // A bar holds the low 32 bits of a count.
    EXPECT_EQ(Low32(0x100000005LL), 5);
    EXPECT_EQ(Low32(0x80000000LL), INT32_MIN);
}

}  // namespace
