#pragma once
// Draws the frame: the scene through the main camera (forward shading, one
// sun with a shadow map, the procedural sky), then every widget of the UI on
// top, into a frame the platform shows and a screenshot can read back.
//
// It is an engine system (engine.system<Renderer>()), created by the first
// camera, mesh renderer or light. Without a GL context attached it draws
// nothing and costs nothing, so headless runs keep every component:
//
//   auto window = cs::Window::open(settings);            // or createHeadlessGlContext()
//   engine.system<cs::Renderer>().attachContext(*window);
//   engine.frame(dt);                                     // render() runs inside
//   window->present();
//
// The context must stay current on the thread that runs the frames and live
// until detachContext() or the engine's end.

#include "engine/core/EngineSystem.h"
#include "engine/core/Ref.h"
#include "engine/render/FrameProfile.h"
#include "engine/render/RenderQuality.h"

#include <glm/gtc/type_precision.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace cs {

class Camera;
class GlContext;
class Light;
class MeshRenderer;
class Occluders;
namespace detail {
struct DrawTarget;
}

// The procedural sky; metallic and chrome surfaces reflect it.
struct SkySettings {
    glm::vec3 zenithColor{0.22f, 0.42f, 0.78f};   // display colours
    glm::vec3 horizonColor{0.72f, 0.82f, 0.92f};
    glm::vec3 groundColor{0.36f, 0.34f, 0.31f};   // below the horizon
    float fogDensity = 0.0015f;                   // per metre
    float cloudCover = 0.45f;                     // 0..1
};

struct RenderStats {
    int drawCalls = 0;        // scene, sky and UI
    int shadowDrawCalls = 0;
    int occludedDraws = 0;    // meshes in view left out: wholly behind occluders
    int64_t triangles = 0;    // scene and shadow triangles drawn
    int64_t shadowTriangles = 0;  // of those, drawn into the shadow map
    int uiQuads = 0;
    int64_t meshUploadBytes = 0;          // mesh vertex and index data sent to GL this frame
    int width = 0, height = 0;            // the frame, pixels
    int sceneWidth = 0, sceneHeight = 0;  // the 3D scene before scaling
    bool drewScene = false;               // a camera was found
};

// What the program cache did since the context was attached.
struct ProgramCacheStats {
    bool enabled = false;  // a directory was given and the driver hands out program binaries
    int loaded = 0;        // programs loaded from the cache
    int compiled = 0;      // programs compiled from their sources
    int refused = 0;       // cache files ignored: stale (another driver or sources), damaged, or refused by the driver
    int written = 0;       // cache files written
    // The same for pictures the driver drew (the baked sky's faces).
    int picturesLoaded = 0, picturesRefused = 0, picturesWritten = 0;
};

// A frame read back: rows from the top, RGBA 8 bits.
struct FramePixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // x from the left, y from the top.
    glm::u8vec4 at(int x, int y) const {
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

class Renderer : public EngineSystem {
public:
    explicit Renderer(Engine& engine);
    ~Renderer() override;

    void attachContext(GlContext& context);
    // Frees every GL object (the context must still be alive) and stops drawing.
    void detachContext();
    bool hasContext() const;

    SkySettings sky;
    // Replaces the levels' settings (tests, benchmarks).
    std::optional<RenderQuality> qualityOverride;
    // The settings in use: the override, or the platform's quality level
    // (on a software renderer with the 3D scene at the window's resolution).
    RenderQuality quality() const;
    // The context draws on the CPU (Mesa's llvmpipe, softpipe, swrast);
    // known once a frame has been drawn.
    bool softwareRenderer() const;

    void render() override;

    // Where linked shader programs and the ground textures are kept between
    // runs (made when missing); empty keeps nothing. Read when the context is
    // first drawn with.
    std::filesystem::path cacheDir;
    // In a window, frames are drawn straight into the window and readFrame()
    // can read the last one only until it is shown. keepFrame draws them
    // off-screen and copies them in, so the last frame stays readable
    // (screenshots taken after the window showed it).
    bool keepFrame = false;
    ProgramCacheStats programCacheStats() const;
    // Frames run without drawing (benchmarks that simulate faster than they
    // draw); the GL objects, the last frame and its stats stay.
    bool skipDrawing = false;
    // Meshes wholly behind the scene's Occluders are left out (tests and
    // benchmarks compare frames with it off).
    bool occlusionCulling = true;

    const RenderStats& stats() const { return stats_; }
    // The last frame's stages and their times (milliseconds). With
    // profileStages each stage waits for GL to finish its work, which makes
    // the frame slower and the times each stage's own (benchmarks only).
    const FrameProfile& profile() const { return profile_; }
    bool profileStages = false;
    // The last frame drawn (scene and UI); false when none was drawn.
    bool readFrame(FramePixels& out) const;
    // Writes the last frame as a PNG; false (and a logged error) when there is
    // no frame or the file cannot be written.
    bool saveScreenshot(const std::filesystem::path& png) const;

    // The camera frames are drawn through, or null.
    Camera* mainCamera() const;

    // Called by the components when they are enabled.
    void add(MeshRenderer& renderer);
    void add(Camera& camera);
    void add(Light& light);
    void add(Occluders& occluders);

    struct Gpu;

private:
    void drawScene(Camera& camera, const detail::DrawTarget& target, const RenderQuality& quality);

    std::vector<Ref<MeshRenderer>> meshRenderers_;
    uint64_t sweptAt_ = 0;  // the engine's deaths() when the handles were last swept
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Light>> lights_;
    std::vector<Ref<Occluders>> occluders_;
    Ref<GlContext> context_;
    std::unique_ptr<Gpu> gpu_;
    bool failed_ = false;  // GL set-up failed once; logged, nothing is drawn
    RenderStats stats_;
    FrameProfile profile_;
};

// Writes the last frame of the current engine's renderer as a PNG.
bool saveScreenshot(const std::filesystem::path& png);

}  // namespace cs
