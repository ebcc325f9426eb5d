#pragma once
// Raw deflate (no zlib header or trailer) made by zlib: the reference compressor for the
// inflater's tests and benchmark.
#include <string>

// Compresses `data` at the given zlib level and strategy (0 = default); throws
// std::runtime_error when zlib fails.
std::string DeflateRaw(const std::string& data, int level = 6, int strategy = 0);
