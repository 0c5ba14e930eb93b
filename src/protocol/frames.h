#pragma once
// Frames on the line: SOH, two address digits, STX, payload, ETX. No length, no checksum.
#include <array>
#include <string>
#include <string_view>

namespace corvanta {

inline constexpr char SOH = '\x01';
inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char ENQ = '\x05';
inline constexpr char LF = '\x0A';
inline constexpr char CR = '\x0D';
inline constexpr char NAK = '\x15';
inline constexpr char ESC = '\x1B';

// The key frames' payloads in the units' own order ("/X" before "/B").
enum class RemoteKey { Programming = 0, Up, Down, Enter, Reset, SaveStringInput, EraseCharacter };

inline constexpr std::array<std::string_view, 7> kKeyPayloads = {
    "]PROGRAMM", "/U", "/D", "/S", "/R", "/X", "/B"};
inline constexpr std::string_view kSetClockPayload = "<SETTIME";
inline constexpr std::string_view kReadClockPayload = "<READTIME";

// n in 0..99 as two decimal digits, leading zero below 10.
std::string twoDigitText(int n);

// SOH + address + STX + payload + ETX; address is already two characters.
std::string buildFrame(std::string_view address, std::string_view payload);

std::string buildPollFrame(std::string_view address);
std::string buildKeyFrame(std::string_view address, RemoteKey key);
// fields: DD, MM, YY, hh, mm, ss, each two digits.
std::string buildSetClockFrame(std::string_view unitId, const std::array<std::string, 6>& fields);
std::string buildReadClockFrame(std::string_view unitId);

// The unit number of two ASCII decimal digits, or -1 for anything else.
int addressNumber(std::string_view address);

}  // namespace corvanta
