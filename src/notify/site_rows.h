#pragma once
// What the stations of a site already publish, read as the rows the rules
// look at: alarm/<row> (every Alarm Summary row), the status (a station
// that died becomes a row "offline" of kind station-offline; a clean stop a
// row "stopped" of kind station-stopped) and conflict/<run> (a row
// "conflict"). Everything here is outside input: a payload that is not what
// a station sends is refused with a complaint for the journal, once while
// it stays the same, and nothing else is lost.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "notify/channel.h"
#include "notify/times.h"

namespace corvanta::notify {

// Past it a payload is no row, status or event of a station.
inline constexpr std::size_t kMaxRowPayloadBytes = 16 * 1024;
// Topics a complaint was made of and not yet taken back; past it the oldest is forgotten.
inline constexpr std::size_t kMaxComplainedTopics = 1000;

struct RowChange {
    std::string station;
    std::string row;
    std::optional<RowRef> now;  // none: the row went
};

class SiteRows {
public:
    explicit SiteRows(std::string site);

    // One message under corvanta/v1/<site>/. Row changes and complaints are appended.
    void heard(std::string_view topic, std::string_view payload, TimePoint now, std::vector<RowChange>& changes,
               std::vector<std::string>& complaints);

private:
    void status(const std::string& station, std::string_view payload, TimePoint now, std::vector<RowChange>& changes,
                std::string& why);
    void conflict(const std::string& station, const std::string& run, std::string_view payload, TimePoint now,
                  std::vector<RowChange>& changes, std::string& why);
    std::optional<RowRef> alarm(const std::string& station, const std::string& row, std::string_view payload,
                                std::string& why) const;
    RowRef synthetic(const std::string& station, const std::string& row, const std::string& kind, std::string text,
                     std::string since) const;

    std::string site_;
    std::string prefix_;
    // Runs that found another online under a station's name, by station.
    std::map<std::string, std::set<std::string>> conflicts_;
    std::set<std::string> complained_;
};

}  // namespace corvanta::notify
