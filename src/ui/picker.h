#pragma once
// A drop-down list with an edit area that selects only when the operator
// chooses an entry: text typed into the edit area changes nothing, Enter
// included, and is put back at once, so the picker always shows what the next
// command uses. The program sets the selection with showSelection().
#include <QComboBox>

namespace corvanta {

class Picker : public QComboBox {
    Q_OBJECT
public:
    // Entries "00".."count-1" (or from first), two digits each, or the given texts.
    Picker(const QStringList& entries, QWidget* parent);
    static QStringList numbered(int first, int count, const QString& prefix = {});

    // The program's selection; -1 shows no entry (the edit area reads "00"
    // until the first entry is ever selected).
    void showSelection(int index);

signals:
    void chosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void putBackSelection();

    bool everSelected_ = false;
};

}  // namespace corvanta
