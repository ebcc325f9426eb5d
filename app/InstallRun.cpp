#include "app/InstallRun.h"

#include "base/Format.h"

std::string CopyDestination(std::string_view installRoot, std::string_view installName) {
    // The name followed by either delimiter ("\\" on Windows, "/" elsewhere) is dropped.
    std::string out;
    std::size_t pos = 0;
    while (pos < installRoot.size()) {
        std::size_t hit = installRoot.find(installName, pos);
        while (hit != std::string_view::npos && !(hit + installName.size() < installRoot.size() &&
                                                  (installRoot[hit + installName.size()] == '/' ||
                                                   installRoot[hit + installName.size()] == '\\')))
            hit = installRoot.find(installName, hit + 1);
        if (hit == std::string_view::npos) {
            out.append(installRoot.substr(pos));
            break;
        }
        out.append(installRoot.substr(pos, hit - pos));
        pos = hit + installName.size() + 1;
    }
    return out;
}

std::string FormatRunStamp(const std::tm& t) {
    return Format("%04d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::string RunLogFileName(std::string_view installRoot, std::string_view vid, const std::tm& localTime) {
    return std::string(installRoot) + std::string(vid) + "." + FormatRunStamp(localTime) + ".uplog";
}

const std::vector<TProductProcess>& ProductProcesses() {
    static const std::vector<TProductProcess> table = {
        {"ZrReplicatorSrv.exe", true, "Stop Replicator...", "ZrReplicator", "Restart Replicator...", false},
        {"ZrReceiveSrv.exe", true, "Stop Receiver...", "ZrReceiver", "Restart Receiver...", false},
        {"ZrTerminatorSrv.exe", true, "Stop Terminator...", "ZrTerminator", "Restart Terminator...", false},
        {"ZrDispatchSrv.exe", true, "Stop Dispatcher...", "ZrDispatcher", "Restart Dispatcher...", false},
        {"ZrClearingSrv.exe", true, "Stop Clearing...", "ZrClearing", "Restart Clearing...", false},
        {"ZrListeningSrv.exe", true, "Stop Listening...", "ZrListening", "Restart Listening...", true},
        {"ZUDedu.exe", false, "Stop ZUDedu...", nullptr, nullptr, false},
        {"QZCounter.exe", false, "Stop QZSales...", nullptr, nullptr, false},
    };
    return table;
}

// Services are stopped and started by the system's service command: "net" on Windows, where the
// product's services are Windows services; systemd's on Linux.
#ifdef _WIN32
constexpr const char* kServiceCommand = "net";
#else
constexpr const char* kServiceCommand = "systemctl";
#endif

std::string StopCommand(const TProductProcess& p) { return std::string(kServiceCommand) + " stop " + p.ServiceName; }

std::string StartCommand(const TProductProcess& p) { return std::string(kServiceCommand) + " start " + p.ServiceName; }

bool ShouldRestart(const TProductProcess& p, bool wasRunning, bool runningNow) {
    if (!p.IsService || !wasRunning) return false;
    return p.RestartWithoutCheck || !runningNow;
}

std::int32_t Low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

std::string DownloadProgressText(std::int64_t workCount, std::int32_t barMax) {
    return Format("Scaricato %lldkb di %dkb", static_cast<long long>(workCount / 1024), barMax / 1024);
}
