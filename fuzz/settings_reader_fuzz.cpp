// Feeds arbitrary bytes to the settings file's reader, as an administrator's
// editor (or a broken disk) might leave the file. Whatever it is: every
// problem names a line the text has, and every value kept is one its key
// takes and belongs to a key of the table.
#include <cstdint>
#include <string_view>

#include "config/settings_table.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanta;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsReading reading = readSettingsText(text, "fuzz.conf");
    long lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    for (const SettingProblem& problem : reading.problems) {
        check(problem.line >= 0 && problem.line <= lines);
        check(problem.text.rfind("fuzz.conf:", 0) == 0);
    }
    for (const auto& [name, value] : reading.values) {
        const auto slash = name.find('/');
        check(slash != std::string::npos);
        const SettingKey* key = findSettingKey(std::string_view(name).substr(0, slash), std::string_view(name).substr(slash + 1));
        check(key != nullptr);
        check(value.line >= 1 && value.line <= lines);
        check(!refuseValue(*key, value.text).has_value());
    }
    return 0;
}
