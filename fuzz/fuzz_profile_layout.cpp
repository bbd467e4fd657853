// Opening the profile layout ("mg2"): no crash, no undefined behaviour, and what
// opens is saved and reopened equal (fuzzcheck.h).

#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::CheckOpenSaveReopen(kv::fuzz::AsText(data, size), kv::SurveyFormat::ProfileLayout);
    return 0;
}
