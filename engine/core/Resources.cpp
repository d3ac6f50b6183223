/*
 * Keeps object templates and asset loaders by name, and runs a loader only when its asset is first
 * asked for. Loaded assets are cached and shared by later calls.
 */
#include "engine/core/Resources.h"

#include "engine/core/Engine.h"

namespace cs {

void Resources::registerTemplate(const std::string& name, std::string objectName,
                                 std::function<void(SceneObject& root)> build) {
    templates_[name] = Template{name, std::move(objectName), std::move(build)};
}

const Template* Resources::findTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : &it->second;
}

void Resources::registerAsset(const std::string& name, AssetLoader loader) {
    loaders_[name] = std::move(loader);
    // Drops the asset made by the previous loader, so the next loadAsset runs the new one.
    cache_.erase(name);
}

std::shared_ptr<Asset> Resources::loadAsset(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    auto loader = loaders_.find(name);
    if (loader == loaders_.end()) return nullptr;
    std::shared_ptr<Asset> asset;
    try {
        asset = loader->second();
    } catch (const std::exception& e) {
        if (Engine* engine = Engine::currentOrNull()) {
            engine->log().error("Resource '" + name + "' could not be loaded: " + e.what());
        }
        return nullptr;
    }
    // Only a real asset is cached. After a null result or an exception, the next request runs the
    // loader again.
    if (asset) cache_[name] = asset;
    return asset;
}

}  // namespace cs
