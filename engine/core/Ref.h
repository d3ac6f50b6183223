#pragma once
// Handles to scene objects and components. A Ref reads as null once its
// target is destroyed; using a null Ref throws a NullReferenceError naming the
// type, so a missing object is a logged failure rather than a crash.

#include "engine/core/Errors.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace cs {

// Shared between an object and every handle to it; cleared when it is destroyed.
struct LifeToken {
    bool alive = true;
};

std::string prettyTypeName(const std::type_info& type);

// Base for everything a Ref can point at.
class Tracked {
public:
    Tracked() : token_(std::make_shared<LifeToken>()) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() { token_->alive = false; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }
    bool alive() const { return token_->alive; }

protected:
    void markDead() { token_->alive = false; }

private:
    std::shared_ptr<LifeToken> token_;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <typename U>
    Ref(const Ref<U>& other) : ptr_(other.ptr_), token_(other.token_) {}

    void reset(T* target = nullptr) {
        ptr_ = target;
        token_ = target ? static_cast<const Tracked*>(target)->lifeToken() : nullptr;
    }

    // Null when never set or when the target has been destroyed.
    T* get() const { return (token_ && token_->alive) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }

    template <typename U>
    bool operator==(const Ref<U>& other) const { return get() == other.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* checked() const {
        T* p = get();
        if (!p) {
            throw NullReferenceError("Ref<" + prettyTypeName(typeid(T)) + "> is null: " +
                                     (token_ ? "its object was destroyed" : "it was never set"));
        }
        return p;
    }

    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> token_;
    template <typename U> friend class Ref;
};

}  // namespace cs
