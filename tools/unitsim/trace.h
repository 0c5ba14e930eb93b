#pragma once
// One line per frame on the line, for an operator or integrator watching it:
//   12:00:01.234567 <- 05 poll <SOH>05<STX><ENQ><ETX>
//   12:00:01.234612 -> 05 reply <SOH>05<STX><NAK>3<ETX>
#include <string>
#include <string_view>

namespace corvanta::unitsim {

// Printable ASCII as it is, control bytes by name (<STX>), others in hex (<B0>).
std::string visibleBytes(std::string_view bytes);

class Trace {
public:
    explicit Trace(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }
    // direction "<-" (received) or "->" (sent), or "==" for events of the line.
    void line(std::string_view direction, std::string_view what, std::string_view bytes = {});

private:
    bool enabled_;
};

}  // namespace corvanta::unitsim
