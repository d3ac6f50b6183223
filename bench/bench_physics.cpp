// Cost of one physics step per car: our WheelPhysics cars against Bullet's
// own ray-cast vehicle, 1, 8 and 32 four-wheel cars, on a flat box ground and
// on a triangle-mesh ground of 20,000 triangles. The cars drive slow circles
// so that every wheel stays on the ground and busy. At the end a table gives
// microseconds per car and step for both and their ratio.
//
// Both sides prove that they drove: a result whose cars do not stand on
// their wheels, or did not move from where they started, is an error, not a
// figure. Instructions per car and step (callgrind) come from
// bench/physics_instructions.sh, which runs `bench_physics --steps` modes
// below under valgrind.

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "bench/support/BulletVehicleReference.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <glm/geometric.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kStep = 0.02f;
constexpr float kGroundSize = 400.0f;
constexpr int kMeshCells = 100;  // 100 × 100 cells, two triangles each
constexpr float kSpacing = 40.0f;
constexpr float kSteerDegrees = 10.0f;
constexpr float kTargetSpeed = 8.0f;  // m/s
constexpr float kDriveForce = 900.0f;  // N per rear wheel

enum class Ground { Box = 0, Mesh = 1 };

// A gently rolling grid centred on the origin.
void buildMeshGround(std::vector<glm::vec3>& vertices, std::vector<int>& indices) {
    const int n = kMeshCells + 1;
    const float cell = kGroundSize / static_cast<float>(kMeshCells);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float px = -0.5f * kGroundSize + cell * static_cast<float>(x);
            const float pz = -0.5f * kGroundSize + cell * static_cast<float>(z);
            vertices.push_back({px, 0.05f * std::sin(px * 0.7f) * std::cos(pz * 0.5f), pz});
        }
    }
    for (int z = 0; z < kMeshCells; ++z) {
        for (int x = 0; x < kMeshCells; ++x) {
            const int i = z * n + x;
            indices.insert(indices.end(), {i, i + n, i + 1, i + 1, i + n, i + n + 1});
        }
    }
}

glm::vec3 carStart(int index) {
    // A square grid of cars, far enough apart never to meet.
    const int perRow = 6;
    return {kSpacing * static_cast<float>(index % perRow - perRow / 2),
            0.53f, kSpacing * static_cast<float>(index / perRow - perRow / 2)};
}

struct OurCar {
    cs::RigidBody* body = nullptr;
    std::array<cs::WheelPhysics*, 4> wheels{};
};

OurCar createCar(cs::Engine& engine, const glm::vec3& position) {
    OurCar car;
    cs::SceneObject& root = engine.createObject("Car");
    root.transform().localPosition = position;
    auto& box = root.addComponent<cs::BoxCollider>();
    box.setSize({1.8f, 0.6f, 4.2f});
    box.setCenter({0.0f, 0.2f, 0.0f});
    car.body = &root.addComponent<cs::RigidBody>();
    car.body->setMass(1200.0f);
    car.body->setCenterOfMass({0.0f, -0.1f, 0.0f});
    for (int i = 0; i < 4; ++i) {
        cs::SceneObject& w = engine.createObject("Wheel", &root.transform());
        w.transform().localPosition = {i % 2 == 0 ? -0.8f : 0.8f, -0.1f, i < 2 ? 1.35f : -1.35f};
        auto& wheel = w.addComponent<cs::WheelPhysics>();
        wheel.radius = 0.33f;
        wheel.suspensionDistance = 0.2f;
        wheel.spring = {35000.0f, 4500.0f, 0.5f};
        if (i < 2) wheel.steerAngle = kSteerDegrees;
        car.wheels[static_cast<std::size_t>(i)] = &wheel;
    }
    return car;
}

// Wheels on the ground and distance from the start, summed over the cars:
// what shows that a run drove rather than rested on its chassis.
struct DriveCheck {
    int cars = 0;
    int wheelsDown = 0;     // wheels touching the ground after the last step
    int carsMoved = 0;      // cars driving at least kMinSpeed (on a circle, the distance from the start comes and goes)
    // Empty when every car stood on its four wheels and moved.
    std::string problem(const char* who) const {
        if (wheelsDown < 4 * cars) {
            return std::string(who) + ": only " + std::to_string(wheelsDown) + " of " + std::to_string(4 * cars) +
                   " wheels touch the ground";
        }
        if (carsMoved < cars) {
            return std::string(who) + ": only " + std::to_string(carsMoved) + " of " + std::to_string(cars) +
                   " cars drive";
        }
        return {};
    }
};
constexpr float kMinSpeed = 2.0f;  // m/s; the cars are held near kTargetSpeed

void driveOurs(std::vector<OurCar>& cars) {
    for (OurCar& car : cars) {
        const float torque = glm::length(car.body->velocity()) < kTargetSpeed ? kDriveForce * 0.33f : 0.0f;
        car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = torque;
    }
}

DriveCheck checkOurs(const std::vector<OurCar>& cars) {
    DriveCheck c;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        ++c.cars;
        for (cs::WheelPhysics* w : cars[i].wheels) c.wheelsDown += w->isGrounded() ? 1 : 0;
        c.carsMoved += glm::length(cars[i].body->velocity()) > kMinSpeed ? 1 : 0;
    }
    return c;
}

// Our cars on the chosen ground, ready to step.
struct OurWorld {
    cs::Engine engine;
    std::vector<OurCar> cars;
    OurWorld(Ground ground, int count) {
        engine.log().consoleEnabled = false;
        cs::SceneObject& floor = engine.createObject("Ground");
        if (ground == Ground::Box) {
            floor.transform().localPosition = {0.0f, -0.5f, 0.0f};
            floor.addComponent<cs::BoxCollider>().setSize({kGroundSize, 1.0f, kGroundSize});
        } else {
            std::vector<glm::vec3> vertices;
            std::vector<int> indices;
            buildMeshGround(vertices, indices);
            floor.addComponent<cs::MeshCollider>().setMesh(std::move(vertices), std::move(indices));
        }
        for (int i = 0; i < count; ++i) cars.push_back(createCar(engine, carStart(i)));
    }
    void step() {
        driveOurs(cars);
        engine.frame(kStep);
    }
};

// Bullet's own vehicles on the same ground, driven the same way.
struct BulletWorld {
    cs::BulletVehicleReference world;
    BulletWorld(Ground ground, int count) {
        if (ground == Ground::Box) {
            world.addBoxGround({kGroundSize, 1.0f, kGroundSize}, {0.0f, -0.5f, 0.0f});
        } else {
            std::vector<glm::vec3> vertices;
            std::vector<int> indices;
            buildMeshGround(vertices, indices);
            world.addMeshGround(vertices, indices);
        }
        for (int i = 0; i < count; ++i) world.addCar(carStart(i));
    }
    void step() {
        for (int i = 0; i < world.carCount(); ++i) {
            const float force = world.speed(i) < kTargetSpeed ? kDriveForce : 0.0f;
            // The same steer angle; which way the circle turns does not change the cost.
            world.setDrive(i, force, kSteerDegrees * 3.14159265f / 180.0f, 0.0f);
        }
        world.step(kStep);
    }
    DriveCheck check() const {
        DriveCheck c;
        for (int i = 0; i < world.carCount(); ++i) {
            ++c.cars;
            c.wheelsDown += world.wheelsInContact(i);
            c.carsMoved += world.speed(i) > kMinSpeed ? 1 : 0;
        }
        return c;
    }
};

constexpr int kWarmUpSteps = 100;

void BM_WheelPhysics(benchmark::State& state) {
    const auto ground = static_cast<Ground>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    OurWorld w(ground, count);
    for (int i = 0; i < kWarmUpSteps; ++i) w.step();
    for (auto _ : state) w.step();
    if (std::string problem = checkOurs(w.cars).problem("WheelPhysics"); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // Seconds per car and step (shown with an SI prefix: "4.8u" is 4.8 µs).
    state.counters["per_car"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BulletRaycastVehicle(benchmark::State& state) {
    const auto ground = static_cast<Ground>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    BulletWorld w(ground, count);
    for (int i = 0; i < kWarmUpSteps; ++i) w.step();
    for (auto _ : state) w.step();
    if (std::string problem = w.check().problem("btRaycastVehicle"); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // Seconds per car and step (shown with an SI prefix: "4.8u" is 4.8 µs).
    state.counters["per_car"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void carCounts(benchmark::internal::Benchmark* b) {
    for (int ground : {0, 1}) {
        for (int cars : {1, 8, 32}) b->Args({ground, cars});
    }
    b->ArgNames({"mesh", "cars"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_WheelPhysics)->Apply(carCounts);
BENCHMARK(BM_BulletRaycastVehicle)->Apply(carCounts);

// Prints the usual console report, then one table of both and their ratio.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, or the median when repetitions are asked for
            // (--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
            // interleaves them, so that a load from elsewhere hits both sides).
            if (run.error_occurred) continue;
            if (run.repetitions > 1 && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) continue;
            auto it = run.counters.find("per_car");
            if (it == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const bool ours = name.rfind("BM_WheelPhysics", 0) == 0;
            const auto key = std::make_pair(name.find("mesh:1") != std::string::npos, argument(name, "cars:"));
            (ours ? ours_ : bullet_)[key] = it->second.value * 1e6;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nPhysics step cost per car (µs)\n");
        std::printf("%-6s %5s %12s %12s %8s\n", "ground", "cars", "WheelPhysics", "btRaycastV.", "ratio");
        for (const auto& [key, ours] : ours_) {
            auto other = bullet_.find(key);
            if (other == bullet_.end()) continue;
            std::printf("%-6s %5d %12.2f %12.2f %8.2f\n", key.first ? "mesh" : "box", key.second, ours, other->second,
                        ours / other->second);
        }
    }

private:
    static int argument(const std::string& name, const std::string& label) {
        auto at = name.find(label);
        return at == std::string::npos ? 0 : std::stoi(name.substr(at + label.size()));
    }
    std::map<std::pair<bool, int>, double> ours_;
    std::map<std::pair<bool, int>, double> bullet_;
};

}  // namespace

// `bench_physics --steps ours|bullet box|mesh CARS STEPS`: warms up, then runs
// STEPS steps with callgrind collecting only those (the rest is outside the
// count), and checks that the cars drove. Run it under
// `valgrind --tool=callgrind --collect-atstart=no`.
int countedSteps(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_physics --steps ours|bullet box|mesh CARS STEPS\n");
        return 2;
    }
    const bool ours = std::strcmp(argv[2], "ours") == 0;
    const Ground ground = std::strcmp(argv[3], "mesh") == 0 ? Ground::Mesh : Ground::Box;
    const int cars = std::atoi(argv[4]), steps = std::atoi(argv[5]);
    auto run = [&](auto& w) {
        for (int i = 0; i < kWarmUpSteps; ++i) w.step();
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < steps; ++i) w.step();
        CALLGRIND_TOGGLE_COLLECT;
    };
    std::string problem;
    if (ours) {
        OurWorld w(ground, cars);
        run(w);
        problem = checkOurs(w.cars).problem("WheelPhysics");
    } else {
        BulletWorld w(ground, cars);
        run(w);
        problem = w.check().problem("btRaycastVehicle");
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--steps") == 0) return countedSteps(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
