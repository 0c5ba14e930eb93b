#pragma once
// The History window's rows as they leave it: a CSV file, a text to print.
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "history/history_csv.h"

namespace corvanta {

// Writes the rows as CSV (RFC 4180, UTF-8) to path; the problem, in the
// operator's words, when nothing or not all was written. A path inside the
// log folder is refused: an export never lands among the logs.
std::optional<QString> writeHistoryCsv(const QString& path, const std::filesystem::path& logFolder,
                                       const std::vector<const HistoryRow*>& rows, const UnitNames& names);
// The rows in columns, each line ended by CR LF, as the text windows print.
QString historyPrintText(const std::vector<const HistoryRow*>& rows);

}  // namespace corvanta
