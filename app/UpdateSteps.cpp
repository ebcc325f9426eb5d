#include "app/UpdateSteps.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "app/InstallRun.h"
#include "app/Manifest.h"
#include "base/Stream.h"
#include "host/CorvanExtra.h"
#include "ui/ListBox.h"

namespace {

// The queries of the catalogue; "&database" is a macro filled per company.
constexpr const char* kSqlDitte = "SELECT * FROM librerie ORDER BY nome ASC";
constexpr const char* kSqlTriggersServer = "show triggers in &database where `Trigger`='tri_DODURI00';";
constexpr const char* kSqlTriggersClient = "show triggers in &database where `Trigger`='tci_DODURI00';";
constexpr const char* kSqlVersione = "SELECT * FROM &database";

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string DefaultInstallRoot() {
    const std::string home = HomeDriveRoot() + "Tavisto/";
    struct stat st {};
    if (stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return home;
    return ProgramFilesFolder() + "Corvan/";
}

void SetDownloadClient(TIdHTTP& http) {
    http.Request.Accept = "text/html, */*";
    http.AllowCookies = true;
    http.HTTPOptions = hoForceEncodeParams;
    http.Request.ContentLength = -1;
    http.Request.ContentRangeStart = -1;
    http.Request.ContentRangeEnd = -1;
    http.Request.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";
}

void SetExtractor(TAbUnZipper& unzipper) { unzipper.ExtractOptions = eoCreateDirs | eoRestorePath; }

// ---------------------------------------------------------------- phase 1

bool ReadLocalManifest(std::string& vid) {
    const std::string path = ProgramFolder() + ManifestName;
    if (!IsFile(path)) return false;
    TMemoryStream content;
    content.LoadFromFile(path);
    const TManifestVid found = ParseManifestBytes(content.AsString());
    if (!found.Found) return false;
    vid = found.VID;
    return true;
}

bool FetchRemoteManifest(TIdHTTP& http, const std::string& baseURL, std::string& vid) {
    try {
        TManifestStream body;
        http.Get(baseURL + ManifestName, body);
        if (body.Size() > 0) {
            const TManifestVid found = ParseManifestBytes(body.AsString());
            if (found.Found) vid = found.VID;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void SetLibraryLogin(TCustomDAConnection& connection) {
    connection.SetServer(Settings.SERVER);
    connection.SetUsername("root");
    connection.SetPassword(Settings.ROOTPWD);
    if (auto* my = dynamic_cast<TCustomMyConnection*>(&connection)) my->SetDatabase("vozivudad");
}

void SetCatalogueQueries(TCustomMyConnection& connection, TMyQuery& ditte, TMyQuery& versione,
                         TMyQuery& triggersServer, TMyQuery& triggersClient) {
    const std::pair<TMyQuery*, const char*> queries[] = {
        {&ditte, kSqlDitte}, {&versione, kSqlVersione}, {&triggersServer, kSqlTriggersServer}, {&triggersClient, kSqlTriggersClient}};
    for (const auto& [query, sql] : queries) {
        query->SetConnection(&connection);
        query->SQL().SetText(sql);
    }
}

void ReadCatalogue(TMyQuery& ditte, TMyQuery& versione, TMyQuery& triggersServer, TMyQuery& triggersClient,
                   const std::function<void(const TCompanyRecord&)>& add) {
    ditte.Close();
    ditte.Open();
    while (!ditte.Eof()) {
        const std::string database =
            "KDF" + ditte.FieldByName("Studio")->AsString() + ditte.FieldByName("Ditta")->AsString();
        triggersServer.MacroByName("database").SetValue(database);
        triggersServer.Open();
        triggersClient.MacroByName("database").SetValue(database);
        triggersClient.Open();
        versione.MacroByName("database").SetValue(database + "._versione");
        versione.Open();
        if (!versione.IsEmpty()) {
            TCompanyRecord c;
            c.Name = ditte.FieldByName("nome")->AsString();
            c.Database = database;
            c.Versione = versione.FieldByName("versione")->AsString();
            c.Vid = versione.FieldByName("VID")->AsString();
            c.HasServerTrigger = !triggersServer.IsEmpty();
            c.HasClientTrigger = !triggersClient.IsEmpty();
            add(c);
        }
        versione.Close();
        triggersServer.Close();
        triggersClient.Close();
        ditte.Next();
    }
}

// ---------------------------------------------------------------- phase 2

void FetchPackage(TIdHTTP& http, bool localUpdate, const std::string& url, const std::string& vid,
                  const std::string& packageFile) {
    if (localUpdate) {
        CopyFileOver(ProgramFolder() + vid + ".qzzip", packageFile);
        return;
    }
    TFileStream package(packageFile, fmCreate);
    http.Get(url + vid + ".zip", package);
}

std::string UnpackPackage(TAbUnZipper& unzipper, const std::string& tempFolder, const std::string& packageFile,
                          const std::string& vid, const std::string& installName) {
    unzipper.SetBaseDirectory(tempFolder);
    unzipper.SetFileName(packageFile);
    unzipper.ExtractFiles("*.*");
    unzipper.CloseArchive();
    if (IsFile(packageFile)) std::remove(packageFile.c_str());
    // The package's top folder is named like the VID; it takes the installation's name so that
    // copying it into the installation's parent folder lands on the installation.
    std::rename((tempFolder + vid).c_str(), (tempFolder + installName).c_str());
    return tempFolder + installName;
}

void DeleteTempFolder(const std::string& folder) {
    if (folder.empty() || !IsFolder(WithoutTrailingSlash(folder))) return;
    DeleteFolder(WithoutTrailingSlash(folder));
}

// ---------------------------------------------------------------- phase 3

void TProductServices::Stop(const TLogLine& log, const std::function<void()>& beforeWait) {
    log("Stop QZ Services");
    const auto& table = ProductProcesses();
    // Every process is looked for before anything is stopped.
    for (std::size_t i = 0; i < table.size(); ++i) FWasRunning[i] = IsProcessRunning(table[i].Executable);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!FWasRunning[i]) continue;
        log(table[i].StopLog);
        if (beforeWait) beforeWait();
        if (table[i].IsService) {
            RunAndWait(StopCommand(table[i]), false);
        } else {
            KillProcess(FindProcessId(table[i].Executable));
        }
        WaitSeconds(1);
    }
}

void TProductServices::Restart(const TLogLine& log, const std::function<void()>& beforeWait) {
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
        if (beforeWait) beforeWait();
        RunAndWait(StartCommand(p), false);
        WaitSeconds(1);
    }
}

std::string ScriptFolder() { return GetInstallRoot() + "Update/"; }

void CollectScripts(TScriptList& list, const TLogLine& log) {
    log("Load Script Update");
    const std::string folder = ScriptFolder();
    for (const std::string& mask : ScriptMasks)
        for (const std::string& name : ListScriptFiles(folder, mask)) list.Add(name);
}

std::vector<TScriptLaunch> ApplyCompanyUpdate(const TCompanyRecord& company, const TScriptList& scripts,
                                              const TLogLine& log, const TLaunchScript& launch) {
    const std::string database = TrimText(company.Database);
    const std::string currentVid = TrimText(company.Vid);
    log("Begin Apply Update For " + database);
    log("Current VID = " + currentVid);
    const std::string folder = ScriptFolder();
    std::vector<TScriptLaunch> launched;
    for (const TScriptRun& run : PlanCompanyScripts(scripts.Names(), currentVid, company.HasServerTrigger,
                                                    company.HasClientTrigger)) {
        log(run.LogLine());
        launched.push_back({run.FileName(), launch(database, folder + run.FileName())});
    }
    log("Last Update VID = " + LastScriptVid(scripts.Names()));
    log("End Apply Update For " + database);
    return launched;
}

std::string SaveRunLog(const std::vector<std::string>& linesNewestFirst, const std::string& vid) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string file = RunLogFileName(InstallRoot, vid, local);
    const std::string content = ListFileContent(linesNewestFirst);
    TFileStream out(file, fmCreate);
    out.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    return file;
}
