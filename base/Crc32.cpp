#include "Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAV_CRC_CLMUL 1
#endif

namespace {

// Slicing-by-16 tables: kTables[0] is the classic byte table; kTables[k][b] is the CRC register
// after byte b followed by k zero bytes, so sixteen input bytes are folded with sixteen
// independent look-ups per step.
struct Tables {
    std::array<std::array<std::uint32_t, 256>, 16> t{};
    constexpr Tables()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 16; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr Tables kTables;

// Raw register update (no complement at either end).
std::uint32_t UpdateTable(std::uint32_t c, const std::uint8_t* p, std::size_t length)
{
    const auto& t = kTables.t;
    while (length >= 16) {
        std::uint32_t w0, w1, w2, w3;
        std::memcpy(&w0, p, 4);
        std::memcpy(&w1, p + 4, 4);
        std::memcpy(&w2, p + 8, 4);
        std::memcpy(&w3, p + 12, 4);
        w0 ^= c;  // little-endian load: the register meets the first four bytes
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
            t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
            t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
            t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        length -= 16;
    }
    while (length--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

#ifdef TAV_CRC_CLMUL

// Folding with carry-less multiplication.
//
// Bit order: a 16-byte block loaded little-endian into a 128-bit register holds the message bits
// in transmission order, bit k standing for x^(127-k) relative to the end of the block (reflected
// CRC: the lowest bit of the first byte is the highest power). Split a block R into its low lane H
// (bits 0..63, the higher powers) and high lane L, R = H*x^64 + L. Moving R forward over D more
// message bits multiplies it by x^D, and modulo P
//      R * x^D  ==  H * (x^(D+64) mod P)  +  L * (x^D mod P)
// Each product of a 64-bit lane with a 32-bit remainder fits in 127 bits, so it can be added (XOR)
// into the block D bits further on without changing the CRC. PCLMULQDQ multiplies two lanes whose
// bit i stands for x^(63-i); when a constant K is stored with its bit j standing for x^(32-j)
// (the reflected remainder shifted left by one, 33 bits), the product lands in the 128-bit block
// order multiplied by x^32. So the constants are x^(D+32) mod P for H and x^(D-32) mod P for L.
//
// The CRC register itself enters as the first four message bytes XORed with it (the register
// after processing from zero equals the register when starting from c with those bytes flipped).
// At the end the single remaining block is handed to the table code, starting from zero.

// x^n mod P in reflected form (bit 31-d stands for x^d), shifted left by one (bit 32-d).
constexpr std::uint64_t XPowModP(unsigned n)
{
    std::uint32_t r = 0x80000000u;  // x^0
    for (unsigned i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    return static_cast<std::uint64_t>(r) << 1;
}

// Fold distances: four 128-bit lanes apart (512 bits) in the main loop, one lane (128 bits) apart
// when the lanes are combined and for the remaining whole blocks.
constexpr std::uint64_t kFold512Hi = XPowModP(512 + 32), kFold512Lo = XPowModP(512 - 32);
constexpr std::uint64_t kFold128Hi = XPowModP(128 + 32), kFold128Lo = XPowModP(128 - 32);
// For 512-bit registers: four of them (2048 bits) apart, and one of them apart.
constexpr std::uint64_t kFold2048Hi = XPowModP(2048 + 32), kFold2048Lo = XPowModP(2048 - 32);
constexpr std::uint64_t kFold384Hi = XPowModP(384 + 32), kFold384Lo = XPowModP(384 - 32);
constexpr std::uint64_t kFold256Hi = XPowModP(256 + 32), kFold256Lo = XPowModP(256 - 32);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold128(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(const std::uint8_t* q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Shared tail: folds the 128-bit block x into the remaining whole 16-byte blocks, then finishes
// with the table code. p/length describe the bytes after x.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FinishFolded(__m128i x, const std::uint8_t* p, std::size_t length)
{
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
    while (length >= 16) {
        x = _mm_xor_si128(Fold128(x, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        length -= 16;
    }
    alignas(16) std::uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), x);
    return UpdateTable(UpdateTable(0, block, 16), p, length);
}

// Needs length >= 64.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t UpdateClmul(std::uint32_t c, const std::uint8_t* p, std::size_t length)
{
    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = Load128(p + 16), x2 = Load128(p + 32), x3 = Load128(p + 48);
    p += 64;
    length -= 64;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Lo), static_cast<long long>(kFold512Hi));
    while (length >= 64) {
        x0 = _mm_xor_si128(Fold128(x0, k512), Load128(p));
        x1 = _mm_xor_si128(Fold128(x1, k512), Load128(p + 16));
        x2 = _mm_xor_si128(Fold128(x2, k512), Load128(p + 32));
        x3 = _mm_xor_si128(Fold128(x3, k512), Load128(p + 48));
        p += 64;
        length -= 64;
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
    x1 = _mm_xor_si128(Fold128(x0, k128), x1);
    x2 = _mm_xor_si128(Fold128(x1, k128), x2);
    x3 = _mm_xor_si128(Fold128(x2, k128), x3);
    return FinishFolded(x3, p, length);
}

#define TAV_VP_ATTR __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,sse4.1")))

TAV_VP_ATTR inline __m512i Fold512(__m512i x, __m512i k)
{
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

// Every 128-bit lane gets (hi-lane constant in its low half, lo-lane constant in its high half).
TAV_VP_ATTR inline __m512i Pair512(std::uint64_t forLow, std::uint64_t forHigh)
{
    const auto a = static_cast<long long>(forLow), b = static_cast<long long>(forHigh);
    return _mm512_set_epi64(b, a, b, a, b, a, b, a);
}

// Lane i of a 512-bit register, through memory (the extract intrinsics trip GCC 12's warnings).
TAV_VP_ATTR inline __m128i Lane(__m512i z, int i)
{
    alignas(64) std::uint8_t bytes[64];
    _mm512_store_si512(bytes, z);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
}

TAV_VP_ATTR inline __m512i Load512(const std::uint8_t* q) { return _mm512_loadu_si512(q); }

// The same folding on 512-bit registers (four 128-bit lanes each, VPCLMULQDQ), four registers
// apart in the main loop. Needs length >= 256.
TAV_VP_ATTR std::uint32_t UpdateVpclmul(std::uint32_t c, const std::uint8_t* p, std::size_t length)
{
    __m512i z0 = _mm512_xor_si512(Load512(p), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, static_cast<long long>(c)));
    __m512i z1 = Load512(p + 64), z2 = Load512(p + 128), z3 = Load512(p + 192);
    p += 256;
    length -= 256;
    const __m512i k2048 = Pair512(kFold2048Hi, kFold2048Lo);
    while (length >= 256) {
        z0 = _mm512_xor_si512(Fold512(z0, k2048), Load512(p));
        z1 = _mm512_xor_si512(Fold512(z1, k2048), Load512(p + 64));
        z2 = _mm512_xor_si512(Fold512(z2, k2048), Load512(p + 128));
        z3 = _mm512_xor_si512(Fold512(z3, k2048), Load512(p + 192));
        p += 256;
        length -= 256;
    }
    const __m512i k512 = Pair512(kFold512Hi, kFold512Lo);
    z1 = _mm512_xor_si512(Fold512(z0, k512), z1);
    z2 = _mm512_xor_si512(Fold512(z1, k512), z2);
    z3 = _mm512_xor_si512(Fold512(z2, k512), z3);
    // The four lanes of z3 lie 384, 256, 128 and 0 bits before its end.
    const __m128i k384 = _mm_set_epi64x(static_cast<long long>(kFold384Lo), static_cast<long long>(kFold384Hi));
    const __m128i k256 = _mm_set_epi64x(static_cast<long long>(kFold256Lo), static_cast<long long>(kFold256Hi));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
    __m128i x = Lane(z3, 3);
    x = _mm_xor_si128(x, Fold128(Lane(z3, 0), k384));
    x = _mm_xor_si128(x, Fold128(Lane(z3, 1), k256));
    x = _mm_xor_si128(x, Fold128(Lane(z3, 2), k128));
    return FinishFolded(x, p, length);
}

#endif

TCrc32Kernel DetectKernel()
{
#ifdef TAV_CRC_CLMUL
    __builtin_cpu_init();
    if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return TCrc32Kernel::Vpclmul;
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return TCrc32Kernel::Clmul;
#endif
    return TCrc32Kernel::Table;
}

// Zero-initialised (Table) until the dynamic initialiser runs, so early callers stay correct.
const TCrc32Kernel kBestKernel = DetectKernel();

}  // namespace

bool Crc32KernelAvailable(TCrc32Kernel kernel)
{
    return static_cast<int>(kernel) <= static_cast<int>(kBestKernel);
}

std::uint32_t Crc32UpdateWith(TCrc32Kernel kernel, std::uint32_t crc, const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::uint32_t c = ~crc;
    if (!Crc32KernelAvailable(kernel)) kernel = TCrc32Kernel::Table;
#ifdef TAV_CRC_CLMUL
    // Below these lengths the set-up costs more than the table walk.
    if (kernel == TCrc32Kernel::Vpclmul && length >= 1024) return ~UpdateVpclmul(c, p, length);
    if (kernel != TCrc32Kernel::Table && length >= 128) return ~UpdateClmul(c, p, length);
#endif
    return ~UpdateTable(c, p, length);
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    return Crc32UpdateWith(kBestKernel, crc, data, length);
}
