#pragma once
// Named templates ("MENUCARS/AE86") and data assets ("VHXAssets/VHX_Settings"),
// registered by the content layer and loaded by name. An unknown name loads
// as null.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace cs {

class SceneObject;

// Base of every data asset.
class Asset {
public:
    virtual ~Asset() = default;
};

// A template builds an object tree under a fresh root when instantiated.
struct Template {
    std::string name;  // resource name, e.g. "MENUCARS/AE86"
    std::string objectName;  // name given to the root object
    std::function<void(SceneObject& root)> build;
};

class Resources {
public:
    void registerTemplate(const std::string& name, std::string objectName,
                          std::function<void(SceneObject& root)> build);
    const Template* findTemplate(const std::string& name) const;

    using AssetLoader = std::function<std::shared_ptr<Asset>()>;
    void registerAsset(const std::string& name, AssetLoader loader);
    // Loads (once, then cached) the asset; null when the name is unknown or
    // the loader fails.
    std::shared_ptr<Asset> loadAsset(const std::string& name);
    // The asset as T; null when it is missing or of another type.
    template <typename T>
    std::shared_ptr<T> load(const std::string& name) {
        return std::dynamic_pointer_cast<T>(loadAsset(name));
    }
    // Drops cached assets, so the next load reads again.
    void unloadAssets() { cache_.clear(); }

private:
    std::map<std::string, Template> templates_;
    std::map<std::string, AssetLoader> loaders_;
    std::map<std::string, std::shared_ptr<Asset>> cache_;
};

}  // namespace cs
