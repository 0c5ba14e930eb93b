#include "ui/picker.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace corvanta {

Picker::Picker(const QStringList& entries, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    addItems(entries);
    setCurrentIndex(-1);
    setEditText(QStringLiteral("00"));
    // The edit area keeps no padding of its own inside the picker's frame:
    // the layouts give "Address 00" just the room of the field, and a text
    // that does not fit scrolls its start out of sight.
    lineEdit()->setTextMargins(-2, 0, -2, 0);
    connect(this, &QComboBox::activated, this, [this](int index) {
        everSelected_ = true;
        emit chosen(index);
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, &Picker::putBackSelection);
}

QStringList Picker::numbered(int first, int count, const QString& prefix) {
    QStringList entries;
    for (int n = first; n < first + count; ++n)
        entries << prefix + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return entries;
}

void Picker::showSelection(int index) {
    if (index >= 0 && index < count()) {
        everSelected_ = true;
        if (currentIndex() != index) setCurrentIndex(index);
    } else {
        setCurrentIndex(-1);
    }
    putBackSelection();
}

void Picker::putBackSelection() {
    const int index = currentIndex();
    setEditText(index >= 0 ? itemText(index) : everSelected_ ? QString() : QStringLiteral("00"));
}

void Picker::keyPressEvent(QKeyEvent* event) {
    // Enter would pick the entry matching the typed text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

}  // namespace corvanta
