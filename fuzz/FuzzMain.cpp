// One libFuzzer program per reader; FUZZ_TARGET names which (fuzz/CMakeLists.txt).
#include "support/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cs::fuzz::FUZZ_TARGET(data, size); }
