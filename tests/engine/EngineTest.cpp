// The engine core: callback order, deferred destroy and handles, scene loads,
// coroutine waits, error isolation.

#include "engine/core/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cs {
namespace {

// Tracer components are created inside the engine and have no link to the fixture, so they find
// the running test's trace through this pointer. While it is null they record nothing.
std::vector<std::string>* gTrace = nullptr;

struct Tracer : Component {
    // Set after addComponent returns, so a callback raised before that is recorded with an empty
    // tag, as ".awake". Tests that check the early callbacks hold them back with a build scope or
    // an inactive parent.
    std::string tag;
    void say(const std::string& what) {
        if (gTrace) gTrace->push_back(tag + "." + what);
    }
    void awake() override { say("awake"); }
    void onEnable() override { say("onEnable"); }
    void start() override { say("start"); }
    void fixedUpdate() override { say("fixedUpdate"); }
    void update() override { say("update"); }
    void lateUpdate() override { say("lateUpdate"); }
    void onDisable() override { say("onDisable"); }
    void onDestroy() override { say("onDestroy"); }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { gTrace = &trace; }
    // Members are destroyed in reverse order, so trace goes before engine. Clearing the pointer
    // here keeps any callback raised while the engine shuts down from writing to a vector that no
    // longer exists.
    void TearDown() override { gTrace = nullptr; }
    Tracer& tracer(SceneObject& o, const std::string& tag) {
        Tracer& t = o.addComponent<Tracer>();
        t.tag = tag;
        return t;
    }
    Engine engine;
    std::vector<std::string> trace;
};

TEST_F(EngineTest, CallbacksRunInFrameOrder) {
    SceneObject* obj = nullptr;
    {
        // The scope delays awake until it closes, which gives tracer time to set the tag. That is
        // why the trace afterwards reads "a.awake" and not ".awake".
        Engine::BuildScope scope(engine);
        obj = &engine.createObject("A");
        tracer(*obj, "a");
        EXPECT_TRUE(trace.empty()) << "awake waits for the build scope to end";
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"a.awake", "a.onEnable"}));
    trace.clear();
    // The fixed step is made equal to the frame time below, so the accumulated time covers one
    // step with nothing left over to add a second.
    engine.time().fixedDeltaTime = 0.02f;
    engine.frame(0.02f);  // exactly one physics step
    EXPECT_EQ(trace, (std::vector<std::string>{"a.start", "a.fixedUpdate", "a.update", "a.lateUpdate"}));
    trace.clear();
    // Switching off and on raises onDisable and onEnable again, but not awake or start, which an
    // object gets once.
    obj->setActive(false);
    obj->setActive(true);
    engine.frame(0.0f);  // no physics step, no second start
    EXPECT_EQ(trace, (std::vector<std::string>{"a.onDisable", "a.onEnable", "a.update", "a.lateUpdate"}));
}

TEST_F(EngineTest, InactiveObjectsWakeWhenActivated) {
    // Two frames of 1/60 s add up to about 0.03 s, far below the 10 s step, so fixedUpdate stays
    // out of the expected trace.
    engine.time().fixedDeltaTime = 10.0f;  // no physics steps in these frames
    SceneObject& parent = engine.createObject("Parent");
    // The parent is off before the child exists, so the child has never been active when its
    // component is added. Its awake is owed until the parent is switched on.
    parent.setActive(false);
    SceneObject& childObj = engine.createObject("Child", &parent.transform());
    tracer(childObj, "c");
    engine.frame(1 / 60.f);
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(childObj.activeInHierarchy());
    parent.setActive(true);
    engine.frame(1 / 60.f);
    EXPECT_EQ(trace, (std::vector<std::string>{"c.awake", "c.onEnable", "c.start", "c.update", "c.lateUpdate"}));
}

TEST_F(EngineTest, DestroyIsDeferredAndHandlesReadNull) {
    engine.time().fixedDeltaTime = 10.0f;
    SceneObject& parent = engine.createObject("Parent");
    SceneObject& childObj = engine.createObject("Child", &parent.transform());
    Tracer& t = tracer(childObj, "c");
    Ref<SceneObject> parentRef = &parent;
    Ref<Tracer> tracerRef = &t;
    engine.frame(1 / 60.f);
    // Drops the events of the first frame, so the trace compared below starts with the destroy.
    trace.clear();

    parent.destroy();
    EXPECT_TRUE(parentRef) << "still there until the end of the frame";
    // The destroyed child still gets its update and lateUpdate in this frame. onDisable and
    // onDestroy follow at its end, and after that the handles read null.
    engine.frame(1 / 60.f);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(tracerRef) << "children go with their parent";
    EXPECT_EQ(trace, (std::vector<std::string>{"c.update", "c.lateUpdate", "c.onDisable", "c.onDestroy"}));
    // The handle knows its target is gone, so using it raises an exception instead of touching
    // freed memory.
    EXPECT_THROW(tracerRef->tag = "x", NullReferenceError);
    EXPECT_EQ(engine.findObject("Parent"), nullptr);
}

TEST_F(EngineTest, SceneLoadKeepsSurvivorsAndRaisesLoadedEvent) {
    int builtA = 0;
    // The builder runs when the scene is loaded, not when it is registered. The counter shows at
    // the end that A was built once, also after the refused loads.
    engine.scenes().registerScene("A", [&](Scene&) {
        ++builtA;
        tracer(engine.createObject("InA"), "inA");
    });
    engine.scenes().registerScene("B", [&](Scene&) { tracer(engine.createObject("InB"), "inB"); });
    std::vector<std::string> loaded;
    // Writes to both lists: loaded holds the sequence of scenes, while the entry in trace places
    // the event among the component callbacks.
    engine.scenes().sceneLoaded.addListener([&](const std::string& n) {
        loaded.push_back(n);
        trace.push_back("loaded:" + n);
    });

    ASSERT_TRUE(engine.loadSceneNow("A"));
    // Made after scene A has loaded and then marked to survive. InA, from the same scene but
    // without the mark, is the counterpart that must go.
    SceneObject& keeper = engine.createObject("Keeper");
    keeper.dontDestroyOnLoad();
    Ref<SceneObject> keeperRef = &keeper;
    Ref<SceneObject> inA = engine.findObject("InA");
    engine.frame(1 / 60.f);

    trace.clear();
    ASSERT_TRUE(engine.scenes().loadScene("B"));
    EXPECT_EQ(engine.scenes().activeSceneName(), "A") << "the load waits for the end of the frame";
    engine.frame(1 / 60.f);
    EXPECT_EQ(engine.scenes().activeSceneName(), "B");
    EXPECT_FALSE(inA);
    EXPECT_TRUE(keeperRef);
    EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
    // The new scene's objects are awake and enabled when the event fires, and start after it.
    auto at = [&](const std::string& s) { return std::find(trace.begin(), trace.end(), s) - trace.begin(); };
    // at gives the index of an event's first appearance, or trace.size() when it is absent. The
    // check on inB.start below uses that second meaning.
    EXPECT_LT(at("inA.onDestroy"), at("inB.awake"));
    EXPECT_LT(at("inB.onEnable"), at("loaded:B"));
    EXPECT_EQ(at("inB.start"), static_cast<long>(trace.size())) << "start waits for the next frame";

    // Refused names leave the current scene.
    for (const std::string bad : {"", "Nowhere"}) {
        // A new capture for each name, so the error logged for the first cannot satisfy the check
        // for the second.
        LogCapture log(engine.log());
        EXPECT_FALSE(engine.scenes().loadScene(bad)) << bad;
        engine.frame(1 / 60.f);
        EXPECT_EQ(engine.scenes().activeSceneName(), "B");
        EXPECT_TRUE(log.contains("Scene load refused", LogLevel::Error)) << bad;
    }
    EXPECT_EQ(builtA, 1);
}

struct Waiter : Component {
    std::vector<std::string> events;
    bool realTime = false;
    float seconds = 1.0f;
    // The routine begins in the first frame, not when the component is added, so a test can still
    // set realTime and seconds after addComponent.
    void start() override { startCoroutine(run()); }
    Coroutine run() {
        events.push_back("begun");
        if (realTime) {
            co_await WaitForSecondsRealtime{seconds};
        } else {
            co_await WaitForSeconds{seconds};
        }
        events.push_back("waited");
        co_await NextFrame{};
        events.push_back("next");
    }
};

TEST_F(EngineTest, CoroutineWaitsFollowTheirClock) {
    // framesToWake counts the frames after the one that starts the routine. At half speed a frame
    // brings 1/120 s of game time, so one second takes 120 of them.
    struct Case { bool realTime; float timeScale; int framesToWake; };
    const Case cases[] = {
        {false, 1.0f, 60},   // one game second at 60 frames per second
        {false, 0.5f, 120},  // half speed: twice the frames
        {true, 0.5f, 60},    // real time ignores the time scale
        {true, 0.0001f, 60}, // even when paused
    };
    for (const Case& c : cases) {
        Engine e;
        e.time().timeScale = c.timeScale;
        Waiter& w = e.createObject("W").addComponent<Waiter>();
        w.realTime = c.realTime;
        int frames = 0;
        // Two events mean "begun" and "waited" are both in. The limit of 1000 frames ends the loop
        // if the wait never finishes, and the count check then fails.
        while (w.events.size() < 2 && frames < 1000) {
            e.frame(1.0f / 60.0f);
            ++frames;
        }
        // The first frame runs start (and the routine up to its wait).
        EXPECT_EQ(frames - 1, c.framesToWake) << c.realTime << "/" << c.timeScale;
        e.frame(1.0f / 60.0f);
        EXPECT_EQ(w.events.back(), "next");
    }
}

TEST_F(EngineTest, CoroutineStopsWithItsObject) {
    Waiter& w = engine.createObject("W").addComponent<Waiter>();
    engine.frame(1 / 60.f);
    EXPECT_EQ(engine.runningCoroutines(), 1u);
    // The routine is in the middle of its one-second wait here. The count is read after a further
    // frame, so the engine has until then to drop it.
    w.object().setActive(false);
    engine.frame(1 / 60.f);
    EXPECT_EQ(engine.runningCoroutines(), 0u);
}

struct Thrower : Component {
    int updates = 0;
    void update() override {
        // Counted before the throw, so updates tells how often the engine called, not how often
        // the call succeeded.
        ++updates;
        throw std::runtime_error("boom");
    }
};

TEST_F(EngineTest, ThrowingCallbackIsLoggedAndTheGameGoesOn) {
    // Bad is created before Good and so is called first. Good's two updates show that the
    // exception ends neither the pass nor the next frame, and Bad's own two show that it is not
    // switched off.
    Thrower& bad = engine.createObject("Bad").addComponent<Thrower>();
    tracer(engine.createObject("Good"), "good");
    LogCapture log(engine.log());
    engine.frame(1 / 60.f);
    engine.frame(1 / 60.f);
    EXPECT_EQ(bad.updates, 2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "good.update"), 2);
    EXPECT_EQ(log.count("Thrower on 'Bad' failed in update: boom"), 2);
}

TEST_F(EngineTest, FixedStepsFollowScaledTime) {
    struct Counter : Component {
        int steps = 0;
        void fixedUpdate() override { ++steps; }
    };
    Counter& c = engine.createObject("C").addComponent<Counter>();
    engine.time().fixedDeltaTime = 0.02f;
    // A frame is shorter than a step, so the remainder has to carry over: 60 frames give 50 steps,
    // and ten frames run none. At half speed the next 60 frames bring 0.5 s, or 25 steps more.
    for (int i = 0; i < 60; ++i) engine.frame(1 / 60.f);
    EXPECT_EQ(c.steps, 50);  // one second of 0.02 s steps
    engine.time().timeScale = 0.5f;
    for (int i = 0; i < 60; ++i) engine.frame(1 / 60.f);
    EXPECT_EQ(c.steps, 75);
}

TEST(TransformTest, EulerAnglesAndHierarchy) {
    Engine engine;
    SceneObject& parent = engine.createObject("P");
    SceneObject& child = engine.createObject("C", &parent.transform());
    parent.transform().setEulerAngles({0.0f, 90.0f, 0.0f});
    child.transform().localPosition = {0.0f, 0.0f, 2.0f};
    // A positive turn about y turns right: forward becomes +x.
    glm::vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    glm::vec3 e = parent.transform().eulerAngles();
    EXPECT_NEAR(e.y, 90.0f, 1e-3f);
    // Angles read back lie within one positive turn, so the -30 put in comes out as 330.
    parent.transform().setEulerAngles({-30.0f, 200.0f, 10.0f});
    e = parent.transform().eulerAngles();
    EXPECT_NEAR(e.x, 330.0f, 1e-3f);
    EXPECT_NEAR(e.y, 200.0f, 1e-3f);
    EXPECT_NEAR(e.z, 10.0f, 1e-3f);
    p = child.transform().position();
    // Keeping the world pose means the local fields must be rewritten, as the parent's turn no
    // longer applies to them.
    child.transform().setParent(nullptr, true);
    EXPECT_NEAR(glm::length(child.transform().position() - p), 0.0f, 1e-5f) << "world pose kept";
    EXPECT_EQ(engine.findObject("C"), &child);
}

TEST(InputTest, AxisSmoothingAndSnap) {
    Input in;
    in.feedKey(KeyCode::RightArrow, true);
    for (int i = 0; i < 10; ++i) in.beginFrame(0.02f);
    EXPECT_NEAR(in.getAxis("Horizontal"), 0.6f, 1e-5f);  // 3 units per second for 0.2 s
    // The raw axis goes straight to full deflection, while the smoothed one is still on its way at
    // 0.6.
    EXPECT_EQ(in.getAxisRaw("Horizontal"), 1.0f);
    in.feedKey(KeyCode::RightArrow, false);
    in.feedKey(KeyCode::LeftArrow, true);
    in.beginFrame(0.02f);
    // The axis stood at 0.6 to the right. Opposite input drops it to 0 and then moves it 3 * 0.02
    // = 0.06 to the left. Without the drop it would read 0.54.
    EXPECT_NEAR(in.getAxis("Horizontal"), -0.06f, 1e-5f) << "reversing jumps to 0 first";
    EXPECT_TRUE(in.getKeyDown(KeyCode::LeftArrow));
    EXPECT_TRUE(in.getKeyUp(KeyCode::RightArrow));
    // The pressed and released flags last for one beginFrame. The next one clears them, while the
    // held state stays until the key is fed as up.
    in.beginFrame(0.02f);
    EXPECT_FALSE(in.getKeyDown(KeyCode::LeftArrow));
    EXPECT_TRUE(in.getKey(KeyCode::LeftArrow));
}

}  // namespace
}  // namespace cs
