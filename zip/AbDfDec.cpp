#include "AbDfDec.h"

#include <algorithm>
#include <cstring>

#include "ArchiveErrors.h"

// x86 processors since 2013 have BMI2; the hot loop gets a second build for them, chosen at run
// time, where the compiler knows how to ask (GCC and Clang).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TAV_INFLATE_HAS_BMI2_VARIANT 1
#else
#define TAV_INFLATE_HAS_BMI2_VARIANT 0
#endif

namespace {

// Decode-table entry (32 bits), laid out so that the hot loop needs one shift and one
// subtraction to consume a whole symbol with its extra bits:
//   bits  0..7   bits to consume: codeword plus extra bits (a link: the root bits)
//   bits  8..11  codeword length alone, where the extra bits start (a link: index bits of its
//                second-level table)
//   bit  12      end of block
//   bit  13      link to a second-level table
//   bit  14      exceptional: a link, the end of block, or an invalid code (none of them is a
//                literal or a length/distance the fast path decodes directly)
//   bit  15      literal
//   bits 16..31  value: literal byte, length or distance base, or second-level table offset
// A length or distance is value + the extra bits, which sit between the codeword and the
// consumed total in the bits the entry was looked up with.
constexpr std::uint32_t kEndOfBlockFlag = 1u << 12;
constexpr std::uint32_t kLinkFlag = 1u << 13;
constexpr std::uint32_t kExceptionalFlag = 1u << 14;
constexpr std::uint32_t kLiteralFlag = 1u << 15;
constexpr std::uint32_t kInvalidEntry = kExceptionalFlag;

// Per-symbol descriptions hold the flags, the value and the extra-bit count in bits 0..7; the
// table builder adds the codeword length to the total and puts it in bits 8..11.
constexpr std::uint32_t Describe(std::uint32_t flags, std::uint32_t value, std::uint32_t extra)
{
    return flags | (value << 16) | extra;
}
constexpr std::uint32_t MakeLink(std::uint32_t offset, std::uint32_t subBits, std::uint32_t rootBits)
{
    return kExceptionalFlag | kLinkFlag | (offset << 16) | (subBits << 8) | rootBits;
}
inline std::uint32_t EntryBits(std::uint32_t e) { return e & 0xFF; }
inline std::uint32_t EntryCodeBits(std::uint32_t e) { return (e >> 8) & 0xF; }
inline std::uint32_t EntryValue(std::uint32_t e) { return e >> 16; }
// Value of a length, distance or literal entry; saved holds the bits as they were at lookup.
inline std::uint32_t EntryDecode(std::uint32_t e, std::uint64_t saved)
{
    return EntryValue(e) +
           static_cast<std::uint32_t>((saved & ((std::uint64_t{1} << EntryBits(e)) - 1)) >> EntryCodeBits(e));
}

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
constexpr std::size_t kChunkSize = 1024 * 1024;
constexpr std::size_t kOutLimit = kWindowSize + kChunkSize;
constexpr std::size_t kOutSlack = 48;       // word-wise match copies may write up to 40 bytes past the match
constexpr std::size_t kFastMatchMax = 258;  // longest match the fast copy handles (deflate's maximum)
// The fast loop runs while this much input is buffered (three 8-byte refills, each advancing at
// most 7 bytes, stay inside) and this much output room is left (four literals, or one match of
// kFastMatchMax, before the next check).
constexpr std::ptrdiff_t kFastInMargin = 32;
constexpr std::ptrdiff_t kFastOutMargin = kFastMatchMax + 8;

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
// symbol without its codeword length (see Describe). An incomplete code is accepted only when it consists of a single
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
    const std::uint32_t invalid = kInvalidEntry;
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
    // A complete code writes every root entry; the one-codeword code leaves holes to mark invalid.
    if (left > 0) std::fill(table, table + (std::size_t{1} << rootBits), invalid);
    // Root entries that already link to a second-level table in this build (the table itself
    // still holds the previous block's entries).
    std::uint64_t isLinked[(1u << kLitLenRootBits) / 64] = {};
    static_assert(kLitLenRootBits >= kDistRootBits && kLitLenRootBits >= kCodeLenRootBits);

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
            const std::uint32_t e = desc[sym] + len + (len << 8);
            for (unsigned i = rev; i < rootSize; i += 1u << len) table[i] = e;
        } else {
            const unsigned prefix = rev & (rootSize - 1);
            std::uint32_t link = table[prefix];
            if (!((isLinked[prefix / 64] >> (prefix % 64)) & 1)) {
                isLinked[prefix / 64] |= std::uint64_t{1} << (prefix % 64);
                link = MakeLink(used, subBits, static_cast<std::uint32_t>(rootBits));
                table[prefix] = link;
                std::fill(table + used, table + used + (1u << subBits), invalid);
                used += 1u << subBits;
            }
            const unsigned subLen = len - static_cast<unsigned>(rootBits);
            const std::uint32_t e = desc[sym] + subLen + (subLen << 8);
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
            for (unsigned s = 0; s < 256; ++s) LitLenDesc[v][s] = Describe(kLiteralFlag, s, 0);
            LitLenDesc[v][256] = Describe(kExceptionalFlag | kEndOfBlockFlag, 0, 0);
            for (unsigned s = 257; s < 286; ++s)
                LitLenDesc[v][s] = Describe(0, kLengthBase[s - 257], kLengthExtra[s - 257]);
            LitLenDesc[v][286] = LitLenDesc[v][287] = kInvalidEntry;
            for (unsigned s = 0; s < 32; ++s) DistDesc[v][s] = Describe(0, kDistBase[s], kDistExtra[s]);
        }
        // 64 KiB variant: length code 285 is base 3 with 16 extra bits; distance codes 30 and 31 valid.
        LitLenDesc[1][285] = Describe(0, 3, 16);
        DistDesc[0][30] = DistDesc[0][31] = kInvalidEntry;
        for (unsigned s = 0; s < 19; ++s) CodeLenDesc[s] = Describe(0, s, 0);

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
    // Decodes one Huffman-coded block; picks the loop built for this processor.
    void DecodeHuffmanBlock(const std::uint32_t* litLen, const std::uint32_t* dist);
    void DecodeHuffmanBlockBody(const std::uint32_t* litLen, const std::uint32_t* dist);
    void DecodeHuffmanBlockPortable(const std::uint32_t* litLen, const std::uint32_t* dist);
#if TAV_INFLATE_HAS_BMI2_VARIANT
    void DecodeHuffmanBlockBmi2(const std::uint32_t* litLen, const std::uint32_t* dist);
#endif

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
    // Writes the new output to Dest and keeps the last 64 KiB as history at the buffer's start
    // (not after the last block: nothing refers back to it any more).
    void Flush(bool isFinal = false)
    {
        std::uint8_t* const base = Out.get();
        const std::size_t cur = static_cast<std::size_t>(Op - base);
        if (cur > Flushed) {
            Dest->WriteBuffer(base + Flushed, static_cast<std::int64_t>(cur - Flushed));
            Total += static_cast<std::int64_t>(cur - Flushed);
        }
        if (cur > kWindowSize && !isFinal) {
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
    Flush(true);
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
        if (e & kExceptionalFlag) Fail("invalid code lengths set");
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

// Copies a match of at most kFastMatchMax bytes that starts distance bytes back; may write up
// to 40 bytes past its end (kOutSlack). Returns the new output position.
[[gnu::always_inline]] inline std::uint8_t* CopyMatch(std::uint8_t* op, std::size_t distance, std::size_t length)
{
    const std::uint8_t* src = op - distance;
    std::uint8_t* const end = op + length;
    if (distance >= 8) {
        // The source trails by at least 8 bytes: each 8-byte copy reads only bytes already in
        // place. Five copies cover most matches without a loop.
        std::memcpy(op, src, 8);
        std::memcpy(op + 8, src + 8, 8);
        std::memcpy(op + 16, src + 16, 8);
        std::memcpy(op + 24, src + 24, 8);
        std::memcpy(op + 32, src + 32, 8);
        if (length > 40) {
            op += 40;
            src += 40;
            do {
                std::memcpy(op, src, 8);
                op += 8;
                src += 8;
            } while (op < end);
        }
    } else if (distance == 1) {
        // A run of one byte: broadcast it and store words.
        const std::uint64_t v = *src * 0x0101010101010101ull;
        do {
            std::memcpy(op, &v, 8);
            op += 8;
        } while (op < end);
    } else {
        do *op++ = *src++;
        while (op < end);
    }
    return end;
}

// The hot loop. State lives in locals (registers) and goes back to the members only around the
// rare slow steps: input refresh near the buffer's end, output flush, slow refill.
//
// While at least kFastInMargin input bytes and kFastOutMargin bytes of output room remain, the
// fast loop runs: the bit buffer is topped up with one unaligned 8-byte load and no bounds check,
// an entry is consumed before its kind is known (every kind's low byte says how many bits it
// takes), up to three literals are decoded per refill, and the next literal/length entry is
// looked up before the match is copied, so that the lookup overlaps the copy.
// Elsewhere, near the end of the input or of the output room, one symbol at a time is decoded
// with checked refills.
[[gnu::always_inline]] inline void TAbInflater::TState::DecodeHuffmanBlockBody(const std::uint32_t* litLen,
                                                                              const std::uint32_t* dist)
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
    // Tops the bit buffer up to 56..63 bits; the caller guarantees 8 readable bytes at in.
#define TAV_REFILL_FAST()             \
    do {                              \
        bb |= Load64(in) << nb;       \
        in += (63 - nb) >> 3;         \
        nb |= 56;                     \
    } while (0)
#define TAV_REFILL()                  \
    do {                              \
        if (inEnd - in >= 8) {        \
            TAV_REFILL_FAST();        \
        } else {                      \
            TAV_SAVE();               \
            RefillSlow();             \
            TAV_LOAD();               \
        }                             \
    } while (0)
#define TAV_CONSUME(e)                \
    do {                              \
        bb >>= EntryBits(e) & 63;     \
        nb -= EntryBits(e);           \
    } while (0)
    // Copies a match longer than kFastMatchMax (only the 64 KiB variant has them) piecewise,
    // flushing as the buffer fills.
#define TAV_COPY_LONG_MATCH(distance, length)                                           \
    do {                                                                                \
        std::size_t left = (length);                                                    \
        while (left) {                                                                  \
            if (op == outLimit) {                                                       \
                TAV_SAVE();                                                             \
                Flush();                                                                \
                TAV_LOAD();                                                             \
            }                                                                           \
            const std::size_t n = std::min(left, static_cast<std::size_t>(outLimit - op)); \
            const std::uint8_t* src = op - (distance);                                  \
            for (std::size_t i = 0; i < n; ++i) op[i] = src[i];                         \
            op += n;                                                                    \
            left -= n;                                                                  \
        }                                                                               \
    } while (0)

    constexpr std::uint64_t litLenRootMask = (1u << kLitLenRootBits) - 1;
    constexpr std::uint64_t distRootMask = (1u << kDistRootBits) - 1;
    auto hasFastRoom = [&] { return inEnd - in >= kFastInMargin && outLimit - op >= kFastOutMargin; };
    for (;;) {
        if (hasFastRoom()) {
            // Bit budget: 56 bits after a refill. Three root literals and a look-up take at most
            // 3 x 11 + 11; two literals, a link and a second-level length with 16 extra bits
            // (the 64 KiB variant) 2 x 11 + 11 + 20; a distance 8 + 7 + 14, then a look-up 11.
            TAV_REFILL_FAST();
            std::uint32_t e = litLen[bb & litLenRootMask];
            bool isEndOfBlock = false;
            do {
                std::uint64_t saved = bb;
                TAV_CONSUME(e);
                if (e & kLiteralFlag) {
                    std::uint32_t lit = EntryValue(e);
                    e = litLen[bb & litLenRootMask];
                    saved = bb;
                    TAV_CONSUME(e);
                    *op++ = static_cast<std::uint8_t>(lit);
                    if (e & kLiteralFlag) {
                        lit = EntryValue(e);
                        e = litLen[bb & litLenRootMask];
                        saved = bb;
                        TAV_CONSUME(e);
                        *op++ = static_cast<std::uint8_t>(lit);
                        if (e & kLiteralFlag) {
                            lit = EntryValue(e);
                            e = litLen[bb & litLenRootMask];
                            TAV_REFILL_FAST();
                            *op++ = static_cast<std::uint8_t>(lit);
                            continue;
                        }
                    }
                }
                if (e & kExceptionalFlag) {
                    if (e & kLinkFlag) {  // its root bits are consumed
                        e = litLen[EntryValue(e) + (bb & ((1u << EntryCodeBits(e)) - 1))];
                        saved = bb;
                        TAV_CONSUME(e);
                        if (e & kLiteralFlag) {
                            *op++ = static_cast<std::uint8_t>(EntryValue(e));
                            e = litLen[bb & litLenRootMask];
                            TAV_REFILL_FAST();
                            continue;
                        }
                    }
                    if (e & kEndOfBlockFlag) {
                        isEndOfBlock = true;
                        break;
                    }
                    if (e & kExceptionalFlag) Fail("invalid literal/length code");
                }
                const std::size_t length = EntryDecode(e, saved);
                TAV_REFILL_FAST();
                std::uint32_t d = dist[bb & distRootMask];
                if (d & kExceptionalFlag) {
                    if (d & kLinkFlag) {
                        TAV_CONSUME(d);
                        d = dist[EntryValue(d) + (bb & ((1u << EntryCodeBits(d)) - 1))];
                    }
                    if (d & kExceptionalFlag) Fail("invalid distance code");
                }
                saved = bb;
                TAV_CONSUME(d);
                const std::size_t distance = EntryDecode(d, saved);
                if (distance > static_cast<std::size_t>(op - base)) Fail("invalid distance too far back");
                e = litLen[bb & litLenRootMask];
                TAV_REFILL_FAST();
                if (length <= kFastMatchMax) op = CopyMatch(op, distance, length);
                else TAV_COPY_LONG_MATCH(distance, length);
            } while (hasFastRoom());
            if (isEndOfBlock) break;
            continue;  // the entry looked up last is dropped: its bits are still unconsumed
        }

        // Near an edge: make room, then decode one symbol with checked refills.
        if (inEnd - in < kFastInMargin && !Input.AtEof()) {
            TAV_SAVE();
            RefreshInput();
            TAV_LOAD();
        }
        if (outLimit - op < kFastOutMargin) {
            TAV_SAVE();
            Flush();
            TAV_LOAD();
        }
        if (hasFastRoom()) continue;
        // At least 48 bits after this: a link (11 bits) and the longest second-level length (4 + 16).
        if (nb < 48) TAV_REFILL();
        std::uint32_t e = litLen[bb & litLenRootMask];
        if (e & kLinkFlag) {
            TAV_CONSUME(e);
            e = litLen[EntryValue(e) + (bb & ((1u << EntryCodeBits(e)) - 1))];
        }
        std::uint64_t saved = bb;
        TAV_CONSUME(e);
        if (e & kLiteralFlag) {
            *op++ = static_cast<std::uint8_t>(EntryValue(e));
            continue;
        }
        if (e & kEndOfBlockFlag) break;
        if (e & kExceptionalFlag) Fail("invalid literal/length code");
        std::size_t length = EntryDecode(e, saved);

        // A distance takes at most 8 + 7 + 14 bits.
        if (nb < 32) TAV_REFILL();
        std::uint32_t d = dist[bb & distRootMask];
        if (d & kLinkFlag) {
            TAV_CONSUME(d);
            d = dist[EntryValue(d) + (bb & ((1u << EntryCodeBits(d)) - 1))];
        }
        if (d & kExceptionalFlag) Fail("invalid distance code");
        saved = bb;
        TAV_CONSUME(d);
        const std::size_t distance = EntryDecode(d, saved);
        if (distance > static_cast<std::size_t>(op - base)) Fail("invalid distance too far back");
        if (length <= kFastMatchMax) op = CopyMatch(op, distance, length);  // room: kFastOutMargin
        else TAV_COPY_LONG_MATCH(distance, length);
    }
    TAV_SAVE();
#undef TAV_COPY_LONG_MATCH
#undef TAV_CONSUME
#undef TAV_REFILL
#undef TAV_REFILL_FAST
#undef TAV_LOAD
#undef TAV_SAVE
}

void TAbInflater::TState::DecodeHuffmanBlockPortable(const std::uint32_t* litLen, const std::uint32_t* dist)
{
    DecodeHuffmanBlockBody(litLen, dist);
}

#if TAV_INFLATE_HAS_BMI2_VARIANT
// The same loop compiled for processors with BMI2, whose shifts and bit extractions take their
// count from any register: the loop is mostly variable shifts and masks.
__attribute__((target("bmi2"))) void TAbInflater::TState::DecodeHuffmanBlockBmi2(const std::uint32_t* litLen,
                                                                                const std::uint32_t* dist)
{
    DecodeHuffmanBlockBody(litLen, dist);
}
#endif

void TAbInflater::TState::DecodeHuffmanBlock(const std::uint32_t* litLen, const std::uint32_t* dist)
{
#if TAV_INFLATE_HAS_BMI2_VARIANT
    static const bool hasBmi2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi2") != 0;
    }();
    if (hasBmi2) {
        DecodeHuffmanBlockBmi2(litLen, dist);
        return;
    }
#endif
    DecodeHuffmanBlockPortable(litLen, dist);
}
