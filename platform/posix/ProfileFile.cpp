#include "ProfileString.h"

#include "base/TextFile.h"

// The file is read whole and decoded by its byte-order mark (Windows-1252 without one), then
// looked up like the text of the Windows profile service.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName)
{
    std::string bytes;
    if (!ReadFileBytes(fileName, bytes)) bytes.clear();  // a missing file acts like an empty one
    return GetProfileStringFromText(DecodeText(bytes), section, key, defaultValue);
}
