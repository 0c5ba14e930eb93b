#pragma once
// The stations' payloads as the notifier reads them: one JSON object whose
// values are strings, numbers, true, false or null, nothing nested. Every
// payload is outside input: anything else, or anything past the bound, is
// refused whole with a reason for the journal.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::notify {

struct JsonScalar {
    enum class Type { String, Number, Boolean, Null };
    Type type = Type::Null;
    std::string text;  // a string decoded to UTF-8; a number or "true"/"false" as written
};

using FlatObject = std::map<std::string, JsonScalar, std::less<>>;

// None, with why, when text is not such an object or is longer than maxBytes.
std::optional<FlatObject> readFlatObject(std::string_view text, std::size_t maxBytes, std::string& why);

// Helpers over a read object: the value when it is of that type.
std::optional<std::string> textOf(const FlatObject& object, std::string_view key);
std::optional<long long> numberOf(const FlatObject& object, std::string_view key);
std::optional<bool> booleanOf(const FlatObject& object, std::string_view key);

}  // namespace corvanta::notify
