#pragma once
// What the supervision must not forget when the station ends or dies: the
// alarm rows (a field unit sends its alarm-on group once) and the units that
// have answered in any run, with their last answer. One small text file
// beside the journal, <log folder>/Events/station-state.txt, written whole
// under a temporary name and renamed over the old one, so a station killed
// at any moment leaves either the old file or the new one, never a torn one.
//
//   corvanta-state<TAB>1
//   unit<TAB>07<TAB>2026-12-13 09:34:13           a unit heard, its last answer ("-": unknown)
//   row<TAB>alarm<TAB>07<TAB>U<TAB>raised<TAB>count<TAB>time<TAB>since<TAB>ackAt|-<TAB>by<TAB>text
//
// Row states: U active and not acknowledged, K active and acknowledged, R
// returned to normal and not acknowledged. Texts escape backslash, tab and
// control bytes (\\ \t \n \r \xHH); everything else is kept byte for byte.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "supervision/supervisor.h"

namespace corvanta {

struct SavedSupervision {
    std::vector<SummaryRow> rows;
    std::array<bool, kUnitCount> heard{};
    std::array<std::optional<LocalDateTime>, kUnitCount> lastAnswer{};
};

inline constexpr const char* kStateFileName = "station-state.txt";
// Far more than the 2 x 64 + 5 rows and 64 units a station has: a file past
// it is not ours.
inline constexpr std::size_t kMaxStateFileBytes = 1 << 20;

std::string stateFileText(const SavedSupervision& saved);
// Lines it does not understand are left out and counted in skipped; an
// empty result when the text is not a state file at all.
std::optional<SavedSupervision> parseStateFile(std::string_view text, int& skipped);

// Empty on success, else the system's reason.
std::string writeStateFile(const std::filesystem::path& file, const SavedSupervision& saved);
// Any small file written so: whole, under file.new, renamed over file.
std::string writeWholeFile(const std::filesystem::path& file, const std::string& text);
// The fields of such files: backslash, tab and control bytes escaped
// (\\ \t \n \r \xHH), so that a line holds one record and a tab parts its fields.
std::string escapedField(std::string_view text);
std::optional<std::string> unescapedField(std::string_view text);
std::vector<std::string_view> tabFields(std::string_view line);
// No value and no error: there is no file yet. error says why one could not be read.
std::optional<SavedSupervision> readStateFile(const std::filesystem::path& file, int& skipped, std::string& error);

// "2026-12-13 09:34:13" back into its parts; none when it is not one.
std::optional<LocalDateTime> parseStamp(std::string_view text);

}  // namespace corvanta
