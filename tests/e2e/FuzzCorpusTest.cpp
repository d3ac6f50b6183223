// The fuzzing corpus (fuzz/corpus/<target>/) replayed through the same
// readers the libFuzzer programs drive: every input is read or refused with a
// named error, and a repaired save is always readable.

#include "content/Content.h"
#include "support/FuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace cs {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpusTest, EveryCorpusInputIsReadOrRefusedByName) {
    const std::map<std::string, std::function<int(const uint8_t*, size_t)>> targets = {
        {"script", fuzz::script},       {"options", fuzz::options},     {"vehicleAsset", fuzz::vehicleAsset},
        {"track", fuzz::track},         {"catalogue", fuzz::catalogue}, {"storedValues", fuzz::storedValues},
    };
    const fs::path corpus = defaultDataRoot() / ".." / "fuzz" / "corpus";
    int inputs = 0;
    for (const auto& [name, run] : targets) {
        ASSERT_TRUE(fs::is_directory(corpus / name)) << name;
        for (const auto& entry : fs::directory_iterator(corpus / name)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NO_THROW(run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 6);
}

}  // namespace
}  // namespace cs
