#pragma once
// The renderer's frame in named stages, each timed. With
// Renderer::profileStages on, every stage ends by waiting for GL to finish
// it, so that its time is its own (a software renderer draws on worker
// threads); benchmarks turn it on, the game does not.

namespace cs {

struct FrameProfile {
    enum Stage {
        FitShadowVolume,  // the sun's view fitted to what the camera sees
        CollectDraws,     // visible meshes, shadow casters, particles; uploads
        ShadowPass,
        OpaquePass,
        Sky,
        WorldText,
        BlendedPass,      // skid marks and other see-through surfaces
        Particles,        // smoke and dust
        Ui,
        Present,          // scaling to the window and the copy into it
        kStageCount
    };
    double ms[kStageCount] = {};

    static const char* name(int stage) {
        static const char* const names[kStageCount] = {"fit shadow volume", "collect draws", "shadow pass",
                                                       "opaque pass",       "sky",           "world text",
                                                       "blended pass",      "particles",     "ui",
                                                       "present"};
        return stage >= 0 && stage < kStageCount ? names[stage] : "?";
    }
    double total() const {
        double t = 0.0;
        for (double m : ms) t += m;
        return t;
    }
};

}  // namespace cs
