#include "AbDfDec.h"

#include <algorithm>
#include <cstring>

#include "ArchiveErrors.h"

namespace {

// Decode-table entry (32 bits):
//   bits  0..4   codeword bits this entry consumes (for a link: the root bits)
//   bits  5..9   extra bits that follow the codeword (length/distance); for a link, the index
//                bits of the second-level table
//   bits 10..12  kind (below)
//   bits 16..31  value: literal byte, length base, distance base, or second-level table offset
enum : std::uint32_t { kLiteral = 0, kLength = 1, kEndOfBlock = 2, kLink = 3, kInvalid = 4 };
constexpr std::uint32_t kDistance = 0;  // distance tables share the "plain value" kind
constexpr std::uint32_t kKindMask = 7u << 10;

constexpr std::uint32_t MakeEntry(std::uint32_t kind, std::uint32_t value, std::uint32_t extra, std::uint32_t bits)
{
    return bits | (extra << 5) | (kind << 10) | (value << 16);
}
inline std::uint32_t EntryBits(std::uint32_t e) { return e & 31; }
inline std::uint32_t EntryExtra(std::uint32_t e) { return (e >> 5) & 31; }
inline std::uint32_t EntryKind(std::uint32_t e) { return (e >> 10) & 7; }
inline std::uint32_t EntryValue(std::uint32_t e) { return e >> 16; }

constexpr int kMaxCodeBits = 15;
constexpr int kLitLenRootBits = 11;
constexpr int kDistRootBits = 8;
constexpr int kCodeLenRootBits = 7;
constexpr unsigned kMaxLitLenSymbols = 288;
constexpr unsigned kMaxDistSymbols = 32;
// Root table plus, at worst, one full second-level table per symbol whose code is longer than the root.
constexpr std::size_t kLitLenTableSize = (1u << kLitLenRootBits) + kMaxLitLenSymbols * (1u << (kMaxCodeBits - kLitLenRootBits));
constexpr std::size_t kDistTableSize = (1u << kDistRootBits) + kMaxDistSymbols * (1u << (kMaxCodeBits - kDistRootBits));
constexpr std::size_t kCodeLenTableSize = 1u << kCodeLenRootBits;

// Output buffer: the history window, then room for one chunk of new output before a flush.
constexpr std::size_t kWindowSize = 65536;
constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kOutLimit = kWindowSize + kChunkSize;
constexpr std::size_t kOutSlack = 16;      // word-wise match copies may write up to 7 bytes past the match
constexpr std::size_t kFastMatchMax = 258;  // longest match the fast copy handles (deflate's maximum)
constexpr std::ptrdiff_t kInRefillMark = 16;

// Length codes 257..285 and distance codes 0..31 (30 and 31 only in the 64 KiB variant).
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                         49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                         2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which the code-length code's lengths are stored in a dynamic block header.
constexpr std::uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct TReverseTable {
    std::uint8_t v[256];
    constexpr TReverseTable() : v()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
            v[i] = static_cast<std::uint8_t>(r);
        }
    }
};
constexpr TReverseTable kReverseTable;
constexpr const std::uint8_t* kReverse8 = kReverseTable.v;

enum class TBuildResult { Ok, OverSubscribed, Incomplete };

// Builds a decode table for canonical Huffman code lengths. desc[sym] is the entry of each
// symbol without its bit count. An incomplete code is accepted only when it consists of a single
// one-bit codeword (a stream may use just one literal/length or distance symbol); an empty code
// is accepted for literal/length and distance tables and fails at the first lookup.
TBuildResult BuildTable(const std::uint8_t* lens, unsigned count, const std::uint32_t* desc, std::uint32_t* table,
                        int rootBits, bool isCodeLenCode)
{
    unsigned lenCount[kMaxCodeBits + 1] = {};
    for (unsigned i = 0; i < count; ++i) ++lenCount[lens[i]];
    lenCount[0] = 0;
    int maxLen = 0;
    for (int l = kMaxCodeBits; l > 0; --l)
        if (lenCount[l]) {
            maxLen = l;
            break;
        }
    const std::uint32_t invalid = MakeEntry(kInvalid, 0, 0, 0);
    if (maxLen == 0) {
        std::fill(table, table + (std::size_t{1} << rootBits), invalid);
        return isCodeLenCode ? TBuildResult::Incomplete : TBuildResult::Ok;
    }

    int left = 1;  // codewords still free at the current length (Kraft sum check)
    for (int l = 1; l <= kMaxCodeBits; ++l) {
        left = (left << 1) - static_cast<int>(lenCount[l]);
        if (left < 0) return TBuildResult::OverSubscribed;
    }
    if (left > 0 && (isCodeLenCode || maxLen != 1)) return TBuildResult::Incomplete;
    // A complete code writes every root entry, but links to second-level tables are recognised
    // by what the root entry holds, so stale entries must go when there will be links; the
    // one-codeword code leaves holes to mark invalid.
    if (left > 0 || maxLen > rootBits) std::fill(table, table + (std::size_t{1} << rootBits), invalid);

    unsigned next[kMaxCodeBits + 1] = {};
    unsigned code = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
        code = (code + lenCount[l - 1]) << 1;
        next[l] = code;
    }
    const unsigned rootSize = 1u << rootBits;
    const unsigned subBits = maxLen > rootBits ? static_cast<unsigned>(maxLen - rootBits) : 0;
    unsigned used = rootSize;
    for (unsigned sym = 0; sym < count; ++sym) {
        const unsigned len = lens[sym];
        if (!len) continue;
        const unsigned c = next[len]++;
        // Deflate sends codewords most significant bit first, the bit reader takes bits from the
        // low end: index tables by the reversed codeword.
        const unsigned rev = ((kReverse8[c & 0xFF] << 8) | kReverse8[(c >> 8) & 0xFF]) >> (16 - len);
        if (len <= static_cast<unsigned>(rootBits)) {
            const std::uint32_t e = desc[sym] | len;
            for (unsigned i = rev; i < rootSize; i += 1u << len) table[i] = e;
        } else {
            const unsigned prefix = rev & (rootSize - 1);
            std::uint32_t link = table[prefix];
            if (EntryKind(link) != kLink) {
                link = MakeEntry(kLink, used, subBits, static_cast<std::uint32_t>(rootBits));
                table[prefix] = link;
                std::fill(table + used, table + used + (1u << subBits), invalid);
                used += 1u << subBits;
            }
            const unsigned subLen = len - static_cast<unsigned>(rootBits);
            const std::uint32_t e = desc[sym] | subLen;
            std::uint32_t* sub = table + EntryValue(link);
            for (unsigned i = rev >> rootBits; i < (1u << subBits); i += 1u << subLen) sub[i] = e;
        }
    }
    return TBuildResult::Ok;
}

inline std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only (x86-64, arm64)
}

[[noreturn]] void Fail(const char* cause) { throw EAbInflateError(cause); }

}  // namespace

struct TAbInflater::TState {
    TAbDfInputBuffer Input;
    std::unique_ptr<std::uint8_t[]> Out{new std::uint8_t[kOutLimit + kOutSlack]};
    std::uint32_t LitLen[kLitLenTableSize];
    std::uint32_t Dist[kDistTableSize];
    std::uint32_t CodeLen[kCodeLenTableSize];
    // Per-symbol entries (without bit counts) for both variants.
    std::uint32_t LitLenDesc[2][kMaxLitLenSymbols];
    std::uint32_t DistDesc[2][kMaxDistSymbols];
    std::uint32_t CodeLenDesc[19];
    // Fixed-code tables of both variants, built once.
    std::uint32_t FixedLitLen[2][kLitLenTableSize];
    std::uint32_t FixedDist[2][kDistTableSize];

    // Decoder state between the hot loop (which keeps it in locals) and the cold helpers.
    const std::uint8_t* In = nullptr;     // next unread input byte
    const std::uint8_t* InEnd = nullptr;  // end of the buffered input
    std::uint64_t Bb = 0;                 // bit buffer: next input bits, least significant first
    unsigned Nb = 0;                      // valid bits in Bb; bits above may copy the following bytes
    unsigned Overrun = 0;                 // zero bytes fed in after the end of the input
    std::uint8_t* Op = nullptr;           // next output byte in Out
    std::size_t Flushed = 0;              // offset in Out of the first byte not yet written to Dest
    std::int64_t Total = 0;               // bytes written to Dest
    TStream* Dest = nullptr;

    TState()
    {
        for (int v = 0; v < 2; ++v) {
            for (unsigned s = 0; s < 256; ++s) LitLenDesc[v][s] = MakeEntry(kLiteral, s, 0, 0);
            LitLenDesc[v][256] = MakeEntry(kEndOfBlock, 0, 0, 0);
            for (unsigned s = 257; s < 286; ++s)
                LitLenDesc[v][s] = MakeEntry(kLength, kLengthBase[s - 257], kLengthExtra[s - 257], 0);
            LitLenDesc[v][286] = LitLenDesc[v][287] = MakeEntry(kInvalid, 0, 0, 0);
            for (unsigned s = 0; s < 32; ++s) DistDesc[v][s] = MakeEntry(kDistance, kDistBase[s], kDistExtra[s], 0);
        }
        // 64 KiB variant: length code 285 is base 3 with 16 extra bits; distance codes 30 and 31 valid.
        LitLenDesc[1][285] = MakeEntry(kLength, 3, 16, 0);
        DistDesc[0][30] = DistDesc[0][31] = MakeEntry(kInvalid, 0, 0, 0);
        for (unsigned s = 0; s < 19; ++s) CodeLenDesc[s] = MakeEntry(kLiteral, s, 0, 0);

        std::uint8_t lens[kMaxLitLenSymbols];
        std::fill(lens, lens + 144, 8);
        std::fill(lens + 144, lens + 256, 9);
        std::fill(lens + 256, lens + 280, 7);
        std::fill(lens + 280, lens + 288, 8);
        std::uint8_t dlens[kMaxDistSymbols];
        std::fill(dlens, dlens + 32, 5);
        for (int v = 0; v < 2; ++v) {
            BuildTable(lens, kMaxLitLenSymbols, LitLenDesc[v], FixedLitLen[v], kLitLenRootBits, false);
            BuildTable(dlens, kMaxDistSymbols, DistDesc[v], FixedDist[v], kDistRootBits, false);
        }
    }

    std::int64_t Run(TStream& source, TStream& dest, bool isDeflate64);
    void ReadDynamicHeader(bool isDeflate64);
    void CopyStoredBlock();
    void DecodeHuffmanBlock(const std::uint32_t* litLen, const std::uint32_t* dist);

    void RefreshInput()
    {
        Input.Next = In;
        Input.Refill();
        In = Input.Next;
        InEnd = Input.End;
    }
    // Tops the bit buffer up to more than 56 bits. Past the end of the input zero bytes are fed in
    // and counted; having consumed any of them means the stream was cut short.
    void RefillSlow()
    {
        while (Nb <= 56) {
            if (In < InEnd) {
                Bb |= static_cast<std::uint64_t>(*In++) << Nb;
                Nb += 8;
            } else if (!Input.AtEof()) {
                RefreshInput();
            } else {
                if (Overrun * 8 > Nb) Fail("unexpected end of compressed data");
                ++Overrun;
                Nb += 8;
            }
        }
    }
    void Refill()
    {
        if (InEnd - In >= 8) {
            Bb |= Load64(In) << Nb;
            In += (63 - Nb) >> 3;
            Nb |= 56;
        } else {
            RefillSlow();
        }
    }
    std::uint32_t Take(unsigned n)
    {
        if (Nb < n) Refill();
        const auto v = static_cast<std::uint32_t>(Bb & ((std::uint64_t{1} << n) - 1));
        Bb >>= n;
        Nb -= n;
        return v;
    }
    void CheckOverrun() const
    {
        if (Overrun * 8 > Nb) Fail("unexpected end of compressed data");
    }
    // Writes the new output to Dest and keeps the last 64 KiB as history at the buffer's start.
    void Flush()
    {
        std::uint8_t* const base = Out.get();
        const std::size_t cur = static_cast<std::size_t>(Op - base);
        if (cur > Flushed) {
            Dest->WriteBuffer(base + Flushed, static_cast<std::int64_t>(cur - Flushed));
            Total += static_cast<std::int64_t>(cur - Flushed);
        }
        if (cur > kWindowSize) {
            std::memmove(base, Op - kWindowSize, kWindowSize);
            Op = base + kWindowSize;
        }
        Flushed = static_cast<std::size_t>(Op - base);
    }
};

TAbInflater::TAbInflater() : F(new TState) {}
TAbInflater::~TAbInflater() = default;

std::int64_t TAbInflater::Inflate(TStream& source, TStream& dest, bool isDeflate64)
{
    return F->Run(source, dest, isDeflate64);
}

std::int64_t Inflate(TStream& source, TStream& dest, bool isDeflate64)
{
    TAbInflater inflater;
    return inflater.Inflate(source, dest, isDeflate64);
}

std::int64_t TAbInflater::TState::Run(TStream& source, TStream& dest, bool isDeflate64)
{
    const int variant = isDeflate64 ? 1 : 0;
    Input.Attach(source);
    Input.Refill();
    In = Input.Next;
    InEnd = Input.End;
    Bb = 0;
    Nb = 0;
    Overrun = 0;
    Op = Out.get();
    Flushed = 0;
    Total = 0;
    Dest = &dest;

    bool isLast = false;
    while (!isLast) {
        isLast = Take(1) != 0;
        switch (Take(2)) {
        case 0: CopyStoredBlock(); break;
        case 1: DecodeHuffmanBlock(FixedLitLen[variant], FixedDist[variant]); break;
        case 2:
            ReadDynamicHeader(isDeflate64);
            DecodeHuffmanBlock(LitLen, Dist);
            break;
        default: Fail("invalid block type");
        }
    }
    CheckOverrun();
    Flush();
    return Total;
}

// Stored block: skip to a byte boundary, LEN and NLEN (16 bits each, NLEN = ~LEN), LEN raw bytes.
void TAbInflater::TState::CopyStoredBlock()
{
    Bb >>= Nb & 7;
    Nb -= Nb & 7;
    const std::uint32_t len = Take(16);
    const std::uint32_t nlen = Take(16);
    CheckOverrun();
    if (len != (~nlen & 0xFFFF)) Fail("invalid stored block lengths");
    std::uint8_t* const outLimit = Out.get() + kOutLimit;
    std::uint32_t remaining = len;
    // The first bytes may already sit in the bit buffer; the top Overrun bytes there are not data.
    while (remaining && Nb) {
        if (Overrun * 8 >= Nb) Fail("unexpected end of compressed data");
        if (Op == outLimit) Flush();
        *Op++ = static_cast<std::uint8_t>(Bb);
        Bb >>= 8;
        Nb -= 8;
        --remaining;
    }
    if (Nb == 0) Bb = 0;  // drop look-ahead copies of bytes now taken straight from the buffer
    while (remaining) {
        if (In == InEnd) {
            if (Input.AtEof()) Fail("unexpected end of compressed data");
            RefreshInput();
            continue;
        }
        if (Op == outLimit) Flush();
        const std::size_t n = std::min<std::size_t>(
            {remaining, static_cast<std::size_t>(InEnd - In), static_cast<std::size_t>(outLimit - Op)});
        std::memcpy(Op, In, n);
        Op += n;
        In += n;
        remaining -= static_cast<std::uint32_t>(n);
    }
}

// Dynamic block header: HLIT (5) + 257 literal/length lengths, HDIST (5) + 1 distance lengths,
// HCLEN (4) + 4 code-length-code lengths (3 bits each, in kCodeLenOrder), then the lengths
// coded with it: 0..15 literally, 16 = repeat previous 3..6 times (2 extra bits), 17 = 3..10
// zeros (3), 18 = 11..138 zeros (7).
void TAbInflater::TState::ReadDynamicHeader(bool isDeflate64)
{
    const int variant = isDeflate64 ? 1 : 0;
    const unsigned nLitLen = Take(5) + 257;
    const unsigned nDist = Take(5) + 1;
    const unsigned nCodeLen = Take(4) + 4;
    if (nLitLen > 286 || nDist > (isDeflate64 ? 32u : 30u)) Fail("too many length or distance symbols");
    std::uint8_t clens[19] = {};
    for (unsigned i = 0; i < nCodeLen; ++i) clens[kCodeLenOrder[i]] = static_cast<std::uint8_t>(Take(3));
    if (BuildTable(clens, 19, CodeLenDesc, CodeLen, kCodeLenRootBits, true) != TBuildResult::Ok)
        Fail("invalid code lengths set");
    std::uint8_t lens[kMaxLitLenSymbols + kMaxDistSymbols] = {};
    const unsigned n = nLitLen + nDist;
    for (unsigned i = 0; i < n;) {
        if (Nb < 14) Refill();
        const std::uint32_t e = CodeLen[Bb & ((1u << kCodeLenRootBits) - 1)];
        if (EntryKind(e) == kInvalid) Fail("invalid code lengths set");
        Bb >>= EntryBits(e);
        Nb -= EntryBits(e);
        const unsigned sym = EntryValue(e);
        if (sym < 16) {
            lens[i++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            if (i == 0) Fail("invalid bit length repeat");
            value = lens[i - 1];
            repeat = 3 + Take(2);
        } else if (sym == 17) {
            repeat = 3 + Take(3);
        } else {
            repeat = 11 + Take(7);
        }
        if (i + repeat > n) Fail("invalid bit length repeat");
        std::memset(lens + i, value, repeat);
        i += repeat;
    }
    CheckOverrun();
    if (lens[256] == 0) Fail("invalid code -- missing end-of-block");
    if (BuildTable(lens, nLitLen, LitLenDesc[variant], LitLen, kLitLenRootBits, false) != TBuildResult::Ok)
        Fail("invalid literal/lengths set");
    if (BuildTable(lens + nLitLen, nDist, DistDesc[variant], Dist, kDistRootBits, false) != TBuildResult::Ok)
        Fail("invalid distances set");
}

// The hot loop. State lives in locals (registers) and goes back to the members only around the
// rare slow steps: input refresh near the buffer's end, output flush, slow refill.
void TAbInflater::TState::DecodeHuffmanBlock(const std::uint32_t* litLen, const std::uint32_t* dist)
{
    const std::uint8_t* in = In;
    const std::uint8_t* inEnd = InEnd;
    std::uint64_t bb = Bb;
    unsigned nb = Nb;
    std::uint8_t* op = Op;
    std::uint8_t* const base = Out.get();
    std::uint8_t* const outLimit = base + kOutLimit;

#define TAV_SAVE() (In = in, InEnd = inEnd, Bb = bb, Nb = nb, Op = op)
#define TAV_LOAD() (in = In, inEnd = InEnd, bb = Bb, nb = Nb, op = Op)
#define TAV_REFILL()                          \
    do {                                      \
        if (inEnd - in >= 8) {                \
            bb |= Load64(in) << nb;           \
            in += (63 - nb) >> 3;             \
            nb |= 56;                         \
        } else {                              \
            TAV_SAVE();                       \
            RefillSlow();                     \
            TAV_LOAD();                       \
        }                                     \
    } while (0)

    constexpr std::uint64_t litLenRootMask = (1u << kLitLenRootBits) - 1;
    constexpr std::uint64_t distRootMask = (1u << kDistRootBits) - 1;
    for (;;) {
        if (inEnd - in < kInRefillMark && !Input.AtEof()) {
            TAV_SAVE();
            RefreshInput();
            TAV_LOAD();
        }
        if (static_cast<std::size_t>(outLimit - op) < kFastMatchMax + kOutSlack) {
            TAV_SAVE();
            Flush();
            TAV_LOAD();
        }
        if (nb < 48) TAV_REFILL();

        std::uint32_t e = litLen[bb & litLenRootMask];
        if ((e & kKindMask) == 0) {
            // Literal. At least 33 bits remain after it: a second literal needs no refill.
            bb >>= EntryBits(e);
            nb -= EntryBits(e);
            *op++ = static_cast<std::uint8_t>(EntryValue(e));
            e = litLen[bb & litLenRootMask];
            if ((e & kKindMask) == 0) {
                bb >>= EntryBits(e);
                nb -= EntryBits(e);
                *op++ = static_cast<std::uint8_t>(EntryValue(e));
            }
            continue;
        }
        if (EntryKind(e) == kLink) {
            bb >>= kLitLenRootBits;
            nb -= kLitLenRootBits;
            e = litLen[EntryValue(e) + (bb & ((1u << EntryExtra(e)) - 1))];
        }
        bb >>= EntryBits(e);
        nb -= EntryBits(e);
        const std::uint32_t kind = EntryKind(e);
        if (kind == kLiteral) {
            *op++ = static_cast<std::uint8_t>(EntryValue(e));
            continue;
        }
        if (kind == kEndOfBlock) break;
        if (kind != kLength) Fail("invalid literal/length code");
        std::size_t length = EntryValue(e);
        if (const unsigned extra = EntryExtra(e)) {
            length += bb & ((std::uint64_t{1} << extra) - 1);
            bb >>= extra;
            nb -= extra;
        }

        if (nb < 32) TAV_REFILL();
        std::uint32_t d = dist[bb & distRootMask];
        if (EntryKind(d) == kLink) {
            bb >>= kDistRootBits;
            nb -= kDistRootBits;
            d = dist[EntryValue(d) + (bb & ((1u << EntryExtra(d)) - 1))];
        }
        if (EntryKind(d) != kDistance) Fail("invalid distance code");
        bb >>= EntryBits(d);
        nb -= EntryBits(d);
        std::size_t distance = EntryValue(d);
        if (const unsigned extra = EntryExtra(d)) {
            distance += bb & ((std::uint64_t{1} << extra) - 1);
            bb >>= extra;
            nb -= extra;
        }
        if (distance > static_cast<std::size_t>(op - base)) Fail("invalid distance too far back");

        if (length <= kFastMatchMax) {
            const std::uint8_t* src = op - distance;
            std::uint8_t* const end = op + length;
            if (distance >= 8) {
                // The source trails by at least 8 bytes: 8-byte copies never read bytes this copy
                // has yet to write. They may run up to 7 bytes past the end (kOutSlack).
                do {
                    std::memcpy(op, src, 8);
                    op += 8;
                    src += 8;
                } while (op < end);
            } else if (distance == 1) {
                std::memset(op, *src, length);
            } else {
                do *op++ = *src++;
                while (op < end);
            }
            op = end;
        } else {
            // Only the 64 KiB variant has matches this long: copy piecewise across flushes.
            while (length) {
                if (op == outLimit) {
                    TAV_SAVE();
                    Flush();
                    TAV_LOAD();
                }
                const std::size_t n = std::min(length, static_cast<std::size_t>(outLimit - op));
                const std::uint8_t* src = op - distance;
                for (std::size_t i = 0; i < n; ++i) op[i] = src[i];
                op += n;
                length -= n;
            }
        }
    }
    TAV_SAVE();
#undef TAV_REFILL
#undef TAV_LOAD
#undef TAV_SAVE
}
