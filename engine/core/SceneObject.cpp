/*
 * Works out world poses from local position, rotation and scale, and keeps the object tree's
 * links, active flags and ownership in step. A read of a world pose asks the parent first, up to
 * the root; each level then reuses its cached matrix or rotation unless its local values, its
 * parent or the parent's stamp differ. Writing a world position or rotation only converts it to
 * local values through the parent's pose, and the next read notices the change. Activation
 * refreshes the subtree's flags before the engine is told, while destruction merely queues the
 * object with the engine.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Engine.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cs {

namespace {

glm::quat eulerToQuat(const glm::vec3& degrees) {
    // Applied z, then x, then y.
    glm::quat qx = glm::angleAxis(glm::radians(degrees.x), glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(glm::radians(degrees.y), glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(glm::radians(degrees.z), glm::vec3(0, 0, 1));
    // The rightmost factor acts first, so this product must keep its order to match quatToEuler.
    // Degrees (0, 90, 0) turn +z into +x.
    return qy * qx * qz;
}

float wrap360(float deg) {
    // fmod gives back a value already within a turn exactly (angles from
    // asin and atan2 always are), so only larger ones pay for it.
    float r = std::fabs(deg) < 360.0f ? deg : std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // A tiny negative angle rounds up to a full turn when 360 is added: -1e-6 becomes 360 and then
    // 0 here, which keeps the result below 360.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

// Angles read back may differ from those written, since asin limits x to -90..90 before wrapping:
// (100, 0, 0) comes back as (80, 180, 180), which is the same turn.
glm::vec3 quatToEuler(const glm::quat& q) {
    // Inverse of R = Ry * Rx * Rz: m[2][1] (row 1, column 2 in glm's column
    // major) holds -sin(x). Only the entries used are worked out, each as
    // glm's mat3_cast does.
    const glm::quat n = glm::normalize(q);
    const float qxx = n.x * n.x, qyy = n.y * n.y, qzz = n.z * n.z;
    const float qxz = n.x * n.z, qxy = n.x * n.y, qyz = n.y * n.z;
    const float qwx = n.w * n.x, qwy = n.w * n.y, qwz = n.w * n.z;
    float sx = -(2.0f * (qyz - qwx));  // -m[2][1]
    // Rounding can leave the sine just beyond 1, where asin would give NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(2.0f * (qxz + qwy), 1.0f - 2.0f * (qxx + qyy));  // m[2][0], m[2][2]
        z = std::atan2(2.0f * (qxy + qwz), 1.0f - 2.0f * (qxx + qzz));  // m[0][1], m[1][1]
    } else {
        // Gimbal lock: put all of the remaining turn into y.
        y = std::atan2(-(2.0f * (qxz - qwy)), 1.0f - 2.0f * (qyy + qzz));  // -m[0][2], m[0][0]
        // With x at 90 only the difference of y and z shows in the rotation, so (90, 30, 10) reads
        // back as about (90, 20, 0). The branch starts within about 0.8 degrees of straight up or
        // down, where both atan2 arguments above shrink towards zero.
        z = 0.0f;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

}  // namespace

// Transform ---------------------------------------------------------------

namespace {

// Whether a cache entry was made from these local values and this parent
// state: float equality of every value (NaN never matches, so a bad value is
// worked out every time, as it would be without the cache).
bool cacheHolds(const auto& cache, const Transform& t, const Transform* parent, uint64_t parentStamp) {
    // Stamp 0 marks an entry that was never filled. The parent's stamp stands in for its whole
    // pose, so a change higher up is seen here without comparing matrices.
    if (cache.stamp == 0 || cache.parent != parent || cache.parentStamp != parentStamp) return false;
    const glm::vec3& p = t.localPosition;
    const glm::quat& q = t.localRotation;
    const glm::vec3& s = t.localScale;
#if defined(__SSE2__)
    const __m128 position = _mm_cmpeq_ps(_mm_setr_ps(p.x, p.y, p.z, 0.0f), _mm_load_ps(cache.local));
    const __m128 rotation = _mm_cmpeq_ps(_mm_setr_ps(q.x, q.y, q.z, q.w), _mm_load_ps(cache.local + 4));
    const __m128 scale = _mm_cmpeq_ps(_mm_setr_ps(s.x, s.y, s.z, 0.0f), _mm_load_ps(cache.local + 8));
    // 0xF means that all four lanes matched in all three comparisons. The padding lanes hold 0 on
    // both sides and so never decide the answer.
    return _mm_movemask_ps(_mm_and_ps(_mm_and_ps(position, rotation), scale)) == 0xF;
#else
    const float now[12] = {p.x, p.y, p.z, 0.0f, q.x, q.y, q.z, q.w, s.x, s.y, s.z, 0.0f};
    bool same = true;
    for (int i = 0; i < 12; ++i) same &= now[i] == cache.local[i];
    return same;
#endif
}

#if defined(__SSE2__)
// glm's matrix arithmetic four lanes at a time: every lane multiplies and adds
// the same numbers in the same order as glm's operators, so the results are
// the same to the bit (no fused multiply-adds here or in glm's build).
inline __m128 column(const glm::vec4& v) { return _mm_loadu_ps(&v.x); }
inline __m128 splat(float f) { return _mm_set1_ps(f); }

// a * b, a given by its columns: column j = ((a0 * b[j].x + a1 * b[j].y) + a2 * b[j].z) + a3 * b[j].w.
inline glm::mat4 multiply(const __m128 (&a)[4], const glm::mat4& b) {
    glm::mat4 r;
    for (int j = 0; j < 4; ++j) {
        __m128 sum = _mm_add_ps(_mm_mul_ps(a[0], splat(b[j].x)), _mm_mul_ps(a[1], splat(b[j].y)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a[2], splat(b[j].z)));
        _mm_storeu_ps(&r[j].x, _mm_add_ps(sum, _mm_mul_ps(a[3], splat(b[j].w))));
    }
    return r;
}

// m * (v, 1): (m0 * v.x + m1 * v.y) + (m2 * v.z + m3 * 1).
inline glm::vec3 transformed(const glm::mat4& m, const glm::vec3& v) {
    const __m128 a = _mm_add_ps(_mm_mul_ps(column(m[0]), splat(v.x)), _mm_mul_ps(column(m[1]), splat(v.y)));
    const __m128 b = _mm_add_ps(_mm_mul_ps(column(m[2]), splat(v.z)), _mm_mul_ps(column(m[3]), splat(1.0f)));
    // The fourth lane is worked out but dropped, without a divide by w; matrices built from
    // translation, rotation and scale leave w at 1.
    alignas(16) float out[4];
    _mm_store_ps(out, _mm_add_ps(a, b));
    return {out[0], out[1], out[2]};
}
#else
inline glm::vec3 transformed(const glm::mat4& m, const glm::vec3& v) { return glm::vec3(m * glm::vec4(v, 1.0f)); }
#endif

// translate(I, p) * mat4_cast(q) * scale(I, s), worked out as glm does it.
glm::mat4 localMatrix(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
#if defined(__SSE2__)
    const __m128 e0 = _mm_setr_ps(1, 0, 0, 0), e1 = _mm_setr_ps(0, 1, 0, 0), e2 = _mm_setr_ps(0, 0, 1, 0),
                 e3 = _mm_setr_ps(0, 0, 0, 1);
    // translate: column 3 = e0 * p.x + e1 * p.y + e2 * p.z + e3.
    __m128 t = _mm_add_ps(_mm_mul_ps(e0, splat(p.x)), _mm_mul_ps(e1, splat(p.y)));
    t = _mm_add_ps(_mm_add_ps(t, _mm_mul_ps(e2, splat(p.z))), e3);
    const __m128 translation[4] = {e0, e1, e2, t};
    const glm::mat4 turned = multiply(translation, glm::mat4(glm::mat3_cast(q)));
    const __m128 turnedColumns[4] = {column(turned[0]), column(turned[1]), column(turned[2]), column(turned[3])};
    // scale: columns e0 * s.x, e1 * s.y, e2 * s.z, e3.
    glm::mat4 scale;
    _mm_storeu_ps(&scale[0].x, _mm_mul_ps(e0, splat(s.x)));
    _mm_storeu_ps(&scale[1].x, _mm_mul_ps(e1, splat(s.y)));
    _mm_storeu_ps(&scale[2].x, _mm_mul_ps(e2, splat(s.z)));
    _mm_storeu_ps(&scale[3].x, e3);
    // Scale acts on a point first, then rotation, then translation. With position (10, 0, 0), a 90
    // degree turn about y and scale 2, the point (0, 0, 1) goes to (0, 0, 2), then (2, 0, 0), then
    // (12, 0, 0).
    return multiply(turnedColumns, scale);
#else
    return glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), s);
#endif
}

// parent * local, as glm's operator does it.
glm::mat4 product(const glm::mat4& parent, const glm::mat4& local) {
#if defined(__SSE2__)
    const __m128 a[4] = {column(parent[0]), column(parent[1]), column(parent[2]), column(parent[3])};
    return multiply(a, local);
#else
    return parent * local;
#endif
}

// Records what a freshly built pose was made from. The order of the twelve floats and the zero
// padding must match cacheHolds, or an entry would never hold, or would hold for the wrong values.
void remember(auto& cache, const Transform& t, const Transform* parent, uint64_t parentStamp) {
    const glm::vec3& p = t.localPosition;
    const glm::quat& q = t.localRotation;
    const glm::vec3& s = t.localScale;
    const float now[12] = {p.x, p.y, p.z, 0.0f, q.x, q.y, q.z, q.w, s.x, s.y, s.z, 0.0f};
    std::memcpy(cache.local, now, sizeof now);
    cache.parent = parent;
    cache.parentStamp = parentStamp;
    // Raising the stamp is what tells the children, and for the matrix also the cached inverse,
    // that their copies are out of date. The first fill makes it 1, so 0 stays reserved for an
    // empty entry.
    ++cache.stamp;
}

}  // namespace

// A read that finds its cache holding costs a walk up the parents with one
// comparison each; the work of a change is kept out of that path.
const glm::mat4& Transform::worldMatrix() const {
    // The parent must be brought up to date before its stamp is read on the next line. Read the
    // other way round, an old stamp would match the old entry and a moved parent would go
    // unnoticed.
    const glm::mat4* parentMatrix = parent_ ? &parent_->worldMatrix() : nullptr;
    const uint64_t parentStamp = parent_ ? parent_->matrixStamp() : 0;
    if (cacheHolds(matrixCache_, *this, parent_, parentStamp)) [[likely]] return matrix_;
    return rebuildWorldMatrix(parentMatrix, parentStamp);
}

[[gnu::noinline]] const glm::mat4& Transform::rebuildWorldMatrix(const glm::mat4* parentMatrix,
                                                                 uint64_t parentStamp) const {
    const glm::mat4 local = localMatrix(localPosition, localRotation, localScale);
    matrix_ = parentMatrix ? product(*parentMatrix, local) : local;
    remember(matrixCache_, *this, parent_, parentStamp);
    return matrix_;
}

const glm::mat4& Transform::inverseWorldMatrix() const {
    const glm::mat4& m = worldMatrix();
    // worldMatrix has just run, so the matrix stamp is at least 1 and the first call always
    // inverts. Later calls invert again only after a rebuild: a matrix at stamp 5 with an inverse
    // made at 4 is inverted once, then reused.
    if (inverseStamp_ != matrixCache_.stamp) {
        inverse_ = glm::inverse(m);
        inverseStamp_ = matrixCache_.stamp;
    }
    return inverse_;
}

// Multiplies rotations down the chain instead of extracting one from the matrix, so scale never
// distorts the result. It has its own stamps, separate from the matrix ones. The shared comparison
// covers position and scale too, so moving an object also rebuilds its rotation, to the same
// value.
const glm::quat& Transform::worldRotation() const {
    const glm::quat* parentRotation = parent_ ? &parent_->worldRotation() : nullptr;
    const uint64_t parentStamp = parent_ ? parent_->rotationCache_.stamp : 0;
    if (cacheHolds(rotationCache_, *this, parent_, parentStamp)) [[likely]] return rotation_;
    return rebuildWorldRotation(parentRotation, parentStamp);
}

[[gnu::noinline]] const glm::quat& Transform::rebuildWorldRotation(const glm::quat* parentRotation,
                                                                   uint64_t parentStamp) const {
    rotation_ = parentRotation ? *parentRotation * localRotation : localRotation;
    remember(rotationCache_, *this, parent_, parentStamp);
    return rotation_;
}

glm::mat4 Transform::localToWorldMatrix() const { return worldMatrix(); }

glm::mat4 Transform::worldToLocalMatrix() const { return inverseWorldMatrix(); }

// Uses the parent's matrix alone, so reading a position does not build this object's own matrix.
glm::vec3 Transform::position() const {
    return parent_ ? transformed(parent_->worldMatrix(), localPosition) : localPosition;
}

void Transform::setPosition(const glm::vec3& world) {
    // Under a parent at (10, 0, 0) with no turn or scale, world (12, 0, 0) is stored as local (2,
    // 0, 0).
    localPosition = parent_ ? parent_->inverseTransformPoint(world) : world;
}

glm::quat Transform::rotation() const { return worldRotation(); }

void Transform::setRotation(const glm::quat& world) {
    // World is parent * local, so the parent's inverse goes on the left. Normalizing stops
    // rounding errors from building up when a rotation is read and written back repeatedly.
    localRotation = parent_ ? glm::normalize(glm::inverse(parent_->worldRotation()) * world) : glm::normalize(world);
}

// Multiplies scales axis by axis and ignores rotations between levels, so it is inexact under a
// turned, unevenly scaled chain. A child turned 90 degrees about y under scale (2, 1, 1) is
// stretched along its own z, yet this reports 2 for x. The value is not cached.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale : localScale; }

// The caller passes the memo to use; world and local reads have one each, so alternating between
// them does not evict either answer.
glm::vec3 Transform::eulerOf(const glm::quat& q, EulerMemo& memo) const {
    if (!memo.valid || std::memcmp(&memo.rotation, &q, sizeof q) != 0) {
        memo.degrees = quatToEuler(q);
        memo.rotation = q;
        memo.valid = true;
    }
    return memo.degrees;
}

// Holds a single entry shared by setEulerAngles, setLocalEulerAngles and rotate, so only the most
// recent angles are remembered.
glm::quat Transform::rotationOf(const glm::vec3& degrees) const {
    if (!fromEuler_.valid || std::memcmp(&fromEuler_.degrees, &degrees, sizeof degrees) != 0) {
        fromEuler_.rotation = eulerToQuat(degrees);
        fromEuler_.degrees = degrees;
        fromEuler_.valid = true;
    }
    return fromEuler_.rotation;
}

glm::vec3 Transform::eulerAngles() const { return eulerOf(rotation(), worldEuler_); }
void Transform::setEulerAngles(const glm::vec3& degrees) { setRotation(rotationOf(degrees)); }
glm::vec3 Transform::localEulerAngles() const { return eulerOf(localRotation, localEuler_); }
void Transform::setLocalEulerAngles(const glm::vec3& degrees) { localRotation = rotationOf(degrees); }

glm::vec3 Transform::forward() const { return worldRotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return worldRotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return worldRotation() * glm::vec3(0, 1, 0); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const { return transformed(worldMatrix(), local); }
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
    return transformed(inverseWorldMatrix(), world);
}
glm::vec3 Transform::transformDirection(const glm::vec3& local) const { return worldRotation() * local; }
glm::vec3 Transform::inverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(worldRotation()) * world;
}

void Transform::rotate(const glm::vec3& eulerDegrees) {
    // Multiplying on the right turns about the object's own axes; on the left it would turn about
    // the parent's.
    localRotation = glm::normalize(localRotation * rotationOf(eulerDegrees));
}

void Transform::lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
    glm::vec3 dir = worldTarget - position();
    // A target at the object's own position gives no direction to normalize, so the rotation is
    // left as it is.
    if (glm::length(dir) < 1e-6f) return;
    // Our forward is +z; glm's quatLookAtLH makes +z face the direction.
    setRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Refused before anything is changed. A loop in the parent links would make the upward walks
    // in worldMatrix, root and isChildOf run without end.
    if (parent == this || (parent && parent->isChildOf(*this))) {
        throw EngineUsageError("setParent: '" + owner_.name + "' cannot become a child of its own descendant");
    }
    // The world pose has to be read while the old parent is still linked, because all three values
    // are derived through parent_.
    glm::vec3 worldPos = position();
    glm::quat worldRot = rotation();
    glm::vec3 worldScale = lossyScale();
    Scene& scene = owner_.scene();
    if (parent_) {
        std::erase(parent_->children_, this);
    } else {
        std::erase(scene.roots_, &owner_);
    }
    parent_ = parent;
    // A new parent may sit where a freed one was: no cached pose carries over.
    matrixCache_.parentStamp = rotationCache_.parentStamp = UINT64_MAX;
    if (parent_) {
        // The object becomes the last sibling, whatever place it had before.
        parent_->children_.push_back(this);
    } else {
        scene.roots_.push_back(&owner_);
    }
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        // Undoes lossyScale axis by axis: a world scale of 6 under a parent scale of 2 is stored
        // as 3.
        localScale = worldScale / ps;
    }
    // The new parent may be active where the old one was not, so the subtree's flags are
    // recomputed before the engine acts on them.
    owner_.refreshActiveInHierarchy();
    owner_.engine().propagateActivation(owner_);
}

// Each name in the path is matched against direct children only: "Wheel" does not reach a
// grandchild, but "Body/Wheel" does.
Transform* Transform::find(const std::string& path) const {
    std::string::size_type slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->owner_.name != head) continue;
        if (slash == std::string::npos) return c;
        // Siblings may share a name. If the first match lacks the rest of the path, the search
        // goes on to the next one.
        if (Transform* found = c->find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

int Transform::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : std::vector<Transform*>{};
    if (parent_) {
        auto it = std::find(list.begin(), list.end(), this);
        return static_cast<int>(it - list.begin());
    }
    const auto& roots = owner_.scene().roots();
    auto it = std::find(roots.begin(), roots.end(), &owner_);
    return static_cast<int>(it - roots.begin());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// The walk starts at this transform itself, so it also returns true for other being the same
// transform; setParent relies on it for descendants.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == &other) return true;
    }
    return false;
}

// SceneObject -------------------------------------------------------------

SceneObject::SceneObject(Engine& engine, Scene& scene, std::string objectName)
    : name(std::move(objectName)), engine_(engine), scene_(&scene), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::refreshActiveInHierarchy() {
    const Transform* parent = transform_.parent();
    // The parent's flag must already be right, which is why the recursion runs from the top down.
    // A child switched on under an inactive parent keeps activeSelf true but reads inactive until
    // the parent is switched on.
    activeInHierarchy_ = activeSelf_ && (!parent || parent->object().activeInHierarchy_);
    for (Transform* c : transform_.children()) c->object().refreshActiveInHierarchy();
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActiveInHierarchy();
    engine_.propagateActivation(*this);
}

void SceneObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    c.order_ = engine_.nextComponentOrder_++;
    components_.push_back(std::move(component));
    engine_.components_.emplace_back(&c);
    // Waking comes last, once the component has its owner, its order number and its place in both
    // lists. While the build scope is open, it is left for later.
    if (built_) engine_.wakeComponent(c);
}

void SceneObject::destroy() {
    // The flag keeps an object from entering the queue twice.
    if (pendingDestroy_) return;
    pendingDestroy_ = true;
    engine_.destroyQueue_.emplace_back(this);
}

void SceneObject::dontDestroyOnLoad() {
    // Calling this on a child moves the whole tree from its root, since splitting it would leave
    // linked objects owned by different scenes.
    SceneObject& top = transform_.root().object();
    Scene& from = top.scene();
    Scene& to = engine_.survivorScene();
    if (&from == &to) return;
    // Move the whole tree's ownership into the survivors' scene.
    std::vector<SceneObject*> tree;
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        tree.push_back(&o);
        for (Transform* c : o.transform_.children()) collect(c->object());
    };
    collect(top);
    for (SceneObject* o : tree) {
        auto it = std::find_if(from.objects_.begin(), from.objects_.end(),
                               [o](const std::unique_ptr<SceneObject>& p) { return p.get() == o; });
        if (it == from.objects_.end()) continue;
        // Ownership moves before the erase, which then removes only an empty pointer; erasing
        // first would delete the object.
        to.objects_.push_back(std::move(*it));
        from.objects_.erase(it);
        o->scene_ = &to;
    }
    std::erase(from.roots_, &top);
    to.roots_.push_back(&top);
}

std::string SceneObject::path() const {
    std::string p = name;
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->object().name + "/" + p;
    return p;
}

}  // namespace cs
