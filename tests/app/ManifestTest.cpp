#include "app/Manifest.h"

#include <gtest/gtest.h>

namespace {

struct ManifestCase {
    const char* name;
    std::string bytes;
    bool found;
    std::string vid;
};

TEST(Manifest, ParsesTheVeLine) {
    const std::vector<ManifestCase> cases = {
        {"plain", "VE|1710\r\n", true, "1710"},
        {"other keys ignored", "XX|9\r\nVE|1710\r\nNOTE|hello\r\n", true, "1710"},
        {"last VE wins", "VE|1\nVE|2\n", true, "2"},
        {"value keeps later bars", "VE|17|10", true, "17|10"},
        {"line and value trimmed", "  \tVE|  1710 \t\r\n", true, "1710"},
        {"lower-case key", "ve|1710", false, ""},
        {"space before bar", "VE |1710", false, ""},
        {"a bare key names the empty VID", "VE\n", true, ""},
        {"empty value names the empty VID", "VE|\n", true, ""},
        {"blank lines skipped", "VE|5\n\n   \n", true, "5"},
        {"CR line ends", "A|1\rVE|7\rB|2", true, "7"},
        {"UTF-8 mark", "\xEF\xBB\xBFVE|1800\r\n", true, "1800"},
        {"UTF-16 LE mark", std::string("\xFF\xFEV\0E\0|\0" "9\0", 10), true, "9"},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0V\0E\0|\0" "8", 10), true, "8"},
        {"empty file", "", false, ""},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TManifestVid r = ParseManifestBytes(c.bytes);
        EXPECT_EQ(r.Found, c.found);
        EXPECT_EQ(r.VID, c.vid);
    }
}

// A manifest comes over plain HTTP: its VID must not lead out of the temporary folder, into
// another path, or split the package request.
TEST(Manifest, RefusesVidsThatEscapeOrSplit) {
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"parent", "VE|.."},        {"self", "VE|."},           {"slash", "VE|../../etc"},
        {"backslash", "VE|a\\b"},   {"absolute", "VE|/tmp/x"},  {"inner space", "VE|17 10"},
        {"tab", "VE|17\t10"},       {"CR LF split", "VE|1710\r\nHost: evil"},
        {"lone LF", "VE|1710\nHost: evil"}, {"control character", "VE|17\x01" "10"},
        {"non-ASCII", "VE|17\xE9"}, {"DEL", "VE|17\x7F"},
    };
    for (const auto& [name, line] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ParseManifestLines({line}).Found);
    }
    // A refused line does not hide an earlier good one, and names like 1710.1 or a.b are fine.
    EXPECT_EQ(ParseManifestLines({"VE|1710", "VE|../x"}).VID, "1710");
    EXPECT_TRUE(IsAcceptableVid("1710.1"));
    EXPECT_TRUE(IsAcceptableVid("..a"));
    EXPECT_TRUE(IsAcceptableVid(""));
}

// The optional SHA256 line: 64 hexadecimal digits, kept in lower case; anything else is marked
// malformed, so that a run cannot take a broken fingerprint for none at all.
TEST(Manifest, ReadsThePackageFingerprint) {
    const std::string hex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const std::string upper = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
    struct Case {
        const char* name;
        std::string bytes;
        std::string sha;
        bool malformed;
    };
    const std::vector<Case> cases = {
        {"absent", "VE|1711\r\n", "", false},
        {"present", "VE|1711\r\nSHA256|" + hex + "\r\n", hex, false},
        {"upper case, padded", "SHA256|  " + upper + " \r\nVE|1711\r\n", hex, false},
        {"one digit short", "VE|1711\nSHA256|" + hex.substr(1) + "\n", "", true},
        {"not hexadecimal", "VE|1711\nSHA256|" + hex.substr(1) + "g\n", "", true},
        {"empty value", "VE|1711\nSHA256|\n", "", true},
        {"last line wins", "SHA256|zz\nVE|1711\nSHA256|" + hex + "\n", hex, false},
        {"key compared with case", "VE|1711\nsha256|" + hex + "\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TManifestVid r = ParseManifestBytes(c.bytes);
        EXPECT_TRUE(r.Found);
        EXPECT_EQ(r.VID, "1711");
        EXPECT_EQ(r.Sha256, c.sha);
        EXPECT_EQ(r.Sha256Malformed, c.malformed);
    }
}

}  // namespace

// The download stream of a manifest holds up to its limit, in pieces or at once, and no more.
TEST(Manifest, DownloadStreamStopsAtItsLimit) {
    const std::string piece(4096, 'x');
    TManifestStream stream;
    for (std::int64_t n = 0; n < MaxManifestBytes; n += static_cast<std::int64_t>(piece.size()))
        stream.WriteBuffer(piece.data(), static_cast<std::int64_t>(piece.size()));
    EXPECT_EQ(stream.Size(), MaxManifestBytes);
    EXPECT_THROW(stream.WriteBuffer("y", 1), EWriteError);
    EXPECT_EQ(stream.Size(), MaxManifestBytes);

    TManifestStream grown;
    EXPECT_NO_THROW(grown.SetSize(MaxManifestBytes));
    EXPECT_THROW(grown.SetSize(MaxManifestBytes + 1), EWriteError);
    grown.SetPosition(MaxManifestBytes - 2);
    EXPECT_EQ(grown.Write("abc", 3), 2);
}
