/*
 * Turns the supervision's saved rows and heard units into the state file's text and back.
 * stateFileText writes the header, one line per heard unit and one per row, with free text passed
 * through escapedField. parseStateFile checks the header, splits each complete line with tabFields
 * and checks every field. Lines it cannot read are counted rather than failing the whole file.
 * readStateFile bounds the size before reading, and writeWholeFile is the writer shared with other
 * small files.
 */
#include "supervision/state_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "protocol/frames.h"
#include "supervision/journal.h"

namespace corvanta {

namespace {

// The first line must equal this exactly, or the text is not taken as a state file.
constexpr std::string_view kHeader = "corvanta-state\t1";

// kindName and kindOf must cover the same kinds; a kind missing here is written with an empty
// name, which kindOf never matches, so its rows are skipped on reading.
const char* kindName(RowKind kind) {
    switch (kind) {
    case RowKind::Alarm: return "alarm";
    case RowKind::NoAnswer: return "no-answer";
    case RowKind::LineSilent: return "line-silent";
    case RowKind::LineLost: return "line-lost";
    case RowKind::PollingStopped: return "polling-stopped";
    case RowKind::LogNotWritable: return "log-not-writable";
    case RowKind::PollingPaused: return "polling-paused";
    case RowKind::PollingStalled: return "polling-stalled";
    }
    return "";
}

std::optional<RowKind> kindOf(std::string_view name) {
    for (RowKind kind : {RowKind::Alarm, RowKind::NoAnswer, RowKind::LineSilent, RowKind::LineLost,
                         RowKind::PollingStopped, RowKind::LogNotWritable, RowKind::PollingPaused,
                         RowKind::PollingStalled})
        if (name == kindName(kind)) return kind;
    return std::nullopt;
}

// An unknown state is written as U.
char stateLetter(RowState state) {
    switch (state) {
    case RowState::ActiveUnacknowledged: return 'U';
    case RowState::ActiveAcknowledged: return 'K';
    case RowState::ReturnedUnacknowledged: return 'R';
    }
    return 'U';
}

std::optional<RowState> stateOf(std::string_view letter) {
    if (letter == "U") return RowState::ActiveUnacknowledged;
    if (letter == "K") return RowState::ActiveAcknowledged;
    if (letter == "R") return RowState::ReturnedUnacknowledged;
    return std::nullopt;
}

// Only a whole number is taken: "12" gives 12, while "12a", "" and values out of range give none,
// because from_chars must use up every character.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string stampOrDash(const std::optional<LocalDateTime>& when) { return when ? stampText(*when) : "-"; }

bool readRow(const std::vector<std::string_view>& f, SummaryRow& row) {
    // Fields: 0 "row", 1 kind, 2 unit, 3 state, 4 raised, 5 count, 6 time, 7 since, 8
    // acknowledgement time or "-", 9 by, 10 text.
    if (f.size() != 11) return false;
    const auto kind = kindOf(f[1]);
    const auto unit = numberOf<int>(f[2]);
    const auto state = stateOf(f[3]);
    const auto raised = numberOf<std::uint64_t>(f[4]);
    const auto count = numberOf<int>(f[5]);
    const auto time = parseStamp(f[6]);
    const auto since = parseStamp(f[7]);
    const auto by = unescapedField(f[9]);
    const auto text = unescapedField(f[10]);
    if (!kind || !unit || !state || !raised || !count || !time || !since || !by || !text) return false;
    const bool unitRow = *kind == RowKind::Alarm || *kind == RowKind::NoAnswer;
    // Alarm and NoAnswer rows need a unit from 0 to kUnitCount-1; every other kind must carry -1.
    if (unitRow ? (*unit < 0 || *unit >= kUnitCount) : *unit != -1) return false;
    if (*count < 1) return false;
    row = SummaryRow{*kind, *unit, *time, *text, *state, *raised, *by, {}, *count, *since};
    // A "-" leaves acknowledgedAt at its default; anything else must be a valid stamp, or the
    // whole row is refused.
    if (f[8] != "-") {
        const auto at = parseStamp(f[8]);
        if (!at) return false;
        row.acknowledgedAt = *at;
    }
    return true;
}

}  // namespace

std::string escapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // For example, "a<tab>b" becomes a, backslash, t, b, and byte 0x01 becomes \x01. Bytes of
        // 0x80 and above are kept as they are.
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash that ends the text makes the whole field invalid.
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            // i is on the x, so both hex digits at i+1 and i+2 must exist.
            if (i + 2 >= text.size()) return std::nullopt;
            unsigned value = 0;
            const auto* first = text.data() + i + 1;
            const auto [end, error] = std::from_chars(first, first + 2, value, 16);
            if (error != std::errc() || end != first + 2) return std::nullopt;
            out += static_cast<char>(value);
            // Lands on the second digit; the loop's ++i then moves past it.
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

// There is always at least one field: an empty line gives one empty field, and "a<tab>" gives "a"
// and "". parseStateFile relies on this when it reads fields[0].
std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Only the exact 19-character "YYYY-MM-DD hh:mm:ss" form is taken. Each part is checked against
// its own range, and a second of 60 is accepted.
std::optional<LocalDateTime> parseStamp(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto part = [&](std::size_t at, std::size_t length) { return numberOf<int>(text.substr(at, length)); };
    const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
    const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return LocalDateTime{*year, *month, *day, *hour, *minute, *second};
}

std::string stateFileText(const SavedSupervision& saved) {
    std::string text(kHeader);
    text += '\n';
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        // Only heard units are written; one with no known last answer gets "-".
        if (!saved.heard[u]) continue;
        text += "unit\t" + twoDigitText(unit) + '\t' + stampOrDash(saved.lastAnswer[u]) + '\n';
    }
    for (const SummaryRow& row : saved.rows) {
        // Only K rows write their acknowledgement time; U and R rows write "-".
        const bool acknowledged = row.state == RowState::ActiveAcknowledged;
        text += std::string("row\t") + kindName(row.kind) + '\t' + std::to_string(row.unit) + '\t' +
                stateLetter(row.state) + '\t' + std::to_string(row.raised) + '\t' + std::to_string(row.count) +
                '\t' + stampText(row.time) + '\t' + stampText(row.since) + '\t' +
                (acknowledged ? stampText(row.acknowledgedAt) : std::string("-")) + '\t' +
                escapedField(row.acknowledgedBy) + '\t' + escapedField(row.text) + '\n';
    }
    return text;
}

std::optional<SavedSupervision> parseStateFile(std::string_view text, int& skipped) {
    skipped = 0;
    const std::size_t firstEnd = text.find('\n');
    // With no line end anywhere, the whole text must equal the header; start then lands at the
    // end, and the result is an empty state.
    if (text.substr(0, firstEnd) != kHeader) return std::nullopt;
    SavedSupervision saved;
    std::size_t start = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without its line end was cut short: not to be trusted.
        if (end == std::string_view::npos) {
            ++skipped;
            break;
        }
        const auto fields = tabFields(text.substr(start, end - start));
        start = end + 1;
        if (fields[0] == "unit" && fields.size() == 3) {
            // The unit must have exactly two digits, as twoDigitText writes it, so "7" and "007"
            // are skipped.
            const int unit = fields[1].size() == 2 ? numberOf<int>(fields[1]).value_or(-1) : -1;
            const auto when = parseStamp(fields[2]);
            // "unit<TAB>07<TAB>-" marks unit 7 heard with no known last answer, while a third
            // field that is neither a stamp nor "-" skips the line.
            if (unit >= 0 && unit < kUnitCount && (when || fields[2] == "-")) {
                saved.heard[static_cast<std::size_t>(unit)] = true;
                saved.lastAnswer[static_cast<std::size_t>(unit)] = when;
                continue;
            }
        } else if (fields[0] == "row") {
            SummaryRow row;
            if (readRow(fields, row)) {
                saved.rows.push_back(std::move(row));
                continue;
            }
        }
        // Reached by every line not taken above, empty lines and unknown first words included.
        ++skipped;
    }
    return saved;
}

std::string writeStateFile(const std::filesystem::path& file, const SavedSupervision& saved) {
    return writeWholeFile(file, stateFileText(saved));
}

std::string writeWholeFile(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    // A folder that cannot be made is not reported here; the open below then fails and gives the
    // reason.
    std::filesystem::create_directories(file.parent_path(), error);
    // For example "station-state.txt.new" beside "station-state.txt".
    const std::filesystem::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return temporary.string() + ": " + std::strerror(errno);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // close flushes the stream, so a write that runs out of room fails here, and the partial
        // temporary file is removed.
        out.close();
        if (!out) {
            const std::string why = std::strerror(errno);
            std::filesystem::remove(temporary, error);
            return temporary.string() + ": " + why;
        }
    }
    std::filesystem::rename(temporary, file, error);
    // On failure the temporary file goes and the old file stays as it was.
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return file.string() + ": " + error.message();
    }
    return {};
}

std::optional<SavedSupervision> readStateFile(const std::filesystem::path& file, int& skipped, std::string& error) {
    skipped = 0;
    std::error_code code;
    // A missing file, or one whose presence cannot be checked, gives none and leaves error
    // untouched, which reads as no file yet.
    if (!std::filesystem::exists(file, code)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, code);
    if (code) {
        error = file.string() + ": " + code.message();
        return std::nullopt;
    }
    // Checked before reading, so an oversized file is never loaded whole.
    if (size > kMaxStateFileBytes) {
        error = file.string() + ": larger than a state file can be";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // error is written only on failure, never cleared, so the caller passes it in empty.
    auto saved = parseStateFile(text, skipped);
    if (!saved) error = file.string() + ": not a station state file";
    return saved;
}

}  // namespace corvanta
