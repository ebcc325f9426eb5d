// Fuzzes the profile-file reader and the command-line splitter with arbitrary bytes: no crash,
// no out-of-bounds access, and the reader's limits hold (at most 2047 UTF-16 units, valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/CodePage.h"
#include "base/TextFile.h"
#include "platform/Process.h"
#include "platform/ProfileString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = DecodeText(bytes);
    for (const char* key : {"SERVER", "RootPass", "PWD", ""}) {
        const std::string value = GetProfileStringFromText(text, "MySQL", key, "default");
        if (Utf8ToUtf16(value).size() > 2047) std::abort();
        if (!IsValidUtf8(value)) std::abort();
    }
    for (const std::string& arg : SplitCommandLine(bytes))
        if (arg.size() > bytes.size()) std::abort();
    return 0;
}
