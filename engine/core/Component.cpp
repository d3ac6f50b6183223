/*
 * Connects a component to its owning object and, through it, to the engine, which does the actual
 * scheduling of updates and coroutines; object_ must be set before most of these calls.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace cs {

std::string prettyTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // When demangling fails, the raw mangled name is used instead.
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    if (name.rfind("cs::", 0) == 0) name.erase(0, 4);
    return name;
}

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }
const std::string& Component::name() const { return object_->name; }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before the object is built only the flag changes, and the engine is not told.
    if (object_->built_) engine().wakeComponent(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !pendingDestroy_ && object_->activeInHierarchy();
}

void Component::restFromUpdate(bool resting) { engine().setResting(*this, kUpdate, resting); }

CoroutineId Component::startCoroutine(Coroutine routine) { return engine().startCoroutine(*this, std::move(routine)); }
void Component::stopCoroutine(CoroutineId id) { engine().stopCoroutine(id); }
void Component::stopAllCoroutines() { engine().stopCoroutinesOf(*this); }

// Component is polymorphic, so typeid yields the derived type of the object, not Component.
std::string Component::typeName() const { return prettyTypeName(typeid(*this)); }

}  // namespace cs
