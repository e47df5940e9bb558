// CreateSound and the sound verbs run by scripts on the real script threads,
// against a real scene tree; the mixer's output goes to the in-memory sink.
#include <gtest/gtest.h>

#include "media/direct_sound.h"
#include "media/sound_channel.h"
#include "scene/node_tree.h"
#include "scene/request_verbs.h"
#include "scene/sound_node.h"
#include "script/scene_script_fixture.h"
#include "support/engine_fixture.h"
#include "support/sound_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Fixture for the sound verbs: each test gets a mixer that writes to memory, a media verb hook
// that leads to SoundMediaVerb, and tone.wav built from 44100 pattern samples. The tests run
// script text through RunStatements and then look at the node's channel directly.
class SoundCommandTest : public SceneScriptTest {
 protected:
  // The base set-up comes first, and the sink is chosen before InitDirectSound. A failed ASSERT
  // here makes gtest skip the test body, but TearDown still runs, so the tear-down must cope with
  // a half-finished set-up.
  void SetUp() override {
    SceneScriptTest::SetUp();
    SetSoundSink(SoundSink::kMemory);
    ASSERT_EQ(InitDirectSound(), 1);
    GetVerbHooks().mediaVerb = SoundMediaVerb;
    Write("tone.wav", test::MakeWave(test::SampleBytes(test::PatternSamples(44100))));
  }
  // Undoes SetUp with the nodes first: their channels hold mixer buffers, so they have to go while
  // DirectSound is still initialised. The sink returns to the device last, after the release.
  void TearDown() override {
    SceneScriptTest::TearDown();  // frees the nodes, and with them their channels
    GetVerbHooks().mediaVerb = nullptr;
    ReleaseDirectSound();
    SetSoundSink(SoundSink::kDevice);
  }
  std::string File(const char* name) { return dir_ + "/" + name; }
  // Gives a null pointer both for a path without a node and for a node without a channel, so tests
  // that care about the difference ask At instead. The pointer is borrowed from the node and must
  // not be used once the node is deleted.
  SoundChannel* Channel(const std::string& path) {
    SceneNode* node = At(path);
    return node ? node->soundChannel.get() : nullptr;
  }
};

TEST_F(SoundCommandTest, CreateSoundMakesANodeOnlyForAChannel) {
  // Two calls succeed and two fail: a file that cannot be found and the lower-case type se both
  // leave no node behind. The name may be given with or without its extension.
  RunStatements("  CreateSound(\"s\", SE, \"" + File("tone") + "\");\n" +
                "  CreateSound(\"missing\", SE, \"" + File("nothing") + "\");\n" +
                "  CreateSound(\"lower\", se, \"" + File("tone") + "\");\n" +
                "  CreateSound(\"v\", VOICE2, \"" + File("tone.wav") + "\");\n");
  SoundChannel* s = Channel("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->state.load(), kSoundReady);
  // The script named the file without an extension; the channel keeps the name that was found,
  // with .wav added.
  EXPECT_EQ(s->path, File("tone.wav"));
  EXPECT_EQ(s->ownerNode, At("s"));
  EXPECT_NE(At("s")->commandText.find(File("tone")), std::string::npos) << At("s")->commandText;
  EXPECT_EQ(At("missing"), nullptr);
  EXPECT_EQ(At("lower"), nullptr);
  ASSERT_NE(Channel("v"), nullptr);
  // The number in VOICE2 does not make a kind of its own: the channel is a plain voice.
  EXPECT_EQ(Channel("v")->kind, kSoundTypeVoice);
}

// Each script leaves its channel in a known state.
TEST_F(SoundCommandTest, VerbsDriveTheChannel) {
  // One row is a list of verbs separated by spaces, sent in order to a fresh channel, with the
  // state and compulsorySuspend value expected at the end. The two are separate: a paused channel
  // that is then suspended still reports kSoundPausing. Resume after a Pause that came before any
  // Play leaves the channel ready and does not start it.
  struct Case {
    const char* verbs;
    uint8_t state;
    int32_t suspend;
  } cases[] = {
      {"Play", kSoundPlaying, 0},
      {"Play Pause CompulsorySuspend", kSoundPausing, 1},
      {"Play Pause Resume", kSoundPlaying, 0},
      {"Pause Resume", kSoundReady, 0},
      {"Play CompulsorySuspend EntrustSuspend Stop", kSoundStopped, 0},
      {"Play Stop Play", kSoundPlaying, 0},
  };
  std::string body;
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "s" + std::to_string(n++);
    body += "  CreateSound(\"" + name + "\", BGM, \"" + File("tone") + "\");\n";
    std::string verbs = c.verbs;
    // Cuts the verbs at the spaces. For "Play Stop Play", 14 characters long, the pieces start at
    // 0, 5 and 10; the last has no space after it, so its end is taken as 14 and the next start,
    // 15, ends the loop.
    for (size_t at = 0; at < verbs.size();) {
      size_t space = verbs.find(' ', at);
      if (space == std::string::npos) space = verbs.size();
      body += "  Request(\"" + name + "\", \"" + verbs.substr(at, space - at) + "\");\n";
      at = space + 1;
    }
  }
  RunStatements(body);
  // Counting starts again from 0 so that s0, s1 and so on meet the same rows as when the script
  // was built.
  n = 0;
  for (const Case& c : cases) {
    SoundChannel* s = Channel("s" + std::to_string(n++));
    ASSERT_NE(s, nullptr) << c.verbs;
    EXPECT_EQ(s->state.load(), c.state) << c.verbs;
    EXPECT_EQ(s->compulsorySuspend.load(), c.suspend) << c.verbs;
  }
}

// Good and bad calls are mixed in one script, so a call that is refused must neither stop the
// statements after it nor disturb values already set.
TEST_F(SoundCommandTest, SettersReadTheirArgumentsAndSkipBadOnes) {
  std::string body;
  for (const char* name : {"s", "t"}) body += std::string("  CreateSound(\"") + name + "\", SE, \"" + File("tone") + "\");\n";
  RunStatements(body +
                "  $down = -100;\n"
                "  SetVolume(\"s\", 0, 500);\n"
                "  SetVolume(\"s\", 0, @$down);\n"
                "  SetVolume(\"s\", 1.5, 100);\n"
                "  SetVolume(\"s\", x, 100);\n"
                "  SetPan(\"s\", 0, -50);\n"
                "  SetFrequency(\"s\", 0, 500);\n"
                "  SetLoop(\"s\", true);\n"
                "  SetLoopPoint(\"s\", 100, 200);\n"
                "  SetLoopPoint(\"t\", 100);\n"
                "  SetStream(\"s\", 500);\n");
  SoundChannel* s = Channel("s");
  ASSERT_NE(s, nullptr);
  // The @ makes the value relative: 500 plus -100 gives 400. The calls with 1.5 and x in the
  // second place are refused, otherwise the volume would have ended at 100.
  EXPECT_EQ(s->volume.load(), 400);
  // The script's pan is multiplied by ten for the buffer, so -50 becomes -500.
  EXPECT_EQ(s->buffer->Pan(), -500);
  // Frequency is given in thousandths of the file's own rate: 500 of 44100 is 22050.
  EXPECT_EQ(s->buffer->Frequency(), 22050u);
  EXPECT_EQ(s->loopCount.load(), -1);
  // Loop points are given in milliseconds and stored in bytes: 100 ms at 44100 frames a second is
  // 4410 frames of 4 bytes. The second value is an end position, not a length, so 200 gives 8820
  // frames.
  EXPECT_EQ(s->loopStart.load(), 4410u * 4);
  EXPECT_EQ(s->loopEnd.load(), 8820u * 4);
  // 500 ms is 22050 frames at the file's rate of 44100. The halved playing frequency set earlier
  // in the script does not enter into the sum.
  EXPECT_EQ(s->playedBytes.load(), 22050u * 4);
  SoundChannel* t = Channel("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->loopStart.load(), t->loopEnd.load()) << "a missing value sets nothing";
}

TEST_F(SoundCommandTest, AVolumeForAPathBeginningWithLessThanLetsAPausedSoundPlayOn) {
  std::string body;
  for (const char* name : {"p", "q"})
    body += std::string("  CreateSound(\"") + name + "\", BGM, \"" + File("tone") + "\");\n  Request(\"" + name +
            "\", \"Play\");\n  Request(\"" + name + "\", \"Pause\");\n";
  // Both sounds are paused and get the same volume; the leading < is the one difference between
  // the calls, and it is not part of the node's name.
  RunStatements(body + "  SetVolume(\"<p\", 0, 300);\n  SetVolume(\"q\", 0, 300);\n");
  for (const char* name : {"p", "q"}) {
    SoundChannel* ch = Channel(name);
    ASSERT_NE(ch, nullptr) << name;
    EXPECT_EQ(ch->volume.load(), 300) << name;
  }
  // Both volumes arrived, so the differing states come from the < alone.
  EXPECT_EQ(Channel("p")->state.load(), kSoundPlaying);
  EXPECT_EQ(Channel("q")->state.load(), kSoundPausing);
}

TEST_F(SoundCommandTest, SoundEffectReadsNumbersOnlyForChorusAndEcho) {
  std::string body;
  for (const char* name : {"lower", "quoted", "echo", "bare", "reverb"})
    body += std::string("  CreateSound(\"") + name + "\", SE, \"" + File("tone") + "\");\n";
  // The effect name is matched with its case: chorus keeps its name but loses its numbers, while a
  // quoted "Chorus" reads them. CAVE is accepted by name and its numbers are ignored.
  RunStatements(body +
                "  SoundEffect(\"lower\", chorus, 10, 20, 30, 5);\n"
                "  SoundEffect(\"quoted\", \"Chorus\", 10, 20, 30, 5);\n"
                "  SoundEffect(\"echo\", Echo, 40, 30, 100, 200);\n"
                "  SoundEffect(\"bare\", Echo);\n"
                "  SoundEffect(\"reverb\", CAVE, 1, 2, 3, 4);\n");
  struct Case {
    const char* node;
    const char* name;
    // These columns are not in script order. Chorus takes mix, depth, feedback, delay, so 10, 20,
    // 30, 5 puts 20 in depth and 30 in feedback; Echo takes mix, feedback, left delay, right
    // delay.
    int32_t wetDry, feedback, left, right, depth, delay;
  } cases[] = {{"lower", "chorus", 0, 0, 0, 0, 0, 0},  {"quoted", "Chorus", 10, 30, 0, 0, 20, 5},
               {"echo", "Echo", 40, 30, 100, 200, 0, 0}, {"bare", "Echo", 0, 0, 0, 0, 0, 0},
               {"reverb", "CAVE", 0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SoundChannel* ch = Channel(c.node);
    ASSERT_NE(ch, nullptr) << c.node;
    const SoundEffectParams& p = ch->effectParams;
    EXPECT_EQ(p.Name(), c.name) << c.node;
    EXPECT_EQ(p.wetDryMix, c.wetDry) << c.node;
    EXPECT_EQ(p.feedback, c.feedback) << c.node;
    EXPECT_EQ(p.leftDelay, c.left) << c.node;
    EXPECT_EQ(p.rightDelay, c.right) << c.node;
    EXPECT_EQ(p.depth, c.depth) << c.node;
    EXPECT_EQ(p.delay, c.delay) << c.node;
    EXPECT_TRUE(ch->hasEffect) << c.node;
  }
}

TEST_F(SoundCommandTest, DeletingTheNodeReleasesTheChannel) {
  // Taken before the sound exists, so the final check compares against whatever the mixer already
  // held and need not assume zero.
  const int buffers = SoundMixer().BufferCount();
  RunStatements("  CreateSound(\"s\", SE, \"" + File("tone") + "\");\n  Request(\"s\", \"Play\");\n" +
                "  $buffers = 1;\n  Delete(\"s\");\n");
  EXPECT_EQ(At("s"), nullptr);
  // The channel's thread has ended and let go of the record, and with it the buffer.
  EXPECT_TRUE(test::WaitUntilTrue([&] { return SoundMixer().BufferCount() == buffers; }));
}

}  // namespace
}  // namespace orv::testing_scripts
