// Replays the saved fuzzing inputs (fuzz/corpus/zip_archive, fuzz/corpus/inflate) through the
// same paths as the fuzz targets, so inputs that once broke something stay covered in every
// build. Any outcome but a crash or a foreign exception is fine for an arbitrary input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ZipTestSupport.h"
#include "zip/AbDfDec.h"

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> CorpusFiles(const std::string& target)
{
    std::vector<std::string> files;
    const fs::path dir = fs::path(TAVISTO_SOURCE_DIR) / "fuzz" / "corpus" / target;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(FuzzCorpus, ArchivesExtractOrFailCleanly)
{
    const auto files = CorpusFiles("zip_archive");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        TScratch dir;
        ASSERT_EQ(Shell("cp '" + f + "' " + (dir / "package.qzzip") + " && mkdir " + (dir / "out")), 0);
        try {
            ExtractAll(dir / "package.qzzip", dir / "out");
        } catch (const Exception&) {
        }
        for (const auto& e : fs::directory_iterator(dir.Path()))
            EXPECT_TRUE(e.path().filename() == "package.qzzip" || e.path().filename() == "out") << e.path();
    }
}

TEST(FuzzCorpus, InflateInputsDecodeOrFailCleanly)
{
    const auto files = CorpusFiles("inflate");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string bytes = ReadFile(f);
        if (bytes.empty()) continue;
        TMemoryStream in, out;
        in.WriteBuffer(bytes.data() + 1, static_cast<std::int64_t>(bytes.size() - 1));
        in.SetPosition(0);
        try {
            Inflate(in, out, (bytes[0] & 1) != 0);
        } catch (const EAbInflateError&) {
        }
    }
}
