/*
 * Formats search rows as CSV records. Log bytes are converted from Latin-1 to UTF-8 before
 * quoting, and the unit's name can come either directly or from the unit-names array.
 */
#include "history/history_csv.h"

#include "protocol/frames.h"

namespace corvanta {

namespace {

// A field is left bare unless it holds a comma, a quote, CR or LF; otherwise it is quoted with
// each quote doubled, so a"b becomes "a""b".
void appendField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string_view csvHeader() { return "day,time,unit,source,line,text,name\r\n"; }

// Each byte of 0x80 or above becomes two bytes, so 0xE9 becomes 0xC3 0xA9. The extra eighth in the
// reservation is room for those bytes.
std::string utf8FromLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// A negative unit marks a row that belongs to no unit and gives an empty field.
std::string unitText(int unit) { return unit < 0 ? std::string() : twoDigitText(unit); }

// Every source other than Event is written as "log".
std::string_view sourceText(HistorySource source) { return source == HistorySource::Event ? "event" : "log"; }

std::string csvRecord(const HistoryRow& row, std::string_view name) {
    std::string out;
    out.reserve(row.text.size() + 64);
    out += isoDayText(row.day);
    out += ',';
    out += row.time;
    out += ',';
    out += unitText(row.unit);
    out += ',';
    out += sourceText(row.source);
    out += ',';
    out += std::to_string(row.line);
    out += ',';
    // Only the text and the name pass through quoting; the other fields are written as they are.
    appendField(out, utf8FromLatin1(row.text));
    out += ',';
    appendField(out, name);
    out += "\r\n";
    return out;
}

// A unit outside 0 to kUnitCount - 1 gets an empty name instead of being looked up in names.
std::string csvRecord(const HistoryRow& row, const UnitNames& names) {
    return csvRecord(row, row.unit >= 0 && row.unit < kUnitCount ? std::string_view(names[static_cast<std::size_t>(row.unit)])
                                                                 : std::string_view());
}

}  // namespace corvanta
