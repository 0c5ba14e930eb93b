/*
 * Builds the About window: a title band drawn at run time, a sunken rule, a version line enlarged
 * by a factor of 1.3, and three lines of text, all stacked in one fixed-size layout. The window is
 * then sized to that layout and centred on the screen.
 */
#include "ui/frm_logo.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "corvanta_version.h"
#include "ui/window_helpers.h"

namespace corvanta {

namespace {

// The picture across the top: the station's name on a plain band, drawn here
// rather than shipped as an image.
QPixmap banner() {
    // A 360 by 72 pixel band is filled with its colour before the painter opens on it, so the text
    // is drawn over the colour.
    QPixmap picture(360, 72);
    picture.fill(QColor(0, 64, 128));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("CORVANTA"));
    return picture;
}

}  // namespace

frmLogo::frmLogo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmLogo"));
    setWindowTitle(QStringLiteral("Corvanta V") + QLatin1String(kVersion));
    // Closing the window frees it, so nothing may keep a pointer to it after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(banner());
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    auto* version = new QLabel(QStringLiteral("Corvanta Monitor Version 2.0b"), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    QFont bigger = version->font();
    // The inherited point size is scaled, so a 9 point font becomes 11.7 points.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
    version->setFont(bigger);
    layout->addWidget(version);

    for (const char* text : {"The Corvanta project", "Free software for field-unit supervision",
                             "Supervision of multi-drop serial field units"}) {
        layout->addWidget(new QLabel(QString::fromLatin1(text), this));
    }
    // The fixed-size constraint locks the window to the layout's size. adjustSize applies that
    // size before centring, so centreOnScreen works from the final size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    centreOnScreen(*this);
}

}  // namespace corvanta
