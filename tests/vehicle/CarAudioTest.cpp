// The car's sounds from a driven car, recorded as the game records a run:
// the engine note follows the engine speed, a gear change dips it, tyres
// squeal only past their slip threshold, pause and volume 0 are silent.

#include "engine/audio/AudioSystem.h"
#include "engine/render/Camera.h"
#include "support/AudioAnalysis.h"
#include "support/CarRig.h"
#include "vehicle/TrackControls.h"
#include "vehicle/VHX_CarAudio.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <unistd.h>

namespace cs {
namespace {

using testing::CarRig;

constexpr int kRate = AudioMixer::kDefaultSampleRate;
constexpr std::size_t kFrameSamples = static_cast<std::size_t>(kRate * CarRig::kStep);  // 960

struct Sample {
    float rpm = 0.0f;
    bool changing = false;
    bool running = false;
    CarVoiceParams params;
    float slip[4] = {};
};

class CarAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = std::filesystem::temp_directory_path() /
               ("cs-caraudio-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
        std::string error;
        ASSERT_TRUE(rig.engine.system<AudioSystem>().startRecording(file, &error)) << error;
        car = &rig.spawn("AE86");
        sound = car->object().getComponent<VHX_CarAudio>();
        ASSERT_NE(sound, nullptr);
    }
    // CS_KEEP_AUDIO=1 keeps the recordings in the temporary directory for listening.
    void TearDown() override {
        if (!std::getenv("CS_KEEP_AUDIO")) std::filesystem::remove(file);
    }

    void drive(float seconds) {
        const int n = static_cast<int>(std::lround(seconds / CarRig::kStep));
        for (int i = 0; i < n; ++i) {
            rig.frame();
            Sample s;
            s.rpm = car->engineRPM;
            s.changing = car->changingGear;
            s.running = car->fuelInput > 0.25f;
            s.params = sound->published();
            for (int w = 0; w < 4; ++w) s.slip[w] = rig.wheel(w).totalSlip;
            log.push_back(s);
        }
    }
    std::vector<float> recording() {
        std::string error;
        EXPECT_TRUE(rig.engine.system<AudioSystem>().finishRecording(&error)) << error;
        return testing::readWav(file).left;
    }

    CarRig rig;
    VHX_CarControllerV3* car = nullptr;
    VHX_CarAudio* sound = nullptr;
    std::filesystem::path file;
    std::vector<Sample> log;
};

TEST_F(CarAudioTest, EngineNoteFollowsRpmAndDipsAtEachGearChange) {
    rig.pedals(0.0f, 0.0f);
    drive(2.2f);  // start and idle
    rig.pedals(1.0f, 0.0f);
    drive(9.0f);
    const std::vector<float> x = recording();
    ASSERT_EQ(x.size(), log.size() * kFrameSamples);

    // Pitch over 85 ms windows where the engine runs steadily enough.
    int windows = 0, matched = 0;
    float lowest = 1e9f, highest = 0.0f;
    for (std::size_t i = 3; i + 3 < log.size(); i += 2) {
        const Sample& s = log[i];
        if (!s.running || s.changing || log[i - 3].changing || log[i + 3].changing) continue;
        if (std::fabs(log[i + 2].rpm - log[i - 2].rpm) > 0.04f * s.rpm || s.rpm < 700.0f) continue;
        const float expected = s.rpm / 60.0f * 2.0f;  // a four-cylinder fires twice per turn
        const std::size_t centre = i * kFrameSamples + kFrameSamples / 2;
        const float measured = testing::pitchOf(x, centre - 2048, kRate, 20.0f, 400.0f, 4096);
        ++windows;
        if (std::fabs(measured - expected) <= std::max(3.0f, 0.05f * expected)) ++matched;
        lowest = std::min(lowest, s.rpm);
        highest = std::max(highest, s.rpm);
    }
    ASSERT_GT(windows, 40);
    EXPECT_GE(matched, windows * 9 / 10) << matched << " of " << windows;
    EXPECT_LT(lowest, 1500.0f);   // idle is among them
    EXPECT_GT(highest, 6000.0f);  // and high revs

    // Each gear change: the note dips while the clutch is open.
    int shifts = 0;
    for (std::size_t i = 10; i + 20 < log.size(); ++i) {
        if (!log[i].changing || log[i - 1].changing) continue;
        ++shifts;
        const double before = testing::rms(x, (i - 8) * kFrameSamples, 8 * kFrameSamples);
        const double during = testing::rms(x, (i + 6) * kFrameSamples, 8 * kFrameSamples);
        EXPECT_LT(during, 0.8 * before) << "gear change at frame " << i;
    }
    EXPECT_GE(shifts, 2);
}

TEST_F(CarAudioTest, OnTheRevLimiterTheNoteBounces) {
    // Revving at a standstill: the handbrake holds the clutch open.
    rig.pedals(0.0f, 0.0f);
    drive(2.2f);
    rig.pedals(1.0f, 0.0f, 0.0f, 1.0f);
    drive(4.0f);
    const std::vector<float> x = recording();
    // The last two seconds: the limiter cuts and lets go again and again,
    // and the loudness goes up and down with it.
    int cuts = 0;
    double loudest = 0.0, quietest = 1e9;
    for (std::size_t i = log.size() - 100; i < log.size(); ++i) {
        if (log[i].params.limiter && !log[i - 1].params.limiter) ++cuts;
        const double level = testing::rms(x, i * kFrameSamples, kFrameSamples);
        loudest = std::max(loudest, level);
        quietest = std::min(quietest, level);
    }
    EXPECT_GE(cuts, 4);
    EXPECT_GT(loudest, 1.4 * quietest);
}

TEST_F(CarAudioTest, TyresSquealOnlyPastTheirSlipThreshold) {
    rig.rollAt(16.0f);
    drive(0.6f);  // rolling straight: grip
    rig.pedals(0.6f, 0.0f, 1.0f, 1.0f);
    drive(1.2f);  // handbrake turn: the rear slides
    rig.pedals(0.0f, 0.0f, 0.0f, 0.0f);
    drive(2.5f);  // it gathers itself again
    recording();

    int squealing = 0, quiet = 0;
    for (const Sample& s : log) {
        for (int w = 0; w < 4; ++w) {
            const float squeal = s.params.wheels[static_cast<std::size_t>(w)].squeal;
            if (s.slip[w] <= VHX_WheelCollider::startSlipValue) {
                EXPECT_EQ(squeal, 0.0f) << "slip " << s.slip[w];
                ++quiet;
            } else if (s.slip[w] > VHX_WheelCollider::startSlipValue + 0.1f) {
                EXPECT_GT(squeal, 0.0f) << "slip " << s.slip[w];
                ++squealing;
            }
        }
    }
    EXPECT_GT(squealing, 20);
    EXPECT_GT(quiet, 100);

    // Heard: the tyres alone, replayed through a mixer, sound in the squeal
    // band while they slide and fall silent once they grip.
    AudioMixer mixer(kRate);
    const int slot = mixer.acquireCarSlot();
    std::vector<float> block(2 * kFrameSamples);
    std::vector<double> level;
    for (const Sample& s : log) {
        CarVoiceParams p = s.params;
        p.engineGain = 0.0f;
        p.starter = p.turbo = p.nitrous = p.wind = p.road = p.brake = 0.0f;
        mixer.publishCar(slot, p);
        mixer.render(block.data(), static_cast<int>(kFrameSamples));
        double sum = 0.0;
        for (float v : block) sum += double(v) * v;
        level.push_back(std::sqrt(sum / static_cast<double>(block.size())));
    }
    double sliding = 0.0, gripping = 0.0;
    for (std::size_t i = 5; i < log.size(); ++i) {
        bool any = false, recent = false;
        for (int w = 0; w < 4; ++w) any |= log[i].params.wheels[static_cast<std::size_t>(w)].squeal > 0.3f;
        for (std::size_t k = i - 5; k <= i; ++k) {
            for (int w = 0; w < 4; ++w) recent |= log[k].params.wheels[static_cast<std::size_t>(w)].squeal > 0.0f;
        }
        if (any) sliding = std::max(sliding, level[i]);
        if (!recent) gripping = std::max(gripping, level[i]);
    }
    EXPECT_GT(sliding, 0.02);
    EXPECT_LT(gripping, 0.1 * sliding);
}

TEST_F(CarAudioTest, PauseAndVolumeZeroAreSilentAndResumeBringsTheSoundBack) {
    rig.engine.prefs().setInt("Volume", 80);
    rig.engine.platform().masterVolume = 0.8f;
    SceneObject& buttons = rig.engine.createObject("Pause");
    PauseButton& pause = buttons.addComponent<PauseButton>();
    rig.pedals(0.0f, 0.0f);
    drive(2.5f);
    rig.pedals(0.7f, 0.0f);
    drive(1.0f);
    const std::size_t pausedAt = log.size();
    pause.Pause();
    drive(1.0f);
    const std::size_t resumedAt = log.size();
    pause.Resume();
    drive(1.0f);
    const std::size_t mutedAt = log.size();
    rig.engine.platform().masterVolume = 0.0f;  // the options slider at 0
    drive(0.5f);
    const std::vector<float> x = recording();

    EXPECT_GT(testing::rms(x, (pausedAt - 20) * kFrameSamples, 20 * kFrameSamples), 0.01);
    // From the first frame after the pause (less the 10 ms ramp) every sample is 0.
    for (std::size_t i = (pausedAt + 1) * kFrameSamples; i < resumedAt * kFrameSamples; ++i) {
        ASSERT_EQ(x[i], 0.0f) << "sample " << i;
    }
    EXPECT_GT(testing::rms(x, (resumedAt + 5) * kFrameSamples, 20 * kFrameSamples), 0.01);
    for (std::size_t i = (mutedAt + 1) * kFrameSamples; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << "sample " << i;
}

TEST_F(CarAudioTest, AWallTapThudsAndAHeadOnHitCrunches) {
    // Two walls across the way: one reached slowly, one fast.
    auto wall = [&](float z) {
        SceneObject& w = rig.engine.createObject("Wall");
        w.transform().localPosition = glm::vec3(0.0f, 1.0f, z);
        w.addComponent<BoxCollider>().setSize({20.0f, 2.0f, 1.0f});
    };
    wall(14.0f);
    rig.rollAt(4.0f);
    drive(2.0f);
    const CarVoiceParams tap = sound->published();
    EXPECT_GE(tap.impactSerial, 1u);
    EXPECT_FALSE(tap.impactCrash);

    car->transform().localPosition = glm::vec3(0.0f, 0.0f, -60.0f);
    wall(-20.0f + 0.0f);  // behind the first one, seen from the new place: the car faces +z toward z = -20
    for (int i = 0; i < 25; ++i) {
        rig.body().setVelocity(car->transform().forward() * 22.0f);
        drive(CarRig::kStep);
    }
    drive(1.5f);
    const CarVoiceParams crash = sound->published();
    EXPECT_GT(crash.impactSerial, tap.impactSerial);
    EXPECT_TRUE(crash.impactCrash);
    EXPECT_GT(crash.impactStrength, tap.impactStrength);
    recording();
}

TEST(CarAudioTurbo, WhistleRisesWithBoostAndLiftingOnBoostBlowsOff) {
    CarRig rig;
    rig.stockSave("S15");
    rig.storeElement("S15", "TURBO", 3);
    rig.storeElement("S15", "TURBOMAX", 3);
    std::string error;
    AudioSystem& audio = rig.engine.system<AudioSystem>();
    const auto file = std::filesystem::temp_directory_path() / ("cs-caraudio-" + std::to_string(::getpid()) + "-turbo.wav");
    ASSERT_TRUE(audio.startRecording(file, &error)) << error;
    VHX_CarControllerV3& car = rig.spawn("S15");
    ASSERT_TRUE(car.useTurbo);
    const VHX_CarAudio& sound = *car.object().getComponent<VHX_CarAudio>();
    rig.pedals(0.0f, 0.0f);
    rig.run(2.2f);
    const CarVoiceParams idle = sound.published();
    rig.pedals(1.0f, 0.0f);
    rig.run(2.0f);  // still in first gear: a gear change lifts the throttle
    const CarVoiceParams boost = sound.published();
    EXPECT_LT(idle.turbo, 0.2f);
    EXPECT_GT(boost.turbo, 0.6f);
    EXPECT_EQ(boost.blowSerial, idle.blowSerial);  // no blow-off while the throttle stays open
    rig.pedals(0.0f, 0.0f);
    rig.run(0.1f);
    EXPECT_EQ(sound.published().blowSerial, boost.blowSerial + 1);
    EXPECT_GT(sound.published().blowGain, 0.5f);
    ASSERT_TRUE(audio.finishRecording(&error)) << error;
    if (!std::getenv("CS_KEEP_AUDIO")) std::filesystem::remove(file);
}

TEST_F(CarAudioTest, LoudnessAndStereoFollowTheCamera) {
    SceneObject& eye = rig.engine.createObject("Camera");
    eye.addComponent<Camera>().isMain = true;
    eye.transform().localPosition = glm::vec3(0.0f, 1.5f, -6.0f);  // a chase camera's place, looking along +z
    rig.pedals(0.0f, 0.0f);
    drive(2.5f);  // idling
    const CarVoiceParams behind = sound->published();
    EXPECT_NEAR(behind.pan, 0.0f, 0.05f);
    EXPECT_NEAR(behind.gain, 1.0f, 1e-6f);
    // The left wheels sound left of the right ones.
    EXPECT_LT(behind.wheels[0].pan, behind.wheels[1].pan);

    // A trackside camera with the car passing on its right, further off.
    const std::size_t moved = log.size();
    eye.transform().localPosition = glm::vec3(-25.0f, 1.5f, 0.0f);
    drive(1.0f);
    const CarVoiceParams side = sound->published();
    EXPECT_GT(side.pan, 0.6f);
    EXPECT_LT(side.gain, 0.4f);
    recording();
    const testing::Wav wav = testing::readWav(file);
    const std::size_t from = (moved + 10) * kFrameSamples, n = 30 * kFrameSamples;
    EXPECT_GT(testing::rms(wav.right, from, n), 2.0 * testing::rms(wav.left, from, n));
    EXPECT_LT(testing::rms(wav.right, from, n), testing::rms(wav.right, (moved - 40) * kFrameSamples, n));
}

TEST(CarAudioCatalogue, EveryCarNamesAKnownEngineAndABadOneIsNamed) {
    for (const char* code : {"AE86", "RX7", "GT500", "RWB"}) {
        EXPECT_TRUE(engineLayoutNamed(testing::catalogueCar(code).engineLayout)) << code;
    }
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(defaultDataRoot() / "cars.json"));
    doc["cars"][1]["engineLayout"] = "W16";
    const auto file = std::filesystem::temp_directory_path() / ("cs-cars-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << doc.dump();
    try {
        loadCarCatalogue(file);
        ADD_FAILURE() << "an unknown engine was accepted";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(file.string()), std::string::npos) << what;
        EXPECT_NE(what.find("cars[1]"), std::string::npos) << what;
        EXPECT_NE(what.find("'engineLayout'"), std::string::npos) << what;
    }
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace cs
