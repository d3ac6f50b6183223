// What the curved car bodies cost a drawn frame, against the box bodies
// they replaced, like for like in one run: the garage and the drift track
// with the donut autopilot at each quality level, 1366 × 768. In each run
// the same cars carry both bodies; every block of frames shows one, the next
// the other, so both see the same scene, camera, smoke and machine load.
// The box body is the engine's body without measures (a rounded chassis box
// with arches, lamps and grille boxes, a tapered cabin with a glass band, a
// spoiler box), sized as the car templates sized it before the curved bodies.
// Tyres and rims are the same in both.
//
//   xvfb-run -a -s "-screen 0 1366x768x24" ./build/release/bench/bench_bodies
//
// Each result prints the frame time (median) of both bodies, their ratio,
// the triangles of one car (the near and the far level), the frame's
// triangles, and whether the track frame keeps within the budget: at most
// 15 % above the box bodies.

#include "app/GameSession.h"
#include "app/WindowLoop.h"
#include "bench/support/BenchSession.h"
#include "bench/support/BenchTempDir.h"
#include "content/CarModel.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/render/CarBodyVisual.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1366, kHeight = 768;
constexpr float kStep = cs::GameSession::kFrameStep;
constexpr int kWarmUpFrames = 180;
// Blocks of frames per body, alternating; the first frames after a switch
// are not timed (the meshes the switch brings in are uploaded then).
constexpr int kBlocks = 12, kBlockFrames = 25, kSettleFrames = 3;
// The track frame with the curved bodies may cost this much of the box one.
constexpr double kBudget = 1.15;

const char* const kQualityNames[] = {"high", "medium", "low"};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

int trianglesUnder(cs::SceneObject& root) {
    int n = 0;
    for (cs::MeshRenderer* r : root.getComponentsInChildren<cs::MeshRenderer>()) {
        if (r->mesh && r->object().activeInHierarchy()) n += r->mesh->triangleCount();
    }
    return n;
}

// One car that can show either body.
class BodySwitch {
public:
    explicit BodySwitch(cs::CarBodyVisual& visual) : visual_(visual) {
        cs::Transform& root = visual.transform();
        chassis_ = root.find("Body/Chassis");
        const cs::CarEntry& row = visual.object().getComponent<cs::CarModel>()->entry;
        visual.forcedDetail = 1;
        visual.rebuild();
        farTriangles_ = trianglesUnder(visual.object());
        visual.forcedDetail = 0;  // the cars here are near the camera
        visual.rebuild();
        curved_ = chassisRenderer().mesh;
        curvedTriangles_ = trianglesUnder(visual.object());

        // The box body's parts as the templates made them: a cabin on the
        // lower body, set back by style, and a spoiler on most.
        struct Shape { float lowerHeight, cabinLength, cabinOffset; bool spoiler; };
        const std::string& style = row.bodyStyle;
        const Shape shape = style == "sedan"      ? Shape{0.52f, 0.48f, 0.10f, false}
                            : style == "hatchback" ? Shape{0.52f, 0.50f, 0.35f, false}
                            : style == "wagon"     ? Shape{0.52f, 0.62f, 0.40f, true}
                            : style == "supercar"  ? Shape{0.58f, 0.36f, 0.05f, true}
                                                   : Shape{0.55f, 0.42f, 0.20f, true};
        cs::Engine& engine = visual.engine();
        cs::Transform& body = *root.find("Body");
        const float clearance = row.wheelRadius * 0.55f, lowerH = row.height * shape.lowerHeight;
        const float cabinH = row.height - clearance - lowerH;
        cs::SceneObject& cabin = engine.createObject("Cabin", &body);
        cabin.transform().localPosition = {0.0f, clearance + lowerH + cabinH * 0.5f, -shape.cabinOffset};
        cabin.transform().localScale = {row.width * 0.86f, cabinH, row.length * shape.cabinLength};
        boxParts_.push_back(&cabin);
        if (shape.spoiler) {
            cs::SceneObject& spoiler = engine.createObject("Spoiler", &body);
            spoiler.transform().localPosition = {0.0f, clearance + lowerH + 0.12f, -row.length * 0.46f};
            spoiler.transform().localScale = {row.width * 0.9f, 0.05f, 0.25f};
            boxParts_.push_back(&spoiler);
        }
        const auto paint = chassisRenderer().material;
        const auto measures = visual.measures;
        visual.measures.reset();
        visual.rebuild();  // the box body: chassis mesh, its lamps, cabin, spoiler
        visual.measures = measures;
        box_ = chassisRenderer().mesh;
        boxParts_.push_back(&chassis_->find("Lamps")->object());
        for (cs::SceneObject* part : boxParts_) {
            if (auto* r = part->getComponent<cs::MeshRenderer>()) r->material = paint;
        }
        chassis_->find("Lamps")->object().getComponent<cs::MeshRenderer>()->material =
            chassis_->find("Trim")->object().getComponent<cs::MeshRenderer>()->material;
        curvedParts_ = {&chassis_->find("Glass")->object(), &chassis_->find("Trim")->object()};
        show(true);
        boxTriangles_ = trianglesUnder(visual.object());
        show(false);
    }

    void show(bool box) {
        chassisRenderer().mesh = box ? box_ : curved_;
        for (cs::SceneObject* part : boxParts_) part->setActive(box);
        for (cs::SceneObject* part : curvedParts_) part->setActive(!box);
    }
    int boxTriangles() const { return boxTriangles_; }
    int curvedTriangles() const { return curvedTriangles_; }
    int farTriangles() const { return farTriangles_; }

private:
    cs::MeshRenderer& chassisRenderer() { return *chassis_->object().getComponent<cs::MeshRenderer>(); }

    cs::CarBodyVisual& visual_;
    cs::Transform* chassis_ = nullptr;
    std::shared_ptr<cs::Mesh> curved_, box_;
    std::vector<cs::SceneObject*> boxParts_, curvedParts_;
    int boxTriangles_ = 0, curvedTriangles_ = 0, farTriangles_ = 0;
};

struct Result {
    double boxMs = 0, curvedMs = 0, boxTris = 0, curvedTris = 0;
    int carBox = 0, carCurved = 0, carFar = 0, cars = 0;
};
std::map<std::string, Result> gResults;

void BM_Bodies(benchmark::State& state, const char* scene, const char* autopilot) {
    const int level = static_cast<int>(state.range(0));
    cs::BenchTempDir dir("bodies");
    cs::GameSession game(cs::benchSessionOptions(dir.path, scene, autopilot));
    cs::quietBenchLog(game);
    cs::Engine& engine = game.engine();
    engine.platform().setQualityLevel(level);
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        state.SkipWithError(("no GL, nothing is drawn: " + frames.error()).c_str());
        return;
    }
    game.start();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (!frames.frame(kStep)) {
            state.SkipWithError("the game asked to quit during the warm-up");
            return;
        }
    }
    if (engine.scenes().activeSceneName() != scene) {
        state.SkipWithError(("the scene is " + engine.scenes().activeSceneName() + ", not " + scene).c_str());
        return;
    }
    std::vector<std::unique_ptr<BodySwitch>> cars;
    for (cs::CarBodyVisual* visual : engine.findObjectsOfType<cs::CarBodyVisual>()) {
        if (visual->measures && visual->object().getComponent<cs::CarModel>()) {
            cars.push_back(std::make_unique<BodySwitch>(*visual));
        }
    }
    if (cars.empty()) {
        state.SkipWithError("no car with a body in the scene");
        return;
    }

    cs::Renderer& renderer = engine.system<cs::Renderer>();
    std::vector<double> ms[2], tris[2];
    for (auto _ : state) {
        for (int block = 0; block < 2 * kBlocks; ++block) {
            const int box = block % 2 == 0 ? 1 : 0;
            for (auto& car : cars) car->show(box != 0);
            for (int i = 0; i < kSettleFrames + kBlockFrames; ++i) {
                const auto begin = Clock::now();
                if (!frames.frame(kStep)) {
                    state.SkipWithError("the game asked to quit");
                    return;
                }
                if (i < kSettleFrames) continue;
                ms[box].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                tris[box].push_back(static_cast<double>(renderer.stats().triangles));
            }
        }
    }
    for (auto& car : cars) car->show(false);

    Result r;
    r.boxMs = median(ms[1]);
    r.curvedMs = median(ms[0]);
    r.boxTris = median(tris[1]);
    r.curvedTris = median(tris[0]);
    r.carBox = cars.front()->boxTriangles();
    r.carCurved = cars.front()->curvedTriangles();
    r.carFar = cars.front()->farTriangles();
    r.cars = static_cast<int>(cars.size());
    state.counters["box_ms"] = r.boxMs;
    state.counters["curved_ms"] = r.curvedMs;
    state.counters["ratio"] = r.curvedMs / r.boxMs;
    state.counters["car_tris_box"] = r.carBox;
    state.counters["car_tris_curved"] = r.carCurved;
    state.counters["frame_tris_box"] = r.boxTris;
    state.counters["frame_tris_curved"] = r.curvedTris;
    state.SetLabel(std::string(kQualityNames[level]) + ", " + frames.where() + ", " + frames.rendererName());
    gResults[std::string(scene) + " " + kQualityNames[level]] = r;
}

BENCHMARK_CAPTURE(BM_Bodies, garage, cs::kGarageScene, "")
    ->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Bodies, drift_track, "DriftTrack", "donut")
    ->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void printSummary() {
    std::printf("\n%-22s %9s %9s %6s %10s %10s %10s %12s %12s  %s\n", "scene, quality", "box ms", "curved ms", "ratio",
                "car box", "car curved", "car far", "frame box", "frame curved", "budget (track <= 1.15)");
    for (const auto& [name, r] : gResults) {
        const double ratio = r.boxMs > 0 ? r.curvedMs / r.boxMs : 0.0;
        const bool track = name.rfind("DriftTrack", 0) == 0;
        std::printf("%-22s %9.2f %9.2f %6.3f %10d %10d %10d %12.0f %12.0f  %s\n", name.c_str(), r.boxMs, r.curvedMs, ratio,
                    r.carBox, r.carCurved, r.carFar, r.boxTris, r.curvedTris,
                    !track ? "-" : ratio <= kBudget ? "kept" : "EXCEEDED");
    }
    std::printf("car: triangles of one car's meshes (body, tyres, rims, calipers); frame: triangles drawn per frame, "
                "shadow pass included; medians of %d frames per body in %d alternating blocks\n",
                kBlocks * kBlockFrames, 2 * kBlocks);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
