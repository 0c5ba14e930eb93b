/*
 * Turns the port's settings text into LineSettings and times one character from them. The text is
 * split on commas and each field is trimmed. The whole text is accepted only when all four fields
 * are valid, so a refused text gives nothing rather than a half-filled struct.
 */
#include "platform/line_settings.h"

#include <cctype>
#include <charconv>
#include <string>
#include <vector>

namespace corvanta {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Every comma starts a new field, so empty text gives one empty field and a trailing comma gives
// an empty last one; the four-field check then refuses both.
std::vector<std::string_view> fieldsOf(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = text.find(',');
        fields.push_back(trimmed(text.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        text.remove_prefix(comma + 1);
    }
}

std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be a number: from_chars stops at the x of "19200x", and the end check
    // refuses it. A leading minus parses, but the range checks then fail.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<LineParity> parityOf(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    switch (std::tolower(static_cast<unsigned char>(text[0]))) {
    case 'n': return LineParity::None;
    case 'e': return LineParity::Even;
    case 'o': return LineParity::Odd;
    case 'm': return LineParity::Mark;
    case 's': return LineParity::Space;
    default: return std::nullopt;
    }
}

}  // namespace

long LineSettings::characterMicroseconds() const {
    // At 19200,n,8,1 this is 2 × (1 + 8 + 0) + 2 = 20 half bits; 20,000,000 / 38,400 is 520.8,
    // which rounds up to 521.
    const long halfBits = 2L * (1 + dataBits + (parity == LineParity::None ? 0 : 1)) + stopHalfBits;
    const long numerator = halfBits * 1'000'000L;
    const long denominator = 2L * baudRate;
    return (numerator + denominator - 1) / denominator;
}

std::optional<LineSettings> parseLineSettings(std::string_view text) {
    const auto fields = fieldsOf(text);
    if (fields.size() != 4) return std::nullopt;
    LineSettings settings;
    const auto baud = wholeNumber(fields[0]);
    const auto parity = parityOf(fields[1]);
    const auto dataBits = wholeNumber(fields[2]);
    if (!baud || *baud < 50 || *baud > 4'000'000 || !parity || !dataBits || *dataBits < 5 ||
        *dataBits > 8) {
        return std::nullopt;
    }
    // Stop bits are matched as text, so "1.0" or "2.5" is refused.
    if (fields[3] == "1") {
        settings.stopHalfBits = 2;
    } else if (fields[3] == "1.5") {
        settings.stopHalfBits = 3;
    } else if (fields[3] == "2") {
        settings.stopHalfBits = 4;
    } else {
        return std::nullopt;
    }
    settings.baudRate = *baud;
    settings.parity = *parity;
    settings.dataBits = *dataBits;
    return settings;
}

}  // namespace corvanta
