#pragma once
// Output whose line ends are written by the program itself (the CSV of
// --find ends each record with CR LF, as RFC 4180 and spreadsheets want).
#include <cstdio>

namespace corvanta {

// Makes `stream` pass its bytes as written. Windows' C runtime writes a
// stream in text mode by default and puts a CR before every LF, so a CR LF
// would reach a file as CR CR LF: one blank row after each record in a
// spreadsheet. Nothing elsewhere, where streams never change what they carry.
// Call before anything is written to `stream`.
void writeBytesAsGiven(std::FILE* stream);

}  // namespace corvanta
