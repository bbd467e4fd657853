// The borehole list and log readers: no crash, no undefined behaviour; a refused text leaves
// nothing half-read and names its line; what is read is finite, and the placement of the logs in
// a view (levelling, strips, value scales, image rows) stays finite.

#include <cmath>

#include "fuzzcheck.h"
#include "io/carotage.h"

namespace {

using kv::fuzz::Check;

// Reads the text as a column-2 log with the given logarithmic flag. It then checks the result and
// the view placement of two copies of the log.
void CheckLog(std::string_view text, std::int32_t logarithmic) {
    kv::carotagedata log;
    log.logarithmic = logarithmic;
    log.kind = kv::kCarotageColumn2;
    const kv::CarotageLogResult r = kv::ReadCarotageLogText(text, "input", log);
    // This holds whether the text is read or refused: the samples and both code lists must stay
    // the same length.
    Check(log.samples.size() == log.firstCodes.size() &&
              log.samples.size() == log.secondCodes.size(),
          "a code list is not one per sample");
    if (!r.ok) {
        Check(log.samples.empty(), "a refused log keeps samples");
        // rfind from position 0 tests for a prefix: the message must start with the source name
        // passed to the reader, followed by ", line ".
        Check(r.message.rfind("input, line ", 0) == 0, "a refusal does not name the line",
              r.message);
        return;
    }
    for (const kv::TPoint& s : log.samples)
        Check(std::isfinite(s.x) && std::isfinite(s.z), "a sample is not finite");
    // The second copy is switched to the levelled group scale, so LevelCarotage sees one levelled
    // log and one that is not.
    std::vector<kv::carotagedata> logs{log, log};
    logs[1].scaleMode = kv::kCarotageGroupScaleLevelled;
    kv::LevelCarotage(logs);
    for (std::size_t i = 0; i < logs.size(); ++i) {
        Check(std::isfinite(logs[i].level), "a level is not finite");
        const auto scale = kv::CarotageValueScale(logs, i, -1e3, 1e3);
        const auto strip = kv::CarotageStrip(logs[i], -1e3, 1e3);
        for (const kv::TPoint& s : logs[i].samples)
            Check(std::isfinite(kv::CarotageStripX(s.z, strip, scale)),
                  "a curve point is not finite");
    }
    if (!log.samples.empty()) {
        const double first = log.samples.front().x;
        const double last = log.samples.back().x;
        // This queries sixteen rows at the midpoints of equal steps between the first and last
        // sample x, at first + (r2 + 0.5) / 16 * (last - first). Results are discarded; the call
        // only has to return without fault.
        for (int r2 = 0; r2 < 16; ++r2)
            kv::CarotageRowAt(log, first + (r2 + 0.5) / 16 * (last - first));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = kv::fuzz::AsText(data, size);
    // The same bytes go to the list reader and then twice to the log reader, once linear and once
    // logarithmic.
    const kv::CarotageListResult list = kv::ReadCarotageListText(text, "input");
    if (list.ok) {
        for (const kv::CarotageListEntry& e : list.entries)
            Check(std::isfinite(e.log.x) && std::isfinite(e.log.widthPercent),
                  "a list number is not finite");
    } else {
        Check(list.entries.empty(), "a refused list keeps entries");
        Check(list.message.rfind("input, line ", 0) == 0, "a refusal does not name the line",
              list.message);
    }
    CheckLog(text, 0);
    CheckLog(text, 1);
    return 0;
}
