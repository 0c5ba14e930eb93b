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

// The font of the controls drawn without a font of their own (buttons,
// pickers, frames): the layouts give them room for MS Sans Serif 8.25 pt, not
// for whatever the desktop's default happens to be.
inline QFont controlFont() { return layoutFont(QStringLiteral("MS Sans Serif"), 8.25, false); }

}  // namespace corvanta
