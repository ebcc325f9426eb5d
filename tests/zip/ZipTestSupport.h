#pragma once
// Helpers for the archive tests: scratch folders, files, running the peer tools, raw deflate
// through zlib, a builder for hand-made zip files, and extraction with failures collected.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/RawDeflate.h"
#include "support/ScratchFolder.h"
#include "zip/AbUnzper.h"

namespace ziptest {

// A fresh folder under the temporary folder, removed with everything in it at the end.
using TScratch = ::TScratchFolder;

using ::ReadFile;
using ::WriteFile;
inline bool Exists(const std::string& path) { return PathExists(path); }
// Runs a shell command; returns its exit status.
int Shell(const std::string& command);
// Whether a program is on PATH.
bool HaveTool(const std::string& name);

// Test data: text, binary-ish tables, runs and random bytes, from a fixed seed.
std::string MixedData(std::size_t size, std::uint32_t seed = 1);
std::string RandomBytes(std::size_t size, std::uint32_t seed);

// Relative path -> content of every regular file under root; folders appear with content "<dir>".
std::map<std::string, std::string> ReadTree(const std::string& root);

struct TEntrySpec {
    std::string Name{};               // raw name bytes
    std::string Data{};               // uncompressed content
    std::uint16_t Method = 8;         // 0 stored, 8 deflated via zlib, others: Data stored as is
    std::uint16_t Flags = 0;
    std::uint16_t VersionMadeBy = 0x0314;  // Unix, 2.0
    std::uint16_t VersionNeeded = 20;
    std::uint32_t ExternalAttributes = 0100644u << 16;
    std::uint16_t DosTime = 0x6000;   // 12:00:00
    std::uint16_t DosDate = 0x5A21;   // 2025-01-01
    std::string Extra{};              // central and local extra field
    bool OverrideCrc = false;
    std::uint32_t Crc = 0;
    bool OverrideSize = false;        // UncompressedSize below instead of Data.size()
    std::uint32_t UncompressedSize = 0;
    std::string RawPayload{};         // when not empty, written as the entry's data instead of encoding Data
    // Local header fields that differ from the central entry's, for hostile fixtures.
    std::optional<std::string> LocalName{};
    std::optional<std::uint16_t> LocalFlags{};
    std::optional<std::uint16_t> LocalMethod{};
    std::optional<std::uint32_t> LocalCompressedSize{};
    std::optional<std::uint32_t> LocalUncompressedSize{};
};

// Builds a zip archive in memory.
std::string BuildZip(const std::vector<TEntrySpec>& entries, const std::string& comment = "");

// Extra-field block: id, length, data.
std::string ExtraBlock(std::uint16_t id, const std::string& data);
std::string Le16(std::uint16_t v);
std::string Le32(std::uint32_t v);

struct TFailure {
    std::string Name;
    TAbErrorClass ErrorClass;
    int Code;
    bool operator==(const TFailure&) const = default;
};

// Opens archive with the wizard's settings, extracts "*.*" into dir, closes; returns failures.
std::vector<TFailure> ExtractAll(const std::string& archive, const std::string& dir);

// Little-endian bit writer for hand-made deflate streams.
class TBitWriter {
public:
    void Bits(std::uint32_t value, unsigned count);                  // least significant bit first
    void Huffman(std::uint32_t code, unsigned length);               // most significant bit first
    void FixedLiteral(unsigned symbol);                              // fixed literal/length code
    void FixedDistance(unsigned symbol) { Huffman(symbol, 5); }
    void AlignToByte();
    std::string Bytes() const;

private:
    std::string FOut;
    std::uint32_t FAcc = 0;
    unsigned FCount = 0;
};

}  // namespace ziptest
