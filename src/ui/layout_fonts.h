#pragma once
// The windows were laid out for Arial, Tahoma and Courier New. Where a family
// is missing, the metric-compatible Liberation face takes its place, so texts
// keep the widths the layout was drawn for.
#include <QFont>
#include <QString>

namespace corvanta {

inline QFont layoutFont(const QString& family, qreal points, bool bold) {
    const QString fallback = family == QLatin1String("Courier New") ? QStringLiteral("Liberation Mono")
                                                                   : QStringLiteral("Liberation Sans");
    QFont font(family);
    font.setFamilies({family, fallback});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace corvanta
