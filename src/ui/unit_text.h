#pragma once
// What a unit sends is bytes, not text in any encoding: every window shows
// them one character a byte (the Latin-1 character of the same code), a NUL
// and bytes past 0x7F included, so a line reads the same in the unit's
// window, a log file opened as a document and the Alarm Summary.
#include <QString>
#include <string_view>

namespace corvanta {

inline QString unitText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace corvanta
