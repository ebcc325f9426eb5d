/*
 * Runs the whole update from the command line: under a per-machine instance lock it finds the
 * update (a local manifest, else the primary then the fallback server), reads the company
 * catalogue, fetches and unpacks the package, then either only reports a plan or installs it and
 * updates each company's database, optionally on several threads. TUnattendedRun carries the state
 * between the phases (manifest, companies, plan, scripts, results, report), so they must run in
 * the order Run calls them. Any exception a phase raises is turned into a Failed result with its
 * message in the report. RunUnattended checks the report path first, runs, prints the result line,
 * writes the JSON report and chooses the exit code.
 */
#include "app/UnattendedRun.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/Catalogue.h"
#include "app/CompanyTable.h"
#include "app/InstallRun.h"
#include "app/ProductServices.h"
#include "app/RunProgress.h"
#include "app/RunReport.h"
#include "app/UpdateServers.h"
#include "app/RunSteps.h"
#include "app/UpdateSteps.h"
#include "app/uFrmUpdate.h"
#include "db/MyScript.h"
#include "app/WizardValues.h"
#include "host/CorvanExtra.h"
#include "platform/InstanceLock.h"

namespace {

// A failure that ends the run; its text goes to the report.
TAV_DECLARE_EXCEPTION(ERunFailed, Exception);

// The catalogue as phase 3 sees it: through the company table, whose fields cut long texts to
// their sizes (a long database name is cut there, in the wizard and here alike).
std::vector<TCompanyEntry> AsStored(std::vector<TCompanyEntry> companies) {
    // Each company is appended to a memory table and its texts are read back from the fields right
    // after the append, so a text longer than its field comes out cut exactly as the table cuts
    // it.
    TVirtualTable table("TabMem");
    const TCompanyFields fields = DefineCompanyTable(table);
    table.Open();
    for (TCompanyEntry& c : companies) {
        AppendCompany(table, fields, {c.Name, c.Database, c.Versione, c.VID, c.HasServerTrigger, c.HasClientTrigger});
        c.Name = fields.DTNAME->AsString();
        c.Database = fields.DTDATA->AsString();
        c.Versione = fields.DTVERS->AsString();
        c.VID = fields.DTVID->AsString();
    }
    return companies;
}

TReportOutcome ReportOutcome(TCompanyOutcome o) {
    switch (o) {
        case TCompanyOutcome::Updated: return TReportOutcome::Updated;
        case TCompanyOutcome::UpdatedWithErrors: return TReportOutcome::UpdatedWithErrors;
        case TCompanyOutcome::UpToDate: return TReportOutcome::UpToDate;
        // A company still Pending never ran its update, so the report counts it as not updated.
        case TCompanyOutcome::NotUpdated:
        case TCompanyOutcome::Pending: return TReportOutcome::NotUpdated;
    }
    // Reached only for a value outside the listed enumerators.
    return TReportOutcome::NotUpdated;
}

// The run log as the wizard's list holds it: ">> " before every line, newest first when saved.
class TRunLog {
public:
    // Locked because the company workers in UpdateCompanies append to the same log from several
    // threads.
    void Add(const std::string& line) {
        std::lock_guard lock(FLock);
        FLines.push_back(">> " + line);
    }
    // A company's lines, kept together however the companies overlap in time.
    void AddBlock(const std::vector<std::string>& lines) {
        std::lock_guard lock(FLock);
        for (const std::string& l : lines) FLines.push_back(">> " + l);
    }
    // Lines are stored oldest first, so reversing gives the newest-first order the saved log uses.
    std::vector<std::string> NewestFirst() const { return {FLines.rbegin(), FLines.rend()}; }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;  // oldest first
};

class TUnattendedRun {
public:
    // Registers this run's HTTP client and unzipper as the ones the shared steps use, and gives
    // the library connection its login and the catalogue queries before anything connects.
    TUnattendedRun(const TUnattendedOptions& options, std::FILE* out) : FOptions(options), FProgress(out) {
        SetDownloadClient(FHttp);
        SetExtractor(FUnZipper);
        FLibrary.SetName("MyLibs");
        FLibrary.BeforeConnect = [](TCustomDAConnection* c) { SetLibraryLogin(*c); };
        SetCatalogueQueries(FLibrary, FDitte, FVersione, FTriggersServer, FTriggersClient);
    }

    // Runs; the report is complete when it returns.
    void Run();
    TRunReport& Report() { return FReport; }

private:
    void FindUpdate();
    void LoadCatalogue();
    void FetchAndUnpack();
    void Plan();
    void Install();
    void UpdateCompanies();
    TCompanyResult UpdateOneCompany(const TCompanyPlan& plan, std::vector<std::string>& block);
    TCompanyReport CompanyReport(const TCompanyEntry& c, const TCompanyResult& r) const;
    void Step(int percent, const std::string& text) { FProgress.Line(percent, text); }

    TUnattendedOptions FOptions;
    TRunProgress FProgress;
    TRunReport FReport;
    TRunLog FLog;

    TIdHTTP FHttp;
    TAbUnZipper FUnZipper;
    TMyConnection FLibrary;
    TMyQuery FDitte{"qryDitte"}, FVersione{"qryVersione"}, FTriggersServer{"qryTriggersServer"},
        FTriggersClient{"qryTriggersClient"};

    // True when a local manifest was found, so the package is copied from the program folder
    // instead of downloaded.
    bool FLocalUpdate = false;
    TManifestVid FManifest;
    std::vector<TCompanyEntry> FCompanies;
    std::string FTempFolder;        // DR
    std::string FUnpacked;          // FL
    TPackageCheck FCheck;           // what the package's check found
    std::vector<TCompanyPlan> FPlan;
    TScriptList FScripts;
    std::vector<TCompanyResult> FResults;
    std::string FBackupFolder;
    // Set by OnWorkBegin; zero or less means no size was announced and no download progress is
    // printed.
    std::int64_t FDownloadMax = 0;  // bytes announced
    int FDownloadQuarter = 0;       // last quarter of the download printed
};

// ---------------------------------------------------------------- phase 1

void TUnattendedRun::FindUpdate() {
    // UpdateVID and UpdateURL are cleared first so that a value left by an earlier use cannot
    // survive into this run.
    InstallRoot = DefaultInstallRoot();
    InstallName = LastFolderName(InstallRoot);
    UpdateVID.clear();
    UpdateURL.clear();
    Step(progress::Start, "Installation " + InstallRoot);
    if (!ConfigFileExists()) throw ERunFailed("No configuration file " + ConfigFileName());
    ReadConfig();

    // A local manifest takes precedence; the servers are asked only when there is none.
    if (ReadLocalManifest(FManifest)) {
        FLocalUpdate = true;
        FReport.Source = TUpdateSource::Local;
        UpdateVID = FManifest.VID;
        Step(progress::Manifest, std::string(txt::LocalUpdatePrefix) + UpdateVID + ")");
    } else {
        const std::pair<TUpdateSource, std::string> servers[] = {{TUpdateSource::Primary, PrimaryUpdateURL()},
                                                                 {TUpdateSource::Fallback, FallbackUpdateURL()}};
        // Servers are tried in order and the first one that returns a manifest wins; one that does
        // not answer only prints a line.
        for (const auto& [source, url] : servers) {
            if (!FetchRemoteManifest(FHttp, url, FManifest)) {
                Step(progress::Start, std::string("No answer from the ") + SourceName(source) + " server " + url);
                continue;
            }
            FReport.Source = source;
            UpdateURL = url;
            break;
        }
        // Source stays unset when neither server answered.
        if (!FReport.Source) throw ERunFailed(txt::CannotCheck);
        // A manifest without a VE line names no update: there is no package to ask for.
        if (!FManifest.Found) throw ERunFailed("The manifest of " + UpdateURL + " names no update (no VE line)");
        UpdateVID = FManifest.VID;
        Step(progress::Manifest,
             "Update " + UpdateVID + " on the " + SourceName(*FReport.Source) + " server " + UpdateURL);
    }
    FReport.Vid = UpdateVID;
}

// Runs after FindUpdate, because the count of companies behind compares against UpdateVID.
void TUnattendedRun::LoadCatalogue() {
    // Without the library nothing can be said about any company: nothing is installed then.
    try {
        FLibrary.Open();
        FCompanies = AsStored(ReadCatalogue({FDitte, FTriggersServer, FTriggersClient, FVersione}));
    } catch (const std::exception& e) {
        // A failure to open the library or read the catalogue ends the run before any download.
        throw ERunFailed("Company catalogue not readable: " + ExceptionMessage(e));
    }
    FDitte.Close();
    FLibrary.Close();
    int behind = 0, unreadable = 0;
    for (const TCompanyEntry& c : FCompanies) {
        if (!c.Readable) {
            ++unreadable;
            Step(progress::Catalogue, "Company " + c.Database + " (" + c.Name + ") " + txt::CompanyUnreadable + ": " +
                                          c.Problem);
        } else if (VidLess(TrimText(c.VID), UpdateVID)) {
            ++behind;
        }
    }
    Step(progress::Catalogue, "Companies: " + std::to_string(FCompanies.size()) + ", " + std::to_string(behind) +
                                  " behind " + UpdateVID +
                                  (unreadable ? ", " + std::to_string(unreadable) + " not readable" : std::string()));
}

// ---------------------------------------------------------------- phase 2

void TUnattendedRun::FetchAndUnpack() {
    std::string packageFile;
    // The report names the package .qzzip for a local update and .zip for a server one; size and
    // fingerprint are filled in later.
    FReport.Package = TPackageReport{FLocalUpdate ? UpdateVID + ".qzzip" : UpdateVID + ".zip", {}, {}, false};
    try {
        std::string unsafe;
        // UpdateTempFolder reports an unusable folder through its out-parameter; the folder is
        // cleared so the cleanup in the catch below is not handed that folder.
        FTempFolder = UpdateTempFolder(&unsafe);
        if (!unsafe.empty()) {
            FTempFolder.clear();
            throw Exception(unsafe);
        }
        // Leftovers of an earlier run are removed before the package is fetched into the folder.
        DeleteTempFolder(FTempFolder);
        packageFile = UpdatePackageName(&unsafe);
        if (!unsafe.empty()) throw Exception(unsafe);

        Step(progress::DownloadFrom, (FLocalUpdate ? "Copying " + ProgramFolder() : "Downloading " + UpdateURL) +
                                         FReport.Package->Name);
        // The announced size is stored so OnWork can turn the bytes done into quarters.
        FHttp.OnWorkBegin = [this](TIdComponent*, TWorkMode, std::int64_t max) { FDownloadMax = max; };
        FHttp.OnWork = [this](TIdComponent*, TWorkMode, std::int64_t done) {
            if (FDownloadMax <= 0) return;
            // Prints at most the quarters 1 to 3, each once: with 1000 bytes announced, 260 done
            // prints quarter 1, 400 is skipped, 510 prints 2; 1000 gives 4 and is skipped, since
            // the later steps report the end. Bytes beyond the announced size are clamped.
            const int quarter = static_cast<int>(4 * std::min(done, FDownloadMax) / FDownloadMax);
            if (quarter <= FDownloadQuarter || quarter >= 4) return;
            FDownloadQuarter = quarter;
            Step(progress::Within(progress::DownloadFrom, progress::DownloadTo, done, FDownloadMax),
                 DownloadProgressText(done, Low32(FDownloadMax)));
        };
        FetchPackage(FHttp, FLocalUpdate, UpdateURL, UpdateVID, packageFile);
        // The handler captures this run, so it is detached once the fetch has returned.
        FHttp.OnWork = nullptr;

        std::error_code ec;
        // The name is passed as a UTF-8 path; if the size cannot be read, Bytes stays unset and no
        // fingerprint is computed here.
        if (const auto size = std::filesystem::file_size(std::filesystem::path(std::u8string(packageFile.begin(), packageFile.end())), ec); !ec) {
            FReport.Package->Bytes = static_cast<std::int64_t>(size);
            // The check hashes the package when the manifest gives a fingerprint; the report
            // names the package's fingerprint in any case.
            if (FManifest.Sha256.empty() && !FManifest.Sha256Malformed) FReport.Package->Sha256 = Sha256OfFile(packageFile);
        }
        FCheck = VerifyAndUnpack(FUnZipper, packageFile, FTempFolder, UpdateVID, InstallName, FManifest.Sha256,
                                 FManifest.Sha256Malformed, [this] { Step(progress::DownloadTo, txt::Extracting); });
        if (FCheck.Verified) {
            FReport.Package->Sha256 = FCheck.Sha256;
            FReport.Package->Verified = true;
        }
        // VerifyAndUnpack renames the package's top folder from the VID to the installation's
        // name, so the unpacked tree lies at this path.
        FUnpacked = FTempFolder + InstallName;
        // The plan uses the scripts of both the installed and the unpacked Update folders.
        FPlan = PlanFromFolders(FCompanies, InstallRoot, FUnpacked);
        Step(progress::Unpacked, FCheck.LogLine() + "; unpacked into " + FUnpacked);
    } catch (const std::exception& e) {
        // On any failure the progress handler is detached, the archive closed, and the package and
        // temp folder removed before the run fails with the original message inside the
        // download-failed text.
        FHttp.OnWork = nullptr;
        FUnZipper.CloseArchive();
        if (!packageFile.empty()) DeleteFileIfExists(packageFile);
        DeleteTempFolder(FTempFolder);
        throw ERunFailed(txt::DownloadFailedPrefix + ExceptionMessage(e) + ")");
    }
}

// ---------------------------------------------------------------- plan

TCompanyReport TUnattendedRun::CompanyReport(const TCompanyEntry& c, const TCompanyResult& r) const {
    // From and To both start as the trimmed current VID; To changes only when the update reached
    // another VID.
    TCompanyReport report{c.Name, TrimText(c.Database), TrimText(c.VID), TrimText(c.VID),
                          ReportOutcome(r.Outcome), r.ScriptsRun, r.FailedStatements, {}};
    if (!r.VidAfter.empty()) report.To = TrimText(r.VidAfter);
    // Only a company that was not updated gets a reason, with a default text when the result has
    // none.
    if (report.Outcome == TReportOutcome::NotUpdated)
        report.Reason = r.Reason.empty() ? std::string("non aggiornata") : r.Reason;
    return report;
}

// Reports what Install would do without changing anything: each company is Planned, or NotUpdated
// when its version could not be read.
void TUnattendedRun::Plan() {
    std::size_t i = 0;
    bool attention = false;
    for (const TCompanyPlan& p : FPlan) {
        TCompanyReport r{p.Company.Name, TrimText(p.Company.Database), TrimText(p.Company.VID), TrimText(p.Company.VID),
                         TReportOutcome::Planned, {}, 0, {}};
        if (p.Excluded) {
            r.Outcome = TReportOutcome::NotUpdated;
            r.Reason = "versione non leggibile (" + p.Company.Problem + ")";
            attention = true;
        }
        for (const TScriptRun& run : p.Scripts) {
            r.Scripts.push_back(run.FileName());
            // Scripts are in run order, so To ends as the VID of the last script, e.g. "3 scripts,
            // <from> -> <last script's VID>".
            r.To = run.VID;
        }
        ++i;
        Step(progress::Within(progress::Unpacked, progress::Done, static_cast<long long>(i),
                              static_cast<long long>(FPlan.size())),
             "Company " + std::to_string(i) + "/" + std::to_string(FPlan.size()) + " " + r.Database + " (" +
                 r.Name + "): " +
                 (p.Excluded ? "excluded: " + *r.Reason
                  : r.Scripts.empty() ? std::string("up to date")
                                      : std::to_string(r.Scripts.size()) + " scripts, " + r.From + " -> " + r.To));
        FReport.Companies.push_back(std::move(r));
    }
    // Nothing will be copied, so the unpacked files are removed here; any excluded company turns
    // the result into Partial.
    DeleteTempFolder(FTempFolder);
    FReport.Result = attention ? TRunResult::Partial : TRunResult::Ok;
}

// ---------------------------------------------------------------- phase 3

TCompanyResult TUnattendedRun::UpdateOneCompany(const TCompanyPlan& planned, std::vector<std::string>& block) {
    // An excluded company runs nothing and keeps the result ExcludedCompanyResult gives it.
    if (planned.Excluded) return ExcludedCompanyResult(planned);
    TCompanyPlan plan = planned;
    // The scripts are planned again from FScripts, which CollectScripts filled after the copy,
    // rather than taken from the phase-2 plan.
    plan.Scripts = PlanCompanyScripts(FScripts.Names(), TrimText(plan.Company.VID), plan.Company.HasServerTrigger,
                                      plan.Company.HasClientTrigger);
    // Lines go into this company's own block, which only the calling worker touches, so no lock is
    // needed here.
    const TLogLine log = [&block](const std::string& line) { block.push_back(line); };

    // Each company on a connection of its own (the company's lock lives and dies with it), so
    // that several can run side by side.
    TMyConnection connection;
    connection.SetName("MyLibs");
    connection.BeforeConnect = [](TCustomDAConnection* c) { SetLibraryLogin(*c); };
    TMyScript script;
    script.Name = "dbScriptUpdater";
    script.Connection = &connection;
    int failed = 0;
    // A failing statement is counted and logged, and the script goes on with the next statement
    // instead of stopping.
    script.OnError = [&](TDAScript*, const std::exception& E, const std::string& SQL, TErrorAction& Action) {
        ++failed;
        LogFailedStatement(log, E, SQL);
        Action = eaContinue;
    };
    const TLaunchScript launch = [&](const std::string& schema, const std::string& file) {
        // The count is reset for each script so its outcome holds only that script's failed
        // statements.
        failed = 0;
        TScriptOutcome outcome;
        try {
            script.SQL().Clear();
            script.SQL().LoadFromFile(file);
            script.MacroByName("DatabaseName").SetValue(schema);
            script.Execute();
            outcome.Ran = true;
        } catch (...) {
            outcome.Ran = false;
        }
        outcome.FailedStatements = failed;
        return outcome;
    };
    TCompanyResult result = UpdateCompany(connection, plan, ScriptFolder(), LastScriptVid(FScripts.Names()), launch, log);
    // Closing the connection also releases the company's lock.
    connection.Close();
    return result;
}

// Runs after the copy and CollectScripts; FResults must already hold one slot per planned company.
void TUnattendedRun::UpdateCompanies() {
    const std::size_t total = FPlan.size();
    std::atomic<std::size_t> next{0}, done{0};
    // Workers take the companies in catalogue order; a company's log lines go into the run log
    // as one block when it ends. With one worker this is the wizard's order exactly.
    auto worker = [&] {
        // The atomic post-increment hands each index to exactly one worker, and each worker writes
        // only FResults at that index.
        for (std::size_t i = next++; i < total; i = next++) {
            std::vector<std::string> block;
            FResults[i] = UpdateOneCompany(FPlan[i], block);
            FLog.AddBlock(block);
            const TCompanyReport r = CompanyReport(FPlan[i].Company, FResults[i]);
            std::string what = OutcomeName(r.Outcome);
            if (!r.Scripts.empty()) what += ", " + std::to_string(r.Scripts.size()) + " scripts, " + r.From + " -> " + r.To;
            if (r.FailedStatements > 0) what += ", " + std::to_string(r.FailedStatements) + " failed statements";
            if (r.Reason) what += ": " + *r.Reason;
            // n counts finished companies for the percentage, while i + 1 is the company's place
            // in the catalogue; with several workers the lines can come in any order of i.
            const std::size_t n = ++done;
            Step(progress::Within(progress::CompaniesFrom, progress::CompaniesTo, static_cast<long long>(n),
                                  static_cast<long long>(total)),
                 "Company " + std::to_string(i + 1) + "/" + std::to_string(total) + " " + r.Database + " (" + r.Name +
                     "): " + what);
        }
    };
    // Never more workers than companies: Parallel 4 with 10 companies starts 4 threads; with none,
    // worker runs once on this thread and returns at once.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(FOptions.Parallel), total);
    if (workers <= 1) {
        worker();
    } else {
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(worker);
        for (std::thread& t : threads) t.join();
    }
    Step(progress::CompaniesTo, "Companies done");
}

// Logs the check and the plan, checks the room, stops the services, copies with backup, collects
// the scripts and updates the companies, in that order; the room check comes before the stop so a
// shortage touches nothing.
void TUnattendedRun::Install() {
    const TLogLine log = [this](const std::string& line) { FLog.Add(line); };
    TProductServices services;
    // One default result per planned company, so the slots exist before the workers write them.
    FResults.assign(FPlan.size(), TCompanyResult{});
    std::exception_ptr failure;
    std::string failureReason;
    try {
        const std::string destination = CopyDestination(InstallRoot, InstallName);
        // What phase 2 found and what this run will do, before anything is touched.
        log(FCheck.LogLine());
        for (const std::string& line : PlanLogLines(UpdateVID, FPlan)) log(line);
        const TCopyImpact impact = AssessCopy(FUnpacked, InstallRoot);
        if (const std::string shortage = CopyRoomShortage(impact, InstallRoot, BackupBaseOf(FTempFolder));
            !shortage.empty())
            throw Exception(shortage);
        services.Stop(log);
        Step(progress::Stopped, "Services and programs stopped");
        CopyWithBackup(FUnpacked, destination, InstallRoot, impact, BackupBaseOf(FTempFolder), UpdateVID, FBackupFolder,
                       log);
        Step(progress::Copied, "Update copied into " + InstallRoot + " (backup " + FBackupFolder + ")");
        CollectScripts(FScripts, log);
        UpdateCompanies();
    } catch (const std::exception& e) {
        // The failure is kept rather than rethrown so the services are restarted and the log and
        // report completed first.
        failure = std::current_exception();
        failureReason = ExceptionMessage(e);
    }
    // Closing steps, whether the run above ended normally or not.
    services.Restart(log);
    Step(progress::Restarted, "Services restarted");
    if (failure) log("Installazione non riuscita: " + failureReason);
    for (TCompanyResult& r : FResults) {
        // Companies left Pending after a failure are recorded as not updated because of the failed
        // installation.
        if (r.Outcome != TCompanyOutcome::Pending) continue;
        r.Outcome = TCompanyOutcome::NotUpdated;
        r.Reason = "installazione non riuscita";
    }
    for (const std::string& line : SummaryLogLines(FCompanies, FResults)) log(line);
    if (!FBackupFolder.empty())
        log("La copia di sicurezza dei file sostituiti resta in " + FBackupFolder + " fino al prossimo aggiornamento");
    // The log is saved newest first, as the wizard saves it, and its file becomes the report's log
    // entry.
    FReport.Log = SaveRunLog(FLog.NewestFirst(), UpdateVID);
    DeleteTempFolder(FTempFolder);
    // Company reports are added even when the installation failed, so the report shows each
    // company's state.
    for (std::size_t i = 0; i < FResults.size(); ++i)
        FReport.Companies.push_back(CompanyReport(FPlan[i].Company, FResults[i]));
    // Thrown only after the report is filled; Run then marks the result Failed and keeps the
    // companies.
    if (failure) throw ERunFailed(std::string(txt::InstallFailedBox) + " " + failureReason);

    FReport.Result = ResultOfInstalledRun(FReport.Companies);
    // The closing question, answered by itself.
    int attention = 0;
    // Counts the companies whose outcome needs attention, for the closing text the wizard would
    // ask about.
    for (const TCompanyResult& r : FResults) attention += NeedsAttention(r.Outcome) ? 1 : 0;
    Step(progress::Done, InstallDoneText(attention) + ", log " + *FReport.Log);
}

// Start and end times and the Plan flag are recorded whether the run succeeds or not.
void TUnattendedRun::Run() {
    FReport.Started = std::time(nullptr);
    FReport.Plan = FOptions.Plan;
    // One update at a time on a machine, wizard or not: two runs would stop each other's
    // services and copy over each other's files. Held until the run ends.
    TInstanceLock lock(InstanceLockName());
    try {
        switch (lock.TryAcquire()) {
            case TInstanceLock::TResult::Acquired: break;
            case TInstanceLock::TResult::Held: throw ERunFailed(txt::AlreadyRunning);
            case TInstanceLock::TResult::Failed: throw ERunFailed(txt::InstanceLockFailedPrefix + lock.Error());
        }
        FindUpdate();
        LoadCatalogue();
        FetchAndUnpack();
        if (FOptions.Plan) {
            Plan();
        } else {
            Install();
        }
    } catch (const std::exception& e) {
        // Any exception from the lock or a phase ends here, as a Failed result carrying its
        // message.
        FReport.Result = TRunResult::Failed;
        FReport.Error = ExceptionMessage(e);
    }
    FReport.Ended = std::time(nullptr);
}

}  // namespace

int RunUnattended(const TUnattendedOptions& options, std::FILE* out, std::FILE* err) {
    // A report that cannot be written is found out before anything is done: after the update it
    // could no longer say what was done.
    if (std::string why; !options.ReportFile.empty() && !CanWriteRunReport(options.ReportFile, why)) {
        std::fprintf(err, "TavistoUpdater: cannot write the report: %s\n", why.c_str());
        return ecFailed;
    }
    TUnattendedRun run(options, out);
    run.Run();
    TRunReport& report = run.Report();
    // A plan exits with ecOk unless it failed, so a Partial plan still exits ecOk; every other run
    // maps its result through RunExitCode.
    const int code = options.Plan && report.Result != TRunResult::Failed ? ecOk : RunExitCode(report.Result);
    TRunProgress(out).Line(100, std::string("Result: ") + ResultName(report.Result) + " (exit " + std::to_string(code) +
                                    ")" + (report.Error ? ": " + *report.Error : ""));
    // The error goes to the error stream only for a failed run; the result line above prints it in
    // any case.
    if (report.Error && report.Result == TRunResult::Failed) std::fprintf(err, "TavistoUpdater: %s\n", report.Error->c_str());
    if (!options.ReportFile.empty()) {
        std::string why;
        if (!WriteRunReport(options.ReportFile, report, why)) {
            std::fprintf(err, "TavistoUpdater: cannot write the report: %s\n", why.c_str());
            // What the run did stays done: an installed update without its report needs
            // attention (2); a run that installed nothing, or a plan, stays "nothing installed".
            return report.Result == TRunResult::Failed || options.Plan ? ecFailed : ecPartial;
        }
    }
    return code;
}

int UnattendedMain(const std::vector<std::string>& args) {
    TUnattendedOptions options;
    try {
        options = ParseCommandLine(args);
    } catch (const EUsageError& e) {
        // A usage error exits with ecUsage before anything runs.
        std::fprintf(stderr, "TavistoUpdater: %s\nTry 'TavistoUpdater --help'.\n", e.Message().c_str());
        return ecUsage;
    }
    // Help prints the usage and runs nothing.
    if (options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return ecOk;
    }
    return RunUnattended(options, stdout, stderr);
}
