#pragma once
#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace corvanta {

// The station's icon, a status indicator, drawn rather than shipped. The
// window icon and the icons the package gives the desktop's menu (PNGs and a
// scalable SVG) all come from this one drawing.
QIcon stationIcon();
QImage stationIconImage(int side);
QByteArray stationIconSvg();

}  // namespace corvanta
