#pragma once
// The framed caption beside an entry of the setup dialogs: a sunken panel holding the caption
// as it is written (the leading blanks keep the text off the frame).

#include <QLabel>

namespace kv {

QLabel* makeFramedLabel(const QString& caption, QWidget* parent);

} // namespace kv
