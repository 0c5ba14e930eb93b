/*
 * Builds the line's frames as strings. Every builder wraps its payload in SOH, address, STX … ETX
 * through buildFrame, and addressNumber reads a two-digit address back as a number.
 */
#include "protocol/frames.h"

namespace corvanta {

std::string twoDigitText(int n) {
    std::string text = std::to_string(n);
    // Only single-character results are padded: 7 gives "07" and 42 stays "42"; -3 stays "-3" and
    // 100 stays "100".
    return text.size() == 1 ? "0" + text : text;
}

std::string buildFrame(std::string_view address, std::string_view payload) {
    std::string frame;
    // Three control characters plus address and payload, so appending never reallocates.
    frame.reserve(address.size() + payload.size() + 3);
    frame += SOH;
    frame += address;
    frame += STX;
    frame += payload;
    frame += ETX;
    return frame;
}

std::string buildPollFrame(std::string_view address) {
    // A poll's payload is the single ENQ character, so address "12" gives SOH '1' '2' STX ENQ ETX.
    return buildFrame(address, std::string_view(&ENQ, 1));
}

std::string buildKeyFrame(std::string_view address, RemoteKey key) {
    // The payload is indexed by the enum's value, so RemoteKey's order must match kKeyPayloads:
    // Enter is 3 and sends "/S".
    return buildFrame(address, kKeyPayloads[static_cast<std::size_t>(key)]);
}

std::string buildSetClockFrame(std::string_view unitId, const std::array<std::string, 6>& fields) {
    std::string payload(kSetClockPayload);
    // Fields are appended in the order given, with no separator and no check of their width.
    for (const auto& field : fields) payload += field;
    return buildFrame(unitId, payload);
}

std::string buildReadClockFrame(std::string_view unitId) {
    return buildFrame(unitId, kReadClockPayload);
}

int addressNumber(std::string_view address) {
    if (address.size() != 2) return -1;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(address[0]) || !digit(address[1])) return -1;
    // "07" gives 7, while "7", "7a" and " 7" all give -1.
    return (address[0] - '0') * 10 + (address[1] - '0');
}

}  // namespace corvanta
