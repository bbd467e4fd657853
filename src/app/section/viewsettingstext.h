#pragma once
// The section view's settings line, as the settings file keeps it (key "common" of section
// "paramspolychart"): the four node colours, the four margins and the label font, separated by
// blanks, each number a plain integer and the font in the font text form (section/fonttext.h):
//
//    16711680 0 32768 8421504 10 10 10 10 1^0^-13^0^10^96^0^0^...^0000^Sans*Serif
//
// Reading takes the fields that read and keeps the rest: a field that is not an integer in the
// 32-bit range, a margin outside 0 .. 1000 pixels or a font text without fields leaves its value
// as it was. The right margin is written but not read (the view keeps its own).

#include "section/fonttext.h"
#include "section/sectionshapes.h"

#include <QMargins>
#include <QString>

namespace kv {

struct ViewSettingsValues {
    NodeColors colors;
    QMargins margins;
    FontWithColor label; // the label font and the colour of the labels
};

QString ViewSettingsLine(const ViewSettingsValues& values);

// Reads the line into values; false (nothing changed) for a line without any field.
bool ReadViewSettingsLine(const QString& text, ViewSettingsValues& values);

} // namespace kv
