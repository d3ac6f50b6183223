// End to end, headless: --record-audio writes the run's sound in step with
// game time; an unwritable file stops the run before it starts.

#include "app/GameSession.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

#include "support/AudioAnalysis.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

class RecordAudioTest : public testing::TempDataDirTest {};

TEST_F(RecordAudioTest, AHeadlessDriveIsRecordedFrameByFrame) {
    options.autopilot = "launch";
    options.seconds = 4.0;
    options.recordAudio = dir / "launch.wav";
    {
        GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runToEnd();
        AudioSystem* audio = game.engine().findSystem<AudioSystem>();
        ASSERT_NE(audio, nullptr);
        EXPECT_FALSE(audio->deviceOpen());  // headless: no sound card
        std::string error;
        ASSERT_TRUE(audio->finishRecording(&error)) << error;
        const double seconds = game.engine().time().unscaledTime;
        const testing::Wav wav = testing::readWav(options.recordAudio);
        EXPECT_NEAR(static_cast<double>(wav.left.size()), seconds * wav.sampleRate, 1.0);
        // The garage's idle, then the car starting and driving off: sound throughout the last second.
        EXPECT_GT(testing::rms(wav.left, wav.left.size() - static_cast<std::size_t>(wav.sampleRate), 24000), 0.01);
    }
}

TEST_F(RecordAudioTest, AFileThatCannotBeWrittenStopsTheRun) {
    options.recordAudio = dir / "no" / "such" / "dir" / "x.wav";
    try {
        GameSession game(options);
        ADD_FAILURE() << "the run started";
    } catch (const SessionError& e) {
        EXPECT_EQ(e.exitCode, 1);
        EXPECT_NE(std::string(e.what()).find("x.wav"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace cs
