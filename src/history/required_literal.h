#pragma once
// What a regular expression's every match must hold, so that the lines
// without it can be passed over by the skip search.
#include <string>
#include <string_view>

namespace corvanta {

// The longest run of plain characters that every match of the regular
// expression (ECMAScript) must hold, or empty when none can be told apart
// (alternatives at the top, or no run of two characters). Lines without it
// need not go through the expression.
std::string requiredLiteral(std::string_view pattern);

}  // namespace corvanta
