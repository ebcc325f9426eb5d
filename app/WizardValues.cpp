/*
 * Holds the wizard's process-wide values. Its wrappers pass InstallRoot or UpdateVID to the host
 * functions of the same names, and ReadConfig replaces Settings as a whole.
 */
#include "app/WizardValues.h"

std::string UpdateVID;
std::string InstallRoot;
std::string InstallName;
std::string UpdateURL;
TSettings Settings;

std::string GetInstallRoot() { return InstallRoot; }

std::string ConfigFileName() { return ConfigFileName(InstallRoot); }

bool ConfigFileExists() { return ConfigFileExists(InstallRoot); }

void ReadConfig() { Settings = ReadConfig(ConfigFileName()); }

std::string UpdateTempFolder(std::string* unsafeError) { return UpdateTempFolder(UpdateVID, unsafeError); }

std::string UpdatePackageName(std::string* unsafeError) { return UpdatePackageName(UpdateVID, unsafeError); }
