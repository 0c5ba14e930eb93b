#pragma once
// A count with its noun, "1 row" and "2 rows": every text that counts for
// the operator or the journal says it this way.
#include <string>
#include <string_view>

namespace corvanta {

inline std::string counted(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace corvanta
