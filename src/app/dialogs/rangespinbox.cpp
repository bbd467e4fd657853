#include "dialogs/rangespinbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kv {

namespace {
const char* const kOutOfRangeStyle = "QSpinBox { background: #ffd0d0; color: #a00000; }";
} // namespace

RangeSpinBox::RangeSpinBox(QWidget* parent) : QSpinBox(parent) {
    // The value is taken when the entry is done (Enter, leaving the box), so that the digits on
    // the way to a refused number ("40" of "400") are never taken either.
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textChanged, this, &RangeSpinBox::markRange);
}

QString RangeSpinBox::rangeHint() const {
    return QStringLiteral("Enter a whole number from %1 to %2").arg(minimum()).arg(maximum());
}

QValidator::State RangeSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    // A whole number out of range stays as typed, to be marked and refused.
    bool ok = false;
    input.trimmed().toLongLong(&ok);
    return ok ? QValidator::Intermediate : QValidator::Invalid;
}

void RangeSpinBox::markRange() {
    bool ok = false;
    const qlonglong v = cleanText().toLongLong(&ok);
    const bool out = ok && (v < minimum() || v > maximum());
    if (out == m_outOfRange) return;
    m_outOfRange = out;
    if (out) {
        m_tip = toolTip();
        setToolTip(rangeHint());
        setStyleSheet(QString::fromLatin1(kOutOfRangeStyle));
    } else {
        setToolTip(m_tip);
        setStyleSheet(QString());
    }
    emit acceptableChanged(!out);
}

void RangeSpinBox::keyPressEvent(QKeyEvent* event) {
    if (m_outOfRange && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Neither taken back silently nor passed on to the dialog's default button.
        QApplication::beep();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void RangeSpinBox::hideEvent(QHideEvent* event) {
    // The dialog closed with the entry still under way (its window closed, Esc): a number in
    // range is taken as if the entry were done, a refused one is not.
    if (!m_outOfRange) interpretText();
    QSpinBox::hideEvent(event);
}

void RangeSpinBox::focusOutEvent(QFocusEvent* event) {
    // A plain spin box would put the last value back: the refused text stays to be corrected.
    if (m_outOfRange) {
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusOutEvent(event);
        return;
    }
    QSpinBox::focusOutEvent(event);
}

} // namespace kv
