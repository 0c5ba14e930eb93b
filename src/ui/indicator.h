#pragma once
// shpStatus: one unit's status, a filled circle inside its cell.
#include <QColor>
#include <QWidget>

namespace corvanta {

class Indicator : public QWidget {
    Q_OBJECT
public:
    explicit Indicator(QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_{255, 0, 0};
};

}  // namespace corvanta
