// Writes the settings file's keys as the manual page's list, from the one
// table the stations read by: usage: corvanta-settings-man KEYS.man
#include <cstdio>
#include <string>
#include <string_view>

#include "config/settings_table.h"

namespace {

// Text for troff: hyphens as minus signs, backslashes escaped, no line
// starting with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    for (const corvanta::SettingKey& key : corvanta::settingKeys()) {
        std::fprintf(out, ".TP\n.B %s\n", roff(corvanta::keyTitle(key)).c_str());
        std::string line = corvanta::whatItTakes(key);
        line[0] = static_cast<char>(line[0] == 'a' ? 'A' : line[0]);
        line += key.defaultText.empty() ? "; default empty" : "; default " + std::string(key.defaultText);
        if (key.reloadable) line += "; read again on SIGHUP";
        std::string meaning(key.meaning);
        if (!meaning.empty() && meaning[0] >= 'a' && meaning[0] <= 'z') meaning[0] = static_cast<char>(meaning[0] - 'a' + 'A');
        std::fprintf(out, "%s.\n%s.\n", roff(line).c_str(), roff(meaning).c_str());
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
