// The coarse depth picture of the occluders: what lies wholly behind a wall
// is hidden, anything that could show a pixel past its edge or top is not,
// and a wall reaching past the camera still hides what is behind it.

#include "engine/render/Occlusion.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace cs {
namespace {

// The camera at 2 m height looking along +z, GL clip space as the renderer
// makes it (its forward is +z, GL's eye looks down -z).
OcclusionBuffer viewFrom(glm::vec3 eye, const std::vector<OccluderBox>& boxes) {
    const glm::mat4 view =
        glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::translate(glm::mat4(1.0f), -eye);
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 2000.0f);
    OcclusionBuffer b;
    b.begin(proj * view, eye, 0.3f);
    for (const OccluderBox& box : boxes) b.addBox(box);
    return b;
}

TEST(OcclusionBufferTest, HidesOnlyWhatNoPixelOfCouldShow) {
    // A wall 20 m ahead (its face at 19.5 m), 20 m wide (x -10..10) and 10 m tall.
    const OccluderBox wall{{0, 5, 20}, {10, 5, 0.5f}};
    const OcclusionBuffer b = viewFrom({0, 2, 0}, {wall});
    EXPECT_GT(b.coveredPixels(), 0);
    struct Case {
        const char* what;
        glm::vec3 lo, hi;
        bool hidden;
    };
    const Case cases[] = {
        {"a box behind the wall's middle", {-3, 0, 50}, {3, 4, 56}, true},
        {"a tall box behind it, its top above the wall", {-3, 0, 50}, {3, 40, 56}, false},
        {"a box beyond the wall's end", {40, 0, 60}, {46, 4, 66}, false},
        {"a box behind the wall's end, half beyond it", {0, 0, 60}, {46, 4, 66}, false},
        {"a box between the camera and the wall, seen against it", {-1, 1.5f, 10}, {1, 2.5f, 12}, false},
        {"a box that pokes through the wall", {-1, 0, 19}, {1, 2, 30}, false},
        {"a box round the camera", {-5, -5, -5}, {5, 5, 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(b.hidden(c.lo, c.hi), c.hidden) << c.what;
}

TEST(OcclusionBufferTest, ABoxPastTheWallsEdgeByLessThanAPixelShows) {
    // The wall's edge swept across one pixel of the coarse picture (160
    // pixels over the view's width: a pixel is 1.026 / 80 in x/z).
    const float pixel = std::tan(glm::radians(30.0f)) * 16.0f / 9.0f / 80.0f;
    for (int step = 0; step <= 5; ++step) {
        const float halfWidth = 10.0f + 0.05f * static_cast<float>(step);
        const OcclusionBuffer b = viewFrom({0, 2, 0}, {{{0, 5, 20}, {halfWidth, 5, 0.5f}}});
        const float edge = halfWidth / 19.5f;  // x/z of the wall's front edge
        // A box 100 m off, its near right corner a tenth of a pixel past the
        // edge (about a pixel of the window), then two pixels inside it.
        EXPECT_FALSE(b.hidden({100 * (edge - 0.2f), 0, 100}, {100 * (edge + 0.1f * pixel), 2, 104}))
            << "half width " << halfWidth;
        EXPECT_TRUE(b.hidden({100 * (edge - 0.2f), 0, 100}, {100 * (edge - 2.0f * pixel), 2, 104}))
            << "half width " << halfWidth;
    }
}

TEST(OcclusionBufferTest, AWallReachingPastTheCameraStillHides) {
    // A long wall on the left, from behind the camera to 200 m ahead: its
    // part behind the near plane is cut away, the rest still covers.
    const OccluderBox wall{{-6, 5, 90}, {0.5f, 5, 110}};
    const OcclusionBuffer b = viewFrom({0, 2, 0}, {wall});
    EXPECT_TRUE(b.hidden({-40, 0, 60}, {-30, 3, 70})) << "a building behind the wall";
    EXPECT_FALSE(b.hidden({30, 0, 60}, {40, 3, 70})) << "a building on the open side";
}

TEST(OcclusionBufferTest, NothingIsHiddenWithoutOccluders) {
    const OcclusionBuffer b = viewFrom({0, 2, 0}, {});
    EXPECT_TRUE(b.empty());
    EXPECT_FALSE(b.hidden({-3, 0, 50}, {3, 4, 56}));
    // A wall wholly behind the camera covers nothing.
    const OcclusionBuffer behind = viewFrom({0, 2, 0}, {{{0, 5, -20}, {20, 5, 0.5f}}});
    EXPECT_TRUE(behind.empty());
}

}  // namespace
}  // namespace cs
