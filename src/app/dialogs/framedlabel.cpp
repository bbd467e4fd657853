#include "dialogs/framedlabel.h"

namespace kv {

QLabel* makeFramedLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setMinimumHeight(22);
    return label;
}

} // namespace kv
