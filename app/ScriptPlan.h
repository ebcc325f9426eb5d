#pragma once
// Which update scripts run on which company database.
//
// Script files lie in the installation's "Update/" folder, named VID "." extension:
//   dbqz   database changes       run when the script's VID > the company's VID
//   trgqz  server-side triggers   ... and the company has the trigger "tri_DODURI00"
//   trcqz  client-side triggers   ... and the company has the trigger "tci_DODURI00"
// VIDs compare as texts, byte by byte (so "99" > "100"). Extensions compare with case.
#include <string>
#include <string_view>
#include <vector>

// Ordinal text comparison of VIDs: true when a sorts before b.
bool VidLess(std::string_view a, std::string_view b);

// Script names kept sorted without regard to case; a name equal to one already held (ignoring
// case) is not added again.
class TScriptList {
public:
    void Add(const std::string& name);
    const std::vector<std::string>& Names() const { return FNames; }
    int Count() const { return static_cast<int>(FNames.size()); }
    void Clear() { FNames.clear(); }

private:
    std::vector<std::string> FNames;
};

// Ordering of script names: the user's locale collation without regard to case
// (platform/Collation.h), so that "_" and "-" in a VID sort as the system sorts them.
int CompareScriptNames(std::string_view a, std::string_view b);

// The masks listed, in this order.
inline const std::vector<std::string> ScriptMasks = {"*.dbqz", "*.trgqz", "*.trcqz"};

// Names of the regular files of folder that match the mask "*.EXT" (extension compared without
// regard to case, as the file system of the product does); folders are left out, hidden files
// are listed. A missing folder yields nothing.
std::vector<std::string> ListScriptFiles(const std::string& folder, const std::string& mask);

struct TScriptRun {
    std::string VID;        // before the first "."
    std::string Extension;  // after it
    bool IsTrigger = false; // trgqz / trcqz: logged as "Launch Script trigger = "
    std::string FileName() const { return VID + "." + Extension; }
    std::string LogLine() const;
};

// The scripts of the list that run on a company at companyVid, in list order.
std::vector<TScriptRun> PlanCompanyScripts(const std::vector<std::string>& scriptList, std::string_view companyVid,
                                           bool hasServerTrigger, bool hasClientTrigger);

// The VID part of the last name of the list (empty for an empty list).
std::string LastScriptVid(const std::vector<std::string>& scriptList);
