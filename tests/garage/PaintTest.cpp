// The paint panel, the car's paint and rims from the store, the rim models
// and the calipers that follow the steering.

#include "engine/render/MeshRenderer.h"
#include "engine/ui/BoxSlider.h"
#include "garage/CaliperRotator.h"
#include "garage/ColorPicker.h"
#include "garage/PaintMaterials.h"
#include "garage/Visuals.h"
#include "garage/VisualLoader.h"
#include "garage/colorer.h"
#include "support/GarageFixture.h"
#include "vehicle/VHX_CarControllerV3.h"

#include <set>

namespace cs::testing {
namespace {

// Uses the paint panel as a player does and compares three views of the result: the stored
// elements of the AE86, the materials on the car's meshes and the state of the picker. SetUp opens
// the garage and the panel; clicks and picker changes then write to the store and repaint the car.
// The finish number in the store is also the index into the shared body and rim materials, so
// tests can compare material pointers to see which finish is in use.
class PaintTest : public GarageFixture {
protected:
    void SetUp() override {
        openGarage();
        click("GarageCanvas/Menu/PaintButton");
    }
    // The flag also finds inactive objects, so the panel can be reached while it is closed.
    Visuals& panel() { return *engine.findObject("GarageCanvas/Paint", true)->getComponent<Visuals>(); }
    ColorPicker& picker() { return *panel().picker; }
    SceneObject& carShown() { return *cars().currentCar; }
    // Reads the AE86 whatever car is on show, so these tests rely on it being the current one.
    std::string stored(const std::string& name) { return element("AE86", name); }
    // The material on the body's chassis and on the front-left rim.
    std::shared_ptr<Material> bodyMaterial(SceneObject& car) {
        return car.transform().find("Body/Chassis")->object().getComponent<MeshRenderer>()->material;
    }
    // The wheel's first child is the rim model, and that model's first child is the rim mesh; the
    // brake disc comes after it. Right after a model change the old rim is still attached until
    // the frame ends.
    std::shared_ptr<Material> rimMaterial(SceneObject& car) {
        Transform& wheel = *car.transform().find("Wheels/FL");
        return wheel.child(0).child(0).object().getComponent<MeshRenderer>()->material;
    }
};

TEST_F(PaintTest, ChoicesAreStoredAtOnceAndShownOnTheCar) {
    PaintMaterials& paint = paintMaterials(engine);
    // The factory look of the AE86: gloss white body, gloss black rims, model 6.
    EXPECT_EQ(bodyMaterial(carShown()), paint.body[1]);
    EXPECT_EQ(picker().getRGB(), "100.100.100");

    click("GarageCanvas/Paint/Metallic");
    EXPECT_EQ(stored("PAINTTYPE"), "2");
    EXPECT_EQ(bodyMaterial(carShown()), paint.body[2]);

    picker().setColor("10.40.90");  // as the box and sliders do
    EXPECT_EQ(stored("BODYCOLOR"), "10.40.90");
    EXPECT_EQ(stored("RIMSCOLOR"), "1.1.1") << "body mode leaves the rims alone";
    // Colour texts hold percentages, so the 90 in 10.40.90 arrives as 0.9 in the material.
    EXPECT_FLOAT_EQ(bodyMaterial(carShown())->color.b, 0.9f);

    click("GarageCanvas/Paint/Rims");
    // Switching mode has to load the rims' own colour into the picker; otherwise the next change
    // would start from the body's colour.
    EXPECT_EQ(picker().getRGB(), "1.1.1");
    click("GarageCanvas/Paint/Chrome");
    EXPECT_EQ(stored("RIMSPAINTTYPE"), "3");
    EXPECT_EQ(stored("PAINTTYPE"), "2") << "a finish in rims mode stores only the rims'";
    EXPECT_EQ(rimMaterial(carShown()), paint.rims[3]);
    picker().setColor("80.70.10");
    EXPECT_EQ(stored("RIMSCOLOR"), "80.70.10");
    EXPECT_EQ(stored("BODYCOLOR"), "10.40.90");
    EXPECT_FLOAT_EQ(rimMaterial(carShown())->color.r, 0.8f);

    // Dragging in the colour box changes saturation and value and is stored.
    click("GarageCanvas/Paint/Body");
    BoxSlider& box = *engine.findObject("GarageCanvas/Paint/SaturationValue")->getComponent<BoxSlider>();
    box.setNormalizedValue(0.0f);  // no saturation: a grey
    // Read from the store first, so the check fails if the box changes the picker without saving.
    const std::string grey = stored("BODYCOLOR");
    EXPECT_EQ(grey, picker().getRGB());
    const Color c = parseColorText(grey);
    // Exact comparison works because the three channels are parsed from equal whole numbers in the
    // text.
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
}

TEST_F(PaintTest, RimModelsStepWithoutWrappingAndRebuildTheRims) {
    EXPECT_EQ(stored("CURRENTRIMS"), "6");
    click("GarageCanvas/Paint/NextRims");
    EXPECT_EQ(stored("CURRENTRIMS"), "7");
    frame();  // the old rims go at the end of the frame
    for (const char* w : {"Wheels/FL", "Wheels/FR", "Wheels/RL", "Wheels/RR"}) {
        Transform& wheel = *carShown().transform().find(w);
        EXPECT_EQ(wheel.childCount(), 1) << w << " has exactly one rim";
        EXPECT_EQ(wheel.child(0).object().name, "Rims STEEL") << w;
    }
    // Writing to the store behind the panel's back does not reach it while it is open. Switching
    // it off and on makes it read the model number again, so the click steps from 15.
    PlayerValues::replaceElementInDataSet("AE86", "CURRENTRIMS", "15");
    panel().object().setActive(false);
    panel().object().setActive(true);
    click("GarageCanvas/Paint/NextRims");
    EXPECT_EQ(stored("CURRENTRIMS"), "15") << "no wrap at the last model";
    PlayerValues::replaceElementInDataSet("AE86", "CURRENTRIMS", "0");
    panel().object().setActive(false);
    panel().object().setActive(true);
    click("GarageCanvas/Paint/PreviousRims");
    EXPECT_EQ(stored("CURRENTRIMS"), "0") << "no wrap at the first model";
}

TEST_F(PaintTest, PaintSurvivesARestartAndPaintsTheTrackCar) {
    // Body and rims get different finishes and colours, so a mix-up between the two sets of keys
    // would show after the reload.
    click("GarageCanvas/Paint/Matte");
    picker().setColor("20.80.30");
    click("GarageCanvas/Paint/Rims");
    click("GarageCanvas/Paint/Metallic");
    picker().setColor("90.10.10");
    click("GarageCanvas/Paint/NextRims");

    // Another garage visit reads the same store.
    openGarage();
    PaintMaterials& paint = paintMaterials(engine);
    EXPECT_EQ(bodyMaterial(carShown()), paint.body[0]);
    EXPECT_EQ(rimMaterial(carShown()), paint.rims[2]);

    // The car on a track is built from the same store.
    Ref<SceneObject> trackCar = engine.instantiate("CARS/AE86", {0, 0, 0}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(bodyMaterial(*trackCar), paint.body[0]);
    EXPECT_EQ(bodyMaterial(*trackCar)->color, Color(0.2f, 0.8f, 0.3f, 1.0f));
    EXPECT_EQ(rimMaterial(*trackCar), paint.rims[2]);
    EXPECT_EQ(rimMaterial(*trackCar)->color, Color(0.9f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(trackCar->transform().find("Wheels/RR")->child(0).object().name, "Rims STEEL");
}

TEST_F(PaintTest, BadStoredValuesStopTheirStepAndWriteNothing) {
    // The finishes used in these tests are numbered 0 to 3, so 7 has no material. The update
    // throws before it swaps the body material, and the car keeps the one it had.
    PlayerValues::replaceElementInDataSet("AE86", "PAINTTYPE", "7");
    VisualLoader& loader = *carShown().getComponent<VisualLoader>();
    const auto before = bodyMaterial(carShown());
    EXPECT_THROW(loader.UpdateVisuals(), std::out_of_range);
    EXPECT_EQ(bodyMaterial(carShown()), before);

    // A valid finish goes back in first, which leaves the rims' colour, with its empty middle
    // number, as the one bad value.
    PlayerValues::replaceElementInDataSet("AE86", "PAINTTYPE", "1");
    PlayerValues::replaceElementInDataSet("AE86", "RIMSCOLOR", "12..3");
    click("GarageCanvas/Paint/Rims");  // the picker refuses the text: nothing is rewritten
    EXPECT_EQ(stored("RIMSCOLOR"), "12..3");
}

TEST_F(PaintTest, EveryRimModelBuildsAndDiffersFromTheOthers) {
    // Each model is reduced to its triangle count and a rounded sum over its vertices. insert()
    // reports false for a pair already in the set, which is how two models of the same shape are
    // caught.
    std::set<std::pair<int, float>> shapes;
    for (int i = 0; i < 16; ++i) {
        Ref<SceneObject> rim = engine.instantiate("RIMS/AE86/" + std::to_string(i), {0, 0, 0}, glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(rim) << i;
        // The mesh is taken from child 0 below, so a model without children has to stop the test
        // here.
        ASSERT_GE(rim->transform().childCount(), 2) << i << ": the rim and the brake disc";
        const Mesh& mesh = *rim->transform().child(0).object().getComponent<MeshRenderer>()->mesh;
        EXPECT_GT(mesh.triangleCount(), 100) << i;
        // Two models with the same triangle count and the same spread of
        // their surface would look alike.
        float spread = 0.0f;
        // The absolute value keeps the products of opposite quadrants from cancelling out on a
        // round, symmetrical rim.
        for (const Vertex& v : mesh.vertices) spread += std::abs(v.position.y * v.position.z) + v.position.x;
        EXPECT_TRUE(shapes.insert({mesh.triangleCount(), std::round(spread * 100.0f)}).second) << i << " looks like another";
    }
}

TEST_F(PaintTest, FrontCalipersTurnWithTheSteeringAndRearOnesStay) {
    CaliperRotator& rims = *carShown().getComponent<CaliperRotator>();
    VHX_CarControllerV3& car = *carShown().getComponent<VHX_CarControllerV3>();
    car.caliperRotationAngle = 25.0f;
    engine.showHeadless = true;  // the calipers follow only while something looks
    // Called directly instead of through frame(), so nothing else can change the steering angle
    // between setting it and reading the result. Both front calipers are expected at the same 25
    // degrees, not mirrored.
    rims.update();
    EXPECT_NEAR(rims.fl->transform().localEulerAngles().y, 25.0f, 1e-3f);
    EXPECT_NEAR(rims.fr->transform().localEulerAngles().y, 25.0f, 1e-3f);
    EXPECT_NEAR(rims.rl->transform().localEulerAngles().y, 0.0f, 1e-3f);
    EXPECT_NEAR(rims.rr->transform().localEulerAngles().y, 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(rims.rl->transform().position(), rims.rlW->transform().position()), 0.0f, 1e-5f);
    EXPECT_EQ(rims.rlW->name, "RL");
}

TEST_F(PaintTest, PaintSampleShowsThePickedColourInTheFinishBeingPainted) {
    SceneObject* sample = engine.findObject("PaintSample", true);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->activeInHierarchy()) << "shown with the panel";
    openGarage();
    // Opening the garage again builds a new scene, so the sample has to be looked up afresh; the
    // earlier pointer belongs to the old one.
    sample = engine.findObject("PaintSample", true);
    EXPECT_FALSE(sample->activeInHierarchy()) << "not in the showroom before the panel opens";
    click("GarageCanvas/Menu/PaintButton");
    EXPECT_TRUE(sample->activeInHierarchy());
    const std::shared_ptr<Material> ball =
        sample->transform().find("Ball")->object().getComponent<MeshRenderer>()->material;
    // Cars use the shared materials, so tinting one of those for the sample would recolour the car
    // as well.
    for (const auto& shared : paintMaterials(engine).body) EXPECT_NE(ball, shared) << "its own material";

    picker().setColor("10.40.90");
    // The sample takes over the picker's colour and the finish during a frame, not at the moment
    // of the change.
    frame();
    EXPECT_EQ(ball->color, Color(0.1f, 0.4f, 0.9f, 1.0f));
    EXPECT_EQ(ball->finish, Finish::Gloss) << "the AE86's body finish";
    click("GarageCanvas/Paint/Rims");
    click("GarageCanvas/Paint/Chrome");
    frame();
    EXPECT_EQ(ball->color, parseColorText("1.1.1")) << "the rims' colour";
    EXPECT_EQ(ball->finish, Finish::Chrome);

    click("GarageCanvas/Paint/Close");
    EXPECT_FALSE(sample->activeInHierarchy()) << "gone with the panel";
}

TEST_F(PaintTest, ColorerColoursItsMaterialFromThePicker) {
    SceneObject& o = engine.createObject("Preview");
    colorer& preview = o.addComponent<colorer>();
    // Starts black, so the expected colour can come from nowhere but the picker. The component is
    // wired by hand and UpdateColor called directly, without a frame.
    preview.mat = Material::create({0, 0, 0, 1});
    preview.picker = &picker();
    picker().setColor("25.50.75");
    preview.UpdateColor();
    EXPECT_EQ(preview.mat->color, Color(0.25f, 0.5f, 0.75f, 1.0f));
}

}  // namespace
}  // namespace cs::testing
