#pragma once
// The parameter line: the one-line text form of a polygon's 20 parameter slots, used in the model
// block (one line per ring) and for the default parameter set in the settings file.
//
// Writing: the slots in order, each as one item followed by one blank, so the line always holds
// exactly 20 items:
//   empty             "*"
//   integer           the decimal integer
//   double            NumToText(2, 1, v): "*" for the missing marker 123456789, an integral
//                     value as an integer ("2"), otherwise fixed-point with 3 decimals when
//                     |v| >= 1 ("2.500") and 2 + ceil(-log10|v|) below ("0.0500"); when the
//                     rounding carries into another form, the form of the value the text reads
//                     back as is written (2.9999999 as "3", not "3.000"; 0.000999999 as
//                     "0.00100", not "0.001000"), so that the text reads and writes back
//                     unchanged
//   double, slots 15-19 (strike extents and remanence): the shortest text that reads back as
//                     the same double ("1500", "0.35", "inf"), so nothing is rounded away
//   text              the text; an empty text is "*". Every blank (space or tab) and line feed
//                     is written as the byte 166 (0xA6, the broken bar of the Windows Western
//                     code page) so the text stays one item; after a byte above 127 it is written
//                     as C2 A6 (166 in UTF-8), so that it cannot complete a UTF-8 character with
//                     that byte ("\xDF " stays the Windows Western sharp s and a blank). Every
//                     other byte, a CR too, is written as it is.
//
// Reading fills only some slots; an item "*" leaves its slot as it was:
//   items 0, 4, 8     integer; an item that is not a plain decimal integer is an error
//   items 1, 2, 3     text as it stands
//   item 7            text, every byte 166 (and its UTF-8 form C2 A6) turned back into a blank;
//                     other bytes are kept, so ASCII, Windows Western and UTF-8 labels come back
//                     as they were written. A byte 166 that continues a UTF-8 character of three
//                     or four bytes is kept. A two-byte pair "lead byte, 166" is one character
//                     when the rest of the item is UTF-8 and a byte and a blank when the rest is
//                     Windows Western; when the rest tells neither, it is one character for the
//                     letters ae, H and T with stroke, Phi, Tse, Tsadi and Yeh with hamza (lead
//                     bytes C3 C4 C5 CE D0 D7 D8) and a byte and a blank otherwise (so files of
//                     earlier versions holding "\xDF\xA6" for "sharp s, blank" read right).
//   items 10 to 14    double by ParseFloat without bounds; an item that does not parse stores the
//                     missing marker 123456789
//   items 15 to 19    double, "," read as ".", "inf" for infinity: strike extents (> 0 or inf),
//                     Koenigsberger ratio (>= 0), remanent inclination (-90..90) and declination
//                     (finite); a number outside its range refuses the line, an item that is no
//                     number leaves the slot as it was (earlier versions read none of them, and
//                     they read a line with values there as they read one with "*")
//   other items       not read; their slots stay as they were
// Items are separated by runs of blanks and tabs. Missing trailing items leave their slots alone;
// items beyond the twentieth are ignored.

#include <string>
#include <string_view>

#include "model/model.h"
#include "numerics/status.h"

namespace kv {

inline constexpr char kLabelBlankByte = '\xA6';

std::string ParameterLine(const ParamSlots& slots);

// Appends the parameter line (without a line end) to out.
void AppendParameterLine(std::string& out, const ParamSlots& slots);

// On failure the message says why the line was refused, e.g. "item 4 (\"1.5\") is not an
// integer".
using ParamLineResult = Status;

// Reads a parameter line into slots. When the line is refused the slots are left unchanged.
ParamLineResult ReadParameterLine(std::string_view text, ParamSlots& slots);

// The default parameter set (Defpolparams) from the settings file: ReadParameterLine, except
// that a real slot (items 10 to 14) whose item does not parse, or reads as the missing marker,
// keeps its value instead of storing the marker. The marker is written as "*", which leaves a
// slot as it was, so a set holding it would read back as another set; and a new polygon needs a
// density and a susceptibility. When the line is refused the slots are left unchanged.
ParamLineResult ReadDefaultParameterLine(std::string_view text, ParamSlots& slots);

// A text slot as one item (blanks and line feeds as byte 166; "*" when empty), and a label item
// back to its text (byte 166 and C2 A6 as blanks, as above).
std::string EncodeTextItem(std::string_view label);
std::string DecodeTextItem(std::string_view item);

} // namespace kv
