/*
 * Checks the exact bytes the station builds for polls, remote keys and clock reads and writes,
 * along with the two-digit address text and how an address is read back into a number. Each
 * expected frame is written as spaced hex text and turned into bytes by a local helper, so a case
 * reads as a byte list that is compared with a builder's output.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "protocol/frames.h"

namespace corvanta {
namespace {

// "01 30 35" -> the bytes.
std::string fromHex(const std::string& hex) {
    // Each whitespace-separated token is read as hex and kept as one byte; the loop ends at the
    // end of the text or at the first token that is not hex, so "01 30 35" gives three bytes.
    std::istringstream in(hex);
    std::string bytes;
    for (unsigned value = 0; in >> std::hex >> value;) bytes += static_cast<char>(value);
    return bytes;
}

// Numbers below ten get a leading zero, so every value from 0 to 99 gives exactly two characters.
TEST(TwoDigitText, LeadingZeroBelowTen) {
    const std::pair<int, const char*> cases[] = {
        {0, "00"}, {5, "05"}, {9, "09"}, {10, "10"}, {31, "31"}, {63, "63"}, {99, "99"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(twoDigitText(n), text) << n;
}

struct FrameCase {
    const char* name;
    std::string frame;
    const char* hex;
};

// Every builder's output must match its hex text byte for byte, and a failure names the case; the
// reply cases run arbitrary payloads through the plain frame builder.
TEST(Frames, CatalogueIsByteExact) {
    const std::array<std::string, 6> clock = {"25", "12", "07", "13", "45", "30"};
    const FrameCase cases[] = {
        {"poll 05", buildPollFrame("05"), "01 30 35 02 05 03"},
        {"poll 63", buildPollFrame(twoDigitText(63)), "01 36 33 02 05 03"},
        {"Up to 12", buildKeyFrame("12", RemoteKey::Up), "01 31 32 02 2F 55 03"},
        {"Programming to 03", buildKeyFrame("03", RemoteKey::Programming),
         "01 30 33 02 5D 50 52 4F 47 52 41 4D 4D 03"},
        {"Down", buildKeyFrame("01", RemoteKey::Down), "01 30 31 02 2F 44 03"},
        {"Enter", buildKeyFrame("01", RemoteKey::Enter), "01 30 31 02 2F 53 03"},
        {"Reset", buildKeyFrame("01", RemoteKey::Reset), "01 30 31 02 2F 52 03"},
        {"Erase character sends /B", buildKeyFrame("01", RemoteKey::EraseCharacter),
         "01 30 31 02 2F 42 03"},
        {"Save String input sends /X", buildKeyFrame("01", RemoteKey::SaveStringInput),
         "01 30 31 02 2F 58 03"},
        {"read clock 00", buildReadClockFrame("00"),
         "01 30 30 02 3C 52 45 41 44 54 49 4D 45 03"},
        {"set clock 07", buildSetClockFrame("07", clock),
         "01 30 37 02 3C 53 45 54 54 49 4D 45 32 35 31 32 30 37 31 33 34 35 33 30 03"},
        {"reply: nothing to report", buildFrame("05", "\x15x"), "01 30 35 02 15 78 03"},
        {"reply: alarm on", buildFrame("05", "\x1b[1ax"), "01 30 35 02 1B 5B 31 61 78 03"},
        {"reply: line ABC", buildFrame("05", "ABC\r\nx"), "01 30 35 02 41 42 43 0D 0A 78 03"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, fromHex(c.hex)) << c.name;
}

// For each of the 64 addresses: key 0 is Programming, whose payload has nine characters, so its
// frame is 14 bytes, while the other keys' two-character payloads give 7 bytes; the address always
// sits in bytes 1 and 2.
TEST(Frames, LengthsOfTheCatalogue) {
    for (int unit = 0; unit < 64; ++unit) {
        const auto address = twoDigitText(unit);
        EXPECT_EQ(buildPollFrame(address).size(), 6u);
        EXPECT_EQ(buildReadClockFrame(address).size(), 14u);
        EXPECT_EQ(buildSetClockFrame(address, {"01", "01", "00", "00", "00", "00"}).size(), 25u);
        for (int key = 0; key < 7; ++key) {
            const auto frame = buildKeyFrame(address, static_cast<RemoteKey>(key));
            EXPECT_EQ(frame.size(), key == 0 ? 14u : 7u);
            EXPECT_EQ(frame.substr(1, 2), address);
        }
    }
}

// The table's order must follow RemoteKey, because a key's numeric value indexes its payload; the
// length test relies on key 0 being the long one.
TEST(Frames, KeyPayloadsInTheUnitsOrder) {
    const std::array<std::string_view, 7> order = {"]PROGRAMM", "/U", "/D", "/S",
                                                    "/R",        "/X", "/B"};
    EXPECT_EQ(kKeyPayloads, order);
}

// Exactly two ASCII digits give their value, including 64 and 99, which are beyond the unit range;
// any other length, a sign, a space, the characters next to the digits, or high-bit bytes give -1.
TEST(AddressNumber, OnlyTwoAsciiDigitsNameAUnit) {
    const std::pair<std::string, int> cases[] = {
        {"00", 0},  {"05", 5},  {"63", 63}, {"64", 64}, {"99", 99},  {"5", -1},
        {"005", -1}, {"", -1},  {" 5", -1}, {"5 ", -1}, {"-1", -1},  {"+5", -1},
        {"0a", -1}, {"/0", -1}, {":0", -1}, {"\x01\x02", -1}, {"\xb0\xb5", -1},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(addressNumber(text), number) << text;
}

}  // namespace
}  // namespace corvanta
