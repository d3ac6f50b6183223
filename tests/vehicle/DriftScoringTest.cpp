// Drift scoring of the controller: the chain from slip samples to money, the
// combo and its swing test, the wall tap, hard hits, and a donut that pays.
//
// Most cases drive the chain without the physics: the private stages are
// reached through VHX_CarControllerV3_TestAccess, and one physics step of the
// chain is DriftFunc (which sees the previous sample) followed by a slip
// sample, as in the controller's step. No frame runs in those cases, so the
// car's own physics step never interferes.

#include "support/CarRig.h"
#include "support/FaultyPreferences.h"

#include "engine/physics/Collision.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_UIDashboardDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace cs::testing {
struct DriftScoringTag;
}  // namespace cs::testing

namespace cs {
template <>
struct VHX_CarControllerV3_TestAccess<testing::DriftScoringTag> {
    // One physics step of the chain with the given rear-right sideways slip and speed.
    static void step(VHX_CarControllerV3& car, float slip, float speed) {
        car.speed = speed;
        car.DriftFunc();
        car.DriftSample(slip);
    }
    static void DriftFunc(VHX_CarControllerV3& car) { car.DriftFunc(); }
};
}  // namespace cs

namespace cs::testing {
namespace {

using Access = VHX_CarControllerV3_TestAccess<DriftScoringTag>;

// A car with "MULT" stored (or not: mult < 0) and 0 money.
struct DriftRig {
    explicit DriftRig(int mult = 1) {
        if (mult >= 0) rig.engine.prefs().setInt("MULT", mult);
        PlayerValues::setValue("PLAYERMONEY", "0");
        car = &rig.spawn();
    }
    int money() { return PlayerValues::playerMoney(); }
    void steps(int n, float slip, float speed) {
        for (int i = 0; i < n; ++i) Access::step(*car, slip, speed);
    }
    CarRig rig;
    VHX_CarControllerV3* car = nullptr;
};

struct LanguageScope {
    explicit LanguageScope(Language l) { LanguageManager::mLanguage = l; }
    ~LanguageScope() { LanguageManager::mLanguage = Language::English; }
};

TEST(DriftChain, StepSequencesAgainstTheScoring) {
    struct Seg { int steps; float slip, speed; int money; };  // money in the store after the segment
    struct Case { const char* name; int mult; std::vector<Seg> segs; float total; int combo; };
    // Slip 0.5 gives driftAngle 0.375; at 80 km/h each scoring step earns
    // 0.375 × 80 × 0.01 = 0.3, at 200 km/h 0.75. A drift's first sample scores
    // nothing and the next step still scores the last sample, so 21 drifting
    // samples score 20 steps.
    const Case cases[] = {
        {"one slip sample earns nothing", 1, {{1, 0.5f, 100.0f, 0}, {70, 0.0f, 100.0f, 0}}, 0.0f, 1},
        {"sliding below 1 km/h earns nothing", 1, {{100, 0.5f, 0.9f, 0}, {70, 0.0f, 0.9f, 0}}, 0.0f, 1},
        {"60 steps of grace keep the chain, the 61st pays",
         1, {{21, 0.5f, 80.0f, 0}, {61, 0.0f, 80.0f, 0}, {1, 0.0f, 80.0f, 6}}, 6.0f, 1},
        {"drifting again inside the grace continues the chain",
         1, {{21, 0.5f, 80.0f, 0}, {50, 0.0f, 80.0f, 0}, {31, 0.5f, 80.0f, 0}, {61, 0.0f, 80.0f, 0},
             {1, 0.0f, 80.0f, 15}}, 15.0f, 1},
        {"without MULT in the store nothing scores", -1, {{200, 0.5f, 100.0f, 0}, {70, 0.0f, 100.0f, 0}}, 0.0f, 0},
        // 70 scoring steps at 200 km/h earn 52.5 of the 50 the combo needs.
        {"a ready chain swinging to the other side rises",
         1, {{72, -0.5f, 200.0f, 0}, {4, 0.5f, 200.0f, 0}}, 0.0f, 2},
        {"a ready chain resuming after a left slide rises at once (-0.375 / 0 = -inf)",
         1, {{72, -0.5f, 200.0f, 0}, {10, 0.0f, 200.0f, 0}, {2, -0.5f, 200.0f, 0}}, 0.0f, 2},
        {"after a right slide it does not (+0.375 / 0 = +inf)",
         1, {{72, 0.5f, 200.0f, 0}, {10, 0.0f, 200.0f, 0}, {2, 0.5f, 200.0f, 0}}, 0.0f, 1},
        {"MULT 3 starts the chain at 3 and rises by 3",
         3, {{72, -0.5f, 200.0f, 0}, {4, 0.5f, 200.0f, 0}}, 0.0f, 6},
    };
    for (const Case& c : cases) {
        DriftRig d(c.mult);
        int i = 0;
        for (const Seg& s : c.segs) {
            d.steps(s.steps, s.slip, s.speed);
            EXPECT_EQ(d.money(), s.money) << c.name << ", after segment " << i++;
        }
        EXPECT_NEAR(d.car->TotalPoints, c.total, 1e-3f) << c.name;
        EXPECT_EQ(d.car->comboCount, c.combo) << c.name;
    }
}

TEST(DriftChain, PayoutRoundsHalvesToEvenAndResetsTheChain) {
    struct Case { float points; int32_t paid; };
    const Case cases[] = {
        {2.5f, 2},
        {3.5f, 4},
        {0.4f, 0},
        {12.75f, 13},
        {1e10f, std::numeric_limits<int32_t>::max()},  // a runaway chain pays the most money can hold
    };
    for (const Case& c : cases) {
        DriftRig d;
        auto& car = *d.car;
        // A chain whose grace has run out: the next step pays it.
        car.DriftPoints = c.points;
        car.continueDriftTime = 0;
        car.comboCount = 4;
        car.pointsToNextCombo = -3.0f;
        car.ComboText = "X4";
        car.walltapQ = 20;
        Access::DriftFunc(car);
        EXPECT_EQ(d.money(), c.paid) << c.points;
        EXPECT_FLOAT_EQ(car.TotalPoints, c.points) << "unrounded, " << c.points;
        EXPECT_EQ(car.DriftPoints, 0.0f) << c.points;
        EXPECT_EQ(car.comboCount, 1) << c.points;
        EXPECT_EQ(car.pointsToNextCombo, 50.0f) << c.points;
        EXPECT_EQ(car.continueDriftTime, 60) << c.points;
        EXPECT_EQ(car.ComboText, "") << c.points;
        EXPECT_EQ(car.walltapQ, 20) << "the payout keeps the wall-tap factor, " << c.points;
    }
}

TEST(DriftChain, ComboRiseAndTextFollowTheSwingTest) {
    struct Case {
        const char* name;
        float prev, angle, toNext;
        int combo;
        float points;
        bool walltap;  // 1 s drifting in a zone at 50 km/h: factor 20
        Language language;
        int comboAfter;
        const char* text;
    };
    const Case cases[] = {
        {"swing while ready", 0.3f, -0.3f, 0.0f, 1, 60.0f, false, Language::English, 2, "Ready For Combo!"},
        {"resume after a left slide: -inf", -0.3f, 0.0f, 0.0f, 1, 60.0f, false, Language::English, 2, "Ready For Combo!"},
        {"resume after a right slide: +inf", 0.3f, 0.0f, 0.0f, 1, 60.0f, false, Language::English, 1, "Ready For Combo!"},
        {"0 / 0 is NaN", 0.0f, 0.0f, 0.0f, 1, 60.0f, false, Language::English, 1, "Ready For Combo!"},
        {"a third of a swing is not one", -0.1f, 0.3f, 0.0f, 1, 60.0f, false, Language::English, 1, "Ready For Combo!"},
        {"not ready yet", 0.3f, -0.3f, 0.5f, 1, 60.0f, false, Language::English, 1, "X1"},
        {"not ready, chain of 1 point", 0.3f, -0.3f, 0.5f, 1, 1.0f, false, Language::English, 1, ""},
        {"15 still rises", 0.3f, -0.3f, 0.0f, 15, 60.0f, false, Language::English, 16, "Ready For Combo!"},
        {"16 is the last factor", 0.3f, -0.3f, 0.0f, 16, 60.0f, false, Language::English, 16, "X16"},
        {"a wall tap never reads ready", 0.3f, 0.3f, 0.0f, 2, 60.0f, true, Language::English, 2, "X40"},
        {"Chinese", 0.3f, 0.3f, 0.0f, 1, 60.0f, false, Language::Chinese, 1, "准备好组合了!"},
    };
    for (const Case& c : cases) {
        DriftRig d;
        LanguageScope language(c.language);
        auto& car = *d.car;
        car.speed = 50.0f;
        car.driftingNow = true;
        car.prevDriftAngle = c.prev;
        car.driftAngle = c.angle;
        car.pointsToNextCombo = c.toNext;
        car.comboCount = c.combo;
        car.DriftPoints = c.points;
        if (c.walltap) {
            car.walltapping = true;
            car.walltappingTime = 1.0f;
        }
        Access::DriftFunc(car);
        EXPECT_EQ(car.comboCount, c.comboAfter) << c.name;
        EXPECT_EQ(car.ComboText, c.text) << c.name;
        const float gain = car.DriftPoints - c.points;
        const float m = c.walltap ? 20.0f : 1.0f;
        EXPECT_NEAR(gain, std::fabs(c.angle) * 50.0f * m * static_cast<float>(c.comboAfter) * 0.01f, 1e-4f)
            << "scored with the combo after the rise, " << c.name;
        if (c.comboAfter != c.combo) {
            EXPECT_NEAR(car.pointsToNextCombo + gain, static_cast<float>(c.comboAfter) * 50.0f, 1e-4f)
                << "the new requirement less this step's gain, " << c.name;
        }
    }
}

TEST(DriftWallTap, TwentyFoldAfterMoreThan034SecondsAbove40Kmh) {
    struct Case { int drifting; float speed; int factor; };
    // 0.02 s steps: after 17 the zone time is 0.34 in single precision, not more.
    const Case cases[] = {
        {17, 50.0f, 1},
        {18, 50.0f, 20},
        {30, 40.0f, 1},
        {30, 40.5f, 20},
    };
    for (const Case& c : cases) {
        DriftRig d;
        auto& car = *d.car;
        car.onTriggerEnter(*d.rig.ground);
        car.driftingNow = true;
        car.driftAngle = 0.375f;
        car.speed = c.speed;
        float before = 0.0f;
        for (int i = 0; i < c.drifting; ++i) {
            before = car.DriftPoints;
            Access::DriftFunc(car);
        }
        EXPECT_EQ(car.walltapQ, c.factor) << c.drifting << " steps at " << c.speed;
        EXPECT_NEAR(car.DriftPoints - before, 0.375f * c.speed * static_cast<float>(c.factor) * 0.01f, 1e-4f)
            << c.drifting << " steps at " << c.speed;
    }

    // The zone time adds up over a pause in the drift; leaving the zone ends it.
    DriftRig d;
    auto& car = *d.car;
    car.onTriggerEnter(*d.rig.ground);
    d.steps(11, 0.5f, 50.0f);  // 10 drifting steps in the zone
    d.steps(6, 0.0f, 50.0f);   // the first still drifts (11), then a pause
    EXPECT_EQ(car.walltapQ, 1);
    d.steps(8, 0.5f, 50.0f);   // 7 more: 18 in all
    EXPECT_EQ(car.walltapQ, 20);
    car.onTriggerExit(*d.rig.ground);
    EXPECT_FALSE(car.walltapping);
    EXPECT_EQ(car.walltappingTime, 0.0f);
    EXPECT_EQ(car.walltapQ, 1);
}

TEST(DriftWallTap, LeavingEitherOfTwoOverlappingZonesEndsIt) {
    DriftRig d;
    auto& car = *d.car;
    auto zone = [&](const char* name, glm::vec3 at) -> SceneObject& {
        SceneObject& o = d.rig.engine.createObject(name);
        o.transform().localPosition = at;
        auto& box = o.addComponent<BoxCollider>();
        box.setSize({8.0f, 4.0f, 8.0f});
        box.setIsTrigger(true);
        o.tag = "WallTap";
        return o;
    };
    SceneObject& a = zone("WallTapA", {1.0f, 1.0f, 0.0f});
    zone("WallTapB", {-1.0f, 1.0f, 0.0f});
    d.rig.run(0.1f);
    ASSERT_TRUE(car.walltapping);
    EXPECT_TRUE(car.RearLeftWheelCollider->isGrounded) << "the zones do not hold the car up";

    car.walltappingTime = 1.0f;
    car.walltapQ = 20;
    a.setActive(false);  // the car is outside A now, still inside B
    d.rig.run(0.1f);
    EXPECT_FALSE(car.walltapping);
    EXPECT_EQ(car.walltappingTime, 0.0f);
    EXPECT_EQ(car.walltapQ, 1);
}

TEST(DriftCollision, AHardHitBanksTheChainAndResetsTheCombo) {
    struct Case { const char* name; float impact; int contacts, layer; bool crashClips, pays; };
    const Case cases[] = {
        {"hard hit", 12.0f, 1, 0, true, true},
        {"at maximumTapForce it is a tap", 10.0f, 1, 0, true, false},
        {"no contact point", 12.0f, 0, 0, true, false},
        {"object on layer 9", 12.0f, 1, 9, true, false},
        {"no crash clips, as the shipped settings", 12.0f, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        DriftRig d;
        auto& car = *d.car;
        d.rig.settings().crashClips = c.crashClips ? std::vector<std::string>{"crash"} : std::vector<std::string>{};
        car.DriftPoints = 12.5f;
        car.continueDriftTime = 30;
        car.comboCount = 3;
        car.pointsToNextCombo = -5.0f;
        car.ComboText = "X3";
        car.walltapQ = 20;
        Collision hit;
        hit.layer = c.layer;
        hit.relativeVelocity = glm::vec3(0.0f, 0.0f, -c.impact);
        for (int i = 0; i < c.contacts; ++i) hit.contacts.push(ContactPoint{});
        car.onCollisionEnter(hit);
        EXPECT_EQ(d.money(), c.pays ? 12 : 0) << c.name;
        EXPECT_EQ(car.DriftPoints, c.pays ? 0.0f : 12.5f) << c.name;
        EXPECT_EQ(car.TotalPoints, c.pays ? 12.5f : 0.0f) << c.name;
        EXPECT_EQ(car.comboCount, c.pays ? 1 : 3) << c.name;
        EXPECT_EQ(car.pointsToNextCombo, c.pays ? 50.0f : -5.0f) << c.name;
        EXPECT_EQ(car.ComboText, c.pays ? "" : "X3") << c.name;
        EXPECT_EQ(car.walltapQ, c.pays ? 1 : 20) << c.name;
        EXPECT_EQ(car.continueDriftTime, c.pays ? 60 : 30) << c.name;
    }

    // With no chain open a hard hit still resets the combo and the wall tap.
    {
        DriftRig d;
        auto& car = *d.car;
        d.rig.settings().crashClips = {"crash"};
        car.comboCount = 5;
        car.pointsToNextCombo = -1.0f;
        car.ComboText = "Ready For Combo!";
        car.walltapQ = 20;
        Collision hit;
        hit.relativeVelocity = glm::vec3(11.0f, 0.0f, 0.0f);
        hit.contacts.push(ContactPoint{});
        car.onCollisionEnter(hit);
        EXPECT_EQ(d.money(), 0);
        EXPECT_EQ(car.comboCount, 1);
        EXPECT_EQ(car.pointsToNextCombo, 50.0f);
        EXPECT_EQ(car.ComboText, "");
        EXPECT_EQ(car.walltapQ, 1);
    }

    // A real wall at 15 m/s: the engine's collision reaches the controller on the car's root.
    {
        DriftRig d;
        auto& car = *d.car;
        d.rig.settings().crashClips = {"crash"};
        SceneObject& wall = d.rig.engine.createObject("Wall");
        wall.transform().localPosition = glm::vec3(0.0f, 1.0f, 10.0f);
        wall.addComponent<BoxCollider>().setSize({20.0f, 2.0f, 1.0f});
        d.rig.run(0.5f);
        car.DriftPoints = 20.0f;
        d.rig.body().setVelocity(car.transform().forward() * 20.0f);
        // The grace is held open, so only the hit can pay the chain.
        d.rig.runUntil(2.0f, [&] {
            car.continueDriftTime = 60;
            return d.money() != 0;
        });
        EXPECT_EQ(d.money(), 20);
    }
}

TEST(DriftChain, AStoreThatFailsThePayoutLosesThatChainOnce) {
    DriftRig d;
    auto& car = *d.car;
    Preferences& memory = d.rig.engine.prefs();
    FaultyPreferences faulty(memory);
    faulty.failWrite = [](const std::string&) { return true; };
    d.rig.engine.setPreferences(&faulty);
    LogCapture log(d.rig.engine.log());
    d.rig.run(2.1f);  // engine start
    car.DriftPoints = 30.0f;
    car.continueDriftTime = 0;
    d.rig.pedals(1.0f, 0.0f);
    d.rig.run(1.0f);
    EXPECT_EQ(car.DriftPoints, 0.0f) << "the chain is closed, not paid again every step";
    EXPECT_EQ(log.count("simulated write failure"), 1);
    EXPECT_GT(car.speed, 5.0f) << "the following physics steps drive the car";
    d.rig.engine.setPreferences(&memory);
}

TEST(DriftChain, ADonutPaysIntoTheMoneyAndTheDashboardShowsTheTotal) {
    CarRig rig;
    rig.engine.prefs().setInt("MULT", 1);
    PlayerValues::setValue("PLAYERMONEY", "25000");
    SceneObject& dash = rig.engine.createObject("Dashboard");
    dash.addComponent<VHX_DashboardInputs>();
    auto& display = dash.addComponent<VHX_UIDashboardDisplay>();
    display.Total = &rig.engine.createObject("Total", &dash.transform()).addComponent<TextLabel>();
    auto& car = rig.spawn();
    rig.run(2.1f);

    // Full throttle and steer for 20 s with a 0.3 s handbrake tap every 3 s,
    // then brake to a stop so the last chain closes.
    int chains = 0;
    float lastTotal = 0.0f;
    auto frame = [&] {
        rig.frame();
        if (car.TotalPoints != lastTotal) ++chains;
        lastTotal = car.TotalPoints;
    };
    rig.pedals(1.0f, 0.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        car.handbrakeInput = std::fmod(static_cast<float>(i) * CarRig::kStep, 3.0f) < 0.3f ? 1.0f : 0.0f;
        frame();
    }
    rig.pedals(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) frame();

    const int earned = PlayerValues::playerMoney() - 25000;
    EXPECT_GT(earned, 0);
    EXPECT_GE(chains, 1);
    EXPECT_EQ(car.DriftPoints, 0.0f) << "no chain left open";
    // Each chain pays its points rounded.
    EXPECT_NEAR(static_cast<float>(earned), car.TotalPoints, 0.5f * static_cast<float>(chains));
    char total[32];
    std::snprintf(total, sizeof total, "Total: %.0f", std::round(car.TotalPoints));
    EXPECT_EQ(display.Total->text(), total);
    std::printf("[ measured ] 20 s donut paid %d money in %d chains (TotalPoints %.2f)\n", earned, chains,
                car.TotalPoints);
}

}  // namespace
}  // namespace cs::testing
