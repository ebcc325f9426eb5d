#pragma once
// Our own inflater for raw deflate streams (RFC 1951), and its 64 KiB-window variant used by
// ZIP method 9 ("Deflate64": length code 285 carries 16 extra bits for lengths 3..65538, and
// distance codes 30 and 31 reach back 49153..65536 bytes).
//
// Decoding is table driven: each Huffman code gets a direct lookup table indexed by the next
// few input bits (11 for literal/length, 8 for distance) plus second-level tables for longer
// codewords, so one lookup yields the symbol, its codeword length and its extra-bit count.
// A 64-bit bit buffer is refilled 8 bytes at a time while the input buffer has room.
// Output goes through one fixed buffer that keeps the last 64 KiB as the history window and is
// flushed to the destination stream in large pieces; nothing grows with the stream size.
#include <cstdint>
#include <memory>

#include "AbDfInW.h"
#include "base/Stream.h"

class TAbInflater {
public:
    TAbInflater();
    ~TAbInflater();
    TAbInflater(const TAbInflater&) = delete;
    TAbInflater& operator=(const TAbInflater&) = delete;

    // Decodes one raw deflate stream from source (from its current position, up to the block
    // marked last) into dest. Returns the number of bytes written to dest. Malformed data,
    // including data that ends before the last block, raises EAbInflateError; dest may then
    // have received part of the output. The buffers are kept for the next call.
    std::int64_t Inflate(TStream& source, TStream& dest, bool isDeflate64);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// One-shot form of TAbInflater::Inflate.
std::int64_t Inflate(TStream& source, TStream& dest, bool isDeflate64);
