#pragma once
// Results as CSV (RFC 4180): the header day,time,unit,source,line,text,name
// (the unit's name last, so that scripts reading the first six still work), CR LF
// after every record, a field quoted when it holds a comma, a quote or a line
// end, UTF-8 with each byte of a log as the character of the same code.
#include <array>
#include <string>
#include <string_view>

#include "history/history_search.h"

namespace corvanta {


// The header record, with its CR LF.
std::string_view csvHeader();
// One record, with its CR LF; name is the unit's name in UTF-8, or empty.
std::string csvRecord(const HistoryRow& row, std::string_view name = {});
// The record with the row's unit's name from names.
std::string csvRecord(const HistoryRow& row, const UnitNames& names);
// Each byte as the Unicode character of the same code, in UTF-8.
std::string utf8FromLatin1(std::string_view bytes);
// The unit as its address text ("05"); empty for the line's events.
std::string unitText(int unit);
std::string_view sourceText(HistorySource source);

}  // namespace corvanta
