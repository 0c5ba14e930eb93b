#pragma once
// frmLogo: the About window.
#include <QWidget>

namespace corvanta {

class frmLogo : public QWidget {
    Q_OBJECT
public:
    explicit frmLogo(QWidget* parent = nullptr);
};

}  // namespace corvanta
