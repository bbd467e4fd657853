#include "dialogs/framedlabel.h"

namespace kv {

QLabel* makeFramedLabel(const QString& caption, QWidget* parent) {
    // The text keeps off the frame by the label's indent, the same for every caption.
    auto* label = new QLabel(caption.trimmed(), parent);
    label->setIndent(6);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setMinimumHeight(22);
    return label;
}

} // namespace kv
