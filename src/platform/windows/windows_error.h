#pragma once
// The system's own words for a Win32 error code, as strerror gives them on
// Linux: in the user's language, UTF-8, without the closing period and line
// end, so that a message can go on after it.
#include <string>

namespace corvanta {

std::string windowsErrorText(unsigned long code);

// UTF-8 from and to the wide strings of the Win32 calls.
std::string fromWide(const wchar_t* text, int length = -1);
std::wstring toWide(const std::string& text);

// The running program's file name without its folder and ".exe", as a
// message naming a station shows it: "corvanta".
std::string thisProgramName();

}  // namespace corvanta
