#pragma once
// The wizard's process-wide values, and the host services it calls on them under their own
// names: each wrapper hands the current value to the stateless host function (host/CorvanExtra.h).
#include <string>

#include "host/CorvanExtra.h"

extern std::string UpdateVID;    // newest update id named by the manifest
extern std::string InstallRoot;  // installation folder, ending in the path delimiter
extern std::string InstallName;  // last folder name of InstallRoot
extern std::string UpdateURL;    // base URL (ending in "/") of the server that answered
extern TSettings Settings;       // section "MySQL" of the installation's config.ini

std::string GetInstallRoot();                                           // InstallRoot
std::string ConfigFileName();                                           // of InstallRoot
bool ConfigFileExists();                                                // in InstallRoot
void ReadConfig();                                                      // into Settings
std::string UpdateTempFolder(std::string* unsafeError = nullptr);       // of UpdateVID
std::string UpdatePackageName(std::string* unsafeError = nullptr);      // of UpdateVID
