#pragma once
// A spin box for whole numbers that refuses a number out of its range visibly: the typed text
// stays as typed (a plain spin box drops the key that leaves the range, so 400 typed into a box
// of -360 .. 360 reads 40), the box turns red with a tool tip naming the range, Enter does not
// close the dialog and leaving the box keeps the text. The value stays the last one in range;
// hasAcceptableInput() tells whether the text is one. The dialogs refuse Apply until it is.

#include <QSpinBox>

namespace kv {

class RangeSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit RangeSpinBox(QWidget* parent = nullptr);

    // The text is a whole number out of range.
    bool outOfRange() const { return m_outOfRange; }
    // The tip shown while the text is out of range: "Enter a whole number from MIN to MAX".
    QString rangeHint() const;

    QValidator::State validate(QString& input, int& pos) const override;

signals:
    void acceptableChanged(bool acceptable);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void markRange();

    bool m_outOfRange = false;
    QString m_tip; // the tip the box had before it showed the range hint
};

} // namespace kv
