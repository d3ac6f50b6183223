// What the renderer keeps between runs. Linked shader programs and the baked
// sky: a second start loads every program and the sky from the cache and
// draws the same frame; a cache file that is stale or damaged is ignored,
// the program compiled (the sky baked) again and the file rewritten. The ground textures: kept by the first start and
// read back the same; another build's file or a damaged one is made again;
// their mipmaps made in linear light down to one texel.

#include "render/RenderFixture.h"

#include "engine/render/GroundTextures_internal.h"
#include "engine/render/TextureCache_internal.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace cs::test {
namespace {

namespace fs = std::filesystem;

// A scratch directory, removed afterwards.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("cs-program-cache-" + std::to_string(::getpid()));
    TempDir() { fs::remove_all(path); }
    ~TempDir() { fs::remove_all(path); }
};

// One run of the renderer: a lit, shadowed scene of a few finishes, drawn
// once with the cache in `dir`.
struct CacheRun {
    FramePixels frame;
    ProgramCacheStats stats;
};

CacheRun drawWithCache(const fs::path& dir) {
    GlWorld w;
    CacheRun out;
    if (!w.context) return out;
    w.renderer().cacheDir = dir;
    w.camera({0, 2, -6}, {0, 0, 0});
    SceneObject& sun = w.engine->createObject("Sun");
    sun.transform().setEulerAngles({50.0f, 30.0f, 0.0f});
    sun.addComponent<Light>().type = LightType::Directional;
    w.shape("Floor", makePlaneMesh(20.0f, 20.0f), Material::create({0.5f, 0.5f, 0.5f, 1}), {0, -0.5f, 0});
    w.shape("Gloss", makeBoxMesh(glm::vec3(1.0f)), Material::create({0.8f, 0.1f, 0.1f, 1}, Finish::Gloss), {-1, 0, 0});
    w.shape("Chrome", makeBoxMesh(glm::vec3(1.0f)), Material::create({0.9f, 0.9f, 0.9f, 1}, Finish::Chrome), {1, 0, 0});
    out.frame = w.frame();
    out.stats = w.renderer().programCacheStats();
    return out;
}

// The programs' files (not the ground textures' file beside them, nor the
// baked sky's pictures).
std::vector<fs::path> cacheFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename() != "ground-textures.bin" && e.path().extension() == ".bin") files.push_back(e.path());
    }
    return files;
}

std::vector<fs::path> pictureFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".dat") files.push_back(e.path());
    }
    return files;
}

std::vector<char> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<char>& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(ProgramCache, ASecondStartLoadsEveryProgramAndDrawsTheSameFrame) {
    GlWorld probe;
    CS_REQUIRE_GL(probe);
    TempDir dir;
    const fs::path cache = dir.path / "render-cache";

    const CacheRun first = drawWithCache(cache);
    if (!first.stats.enabled) GTEST_SKIP() << "The GL driver hands out no program binaries";
    ASSERT_GT(first.stats.compiled, 3);
    EXPECT_EQ(first.stats.loaded, 0);
    EXPECT_EQ(first.stats.written, first.stats.compiled);
    EXPECT_EQ(static_cast<int>(cacheFiles(cache).size()), first.stats.compiled);

    // The sky's baked map is kept too, and the second start draws none.
    EXPECT_EQ(first.stats.picturesWritten, 1);
    EXPECT_EQ(first.stats.picturesLoaded, 0);
    EXPECT_EQ(pictureFiles(cache).size(), 1u);

    const CacheRun second = drawWithCache(cache);
    EXPECT_EQ(second.stats.loaded, first.stats.compiled);
    EXPECT_EQ(second.stats.compiled, 0);
    EXPECT_EQ(second.stats.refused, 0);
    EXPECT_EQ(second.stats.picturesLoaded, 1);
    EXPECT_EQ(second.stats.picturesWritten, 0);
    EXPECT_EQ(second.frame.rgba, first.frame.rgba) << "a program or the sky from the cache draws differently";
}

TEST(ProgramCache, StaleOrDamagedFilesAreIgnoredAndRewritten) {
    GlWorld probe;
    CS_REQUIRE_GL(probe);
    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    };
    const Case cases[] = {
        // The driver's name starts after the magic, layout and its length.
        {"made by another driver", [](std::vector<char>& b) { b.at(20) ^= 0x20; }},
        {"another file layout", [](std::vector<char>& b) { b.at(8) = 99; }},
        {"a byte of the binary changed", [](std::vector<char>& b) { b.back() ^= 0x5a; }},
        {"cut short", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"longer than written", [](std::vector<char>& b) { b.push_back('x'); }},
        {"empty", [](std::vector<char>& b) { b.clear(); }},
        {"not ours", [](std::vector<char>& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }},
    };
    // Each case damages the file of another program.
    TempDir dir;
    const fs::path cache = dir.path / "render-cache";
    const CacheRun first = drawWithCache(cache);
    if (!first.stats.enabled) GTEST_SKIP() << "The GL driver hands out no program binaries";
    const std::vector<fs::path> files = cacheFiles(cache);
    const int n = static_cast<int>(std::size(cases));
    ASSERT_GE(static_cast<int>(files.size()), n);
    std::vector<std::vector<char>> damagedBytes;
    for (int i = 0; i < n; ++i) {
        std::vector<char> bytes = readBytes(files[i]);
        cases[i].damage(bytes);
        writeBytes(files[i], bytes);
        damagedBytes.push_back(bytes);
    }
    const CacheRun damaged = drawWithCache(cache);
    EXPECT_EQ(damaged.stats.refused, n);
    EXPECT_EQ(damaged.stats.compiled, n);
    EXPECT_EQ(damaged.stats.loaded, first.stats.compiled - n);
    EXPECT_EQ(damaged.frame.rgba, first.frame.rgba);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(readBytes(files[i]), damagedBytes[i]) << "the file was not rewritten";
    }
    // Rewritten: the next start loads them all.
    const CacheRun after = drawWithCache(cache);
    EXPECT_EQ(after.stats.loaded, first.stats.compiled);
    EXPECT_EQ(after.stats.refused, 0);

    // The baked sky's file (read by the same code): from another driver or
    // damaged, it is baked again, drawn the same and rewritten.
    const std::vector<fs::path> pictures = pictureFiles(cache);
    ASSERT_EQ(pictures.size(), 1u);
    const std::vector<char> good = readBytes(pictures[0]);
    for (const Case& c : {cases[0], cases[2]}) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes = good;
        c.damage(bytes);
        writeBytes(pictures[0], bytes);
        const CacheRun sky = drawWithCache(cache);
        EXPECT_EQ(sky.stats.picturesLoaded, 0);
        EXPECT_EQ(sky.stats.picturesRefused, 1);
        EXPECT_EQ(sky.stats.picturesWritten, 1);
        EXPECT_EQ(sky.frame.rgba, first.frame.rgba);
        EXPECT_EQ(readBytes(pictures[0]), good) << "the file was not rewritten";
    }
}

TEST(GroundTextureCache, KeptByTheFirstStartReadBackTheSameAndMadeAgainWhenStale) {
    TempDir dir;
    const fs::path cache = dir.path / "render-cache";
    const int size = 32;
    const GroundTexturePixels made = groundTexturePixels(cache, size, "build 1");
    EXPECT_FALSE(made.fromCache);
    ASSERT_EQ(made.rgba, groundTexturePixels({}, size, "build 1").rgba) << "the cache changed what is made";
    const GroundTexturePixels again = groundTexturePixels(cache, size, "build 1");
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(again.rgba, made.rgba);

    const GroundTexturePixels otherBuild = groundTexturePixels(cache, size, "build 2");
    EXPECT_FALSE(otherBuild.fromCache);
    EXPECT_TRUE(otherBuild.refused);
    EXPECT_EQ(otherBuild.rgba, made.rgba);
    EXPECT_TRUE(groundTexturePixels(cache, size, "build 2").fromCache) << "not rewritten for the new build";

    const fs::path file = cache / "ground-textures.bin";
    std::vector<char> bytes = readBytes(file);
    bytes[bytes.size() / 2] ^= 0x11;
    writeBytes(file, bytes);
    const GroundTexturePixels damaged = groundTexturePixels(cache, size, "build 2");
    EXPECT_FALSE(damaged.fromCache);
    EXPECT_EQ(damaged.rgba, made.rgba);
    EXPECT_TRUE(groundTexturePixels(cache, size, "build 2").fromCache);
}

// Two layers of 4 x 4: black and white checks (whose average is half the
// light, sRGB 188, not 128), and a flat colour that every level keeps.
TEST(GroundTextureMipmaps, AverageInLinearLightDownToOneTexel) {
    const int size = 4, layers = 2;
    std::vector<uint8_t> level0(static_cast<std::size_t>(size * size * 4 * layers));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* check = &level0[static_cast<std::size_t>((y * size + x) * 4)];
            uint8_t* flat = check + size * size * 4;
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            check[0] = check[1] = check[2] = v;
            check[3] = 255;
            flat[0] = 200, flat[1] = 90, flat[2] = 30, flat[3] = 255;
        }
    }
    ASSERT_EQ(mipLevelCount(size), 3);
    const std::vector<uint8_t> chain = mipChain(level0, size, layers);
    ASSERT_EQ(chain.size(), static_cast<std::size_t>((16 + 4 + 1) * 4 * layers));
    EXPECT_TRUE(std::equal(level0.begin(), level0.end(), chain.begin())) << "level 0 is the image itself";
    for (int level = 1; level < 3; ++level) {
        const std::size_t at = mipLevelOffset(size, layers, level);
        const int n = size >> level;
        for (int t = 0; t < n * n; ++t) {
            const uint8_t* check = &chain[at + static_cast<std::size_t>(t * 4)];
            const uint8_t* flat = check + n * n * 4;
            EXPECT_NEAR(check[0], 188, 1) << "level " << level;
            EXPECT_EQ(check[3], 255);
            EXPECT_NEAR(flat[0], 200, 1) << "level " << level;
            EXPECT_NEAR(flat[1], 90, 1);
            EXPECT_NEAR(flat[2], 30, 1);
        }
    }
}

}  // namespace
}  // namespace cs::test
