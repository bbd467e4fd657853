#pragma once
// The framed caption beside an entry of the setup dialogs: a sunken panel holding the caption,
// its text kept off the frame by one indent for all captions (leading blanks of a caption are
// dropped, so that every caption starts at the same place).

#include <QLabel>

namespace kv {

QLabel* makeFramedLabel(const QString& caption, QWidget* parent);

} // namespace kv
