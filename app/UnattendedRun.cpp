#include "app/UnattendedRun.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "app/InstallRun.h"
#include "app/Manifest.h"
#include "app/RunProgress.h"
#include "app/RunReport.h"
#include "app/UpdateServers.h"
#include "app/UpdateSteps.h"
#include "app/uFrmUpdate.h"
#include "base/Hex.h"
#include "base/Sha256.h"
#include "db/MyScript.h"
#include "host/CorvanExtra.h"

namespace {

// A failure that ends the run before anything was installed; its text goes to the report.
TAV_DECLARE_EXCEPTION(ERunFailed, Exception);

std::string MessageOf(const std::exception& e) {
    const auto* ours = dynamic_cast<const Exception*>(&e);
    return ours != nullptr ? ours->Message() : std::string(e.what());
}

// Field capacities of the wizard's company table: what phase 3 sees is cut to them.
std::string CutToCharacters(const std::string& text, std::size_t count) {
    std::size_t i = 0, seen = 0;
    while (i < text.size() && seen < count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++seen;
    }
    return text.substr(0, std::min(i, text.size()));
}

TCompanyRecord AsStored(TCompanyRecord c) {
    c.Name = CutToCharacters(c.Name, 40);
    c.Database = CutToCharacters(c.Database, 20);
    c.Versione = CutToCharacters(c.Versione, 10);
    c.Vid = CutToCharacters(c.Vid, 20);
    return c;
}

std::string Sha256OfFile(const std::string& path, std::int64_t& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    TSha256 hash;
    bytes = 0;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        hash.Update(buffer, n);
        bytes += static_cast<std::int64_t>(n);
    }
    std::fclose(f);
    const TSha256::Digest d = hash.Final();
    return HexLower(d.data(), d.size());
}

// The run log as the wizard's list holds it: ">> " before every line, newest first when saved.
class TRunLog {
public:
    void Add(const std::string& line) {
        std::lock_guard lock(FLock);
        FLines.push_back(">> " + line);
    }
    // A company's lines, kept together however the companies overlap in time.
    void AddBlock(const std::vector<std::string>& lines) {
        std::lock_guard lock(FLock);
        for (const std::string& l : lines) FLines.push_back(">> " + l);
    }
    std::vector<std::string> NewestFirst() const { return {FLines.rbegin(), FLines.rend()}; }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;  // oldest first
};

class TUnattendedRun {
public:
    TUnattendedRun(const TUnattendedOptions& options, std::FILE* out) : FOptions(options), FProgress(out) {
        SetDownloadClient(FHttp);
        SetExtractor(FUnZipper);
        FLibrary.SetName("MyLibs");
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
    TCompanyReport UpdateCompany(const TCompanyRecord& company, std::vector<std::string>& block);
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

    bool FLocalUpdate = false;
    std::vector<TCompanyRecord> FCompanies;
    std::string FCatalogueError;    // why the catalogue stopped early, if it did
    std::string FTempFolder;        // DR
    std::string FUnpacked;          // FL
    TScriptList FScripts;
    std::int64_t FDownloadMax = 0;  // bytes announced
    int FDownloadQuarter = 0;       // last quarter of the download printed
};

// ---------------------------------------------------------------- phase 1

void TUnattendedRun::FindUpdate() {
    InstallRoot = DefaultInstallRoot();
    InstallName = LastFolderName(InstallRoot);
    UpdateVID.clear();
    UpdateURL.clear();
    Step(progress::Start, "Installation " + InstallRoot);
    if (!ConfigFileExists()) throw ERunFailed("No configuration file " + ConfigFileName());
    ReadConfig();

    std::string vid;
    if (ReadLocalManifest(vid)) {
        FLocalUpdate = true;
        FReport.Source = TUpdateSource::Local;
        UpdateVID = vid;
        Step(progress::Manifest, std::string(txt::LocalUpdatePrefix) + UpdateVID + ")");
    } else {
        const std::pair<TUpdateSource, std::string> servers[] = {{TUpdateSource::Primary, PrimaryUpdateURL()},
                                                                 {TUpdateSource::Fallback, FallbackUpdateURL()}};
        for (const auto& [source, url] : servers) {
            if (!FetchRemoteManifest(FHttp, url, vid)) {
                Step(progress::Start, std::string("No answer from ") + SourceName(source) + " server " + url);
                continue;
            }
            FReport.Source = source;
            UpdateURL = url;
            break;
        }
        if (!FReport.Source) throw ERunFailed(txt::CannotCheck);
        // A manifest without a VE line names no update: there is no package to ask for.
        if (vid.empty()) throw ERunFailed("The manifest of " + UpdateURL + " names no update (no VE line)");
        UpdateVID = vid;
        Step(progress::Manifest, "Update " + UpdateVID + " on the " + SourceName(*FReport.Source) + " server " + UpdateURL);
    }
    FReport.Vid = UpdateVID;
}

void TUnattendedRun::LoadCatalogue() {
    SetCatalogueQueries(FLibrary, FDitte, FVersione, FTriggersServer, FTriggersClient);
    try {
        SetLibraryLogin(FLibrary);
        FLibrary.Open();
        ReadCatalogue(FDitte, FVersione, FTriggersServer, FTriggersClient,
                      [this](const TCompanyRecord& c) { FCompanies.push_back(AsStored(c)); });
    } catch (const std::exception& e) {
        // The wizard lists what it read before the failure; the companies after it are not
        // known, so the run cannot say they are up to date.
        FCatalogueError = "Company catalogue incomplete: " + MessageOf(e);
        Step(progress::Catalogue, FCatalogueError);
    }
    FLibrary.Close();
    int behind = 0;
    for (const TCompanyRecord& c : FCompanies) behind += VidLess(TrimText(c.Vid), UpdateVID) ? 1 : 0;
    Step(progress::Catalogue, "Companies: " + std::to_string(FCompanies.size()) + ", " + std::to_string(behind) +
                                  " behind " + UpdateVID);
}

// ---------------------------------------------------------------- phase 2

void TUnattendedRun::FetchAndUnpack() {
    std::string packageFile;
    FReport.Package = TPackageReport{FLocalUpdate ? UpdateVID + ".qzzip" : UpdateVID + ".zip", {}, {}, false};
    try {
        std::string unsafe;
        FTempFolder = UpdateTempFolder(&unsafe);
        if (!unsafe.empty()) {
            FTempFolder.clear();
            throw Exception(unsafe);
        }
        DeleteTempFolder(FTempFolder);
        packageFile = UpdatePackageName(&unsafe);
        if (!unsafe.empty()) throw Exception(unsafe);

        Step(progress::DownloadFrom, (FLocalUpdate ? "Copying " + ProgramFolder() : "Downloading " + UpdateURL) +
                                         FReport.Package->Name);
        FHttp.OnWorkBegin = [this](TIdComponent*, TWorkMode, std::int64_t max) { FDownloadMax = max; };
        FHttp.OnWork = [this](TIdComponent*, TWorkMode, std::int64_t done) {
            if (FDownloadMax <= 0) return;
            const int quarter = static_cast<int>(4 * std::min(done, FDownloadMax) / FDownloadMax);
            if (quarter <= FDownloadQuarter || quarter >= 4) return;
            FDownloadQuarter = quarter;
            Step(progress::Within(progress::DownloadFrom, progress::DownloadTo, done, FDownloadMax),
                 DownloadProgressText(done, Low32(FDownloadMax)));
        };
        FetchPackage(FHttp, FLocalUpdate, UpdateURL, UpdateVID, packageFile);
        FHttp.OnWork = nullptr;

        std::int64_t bytes = 0;
        const std::string sha = Sha256OfFile(packageFile, bytes);
        if (!sha.empty()) {
            FReport.Package->Bytes = bytes;
            FReport.Package->Sha256 = sha;
        }
        Step(progress::DownloadTo, std::string(txt::Extracting) + " " + std::to_string(bytes / 1024) + " kb, SHA-256 " +
                                       (sha.empty() ? "-" : sha));
        FUnpacked = UnpackPackage(FUnZipper, FTempFolder, packageFile, UpdateVID, InstallName);
        Step(progress::Unpacked, "Unpacked into " + FUnpacked);
    } catch (const std::exception& e) {
        FHttp.OnWork = nullptr;
        FUnZipper.CloseArchive();
        struct stat st {};
        if (!packageFile.empty() && stat(packageFile.c_str(), &st) == 0) std::remove(packageFile.c_str());
        DeleteTempFolder(FTempFolder);
        throw ERunFailed(txt::DownloadFailedPrefix + MessageOf(e) + ")");
    }
}

// ---------------------------------------------------------------- plan

void TUnattendedRun::Plan() {
    // After the copy the installation's script folder holds its own scripts and the package's.
    TScriptList scripts;
    for (const std::string& folder : {ScriptFolder(), FUnpacked + "/Update/"})
        for (const std::string& mask : ScriptMasks)
            for (const std::string& name : ListScriptFiles(folder, mask)) scripts.Add(name);
    int i = 0;
    for (const TCompanyRecord& c : FCompanies) {
        TCompanyReport r{c.Name, TrimText(c.Database), TrimText(c.Vid), TrimText(c.Vid), TCompanyOutcome::Planned, {}, 0, {}};
        for (const TScriptRun& run : PlanCompanyScripts(scripts.Names(), r.From, c.HasServerTrigger, c.HasClientTrigger)) {
            r.Scripts.push_back(run.FileName());
            r.To = run.VID;
        }
        ++i;
        Step(progress::Within(progress::Unpacked, progress::Done, i, static_cast<long long>(FCompanies.size())),
             "Company " + std::to_string(i) + "/" + std::to_string(FCompanies.size()) + " " + r.Database + " (" + r.Name +
                 "): " + (r.Scripts.empty() ? std::string("up to date") : std::to_string(r.Scripts.size()) + " scripts, " + r.From + " -> " + r.To));
        FReport.Companies.push_back(std::move(r));
    }
    DeleteTempFolder(FTempFolder);
    FReport.Result = FCatalogueError.empty() ? TRunResult::Ok : TRunResult::Partial;
    if (!FCatalogueError.empty()) FReport.Error = FCatalogueError;
}

// ---------------------------------------------------------------- phase 3

TCompanyReport TUnattendedRun::UpdateCompany(const TCompanyRecord& company, std::vector<std::string>& block) {
    TCompanyReport r{company.Name, TrimText(company.Database), TrimText(company.Vid), TrimText(company.Vid),
                     TCompanyOutcome::UpToDate, {}, 0, {}};
    auto log = [&block](const std::string& line) { block.push_back(line); };

    // Each company on a connection of its own, so that several can run at once.
    TMyConnection connection;
    TMyScript script;
    script.Name = "dbScriptUpdater";
    script.Connection = &connection;
    script.OnError = [&](TDAScript*, const std::exception& E, const std::string& SQL, TErrorAction& Action) {
        log(txt::ErrorRule);
        log(MessageOf(E));
        log("Errore su: ");
        log(SQL);
        log(txt::ErrorRule);
        ++r.FailedStatements;
        Action = eaContinue;
    };
    std::string connectError;
    bool connected = false;
    auto launch = [&](const std::string& database, const std::string& file) {
        if (!connected && connectError.empty()) {
            try {
                SetLibraryLogin(connection);
                connection.Open();
                connected = true;
            } catch (const std::exception& e) {
                connectError = MessageOf(e);
                log("Connessione non riuscita: " + connectError);
            }
        }
        if (!connected) return false;
        try {
            script.SQL().Clear();
            script.SQL().LoadFromFile(file);
            script.MacroByName("DatabaseName").SetValue(database);
            script.Execute();
            return true;
        } catch (...) {
            return false;
        }
    };
    const std::vector<TScriptLaunch> launched = ApplyCompanyUpdate(company, FScripts, log, launch);
    for (const TScriptLaunch& l : launched) {
        if (l.Ran) r.Scripts.push_back(l.FileName);
        else if (connected) ++r.FailedStatements;  // a script that could not be loaded or run at all
    }
    if (launched.empty()) return r;
    if (!connected) {
        r.Outcome = TCompanyOutcome::NotUpdated;
        r.Reason = "no connection to the database server: " + connectError;
        return r;
    }
    // The version the database is at now, as the catalogue reads it.
    try {
        TMyQuery version("qryVersione");
        version.SetConnection(&connection);
        version.SQL().SetText("SELECT * FROM &database");
        version.MacroByName("database").SetValue(r.Database + "._versione");
        version.Open();
        if (!version.IsEmpty()) r.To = TrimText(version.FieldByName("VID")->AsString());
    } catch (...) {
    }
    connection.Close();
    r.Outcome = r.FailedStatements > 0 ? TCompanyOutcome::UpdatedWithErrors : TCompanyOutcome::Updated;
    return r;
}

void TUnattendedRun::UpdateCompanies() {
    const std::size_t total = FCompanies.size();
    std::vector<TCompanyReport> reports(total);
    std::atomic<std::size_t> next{0}, done{0};
    // Workers take the companies in catalogue order; a company's log lines go into the run log
    // as one block when it ends. With one worker this is the wizard's order exactly.
    auto worker = [&] {
        for (std::size_t i = next++; i < total; i = next++) {
            std::vector<std::string> block;
            reports[i] = UpdateCompany(FCompanies[i], block);
            FLog.AddBlock(block);
            const TCompanyReport& r = reports[i];
            std::string what = OutcomeName(r.Outcome);
            if (!r.Scripts.empty()) what += ", " + std::to_string(r.Scripts.size()) + " scripts, " + r.From + " -> " + r.To;
            if (r.FailedStatements > 0) what += ", " + std::to_string(r.FailedStatements) + " failed statements";
            if (r.Reason) what += ": " + *r.Reason;
            const std::size_t n = ++done;
            Step(progress::Within(progress::CompaniesFrom, progress::CompaniesTo, static_cast<long long>(n),
                                  static_cast<long long>(total)),
                 "Company " + std::to_string(i + 1) + "/" + std::to_string(total) + " " + r.Database + " (" + r.Name +
                     "): " + what);
        }
    };
    const int workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(FOptions.Parallel), total));
    if (workers <= 1) {
        worker();
    } else {
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) threads.emplace_back(worker);
        for (std::thread& t : threads) t.join();
    }
    FReport.Companies = std::move(reports);
    Step(progress::CompaniesTo, "Companies done");
}

void TUnattendedRun::Install() {
    auto log = [this](const std::string& line) { FLog.Add(line); };
    TProductServices services;
    std::exception_ptr failure;
    std::string copyError;
    try {
        const std::string destination = CopyDestination(InstallRoot, InstallName);
        services.Stop(log);
        Step(progress::Stopped, "Services and programs stopped");
        log("Copy update dirercory from " + FUnpacked);
        log("Copy update dirercory  to " + destination);
        if (!CopyFolder(FUnpacked, destination, copyError) && !copyError.empty())
            log("Errore Copia Cartella: " + copyError);
        Step(progress::Copied, copyError.empty() ? "Update copied into " + InstallRoot
                                                 : "Update copied into " + InstallRoot + " with errors: " + copyError);
        CollectScripts(FScripts, log);
        UpdateCompanies();
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing steps, whether the run above ended normally or not.
    services.Restart(log);
    Step(progress::Restarted, "Services restarted");
    FReport.Log = SaveRunLog(FLog.NewestFirst(), UpdateVID);
    DeleteTempFolder(FTempFolder);
    if (failure) std::rethrow_exception(failure);

    FReport.Result = ResultOfInstalledRun(FReport.Companies);
    std::string error = FCatalogueError;
    if (!copyError.empty()) error += (error.empty() ? "" : "; ") + std::string("Errore Copia Cartella: ") + copyError;
    if (!error.empty()) {
        FReport.Result = TRunResult::Partial;
        FReport.Error = error;
    }
    // The closing question, answered by itself.
    Step(progress::Done, std::string(txt::InstallDone) + ", log " + *FReport.Log);
}

void TUnattendedRun::Run() {
    FReport.Started = std::time(nullptr);
    FReport.Plan = FOptions.Plan;
    try {
        FindUpdate();
        LoadCatalogue();
        FetchAndUnpack();
        if (FOptions.Plan) {
            Plan();
        } else {
            Install();
        }
    } catch (const std::exception& e) {
        FReport.Result = TRunResult::Failed;
        FReport.Error = MessageOf(e);
        if (FReport.Log) FReport.Error = std::string(txt::InstallFailedBox) + " " + *FReport.Error;
    }
    FReport.Ended = std::time(nullptr);
}

}  // namespace

int RunUnattended(const TUnattendedOptions& options, std::FILE* out, std::FILE* err) {
    TUnattendedRun run(options, out);
    run.Run();
    TRunReport& report = run.Report();
    const int code = options.Plan && report.Result != TRunResult::Failed ? ecOk : RunExitCode(report.Result);
    TRunProgress(out).Line(100, std::string("Result: ") + ResultName(report.Result) + " (exit " + std::to_string(code) +
                                    ")" + (report.Error ? ": " + *report.Error : ""));
    if (report.Error && report.Result == TRunResult::Failed) std::fprintf(err, "TavistoUpdater: %s\n", report.Error->c_str());
    if (!options.ReportFile.empty()) {
        std::string why;
        if (!WriteRunReport(options.ReportFile, report, why)) {
            std::fprintf(err, "TavistoUpdater: cannot write the report: %s\n", why.c_str());
            return code == ecOk ? ecFailed : code;
        }
    }
    return code;
}

int UnattendedMain(const std::vector<std::string>& args) {
    TUnattendedOptions options;
    try {
        options = ParseCommandLine(args);
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "TavistoUpdater: %s\nTry 'TavistoUpdater --help'.\n", e.Message().c_str());
        return ecUsage;
    }
    if (options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return ecOk;
    }
    return RunUnattended(options, stdout, stderr);
}
