/*
 * Turns bytes into lower-case hex, two digits per byte, high nibble first: byte 0xA5 gives "a5".
 */
#include "Hex.h"

std::string HexLower(const std::uint8_t* data, std::size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (std::size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return out;
}
