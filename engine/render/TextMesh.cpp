/*
 * Collects texts as they are first enabled, then filters out disabled and empty ones at each
 * query, so re-enabling needs no second registration.
 */
#include "engine/render/TextMesh.h"

#include "engine/core/Engine.h"

namespace cs {

void TextMesh::onEnable() { engine().system<TextMeshes>().add(*this); }

void TextMeshes::add(TextMesh& text) {
    if (text.registered_) return;
    text.registered_ = true;
    texts_.emplace_back(&text);
}

std::vector<TextMesh*> TextMeshes::active() {
    // Dead references go first, since the loop dereferences unchecked.
    std::erase_if(texts_, [](const Ref<TextMesh>& t) { return !t; });
    std::vector<TextMesh*> out;
    for (const auto& ref : texts_) {
        TextMesh* t = ref.get();
        if (t->isActiveAndEnabled() && !t->text().empty()) out.push_back(t);
    }
    return out;
}

}  // namespace cs
