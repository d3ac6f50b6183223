#pragma once
// A fresh engine with a headless GL context attached to its renderer, and
// pixel helpers. Tests that need GL skip (with the reason) when no context
// can be had.

#include "engine/core/Engine.h"
#include "engine/platform/HeadlessGl.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace cs::test {

struct GlWorld {
    // The context outlives the engine, whose renderer frees its GL objects in it.
    std::string whyNoGl;
    std::unique_ptr<GlContext> context = createHeadlessGlContext(&whyNoGl);
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    GlWorld(int width = 320, int height = 240) {
        engine->platform().screenWidth = width;
        engine->platform().screenHeight = height;
        if (context) renderer().attachContext(*context);
    }
    ~GlWorld() { engine.reset(); }

    Renderer& renderer() { return engine->system<Renderer>(); }

    Camera& camera(glm::vec3 position, glm::vec3 lookAt) {
        SceneObject& o = engine->createObject("Camera");
        o.transform().localPosition = position;
        o.transform().lookAt(lookAt);
        return o.addComponent<Camera>();
    }

    MeshRenderer& shape(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material,
                        glm::vec3 position) {
        SceneObject& o = engine->createObject(name);
        o.transform().localPosition = position;
        MeshRenderer& r = o.addComponent<MeshRenderer>();
        r.mesh = std::move(mesh);
        r.material = std::move(material);
        return r;
    }

    FramePixels frame() {
        engine->frame(1.0f / 60.0f);
        FramePixels pixels;
        EXPECT_TRUE(renderer().readFrame(pixels)) << "the renderer drew no frame";
        return pixels;
    }

    // Keeps a picture of the test for a person to look at when
    // CS_RENDER_SHOTS names a directory.
    void keep(const std::string& name) {
        const char* dir = std::getenv("CS_RENDER_SHOTS");
        if (dir && *dir) renderer().saveScreenshot(std::filesystem::path(dir) / (name + ".png"));
    }
};

#define CS_REQUIRE_GL(world)                                                                        \
    if (!(world).context) GTEST_SKIP() << "No headless GL context, rendering is not tested here: " \
                                       << (world).whyNoGl

// Mean colour (0..1) of a rectangle of the frame, x and y from the top-left.
inline glm::vec3 meanColor(const FramePixels& f, int x0, int y0, int x1, int y1) {
    glm::dvec3 sum(0.0);
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(f.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(f.width, x1); ++x) {
            glm::u8vec4 p = f.at(x, y);
            sum += glm::dvec3(p.r, p.g, p.b);
            ++n;
        }
    }
    return n ? glm::vec3(sum / (255.0 * n)) : glm::vec3(0.0f);
}

inline glm::vec3 colorAt(const FramePixels& f, int x, int y) {
    glm::u8vec4 p = f.at(x, y);
    return glm::vec3(p.r, p.g, p.b) / 255.0f;
}

}  // namespace cs::test
