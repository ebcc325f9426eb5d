/*
 * Gives the archive tests their helpers. These are a shell runner (on Windows a small interpreter
 * for mkdir and rm chains, elsewhere the system shell), seeded data generators, a reader that maps
 * a folder tree to its contents, a byte-level zip builder with little-endian field writers, an
 * extraction driver that collects per-item failures, and a bit writer for hand-made deflate
 * streams. BuildZip writes each local header and payload in order while building the matching
 * central records in a second buffer, then appends that buffer and the end record. TBitWriter
 * keeps a partly filled byte between calls, so its writes must come in stream order; Bytes can be
 * read at any point without disturbing them.
 */
#include "ZipTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/Crc32.h"
#ifndef _WIN32
#include "support/Shell.h"
#endif

namespace fs = std::filesystem;

namespace ziptest {

#ifdef _WIN32
// A Windows program cannot run the Linux zip tools (nor learn their exit status): the tests that
// need their archives are skipped there, our own writer's archives stay. What remains is
// "mkdir [-p] FOLDER..." and "rm -rf PATH..." (joined by " && "), done here.
int Shell(const std::string& command)
{
    // Runs the parts between " && " in order and stops at the first failure. After the last part,
    // start becomes size + 4, which ends the loop.
    std::size_t start = 0;
    while (start <= command.size()) {
        std::size_t end = command.find(" && ", start);
        if (end == std::string::npos) end = command.size();
        std::istringstream words(command.substr(start, end - start));
        std::string word;
        // An empty part or any command other than mkdir or rm returns -1 without running the rest.
        if (!(words >> word) || (word != "mkdir" && word != "rm")) return -1;
        std::error_code ec;
        if (word == "rm") {
            if (!(words >> word) || word != "-rf") return -1;
            while (words >> word) fs::remove_all(fs::u8path(word), ec);
            if (ec) return 1;
            start = end + 4;
            continue;
        }
        bool parents = false;
        while (words >> word) {
            if (word == "-p") {
                parents = true;
                continue;
            }
            // create_directories returns false for a folder that already exists, so with -p
            // success is judged by ec alone. Without -p, create_directory's return value decides.
            const bool made = parents ? (fs::create_directories(fs::u8path(word), ec), !ec) : fs::create_directory(fs::u8path(word), ec);
            // With -p, an existing folder counts as success. Without it, an existing folder gives
            // status 1, as mkdir does. A -p placed after some names only affects the names that
            // follow it.
            if (!made && !(parents && fs::is_directory(fs::u8path(word)))) return 1;
        }
        start = end + 4;
    }
    return 0;
}

bool HaveTool(const std::string&) { return false; }
#else
int Shell(const std::string& command) { return RunShell(command); }

bool HaveTool(const std::string& name)
{
    // command -v exits 0 only when the name resolves; its output is discarded.
    return Shell("command -v " + name + " >/dev/null 2>&1") == 0;
}
#endif

std::string RandomBytes(std::size_t size, std::uint32_t seed)
{
    // mt19937's sequence is fixed by the standard, so a seed gives the same bytes on every
    // platform. Only the low 8 bits of each draw are used.
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng() & 0xFF);
    return out;
}

std::string MixedData(std::size_t size, std::uint32_t seed)
{
    static const char* const kWords[] = {"aggiornamento ", "ditta ", "versione ", "SELECT ", "FROM ", "librerie ",
                                         "\n", "0123456789", "TAVISTO ", "update ", "\t", "; "};
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 512);
    while (out.size() < size) {
        // Each round appends one kind of piece: 20 to 219 words, a run of 1 to 600 equal bytes, 1
        // to 300 random bytes, or 0 to 99 four-byte counters. The final resize trims the overshoot
        // to exactly size.
        switch (rng() % 4) {
        case 0:  // text
            for (int i = 0, n = 20 + static_cast<int>(rng() % 200); i < n; ++i) out += kWords[rng() % 12];
            break;
        case 1:  // runs
            out.append(1 + rng() % 600, static_cast<char>(rng() & 0xFF));
            break;
        case 2:  // noise
            out += RandomBytes(1 + rng() % 300, static_cast<std::uint32_t>(rng()));
            break;
        default:  // structured binary: little-endian counters
            // n and then v are drawn in declaration order. Each counter is 3 more than the one
            // before.
            for (std::uint32_t i = 0, n = rng() % 100, v = rng(); i < n; ++i, v += 3) out.append(reinterpret_cast<const char*>(&v), 4);
        }
    }
    out.resize(size);
    return out;
}

std::map<std::string, std::string> ReadTree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Links stay links; "/" between names on every system.
        const std::u8string relative = it->path().lexically_relative(root).generic_u8string();
        const std::string rel(relative.begin(), relative.end());
        // The link check comes first because is_directory follows links, so a link to a folder
        // would otherwise be listed as "<dir>". The iterator does not descend into linked folders.
        if (it->is_symlink()) tree[rel] = "<link>";
        else if (it->is_directory()) tree[rel] = "<dir>";
        else {
            const std::u8string path = it->path().u8string();
            tree[rel] = ReadFile(std::string(path.begin(), path.end()));
        }
    }
    return tree;
}

std::string Le16(std::uint16_t v)
{
    // Low byte first.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string Le32(std::uint32_t v)
{
    // Low half first, so 0x04034B50 becomes the bytes 50 4B 03 04.
    return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16));
}

std::string ExtraBlock(std::uint16_t id, const std::string& data)
{
    // The length field keeps only the low 16 bits of the data size.
    return Le16(id) + Le16(static_cast<std::uint16_t>(data.size())) + data;
}

std::string BuildZip(const std::vector<TEntrySpec>& entries, const std::string& comment)
{
    std::string out, central;
    for (const TEntrySpec& e : entries) {
        std::string payload = e.RawPayload;
        // A non-empty RawPayload is used as is. Otherwise method 8 deflates Data, and any other
        // method stores Data unchanged. An empty RawPayload therefore cannot force an empty
        // payload.
        if (payload.empty()) payload = e.Method == 8 ? DeflateRaw(e.Data) : e.Data;
        // The CRC and uncompressed size come from Data unless overridden, so a fixture can declare
        // values that do not match its content.
        const std::uint32_t crc = e.OverrideCrc ? e.Crc : Crc32(e.Data);
        const std::uint32_t usize = e.OverrideSize ? e.UncompressedSize : static_cast<std::uint32_t>(e.Data.size());
        // Taken before the local header is written; this is the offset the central record points
        // to.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const auto csize = static_cast<std::uint32_t>(payload.size());
        // Builds the run of fields shared by the local and central headers, from flags through the
        // extra-field length. Both headers take the extra length from e.Extra.
        auto fields = [&](std::uint16_t flags, std::uint16_t method, std::uint32_t compressed, std::uint32_t uncompressed,
                          const std::string& name) {
            return Le16(flags) + Le16(method) + Le16(e.DosTime) + Le16(e.DosDate) + Le32(crc) + Le32(compressed) +
                   Le32(uncompressed) + Le16(static_cast<std::uint16_t>(name.size())) +
                   Le16(static_cast<std::uint16_t>(e.Extra.size()));
        };
        // The Local* options replace values only in the local header; the central record keeps
        // Name, Flags, Method and the real sizes.
        const std::string localName = e.LocalName.value_or(e.Name);
        out += Le32(0x04034B50) + Le16(e.VersionNeeded) +
               fields(e.LocalFlags.value_or(e.Flags), e.LocalMethod.value_or(e.Method), e.LocalCompressedSize.value_or(csize),
                      e.LocalUncompressedSize.value_or(usize), localName) +
               localName + e.Extra + payload;
        // After the shared fields come the comment length, starting disk and internal attributes
        // (all zero), then the external attributes, the local header offset, the name and the
        // extra field.
        central += Le32(0x02014B50) + Le16(e.VersionMadeBy) + Le16(e.VersionNeeded) +
                   fields(e.Flags, e.Method, csize, usize, e.Name) + Le16(0) + Le16(0) + Le16(0) +
                   Le32(e.ExternalAttributes) + Le32(offset) + e.Name + e.Extra;
    }
    const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    // Disk numbers are 0, the entry count is written for this disk and in total, and all sizes and
    // offsets are 32-bit.
    out += Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(static_cast<std::uint16_t>(entries.size())) +
           Le16(static_cast<std::uint16_t>(entries.size())) + Le32(static_cast<std::uint32_t>(central.size())) +
           Le32(cdOffset) + Le16(static_cast<std::uint16_t>(comment.size())) + comment;
    return out;
}

std::vector<TFailure> ExtractAll(const std::string& archive, const std::string& dir)
{
    std::vector<TFailure> failures;
    TAbUnZipper UnZipper;
    // Each item the unzipper reports as failed is recorded with its name, error class and code.
    UnZipper.OnProcessItemFailure = [&](TAbBaseBrowser&, TAbArchiveItem& item, TAbProcessType, TAbErrorClass ec,
                                        int code) { failures.push_back({item.FileName, ec, code}); };
    UnZipper.ExtractOptions = eoCreateDirs | eoRestorePath;
    UnZipper.SetBaseDirectory(dir);
    UnZipper.SetFileName(archive);
    UnZipper.ExtractFiles("*.*");
    UnZipper.CloseArchive();
    return failures;
}

void TBitWriter::Bits(std::uint32_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        // Places bit i of value at position FCount of the accumulator and flushes each full byte
        // to FOut. Bits of value above count are ignored.
        FAcc |= ((value >> i) & 1u) << FCount;
        if (++FCount == 8) {
            FOut += static_cast<char>(FAcc);
            FAcc = 0;
            FCount = 0;
        }
    }
}

void TBitWriter::Huffman(std::uint32_t code, unsigned length)
{
    // Sends the code from its most significant bit down, as deflate packs Huffman codes; for
    // example, code 6 of length 3 writes 1, 1, 0.
    for (unsigned i = length; i-- > 0;) Bits((code >> i) & 1u, 1);
}

void TBitWriter::FixedLiteral(unsigned symbol)
{
    // Follows the fixed code table. For example, 'a' (97) becomes 0x30 + 97 = 0x91 in 8 bits, and
    // 285 becomes 0xC0 + 5 = 0xC5 in 8 bits.
    if (symbol < 144) Huffman(0x30 + symbol, 8);
    else if (symbol < 256) Huffman(0x190 + symbol - 144, 9);
    else if (symbol < 280) Huffman(symbol - 256, 7);
    else Huffman(0xC0 + symbol - 280, 8);
}

void TBitWriter::AlignToByte()
{
    // Pads with zero bits up to the next byte boundary; it writes nothing when the stream is
    // already aligned.
    if (FCount) Bits(0, 8 - FCount);
}

std::string TBitWriter::Bytes() const
{
    std::string out = FOut;
    // A partial byte is returned with its unused high bits zero but is not flushed, so later bits
    // still fill it.
    if (FCount) out += static_cast<char>(FAcc);
    return out;
}

}  // namespace ziptest
