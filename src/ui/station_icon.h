#pragma once
#include <QIcon>

namespace corvanta {

// The station's window icon: a status indicator, drawn rather than shipped.
QIcon stationIcon();

}  // namespace corvanta
