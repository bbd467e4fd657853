#pragma once
// The model description block: the text form of the polygon model (box, topography, nodes,
// bodies with their parameter lines) at the end of a survey data file.
//
//   TeskPolyModelDescription2.0
//   spare pair                    2 reals
//   model box                     left right top bottom (m)
//   topography                    present flag (0/1), point count P
//   P pairs "x z "                all on one line (empty when P = 0)
//   node count N
//   N node lines                  x z (m, z downward) fixed status border
//   body count B
//   per body: ring count S, then per ring its parameter line and its node indices ("i " each)
//   EndPolyModelDescription2.0
//
// Reals of the structural lines are in the fixed 23-character scientific form (io/scitext.h);
// lines end with CR LF. Readers accept CR LF or LF line ends and runs of blanks or tabs between
// items, read "," as a decimal point, skip items that are not numbers, and round integer items.

#include <filesystem>
#include <string>
#include <string_view>

#include "io/atomicfile.h"
#include "model/model.h"
#include "numerics/stopflag.h"

namespace kv {

inline constexpr std::string_view kModelBlockStart = "TeskPolyModelDescription2.0";
inline constexpr std::string_view kModelBlockEnd = "EndPolyModelDescription2.0";

// The block from its start line to its end line, every line ending with CR LF. The background
// ring (body 0, ring 0) is written with shapeid -1 whatever its slot holds.
std::string WriteModelBlock(const ModelState& model);

// The first coordinate of the model that the block's reader would refuse (a bound of the box, a
// topography point or a node beyond kMaxCoordinate, io/filelimits.h), as the reader's message
// without the line; empty when the block reads back.
std::string ModelCoordinateOutOfRange(const ModelState& model);

enum class ModelBlockStatus {
    Loaded,  // model holds the block's content
    NoBlock, // the text holds no start line, or nothing follows it
    Error,   // the block is damaged or the file unreadable; message says where and why
};

struct ModelBlockResult {
    ModelBlockStatus status = ModelBlockStatus::NoBlock;
    ModelState model;            // the loaded model (present = true) when status is Loaded
    std::string message;         // "<file>, line <n>: <reason>" or "Cannot read "<file>": ..."
    bool endLinePresent = false; // the end line followed the last ring
    bool loaded() const { return status == ModelBlockStatus::Loaded; }
};

// Finds the first line containing the start marker (letter case counts) and reads the block that
// follows. The end line is not required. The block is checked as it is read; a block is refused
// (status Error, nothing loaded) when a line is missing or holds too few numbers, a count is
// negative or larger than the lines that follow can hold, a ring index lies outside the node
// array, a ring other than the background ring has fewer than 3 nodes, the model has fewer than
// the 4 corner nodes or no background ring, a parameter line has a non-integer in slot 0, 4 or
// 8, a bound of the box, a topography point or a node lies beyond kMaxCoordinate, or the model
// would take more memory than kModelMemoryPerByte per byte of the text after the start line (see
// io/filelimits.h). Line numbers in messages count from 1 at the start of fileText; fileName only
// names it. A stop asked through `stop` (may be null; read every few thousand lines) ends the
// read with status Error and the message "Cannot read "<file>": stopped".
ModelBlockResult ReadModelBlock(std::string_view fileText, std::string_view fileName,
                                const StopFlag* stop = nullptr);

// Rewrites the file at path as its first linesToKeep lines (every line when linesToKeep is
// negative) followed by the block; lines from an earlier block's start line on are never kept, so
// saving twice leaves one block. A missing file is created. The new content is written beside the
// target and replaces it atomically (ReplaceFileAtomically): a failed save leaves the old file
// untouched and the result names the file and the reason.
IoResult WriteModelDescription(const std::filesystem::path& path, int linesToKeep,
                               const ModelState& model);

// Reads the file and its block (see ReadModelBlock); status Error with the reason when the file
// cannot be read.
ModelBlockResult ReadModelDescription(const std::filesystem::path& path);

} // namespace kv
