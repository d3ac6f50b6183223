#include "engine/render/ParticlePass_internal.h"

#include "engine/render/Material.h"
#include "engine/render/MeshCache_internal.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders_internal.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>

namespace cs {

namespace {

const char* const kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in float aFade;  // height over the particle's floor in fade heights
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec4 uColor;  // linear
uniform vec3 uCameraPos;
uniform float uFogDensity;
uniform vec3 uFogColor;
out vec2 vUv;
out vec4 vColor;
out float vFade;
)" CS_TO_DISPLAY_GLSL R"(void main() {
    vec3 c = uColor.rgb * pow(aColor.rgb, vec3(2.2));
    if (uFogDensity > 0.0) c = mix(c, uFogColor, 1.0 - exp(-uFogDensity * distance(aPosition, uCameraPos)));
    vColor = vec4(toDisplay(c), uColor.a * aColor.a);
    vUv = aUv;
    vFade = aFade;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// A round spot, densest at the quad's centre, as the lit program's soft spot,
// fading out towards the particle's floor: the height over it is linear
// across the quad, so interpolated from the corners it is exact at every
// pixel, and the alpha reaches 0 on the line where a level ground cuts the
// quad (rising as h (2 - h), steep off the ground, flat at the full height).
const char* const kParticleFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in float vFade;
out vec4 fragColor;
void main() {
    vec2 d = vUv * 2.0 - 1.0;
    float r2 = dot(d, d);
    float h = clamp(vFade, 0.0, 1.0);
    float alpha = vColor.a * (1.0 - smoothstep(0.0, 1.0, r2)) * (1.0 - 0.15 * r2) * (h * (2.0 - h));
    if (alpha < 0.004) discard;
    fragColor = vec4(vColor.rgb, alpha);
}
)";

glm::vec3 toLinear(glm::vec3 c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); }

}  // namespace

bool ParticlePass::init(std::string* error, gl::ProgramCache* cache) {
    if (!program_.build("particles", kParticleVertex, kParticleFragment, error, cache)) return false;
    viewProjLoc_ = program_.uniform("uViewProj");
    colorLoc_ = program_.uniform("uColor");
    cameraPosLoc_ = program_.uniform("uCameraPos");
    fogDensityLoc_ = program_.uniform("uFogDensity");
    fogColorLoc_ = program_.uniform("uFogColor");
    return true;
}

void ParticlePass::draw(std::vector<Batch>& batches, const Frame& frame, RenderStats& stats) {
    if (batches.empty()) return;
    std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.depth > b.depth; });
    program_.use();
    glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, glm::value_ptr(frame.viewProj));
    glUniform3fv(cameraPosLoc_, 1, glm::value_ptr(frame.cameraPos));
    glUniform1f(fogDensityLoc_, frame.fogDensity);
    glUniform3fv(fogColorLoc_, 1, glm::value_ptr(frame.fogColor));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    const Material* current = nullptr;
    for (const Batch& b : batches) {
        if (b.material != current) {
            current = b.material;
            glm::vec4 c(toLinear(glm::vec3(current->color)), current->color.a);
            glUniform4fv(colorLoc_, 1, glm::value_ptr(c));
        }
        glBindVertexArray(b.mesh->vao);
        glDrawElements(GL_TRIANGLES, b.mesh->count, GL_UNSIGNED_INT, nullptr);
        stats.triangles += b.triangles;
        ++stats.drawCalls;
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

}  // namespace cs
