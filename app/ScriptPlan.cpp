#include "app/ScriptPlan.h"

#include <algorithm>

#include "app/Manifest.h"
#include "base/Text.h"
#include "platform/Collation.h"
#include "platform/FileSystem.h"

bool VidLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

namespace {
// Whether name ends in ext, ASCII letters compared without regard to case (as the product's
// file system matches a mask).
bool EndsWithIgnoringCase(std::string_view name, std::string_view ext) {
    return name.size() >= ext.size() && SameTextAscii(name.substr(name.size() - ext.size()), ext);
}

// "name" -> (head before the first ".", rest after it), as the product splits script names.
void SplitName(const std::string& name, std::string& head, std::string& rest) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        head = name;
        rest.clear();
    } else {
        head = name.substr(0, dot);
        rest = name.substr(dot + 1);
    }
}
}  // namespace

int CompareScriptNames(std::string_view a, std::string_view b) { return CompareTextLocale(a, b); }

void TScriptList::Add(const std::string& name) {
    auto it = std::lower_bound(FNames.begin(), FNames.end(), name,
                               [](const std::string& x, const std::string& y) { return CompareScriptNames(x, y) < 0; });
    if (it != FNames.end() && CompareScriptNames(*it, name) == 0) return;
    FNames.insert(it, name);
}

std::vector<std::string> ListScriptFiles(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    // Only masks of the form "*.ext" are used.
    const std::string ext = mask.size() > 1 && mask[0] == '*' ? mask.substr(1) : mask;
    for (std::string& name : FileNamesIn(folder))
        if (EndsWithIgnoringCase(name, ext)) names.push_back(std::move(name));
    // Directory order is arbitrary; the list sorts them anyway, but keep the listing stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TScriptRun::LogLine() const {
    return std::string(IsTrigger ? "Launch Script trigger = " : "Launch Script db = ") + FileName();
}

std::vector<TScriptRun> PlanCompanyScripts(const std::vector<std::string>& scriptList, std::string_view companyVid,
                                           bool hasServerTrigger, bool hasClientTrigger) {
    std::vector<TScriptRun> runs;
    for (const std::string& raw : scriptList) {
        TScriptRun run;
        SplitName(TrimText(raw), run.VID, run.Extension);
        if (!VidLess(companyVid, run.VID)) continue;
        if (run.Extension == "dbqz") {
            run.IsTrigger = false;
        } else if ((run.Extension == "trgqz" && hasServerTrigger) || (run.Extension == "trcqz" && hasClientTrigger)) {
            run.IsTrigger = true;
        } else {
            continue;
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

std::string LastScriptVid(const std::vector<std::string>& scriptList) {
    if (scriptList.empty()) return std::string();
    std::string head, rest;
    SplitName(TrimText(scriptList.back()), head, rest);
    return head;
}
