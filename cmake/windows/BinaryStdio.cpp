// Part of every Windows program of ours: standard input, output and error in binary mode, so that
// "\n" goes out as "\n" (not "\r\n") and the tools print byte for byte what they print on Linux.
// (binmode.o, linked too, does the same for every file the program opens.)
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {
const bool GBinaryStdio = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();
}  // namespace
