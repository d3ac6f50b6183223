#include "engine/render/Renderer.h"

#include "engine/core/Engine.h"
#include "engine/platform/GlContext.h"
#include "engine/render/Camera.h"
#include "engine/render/GroundTextures_internal.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Occlusion.h"
#include "engine/render/Png_internal.h"
#include "engine/render/RendererGpu_internal.h"
#include "engine/render/Shaders_internal.h"
#include "engine/render/TextureCache_internal.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace cs {

namespace {

constexpr int kSurfaceTextureSize = 256;

}  // namespace

namespace detail {

bool softwareRenderer() {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "swrast"));
}

const Material& defaultMaterial() {
    static const Material m;
    return m;
}

glm::mat4 eyeFromPose(glm::vec3 position, glm::quat rotation) {
    glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
}

}  // namespace detail


// GL state ---------------------------------------------------------------------

bool Renderer::Gpu::init(const std::filesystem::path& dir, Logger& log, std::string* error) {
    cacheDir = dir;
    software = detail::softwareRenderer();
    if (!cacheDir.empty()) {
        programCache = std::make_unique<gl::ProgramCache>(cacheDir,
                                                          [&log](const std::string& line) { log.warning(line); });
        lit.setCache(programCache.get());
    }
    if (!ui.init(error, cache())) return false;
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        *error = "GL error " + std::to_string(err) + " while setting up the renderer";
        return false;
    }
    return true;
}

bool Renderer::Gpu::initScene(std::string* error) {
    // The lit program's variants are built when a frame first draws them.
    if (!shadow.build("shadow", shaders::kShadowVertex, shaders::kShadowFragment, error, cache())) return false;
    if (!sky.init(error, cache())) return false;
    if (!worldText.init(error, cache())) return false;
    if (!particles.init(error, cache())) return false;
    shadowLoc = {shadow.uniform("uLightViewProj"), shadow.uniform("uModel")};
    glGenVertexArrays(1, &emptyVao);

    // The ground textures, one layer per kind. Their texels are display
    // (sRGB) colours kept as plain 8-bit values: the lit program filters
    // them as they are and takes the result to linear light itself. As an
    // sRGB texture a software renderer decoded each of the four texels a
    // lookup filters and left its fast 8-bit filtering (llvmpipe: 3 ms of a
    // 25 ms opaque pass on a street track).
    glGenTextures(1, &surfaces);
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Made in code with their mipmaps once, then kept in the cache directory
    // for later starts (llvmpipe took longer to make the mipmaps than to
    // draw the first frame).
    const GroundTexturePixels pixels = groundTexturePixels(cacheDir, kSurfaceTextureSize);
    const int levels = mipLevelCount(kSurfaceTextureSize);
    for (int level = 0, size = kSurfaceTextureSize; level < levels; ++level, size = std::max(1, size / 2)) {
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, size, size, kSurfaceTextureCount, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.rgba.data() + mipLevelOffset(kSurfaceTextureSize, kSurfaceTextureCount, level));
    }
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Blending two mip levels doubles the texel reads; a software renderer
    // reads from the nearest level only.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                    software ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Anisotropic filtering is nearly free on a GPU and costs more than
    // the rest of the frame in a software renderer (llvmpipe: 30 -> 67 ms).
    if (!software && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
    }
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        *error = "GL error " + std::to_string(err) + " while setting up the renderer";
        return false;
    }
    return true;
}

// The system --------------------------------------------------------------------------

Renderer::Renderer(Engine& engine) : EngineSystem(engine) {}

Renderer::~Renderer() { detachContext(); }

void Renderer::attachContext(GlContext& context) {
    if (context_.get() == &context) return;
    detachContext();
    context_.reset(&context);
    failed_ = false;
}

void Renderer::detachContext() {
    if (gpu_) {
        GlContext* ctx = context_.get();
        if (ctx && ctx->makeCurrent()) {
            gpu_.reset();
        } else {
            // The context is gone and its objects with it; freeing them now
            // would call into no context.
            (void)gpu_.release();
        }
    }
    context_.reset();
}

bool Renderer::hasContext() const { return context_.get() != nullptr; }

RenderQuality Renderer::quality() const {
    if (qualityOverride) return *qualityOverride;
    RenderQuality q = renderQualityFor(engine_.platform().qualityLevel);
    // A software renderer pays more for scaling a smaller scene up to the
    // window (a pass over every window pixel) than the smaller scene saves
    // it: llvmpipe at low drew the drift track and the street tracks 3.5-4.5
    // ms a frame faster at full size. A graphics card scales up for nothing.
    if (softwareRenderer()) q.resolutionScale = 1.0f;
    return q;
}

bool Renderer::softwareRenderer() const { return gpu_ && gpu_->software; }

void Renderer::add(MeshRenderer& renderer) {
    if (renderer.registered_) return;
    renderer.registered_ = true;
    meshRenderers_.emplace_back(&renderer);
}

void Renderer::add(Camera& camera) {
    if (camera.registered_) return;
    camera.registered_ = true;
    cameras_.emplace_back(&camera);
}

void Renderer::add(Light& light) {
    if (light.registered_) return;
    light.registered_ = true;
    lights_.emplace_back(&light);
}

void Renderer::add(Occluders& occluders) {
    if (occluders.registered_) return;
    occluders.registered_ = true;
    occluders_.emplace_back(&occluders);
}

Camera* Renderer::mainCamera() const {
    Camera* first = nullptr;
    for (const auto& ref : cameras_) {
        Camera* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (c->isMain || c->object().tag == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

void Renderer::render() {
    // Handles of destroyed components go, with or without a context (only
    // after something was freed: a headless frame need not walk them).
    if (sweptAt_ != engine_.deaths()) {
        sweptAt_ = engine_.deaths();
        std::erase_if(meshRenderers_, [](const Ref<MeshRenderer>& r) { return !r; });
        std::erase_if(cameras_, [](const Ref<Camera>& r) { return !r; });
        std::erase_if(lights_, [](const Ref<Light>& r) { return !r; });
        std::erase_if(occluders_, [](const Ref<Occluders>& r) { return !r; });
    }
    if (skipDrawing) return;

    stats_ = RenderStats{};
    profile_ = FrameProfile{};
    GlContext* ctx = context_.get();
    if (!ctx || failed_ || !ctx->makeCurrent()) return;
    if (!gpu_) {
        auto gpu = std::make_unique<Gpu>();
        std::string error;
        if (!gpu->init(cacheDir, engine_.log(), &error)) {
            engine_.log().error("The renderer cannot start, nothing will be drawn: " + error);
            failed_ = true;
            return;
        }
        gpu_ = std::move(gpu);
        engine_.log().info("Renderer: " + ctx->rendererName());
    }
    Gpu& g = *gpu_;
    ++g.frames;
    // The last scene's meshes go as soon as another scene is drawn, so that
    // a track's meshes are not held beside the garage's.
    const std::string& scene = engine_.scenes().activeSceneName();
    if (g.frames % 120 == 0 || scene != g.drawnScene) g.meshes.dropUnused();
    if (scene != g.drawnScene) g.drawnScene = scene;

    const Platform& platform = engine_.platform();
    const int width = std::max(1, platform.screenWidth), height = std::max(1, platform.screenHeight);
    const RenderQuality q = quality();
    const float scale = std::clamp(q.resolutionScale, 0.25f, 1.0f);
    const int sceneW = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int sceneH = std::max(1, static_cast<int>(std::lround(height * scale)));
    const bool scaled = sceneW != width || sceneH != height;
    // In a window the frame goes straight into its back buffer, unless it
    // must stay readable after it is shown (keepFrame); otherwise into an
    // off-screen frame.
    const bool direct = ctx->hasWindow() && !keepFrame;
    if ((!direct && !g.frame.ensure(width, height, !scaled)) || (scaled && !g.scene.ensure(sceneW, sceneH, true))) {
        engine_.log().error("The renderer's framebuffers cannot be made; nothing will be drawn");
        failed_ = true;
        return;
    }
    if (!scaled) g.scene.release();
    if (direct) g.frame.release();
    const GLuint frameFbo = direct ? 0 : g.frame.fbo();
    g.frameInWindow = direct;
    stats_.width = width;
    stats_.height = height;
    stats_.sceneWidth = sceneW;
    stats_.sceneHeight = sceneH;

    Camera* camera = mainCamera();
    const detail::DrawTarget sceneTarget = scaled ? detail::DrawTarget{g.scene.fbo(), sceneW, sceneH}
                                                  : detail::DrawTarget{frameFbo, width, height};
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget.fbo);
    glViewport(0, 0, sceneW, sceneH);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    if (camera && !g.sceneReady) {
        std::string error;
        if (!g.initScene(&error)) {
            engine_.log().error("The renderer cannot draw 3D scenes, nothing will be drawn: " + error);
            failed_ = true;
            return;
        }
        g.sceneReady = true;
        glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget.fbo);
        glViewport(0, 0, sceneW, sceneH);
    }
    if (camera) {
        drawScene(*camera, sceneTarget, q);
        stats_.drewScene = true;
        if (std::string error = g.lit.takeError(); !error.empty()) {
            engine_.log().error("Some surfaces are not drawn: " + error);
        }
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    using Clock = std::chrono::steady_clock;
    auto stageEnd = [this](FrameProfile::Stage stage, Clock::time_point begin) {
        if (profileStages) glFinish();
        profile_.ms[stage] += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    };
    Clock::time_point begin = Clock::now();
    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene.fbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
        glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    stageEnd(FrameProfile::Present, begin);
    begin = Clock::now();
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    g.ui.draw(engine_, width, height, stats_);
    stageEnd(FrameProfile::Ui, begin);

    begin = Clock::now();
    if (ctx->hasWindow() && !direct) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.frame.fbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stageEnd(FrameProfile::Present, begin);
    stats_.meshUploadBytes = g.meshes.takeUploadedBytes();
    g.frameValid = true;
}

ProgramCacheStats Renderer::programCacheStats() const {
    ProgramCacheStats out;
    const gl::ProgramCache* cache = gpu_ ? gpu_->cache() : nullptr;
    if (!cache) return out;
    out.enabled = cache->enabled();
    out.loaded = cache->counts.loaded;
    out.compiled = cache->counts.compiled;
    out.refused = cache->counts.refused;
    out.written = cache->counts.written;
    out.picturesLoaded = cache->bytesCounts.loaded;
    out.picturesRefused = cache->bytesCounts.refused;
    out.picturesWritten = cache->bytesCounts.written;
    return out;
}

bool Renderer::readFrame(FramePixels& out) const {
    GlContext* ctx = context_.get();
    if (!gpu_ || !gpu_->frameValid || !ctx || !ctx->makeCurrent()) return false;
    const gl::Target& f = gpu_->frame;
    const bool inWindow = gpu_->frameInWindow;
    out.width = inWindow ? stats_.width : f.width();
    out.height = inWindow ? stats_.height : f.height();
    if (out.width <= 0 || out.height <= 0) return false;
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    std::vector<uint8_t> bottomUp(out.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inWindow ? 0 : f.fbo());
    if (inWindow) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y) {
        std::copy_n(&bottomUp[static_cast<std::size_t>(out.height - 1 - y) * row], row,
                    &out.rgba[static_cast<std::size_t>(y) * row]);
    }
    return true;
}

bool Renderer::saveScreenshot(const std::filesystem::path& png) const {
    FramePixels pixels;
    if (!readFrame(pixels)) {
        engine_.log().error("No screenshot written to " + png.string() + ": no frame has been drawn");
        return false;
    }
    std::string error;
    if (!writePng(png, pixels.width, pixels.height, pixels.rgba.data(), &error)) {
        engine_.log().error("The screenshot " + png.string() + " cannot be written: " + error);
        return false;
    }
    return true;
}

bool saveScreenshot(const std::filesystem::path& png) {
    Engine* engine = Engine::currentOrNull();
    Renderer* renderer = engine ? engine->findSystem<Renderer>() : nullptr;
    if (!renderer) {
        if (engine) engine->log().error("No screenshot written to " + png.string() + ": there is no renderer");
        return false;
    }
    return renderer->saveScreenshot(png);
}

}  // namespace cs
