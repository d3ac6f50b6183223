#pragma once
// Text standing in the world (signs, banners): a line or lines of text in
// the object's x-y plane, read from its -z side (the side a camera looking
// along the object's forward sees), drawn with the UI's fonts so Chinese
// shows as well as Latin.
//
//   auto& sign = banner.addComponent<cs::TextMesh>();
//   sign.setText("DRIFT ZONE");
//   sign.characterSize = 2.0f;   // m per line
//
// The renderer lays the glyphs out; without a GL context the text is only
// kept. The object's scale applies on top of characterSize.

#include "engine/core/Component.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Ref.h"
#include "engine/ui/TextLabel.h"

#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace cs {

class TextMesh : public Component {
public:
    float characterSize = 1.0f;  // m: the height of one line
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};  // display colour
    // Where the object's origin sits on the text block, and how lines align.
    TextAlignment anchor = TextAlignment::MiddleCenter;
    bool bold = false;

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    void onEnable() override;

private:
    std::string text_;
    bool registered_ = false;
    friend class TextMeshes;
};

// The active texts of an engine, for the renderer.
class TextMeshes : public EngineSystem {
public:
    using EngineSystem::EngineSystem;
    void add(TextMesh& text);
    std::vector<TextMesh*> active();

private:
    std::vector<Ref<TextMesh>> texts_;
};

}  // namespace cs
