// The engine core's caches: active-in-hierarchy state, world matrices and
// rotations, and the per-frame callback lists. Each must follow a change made
// anywhere up the hierarchy, through public fields as well as setters.

#include "engine/core/Engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace cs {
namespace {

// The pose worked out from scratch, up the parents.
glm::mat4 uncachedWorld(const Transform& t) {
    // Scale acts first, then rotation, then translation, since glm multiplies column vectors from
    // the right. The factors are grouped (T * R) * S, and the bitwise test below depends on that
    // grouping, because regrouping them could round differently.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition) * glm::mat4_cast(t.localRotation) *
                      glm::scale(glm::mat4(1.0f), t.localScale);
    // The recursion ends at the root, whose parent is null. For A over B over C it gives (A * B) *
    // C. It reads nothing but the local fields and the parent links, so a stale cached value
    // cannot leak into the expected pose.
    return t.parent() ? uncachedWorld(*t.parent()) * local : local;
}

// Compares the engine's answers with the pose recomputed from the fields. Calling it also makes
// the engine read the pose, so a test that calls it between two changes gives the second change a
// filled cache to invalidate.
void expectPose(const Transform& t, const char* when) {
    const glm::mat4 want = uncachedWorld(t);
    const glm::mat4 got = t.localToWorldMatrix();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], want[c][r], 1e-5f) << when << " [" << c << "][" << r << "]";
    }
    EXPECT_NEAR(glm::length(t.position() - glm::vec3(want[3])), 0.0f, 1e-5f) << when;
    // The third column is where local +z ends up, still carrying the scale. With the grandparent
    // scaled by 2 its length is 2, hence the normalize. A zero z scale would give NaN here.
    EXPECT_NEAR(glm::length(t.forward() - glm::normalize(glm::vec3(want[2]))), 0.0f, 1e-5f) << when;
    // The object's own position must map back to its local origin. This exercises the inverse of
    // the pose as well, and gets a looser tolerance than the direct reads.
    EXPECT_NEAR(glm::length(t.inverseTransformPoint(t.position())), 0.0f, 1e-4f) << when;
}

// Each step changes one thing and then reads the pose of C, the lowest object. The changes above C
// come through its parent and grandparent, so a cache that watched just its own fields would fail.
TEST(CoreCache, WorldPoseFollowsEveryChangeUpTheHierarchy) {
    Engine engine;
    SceneObject& a = engine.createObject("A");
    SceneObject& b = engine.createObject("B", &a.transform());
    SceneObject& c = engine.createObject("C", &b.transform());
    SceneObject& other = engine.createObject("Other");
    c.transform().localPosition = {0.0f, 0.0f, 1.0f};
    b.transform().localPosition = {1.0f, 0.0f, 0.0f};
    const Transform& t = c.transform();
    expectPose(t, "first read");
    expectPose(t, "second read, from the cache");

    // C was at (1, 0, 1), B's offset plus its own. With A at (5, 2, 0) it must now read (6, 2, 1).
    a.transform().localPosition = {5.0f, 2.0f, 0.0f};  // a public field of the grandparent
    expectPose(t, "grandparent moved");
    // A quarter turn about y carries +z to +x, so C's offset (0, 0, 1) becomes (1, 0, 0) and C
    // moves to (7, 2, 0).
    b.transform().localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    expectPose(t, "parent turned");
    // A's scale doubles the offsets below it but not A's own position: x becomes 5 + 2 * (1 + 1) =
    // 9.
    a.transform().localScale = {2.0f, 2.0f, 2.0f};
    expectPose(t, "grandparent scaled");
    c.transform().localPosition.x = 3.0f;  // one component of its own field
    expectPose(t, "own field");
    other.transform().localPosition = {0.0f, 10.0f, 0.0f};
    // The expected pose is built from whatever local values setParent leaves behind, so this
    // checks the new parent link rather than which pose the second argument keeps.
    b.transform().setParent(&other.transform(), false);
    expectPose(t, "parent reparented");
    // A is no longer above B, so its move must not reach C. A link left over from the old
    // hierarchy would show up as a shift in x.
    a.transform().localPosition = {-7.0f, 0.0f, 0.0f};
    expectPose(t, "old grandparent moved: no effect");
    b.transform().setParent(nullptr, true);
    expectPose(t, "parent made a root");
}

// The engine works the world pose out four lanes at a time; it must give
// glm's answer to the bit (the physics reads mounts and wheels through it),
// signed zeros included.
TEST(CoreCache, WorldPoseIsGlmsArithmeticToTheBit) {
    // The quaternion constructor takes w first, as the identity case below shows with its leading
    // 1. Normalizing keeps the rotation free of scale.
    const glm::quat turned = glm::normalize(glm::quat(0.9f, -0.1f, 0.3f, 0.2f));
    struct Case {
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
    };
    // The list is crossed with itself further down, so these four and the twelve random poses make
    // 16 * 16 = 256 parent and child pairs, with each special case tried in both roles.
    std::vector<Case> cases = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},          // identity
        {{-0.0f, -0.0f, 2.5f}, {-1.0f, -0.0f, -0.0f, -0.0f}, {1.0f, -0.0f, 1.0f}},  // negative zeros
        {{1e-30f, -3e7f, 0.1f}, turned, {2.0f, 0.5f, -1.0f}},                        // tiny, huge, mirrored
        {{-12.75f, 0.3f, 88.1f}, glm::quat(0.0f, 0.0f, 1.0f, 0.0f), {1.7f, 1.7f, 1.7f}},  // half turn
    };
    // And poses as a car's parts have them: rounding shows any other order.
    std::mt19937 random(16);
    std::uniform_real_distribution<float> metres(-200.0f, 200.0f), unit(-1.0f, 1.0f), size(0.2f, 3.0f);
    for (int i = 0; i < 12; ++i) {
        // The height is scaled down to within 2 m. The order in which the quaternion's four
        // arguments are drawn is unspecified in C++, so compilers may build different poses. That
        // does no harm, because both sides of each comparison read the same fields.
        cases.push_back({{metres(random), metres(random) * 0.01f, metres(random)},
                         glm::normalize(glm::quat(unit(random), unit(random), unit(random), unit(random))),
                         {size(random), size(random), size(random)}});
    }
    for (const Case& parentCase : cases) {
        for (const Case& childCase : cases) {
            // A fresh engine for each pair means no pose cached for an earlier pair can take part.
            Engine engine;
            SceneObject& parent = engine.createObject("Parent");
            SceneObject& child = engine.createObject("Child", &parent.transform());
            parent.transform().localPosition = parentCase.position;
            parent.transform().localRotation = parentCase.rotation;
            parent.transform().localScale = parentCase.scale;
            child.transform().localPosition = childCase.position;
            child.transform().localRotation = childCase.rotation;
            child.transform().localScale = childCase.scale;
            const glm::mat4 want = uncachedWorld(child.transform());
            const glm::mat4 got = child.transform().localToWorldMatrix();
            // memcmp compares the 64 bytes of the sixteen floats, so -0.0 and 0.0 count as
            // different here, while == would call them equal.
            EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                << glm::to_string(parentCase.position) << " / " << glm::to_string(childCase.position);
            const glm::vec3 point{-0.0f, 0.25f, -4.0f};
            const glm::vec3 wantPoint = glm::vec3(uncachedWorld(child.transform()) * glm::vec4(point, 1.0f));
            const glm::vec3 gotPoint = child.transform().transformPoint(point);
            EXPECT_EQ(std::memcmp(&wantPoint, &gotPoint, sizeof wantPoint), 0) << glm::to_string(childCase.position);
            // The expected position is the parent's matrix times the child's local position, not
            // the last column of the child's matrix. The two agree on paper but may add their
            // terms in another order, and a bitwise check has to settle on one.
            const glm::vec3 wantPosition = glm::vec3(uncachedWorld(parent.transform()) * glm::vec4(childCase.position, 1.0f));
            const glm::vec3 gotPosition = child.transform().position();
            EXPECT_EQ(std::memcmp(&wantPosition, &gotPosition, sizeof wantPosition), 0) << glm::to_string(childCase.position);
        }
    }
}

TEST(CoreCache, ActiveInHierarchyFollowsParentsAndReparenting) {
    Engine engine;
    SceneObject& a = engine.createObject("A");
    SceneObject& b = engine.createObject("B", &a.transform());
    SceneObject& c = engine.createObject("C", &b.transform());
    SceneObject& off = engine.createObject("Off");
    off.setActive(false);
    struct Case {
        const char* what;
        bool a, b, c;  // activeInHierarchy expected
    };
    // Reads the three objects after every change, so the next change meets states that have
    // already been worked out once.
    auto check = [&](const Case& k) {
        EXPECT_EQ(a.activeInHierarchy(), k.a) << k.what;
        EXPECT_EQ(b.activeInHierarchy(), k.b) << k.what;
        EXPECT_EQ(c.activeInHierarchy(), k.c) << k.what;
    };
    check({"all active", true, true, true});
    a.setActive(false);
    check({"root off", false, false, false});
    EXPECT_TRUE(c.activeSelf());
    // B's own flag goes off while A already keeps it inactive, so B's state in the hierarchy does
    // not change at this moment. Turning A back on must still find the flag and leave B and C
    // inactive.
    b.setActive(false);
    a.setActive(true);
    check({"middle off", true, false, false});
    b.setActive(true);
    check({"middle on again", true, true, true});
    b.transform().setParent(&off.transform());
    check({"moved under an inactive object", true, false, false});
    SceneObject& d = engine.createObject("D", &c.transform());
    EXPECT_FALSE(d.activeInHierarchy()) << "created under an inactive branch";
    b.transform().setParent(nullptr);
    check({"made a root", true, true, true});
    EXPECT_TRUE(d.activeInHierarchy());
}

TEST(CoreCache, OnlyImplementedCallbacksAreCalledAndNothingElseChanges) {
    Engine engine;
    // The fixed step equals the frame time used below, which is why the fixed count can be
    // compared directly with the number of frames.
    engine.time().fixedDeltaTime = 1.0f / 60.0f;  // one physics step a frame
    struct Counts : Component {
        int fixed = 0, updates = 0, late = 0;
    };
    struct UpdateOnly : Counts {
        void update() override { ++updates; }
    };
    struct All : Counts {
        void fixedUpdate() override { ++fixed; }
        void update() override { ++updates; }
        void lateUpdate() override { ++late; }
    };
    SceneObject& o = engine.createObject("O");
    auto& u = o.addComponent<UpdateOnly>();
    auto& all = o.addComponent<All>();
    // A component that overrides no callback still goes through the frames beside the others, and
    // must not disturb their counts.
    engine.createObject("Plain").addComponent<Component>();
    for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60.0f);
    EXPECT_EQ(u.updates, 3);
    EXPECT_EQ(all.fixed, 3);
    EXPECT_EQ(all.updates, 3);
    EXPECT_EQ(all.late, 3);
    // Deactivated and back: still called, in the same order as before.
    o.setActive(false);
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(all.updates, 3);
    o.setActive(true);
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(u.updates, 4);
    EXPECT_EQ(all.fixed, 4);
    EXPECT_EQ(all.late, 4);
}

TEST(CoreCache, PerFrameCallsKeepCreationOrderWhileComponentsComeAndGo) {
    Engine engine;
    std::string calls;
    struct Named : Component {
        // update dereferences this without a check, so make has to set it before the component's
        // first frame.
        std::string* calls = nullptr;
        char name = '?';
        // Runs inside update after the name is recorded, which lets a test change the set of
        // components in the middle of a pass.
        std::function<void()> during;
        void update() override {
            *calls += name;
            if (during) during();
        }
    };
    // The explicit return type matters: without it the lambda would return a copy of the component
    // instead of the one the engine calls.
    auto make = [&](char name, SceneObject& o) -> Named& {
        Named& n = o.addComponent<Named>();
        n.calls = &calls;
        n.name = name;
        return n;
    };
    // Holder is created before object A, yet its component B is added after A's. The expected
    // "ABCD" therefore shows that the order follows the components, not their objects.
    SceneObject& holder = engine.createObject("Holder");
    Named& a = make('A', engine.createObject("A"));
    Named& b = make('B', holder);
    SceneObject& cObject = engine.createObject("C");
    Named& c = make('C', cObject);
    Named& d = make('D', engine.createObject("D"));
    auto frame = [&] {
        calls.clear();
        engine.frame(1.0f / 60.0f);
        return calls;
    };
    EXPECT_EQ(frame(), "ABCD");
    b.setEnabled(false);
    cObject.setActive(false);
    EXPECT_EQ(frame(), "AD");
    cObject.setActive(true);  // back in reverse order: the calls keep creation order
    b.setEnabled(true);
    EXPECT_EQ(frame(), "ABCD");

    // Within a pass: one enabled by an earlier component runs in that pass,
    // one disabled by it does not, and one created in it waits a frame.
    b.setEnabled(false);
    a.during = [&] {
        b.setEnabled(true);
        c.setEnabled(false);
    };
    d.during = [&] {
        // Without the size check D would add another E in each frame. Holder has one Named, B, in
        // the first pass and two afterwards.
        if (holder.getComponents<Named>().size() == 1) make('E', holder);
    };
    EXPECT_EQ(frame(), "ABD");
    a.during = nullptr;
    c.setEnabled(true);
    EXPECT_EQ(frame(), "ABCDE");
    // One that disables itself and the one before it in its own call.
    bool once = true;
    // C removes itself and B, which has already run in this pass. D and E must still get their
    // calls, so the pass may not skip entries when earlier ones drop out.
    c.during = [&] {
        if (!once) return;
        once = false;
        c.setEnabled(false);
        b.setEnabled(false);
    };
    EXPECT_EQ(frame(), "ABCDE");
    EXPECT_EQ(frame(), "ADE");
    b.setEnabled(true);
    // The hook reads holder, which is gone after the next frame, so it has to be cleared before
    // the destroy.
    d.during = nullptr;
    holder.destroy();
    EXPECT_EQ(frame(), "ABDE") << "a destroyed object runs to the end of its frame";
    EXPECT_EQ(frame(), "AD");
}

TEST(CoreCache, SystemsFoundByTypeAndFailingHooksLoggedByStage) {
    struct Base : EngineSystem {
        using EngineSystem::EngineSystem;
        int steps = 0;
        void physicsStep(float) override { ++steps; }
    };
    struct Derived : Base {
        using Base::Base;
        void beginFrame() override { throw std::runtime_error("no frame"); }
        void physicsStep(float) override {
            ++steps;
            throw std::runtime_error("no step");
        }
    };
    struct Later : EngineSystem {
        using EngineSystem::EngineSystem;
        int frames = 0;
        void beginFrame() override { ++frames; }
    };
    Engine engine;
    LogCapture log(engine.log());
    EXPECT_EQ(engine.findSystem<Later>(), nullptr);
    // Derived is created before Base is asked for. The other way round there would be no derived
    // system yet for the base type to find.
    Derived& derived = engine.system<Derived>();
    EXPECT_EQ(&engine.system<Base>(), &derived) << "a base type finds the derived system";
    EXPECT_EQ(&engine.system<Derived>(), &derived);
    Later& later = engine.system<Later>();
    // The lookup above came back null. This one fails if that miss were remembered past the
    // system's creation.
    EXPECT_EQ(engine.findSystem<Later>(), &later) << "a type not found before is found once created";
    // No fixed step is set here, so the single physics step counted below relies on the engine's
    // default fitting once into 0.02 s.
    engine.frame(0.02f);
    EXPECT_EQ(derived.steps, 1);
    EXPECT_EQ(later.frames, 1) << "a throwing hook does not stop the next system";
    EXPECT_TRUE(log.contains("system beginFrame failed: no frame", LogLevel::Error));
    EXPECT_TRUE(log.contains("physics step failed: no step", LogLevel::Error));
}

}  // namespace
}  // namespace cs
