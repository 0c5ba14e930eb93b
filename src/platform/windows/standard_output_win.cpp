#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

namespace corvanta {

void writeBytesAsGiven(std::FILE* stream) {
    std::fflush(stream);
    // A stream that has no descriptor (never opened) is left as it is: there
    // is nothing it could add a CR to.
    const int descriptor = _fileno(stream);
    if (descriptor >= 0) _setmode(descriptor, _O_BINARY);
}

}  // namespace corvanta
