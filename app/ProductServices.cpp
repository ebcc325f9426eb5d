/*
 * Stop records which product processes are running before it stops any, then stops each running
 * one, services through their stop command and programs by killing the process found for them,
 * waiting a second after each. Restart reads that record and starts only the services that ran, as
 * ShouldRestart decides; programs are never started again here.
 */
#include "app/ProductServices.h"

#include "app/InstallRun.h"
#include "host/CorvanExtra.h"

void TProductServices::Stop(const TLog& log) {
    log("Stop QZ Services");
    const auto& table = ProductProcesses();
    // Every state is read before the first stop, so the record shows how things stood before the
    // whole stop, not after earlier stops.
    for (std::size_t i = 0; i < table.size(); ++i) FWasRunning[i] = IsProcessRunning(table[i].Executable);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!FWasRunning[i]) continue;
        log(table[i].StopLog);
        if (table[i].IsService) {
            RunAndWait(StopCommand(table[i]), false);
        } else {
            KillProcess(FindProcessId(table[i].Executable));
        }
        WaitSeconds(1);
    }
}

void TProductServices::Restart(const TLog& log) {
    log("Restart QZ Services");
    const auto& table = ProductProcesses();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TProductProcess& p = table[i];
        if (!p.IsService || !FWasRunning[i]) continue;
        // The listening service is started whenever it ran before; the others only when they
        // have not come back by themselves.
        const bool runningNow = p.RestartWithoutCheck ? false : IsProcessRunning(p.Executable);
        if (!ShouldRestart(p, true, runningNow)) continue;
        log(p.RestartLog);
        RunAndWait(StartCommand(p), false);
        WaitSeconds(1);
    }
}
