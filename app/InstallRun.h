#pragma once
// What the installation run computes: where the update is copied, how the run log is named and
// written, which product processes are stopped and started again, and the texts of the
// download progress.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The folder that holds the installation: installRoot without its last folder, installName
// (the update's top folder takes that name, so copying it there lands on the installation).
// "/Tavisto/" gives "/"; "/srv/MyTavisto/Tavisto/" gives "/srv/MyTavisto/", and so does
// "/srv/Tavisto/Tavisto/": only the last folder goes, wherever else the name occurs.
std::string CopyDestination(std::string_view installRoot, std::string_view installName);

// The local time now.
std::tm LocalTimeNow();

// "yyyymmddhhnn" of a local time.
std::string FormatRunStamp(const std::tm& localTime);

// installRoot + vid + "." + stamp + ".uplog", e.g. /Tavisto/1710.201711171618.uplog.
std::string RunLogFileName(std::string_view installRoot, std::string_view vid, const std::tm& localTime);

// One process of the product that the run stops and may start again. Services are stopped and
// started through the service manager ("systemctl stop NAME" / "systemctl start NAME"); the
// two programs are terminated and never started again.
struct TProductProcess {
    const char* Executable;
    bool IsService;
    const char* StopLog;
    const char* ServiceName;  // services only
    const char* RestartLog;   // services only
    // The listening service is started again whenever it ran before the stop, without testing
    // whether it runs again by now.
    bool RestartWithoutCheck;
};

// The eight processes, in the order in which they are tested, stopped and started again.
const std::vector<TProductProcess>& ProductProcesses();

std::string StopCommand(const TProductProcess& p);
std::string StartCommand(const TProductProcess& p);

// Whether a process is started again, given whether it ran before the stop and (for those that
// are tested again) whether it runs now.
bool ShouldRestart(const TProductProcess& p, bool wasRunning, bool runningNow);

// The low 32 bits of a transfer count, as a progress bar takes them.
std::int32_t Low32(std::int64_t value);

// "Scaricato Nkb di Mkb" for bytes done and the bar's maximum (integer kilobytes, truncated).
std::string DownloadProgressText(std::int64_t workCount, std::int32_t barMax);
