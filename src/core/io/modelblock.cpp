#include "io/modelblock.h"

#include "io/textfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include "io/filelimits.h"
#include "io/paramline.h"
#include "io/scitext.h"
#include "model/editing.h"
#include "numerics/numbers.h"

namespace kv {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kStopCheckRecords = 4096;

void AppendInt(std::string& out, long long v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The lines of the block's text (as TextLines walks them) with how many lines and bytes are
// left: the counts in a damaged block reserve no more than what is left could hold.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : lines_(text) {
        total_ = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty() && text.back() != '\n') ++total_;
    }

    bool Next(std::string_view& line) { return lines_.Next(line); }
    // 1-based number of the last line returned.
    std::size_t LineNo() const { return lines_.LineNo(); }
    std::size_t Remaining() const { return total_ - lines_.LineNo(); }
    std::size_t RemainingBytes() const { return lines_.RemainingBytes(); }

private:
    TextLines lines_;
    std::size_t total_ = 0;
};

// Reads the block after its start line; any refusal is a message naming the line.
class BlockReader {
public:
    // budget: the bytes of memory the model may take (io/filelimits.h).
    BlockReader(LineCursor& lines, std::string_view fileName, std::size_t budget,
                const StopFlag* stop)
        : lines_(lines), file_(fileName), budget_(budget), stop_(stop) {}

    bool Read(ModelState& m, bool& endLinePresent) {
        arofdoubleM v;
        if (!Numbers("the spare pair", 2, v)) return false;
        m.spare = {v[0], v[1]};
        if (!Numbers("the model box", 4, v)) return false;
        for (int i = 0; i < 4; ++i) {
            if (!InRange("model box's bound", v[static_cast<std::size_t>(i)])) return false;
        }
        m.box = ModelBox{v[0], v[1], v[2], v[3]};

        std::int64_t flag = 0;
        std::int64_t pointCount = 0;
        if (!Numbers("the topography flag and point count", 2, v)) return false;
        if (!ToInt(v[0], flag) || !ToInt(v[1], pointCount)) return false;
        if (pointCount < 0) return Fail("negative topography point count");
        if (!Numbers("the topography points", static_cast<std::size_t>(pointCount) * 2, v))
            return false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(pointCount) * 2; ++i) {
            if (!InRange(i % 2 == 0 ? "topography point's x" : "topography point's z", v[i]))
                return false;
        }
        if (!Charge(static_cast<std::size_t>(pointCount) * sizeof(TPoint))) return false;
        m.topoPresent = flag != 0 ? 1 : 0;
        m.topo.resize(static_cast<std::size_t>(pointCount));
        for (std::size_t i = 0; i < m.topo.size(); ++i) m.topo[i] = {v[2 * i], v[2 * i + 1]};

        std::size_t nodeCount = 0;
        if (!Count("the node count", 1, nodeCount)) return false;
        if (nodeCount < 4)
            return Fail("a model needs the 4 corner nodes, found " + std::to_string(nodeCount) +
                        " nodes");
        // The shortest node line, "0 0 0 0 0" and its line end, takes 10 bytes.
        m.nodes.reserve(std::min(nodeCount, lines_.RemainingBytes() / 10));
        for (std::size_t k = 0; k < nodeCount; ++k) {
            if (Stopped(k)) return false;
            if (!Numbers("a node line", 5, v)) return false;
            if (!InRange("node's x", v[0]) || !InRange("node's z", v[1])) return false;
            if (!Charge(sizeof(Tnode))) return false;
            std::int64_t fixed = 0, status = 0, border = 0;
            if (!ToInt(v[2], fixed) || !ToInt(v[3], status) || !ToInt(v[4], border)) return false;
            Tnode& n = m.nodes.emplace_back();
            n.x = v[0];
            n.z = v[1];
            n.fixed = fixed != 0 ? 1 : 0;
            n.status = static_cast<std::int32_t>(status);
            n.border = static_cast<std::int32_t>(border);
        }

        std::size_t bodyCount = 0;
        if (!Count("the body count", 1, bodyCount)) return false;
        if (bodyCount == 0) return Fail("a model needs the background body, found no body");
        // Reservations are capped by what the rest of the text can hold: a body needs at least
        // its count line ("0" and a line end), a ring at least its two line ends and 3 indices.
        m.bodies.reserve(std::min(bodyCount, lines_.RemainingBytes() / 2));
        for (std::size_t b = 0; b < bodyCount; ++b) {
            if (Stopped(b)) return false;
            std::size_t ringCount = 0;
            if (!Count("the ring count of a body", 2, ringCount)) return false;
            if (b == 0 && ringCount == 0) return Fail("the background body has no ring");
            if (!Charge(sizeof(SPolygon))) return false;
            SPolygon& body = m.bodies.emplace_back();
            body.reserve(std::min(ringCount, lines_.RemainingBytes() / 8));
            for (std::size_t r = 0; r < ringCount; ++r) {
                if (!Ring(body.emplace_back(), nodeCount, b == 0 && r == 0)) return false;
            }
        }

        std::string_view line;
        endLinePresent = lines_.Next(line) && line.find(kModelBlockEnd) != std::string_view::npos;
        return true;
    }

    const std::string& Message() const { return message_; }

private:
    // Every few thousand records: whether a stop was asked (the message then says so).
    bool Stopped(std::size_t record) {
        if (record % kStopCheckRecords != 0 || !StopRequested(stop_)) return false;
        message_ = "Cannot read \"" + std::string(file_) + "\": stopped";
        return true;
    }

    bool Fail(const std::string& reason) {
        message_ = std::string(file_) + ", line " + std::to_string(lines_.LineNo()) + ": " + reason;
        return false;
    }

    bool NextLine(const char* what, std::string_view& line) {
        if (lines_.Next(line)) return true;
        // Name the line that should have been there.
        message_ = std::string(file_) + ", line " + std::to_string(lines_.LineNo() + 1) +
                   ": the model block ends before " + what;
        return false;
    }

    // The first `need` numbers of the next line into v.
    bool Numbers(const char* what, std::size_t need, arofdoubleM& v) {
        std::string_view line;
        if (!NextLine(what, line)) return false;
        if (std::string_view tooLarge; !SplitRecordFloatsInto(line, v, tooLarge))
            return Fail(TooLargeNumberReason(tooLarge));
        if (v.size() < need) {
            return Fail(std::string(what) + " needs " + std::to_string(need) +
                        (need == 1 ? " number, found " : " numbers, found ") +
                        std::to_string(v.size()));
        }
        for (std::size_t i = 0; i < need; ++i) {
            if (!std::isfinite(v[i])) return Fail(std::string(what) + " holds a non-finite number");
        }
        return true;
    }

    // A number rounded to a 32-bit integer (halves to even).
    bool ToInt(double x, std::int64_t& out) {
        const double r = RoundHalfEven(x);
        if (!(r >= std::numeric_limits<std::int32_t>::min() &&
              r <= std::numeric_limits<std::int32_t>::max())) {
            return Fail("the integer " + MessageNumber(x) + " is out of range");
        }
        out = static_cast<std::int64_t>(r);
        return true;
    }

    // A count on a line of its own; each counted item needs at least linesPerItem of the lines
    // that are left, so a count can never ask for more memory than the text could fill.
    bool Count(const char* what, std::size_t linesPerItem, std::size_t& count) {
        arofdoubleM v;
        if (!Numbers(what, 1, v)) return false;
        std::int64_t c = 0;
        if (!ToInt(v[0], c)) return false;
        if (c < 0) return Fail(std::string(what) + " is negative");
        const std::size_t left = lines_.Remaining();
        if (static_cast<std::uint64_t>(c) > left / linesPerItem) {
            return Fail(std::string(what) + " is " + std::to_string(c) + " but only " +
                        std::to_string(left) + (left == 1 ? " line follows" : " lines follow"));
        }
        count = static_cast<std::size_t>(c);
        return true;
    }

    bool Ring(Polygon& ring, std::size_t nodeCount, bool background) {
        std::string_view line;
        if (!NextLine("a parameter line", line)) return false;
        if (const ParamLineResult p = ReadParameterLine(line, ring.params); !p)
            return Fail(p.message);
        std::size_t bytes = sizeof(Polygon);
        for (std::size_t k = 0; k < kParamSlots; ++k) {
            const auto* text = std::get_if<SlotText>(&ring.params[k]);
            if (!text) continue;
            // Rings mostly repeat the pen, brush and gradient of the ring before: such a text
            // shares that ring's block instead of taking one of its own.
            const auto* before = std::get_if<SlotText>(&lastParams_[k]);
            if (before && text->HeapBytes() > 0 && *before == *text) {
                ring.params[k] = *before;
            } else {
                bytes += text->HeapBytes();
            }
        }
        lastParams_ = ring.params;
        if (!Charge(bytes)) return false;

        if (!NextLine("a ring line", line)) return false;
        arofdoubleM v;
        if (std::string_view tooLarge; !SplitRecordFloatsInto(line, v, tooLarge))
            return Fail(TooLargeNumberReason(tooLarge));
        if (!Charge(v.size() * sizeof(std::int32_t))) return false;
        ring.nodes.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double r = RoundHalfEven(v[i]);
            if (!(r >= 0.0 && r < static_cast<double>(nodeCount))) {
                return Fail("ring node index " + MessageNumber(v[i]) + " is outside the " +
                            std::to_string(nodeCount) + " nodes");
            }
            ring.nodes[i] = static_cast<std::int32_t>(r);
        }
        if (!background && ring.nodes.size() < 3) {
            return Fail("a ring has " + std::to_string(ring.nodes.size()) +
                        " nodes; a polygon needs at least 3");
        }
        return true;
    }

    bool InRange(const char* what, double v) {
        return CoordinateInRange(v) || Fail(CoordinateMessage(what, v));
    }

    // Counts the memory the model takes so far; refuses a block that would take more than its
    // size allows (a few bytes of text must not turn into a ring's hundreds of bytes without end).
    bool Charge(std::size_t bytes) {
        used_ += bytes;
        if (used_ <= budget_) return true;
        return Fail("the model would take more than " + std::to_string(budget_ >> 20) +
                    " MB of memory, too much for a block of its size");
    }

    LineCursor& lines_;
    std::string_view file_;
    std::size_t budget_;
    const StopFlag* stop_;
    std::size_t used_ = 0;
    std::string message_;
    ParamSlots lastParams_; // the parameters of the ring read last
};

} // namespace

std::string ModelCoordinateOutOfRange(const ModelState& m) {
    for (const double v : {m.box.left, m.box.right, m.box.top, m.box.bottom})
        if (!CoordinateInRange(v)) return CoordinateMessage("model box's bound", v);
    for (const TPoint& p : m.topo) {
        if (!CoordinateInRange(p.x)) return CoordinateMessage("topography point's x", p.x);
        if (!CoordinateInRange(p.z)) return CoordinateMessage("topography point's z", p.z);
    }
    for (const Tnode& n : m.nodes) {
        if (!CoordinateInRange(n.x)) return CoordinateMessage("node's x", n.x);
        if (!CoordinateInRange(n.z)) return CoordinateMessage("node's z", n.z);
    }
    return {};
}

std::string WriteModelBlock(const ModelState& m) {
    std::size_t rings = 0;
    std::size_t indices = 0;
    for (const SPolygon& body : m.bodies) {
        rings += body.size();
        for (const Polygon& ring : body) indices += ring.nodes.size();
    }
    std::string out;
    out.reserve(256 + 48 * m.topo.size() + 64 * m.nodes.size() + 8 * m.bodies.size() + 256 * rings +
                6 * indices);

    out += kModelBlockStart;
    out += kCrLf;
    AppendSciText(out, m.spare[0]);
    out += ' ';
    AppendSciText(out, m.spare[1]);
    out += kCrLf;
    const double box[4] = {m.box.left, m.box.right, m.box.top, m.box.bottom};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out += ' ';
        AppendSciText(out, box[i]);
    }
    out += kCrLf;
    AppendInt(out, m.topoPresent);
    out += ' ';
    AppendInt(out, static_cast<long long>(m.topo.size()));
    out += kCrLf;
    for (const TPoint& p : m.topo) {
        AppendSciText(out, p.x);
        out += ' ';
        AppendSciText(out, p.z);
        out += ' ';
    }
    out += kCrLf;
    AppendInt(out, static_cast<long long>(m.nodes.size()));
    out += kCrLf;
    for (const Tnode& n : m.nodes) {
        AppendSciText(out, n.x);
        out += ' ';
        AppendSciText(out, n.z);
        out += ' ';
        AppendInt(out, n.fixed);
        out += ' ';
        AppendInt(out, n.status);
        out += ' ';
        AppendInt(out, n.border);
        out += kCrLf;
    }
    AppendInt(out, static_cast<long long>(m.bodies.size()));
    out += kCrLf;
    for (std::size_t b = 0; b < m.bodies.size(); ++b) {
        const SPolygon& body = m.bodies[b];
        AppendInt(out, static_cast<long long>(body.size()));
        out += kCrLf;
        for (std::size_t r = 0; r < body.size(); ++r) {
            const Polygon& ring = body[r];
            if (b == 0 && r == 0) {
                ParamSlots params = ring.params;
                params[kSlotShapeId] = std::int32_t{-1};
                AppendParameterLine(out, params);
            } else {
                AppendParameterLine(out, ring.params);
            }
            out += kCrLf;
            for (std::int32_t i : ring.nodes) {
                AppendInt(out, i);
                out += ' ';
            }
            out += kCrLf;
        }
    }
    out += kModelBlockEnd;
    out += kCrLf;
    return out;
}

ModelBlockResult ReadModelBlock(std::string_view fileText, std::string_view fileName,
                                const StopFlag* stop) {
    ModelBlockResult result;
    LineCursor lines(fileText);
    std::string_view line;
    bool found = false;
    while (lines.Next(line)) {
        if (line.find(kModelBlockStart) != std::string_view::npos) {
            found = true;
            break;
        }
    }
    if (!found || lines.Remaining() == 0) return result; // NoBlock

    // The memory bound counts the text after the start line.
    const std::size_t blockBytes = lines.RemainingBytes();
    BlockReader reader(lines, fileName, kModelMemorySlack + kModelMemoryPerByte * blockBytes, stop);
    ModelState model;
    if (!reader.Read(model, result.endLinePresent)) {
        result.status = ModelBlockStatus::Error;
        result.message = reader.Message();
        result.endLinePresent = false;
        return result;
    }
    // The statuses follow from the rings; the file's may be stale (written by hand or by
    // another program), and nothing may rely on them.
    RecomputeNodeStatuses(model.bodies, model.nodes);
    model.present = true;
    result.model = std::move(model);
    result.status = ModelBlockStatus::Loaded;
    return result;
}

IoResult WriteModelDescription(const std::filesystem::path& path, int linesToKeep,
                               const ModelState& model) {
    std::string contents;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec) return {false, "Cannot save \"" + path.string() + "\": " + ec.message()};
    // Only a regular file is read for the lines to keep (a pipe would wait for a writer); any
    // other target is refused by the replacement below.
    if (exists && std::filesystem::is_regular_file(path, ec)) {
        std::string old;
        if (IoResult r = ReadTextFile(path, old); !r) return r;
        // Keep the first lines, with their own line ends, up to any earlier block.
        std::size_t pos = 0;
        std::size_t kept = 0;
        const std::size_t wanted =
            linesToKeep < 0 ? old.size() + 1 : static_cast<std::size_t>(linesToKeep);
        while (kept < wanted && pos < old.size()) {
            std::size_t end = old.find('\n', pos);
            end = end == std::string::npos ? old.size() : end + 1;
            if (std::string_view(old).substr(pos, end - pos).find(kModelBlockStart) !=
                std::string_view::npos) {
                break;
            }
            pos = end;
            ++kept;
        }
        contents.assign(old, 0, pos);
        if (!contents.empty() && contents.back() != '\n') contents += kCrLf;
    }
    contents += WriteModelBlock(model);
    return ReplaceFileAtomically(path, contents);
}

ModelBlockResult ReadModelDescription(const std::filesystem::path& path) {
    std::string text;
    if (IoResult r = ReadTextFile(path, text); !r) {
        ModelBlockResult result;
        result.status = ModelBlockStatus::Error;
        result.message = r.message;
        return result;
    }
    return ReadModelBlock(text, path.string());
}

} // namespace kv
