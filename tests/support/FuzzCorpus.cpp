/*
 * Reads the saved fuzz inputs of a target from fuzz/corpus/<target> under the folder given by the
 * TAVISTO_SOURCE_DIR macro. FuzzCorpus lists the folder's regular files and loads each through
 * FuzzCorpusInput.
 */
#include "FuzzCorpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::filesystem::path CorpusFolder(const std::string& target) {
    return std::filesystem::path(TAVISTO_SOURCE_DIR) / "fuzz/corpus" / target;
}
}  // namespace

std::string FuzzCorpusInput(const std::string& target, const std::string& name) {
    std::ifstream in(CorpusFolder(target) / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<TCorpusInput> FuzzCorpus(const std::string& target) {
    std::vector<TCorpusInput> inputs;
    std::error_code ec;
    // With the error_code overload, a missing folder yields an empty list instead of an exception.
    // The sort below gives a fixed order whatever the listing order.
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder(target), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        inputs.push_back({name, FuzzCorpusInput(target, name)});
    }
    std::sort(inputs.begin(), inputs.end(), [](const TCorpusInput& a, const TCorpusInput& b) { return a.Name < b.Name; });
    return inputs;
}
