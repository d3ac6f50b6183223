#include "bridge/desktop/Showcase.h"

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "store/PlayerValues.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <string>

namespace cs::bridge {

void Showcase::start() {
    Camera* camera = Camera::main();
    if (camera) {
        camera_ = &camera->object();
        savedPosition_ = camera_->transform().position();
        savedRotation_ = camera_->transform().rotation();
    }
    if (SceneObject* car = PlayerValues::currentCarObject.get()) {
        centre_ = car->transform().position() + glm::vec3(0.0f, 0.6f, 0.0f);
    }
    glm::vec3 offset = savedPosition_ - centre_;
    startAngle_ = glm::degrees(std::atan2(offset.x, offset.z));
    // The game's screens (and their camera controls) step aside.
    for (Canvas* canvas : engine().findObjectsOfType<Canvas>()) {
        SceneObject& root = canvas->object();
        if (&root == &object() || root.transform().parent() != nullptr) continue;
        hidden_.emplace_back(&root);
        root.setActive(false);
    }
    placeCamera();
}

void Showcase::update() {
    if (ended_) return;
    // Escape skips, as the Skip button does.
    if (engine().input().getKeyDown(KeyCode::Escape)) {
        Skip();
        return;
    }
    elapsed_ += engine().time().unscaledDeltaTime;
    if (elapsed_ + 1e-4f >= duration) {
        end(true);
        return;
    }
    placeCamera();
    int left = static_cast<int>(std::ceil(duration - elapsed_));
    if (countdown) countdown->setText(std::to_string(left));
    if (progress) progress->anchorMax.x = elapsed_ / duration;
}

// One turn round the car, a little closer and higher halfway.
void Showcase::placeCamera() {
    SceneObject* camera = camera_.get();
    if (!camera) return;
    float t = duration > 0.0f ? elapsed_ / duration : 1.0f;
    float angle = glm::radians(startAngle_ + 360.0f * t);
    float swell = std::sin(glm::pi<float>() * t);
    float radius = 7.2f - 1.0f * swell;
    float height = 0.8f + 0.8f * swell;
    glm::vec3 position = centre_ + glm::vec3(std::sin(angle) * radius, height, std::cos(angle) * radius);
    camera->transform().setPosition(position);
    // Aimed a little under the car's middle, so that the car sits clear of
    // the bottom bar.
    camera->transform().lookAt(centre_ - glm::vec3(0.0f, 0.3f, 0.0f));
}

void Showcase::Skip() {
    if (!ended_) end(false);
}

void Showcase::end(bool watched) {
    ended_ = true;
    for (auto& ref : hidden_) {
        if (SceneObject* o = ref.get()) o->setActive(true);
    }
    hidden_.clear();
    if (SceneObject* camera = camera_.get()) {
        camera->transform().setPosition(savedPosition_);
        camera->transform().setRotation(savedRotation_);
    }
    object().destroy();
    if (finished) finished(watched);
}

void Showcase::onDestroy() {
    // Gone with its scene before the end: not watched. The screens it hid go
    // with the same scene.
    if (ended_) return;
    ended_ = true;
    if (finished) finished(false);
}

}  // namespace cs::bridge
