// The model description block: reading any text neither crashes nor misbehaves, and a block
// that loads is written, read again and written to the same text.

#include "fuzzcheck.h"
#include "io/modelblock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv;
    const ModelBlockResult read = ReadModelBlock(fuzz::AsText(data, size), "input");
    if (!read.loaded()) return 0;
    const std::string first = WriteModelBlock(read.model);
    const ModelBlockResult again = ReadModelBlock(first, "saved");
    fuzz::Check(again.loaded(), "a written block does not read again", again.message);
    fuzz::Check(again.endLinePresent, "a written block has no end line");
    const std::string second = WriteModelBlock(again.model);
    fuzz::Check(first == second, "writing the block read again gives other text",
                fuzz::FirstDifference(first, second));
    return 0;
}
