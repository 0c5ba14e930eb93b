/*
 * Does nothing on POSIX, where streams pass bytes unchanged.
 */
#include "platform/standard_output.h"

namespace corvanta {

void writeBytesAsGiven(std::FILE*) {}

}  // namespace corvanta
