// Windows' C library turns "\n" into "\r\n" on a text-mode standard output, which would double the
// CR of every CSV line. The tool's output is written byte for byte, as on every other platform,
// from before main() on.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

struct BinaryStandardOutput {
    BinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }
};

const BinaryStandardOutput g_binaryStandardOutput;

}  // namespace
