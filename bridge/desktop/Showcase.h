#pragma once
// The desktop's stand-in for a rewarded video: the camera flies once round
// the car on show while a countdown runs; the game's own screens step aside
// meanwhile. Watched to the end or skipped (SKIP or Escape), it puts everything back and
// reports which; a showcase that goes with its scene counts as skipped.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

namespace cs {
class SceneObject;
class TextLabel;
class Image;
}  // namespace cs

namespace cs::bridge {

class Showcase : public Component {
public:
    float duration = 15.0f;  // seconds of real time
    Ref<TextLabel> countdown;
    Ref<Image> progress;                 // fills from left to right
    std::function<void(bool)> finished;  // true: watched to the end

    void start() override;
    void update() override;
    void onDestroy() override;
    void Skip();

    float elapsed() const { return elapsed_; }

private:
    void end(bool watched);
    void placeCamera();

    float elapsed_ = 0.0f;
    bool ended_ = false;
    Ref<SceneObject> camera_;
    glm::vec3 savedPosition_{0.0f};
    glm::quat savedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 centre_{0.0f, 0.5f, 0.0f};
    float startAngle_ = 0.0f;  // degrees about y
    std::vector<Ref<SceneObject>> hidden_;
};

}  // namespace cs::bridge
