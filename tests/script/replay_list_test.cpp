// Saved command texts replay only the create commands and the loads of
// images, colours, fonts, texts and files: every other built-in command and
// every script function is refused before anything runs.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "script/command_dispatch.h"
#include "script/command_table.h"
#include "script/script_run_fixture.h"

namespace orv::testing_scripts {
namespace {

// Checks which built-in commands may run again from a saved text, by trying each entry of the
// command table. The fixture replaces all handlers with one that only records the command's name,
// so nothing real is executed and a refused command shows up as an unchanged record. The test
// builds a call for each name, compares the verdict and the run with a handwritten list, and looks
// at the cursor. The mutex guards the record, which handlers write and the test reads.
std::mutex g_ranMutex;
std::vector<std::string> g_ran;

// Stands in for every handler: records the command's name and consumes the statement.
size_t RecordingHandler(CommandCall& call) {
  // One handler serves all commands, so the name is looked up again from the statement at the
  // cursor.
  const BuiltinCommand* command = FindBuiltinCommand(call.text, call.cursor);
  {
    std::lock_guard guard(g_ranMutex);
    g_ran.push_back(command ? std::string(command->name) : "?");
  }
  // Reports the whole text as consumed, which the test sees as a cursor at the end of the text.
  return call.text.size();
}

// Written out by hand so that a change to the replay rule has to be repeated here to pass.
const std::set<std::string> kReplayable = {
    "CreateName",    "CreateAnimation", "CreateProcess",     "CreateColor",   "CreateEffect",
    "CreateFrame",   "CreateTexture",   "CreateClipTexture", "CreateDifferenceTexture",
    "CreateMask",    "CreateStencil",   "CreateSurface",     "CreateMovie",   "CreateCube",
    "CreateSound",   "CreateText",      "CreateWindow",      "CreateCamera",  "CreateChoice",
    "CreateBacklog", "CreateScrollbar", "LoadImage",         "LoadClipImage", "LoadColor",
    "LoadFont",      "LoadText",        "LoadFile",          "UnloadFile"};

class ReplayListTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    const BuiltinCommand* table = BuiltinCommands();
    for (size_t i = 0; i < kBuiltinCommandCount; ++i) {
      // SetCommandHandler hands back the handler it replaces, which is kept with its name for
      // TearDown.
      saved_.push_back({std::string(table[i].name), SetCommandHandler(table[i].name, RecordingHandler)});
    }
    std::lock_guard guard(g_ranMutex);
    g_ran.clear();
  }
  void TearDown() override {
    // The command table outlives the test, so the real handlers must return before other tests use
    // it.
    for (auto& [name, handler] : saved_) SetCommandHandler(name, handler);
    ScriptRunTest::TearDown();
  }
  // Returns a copy, so the caller can inspect it without holding the lock.
  std::vector<std::string> Ran() {
    std::lock_guard guard(g_ranMutex);
    return g_ran;
  }
  std::vector<std::pair<std::string, CommandHandler>> saved_;
};

TEST_F(ReplayListTest, OnlyTheListedCommandsReplay) {
  ScriptContext& context = MainContext();
  const BuiltinCommand* table = BuiltinCommands();
  size_t listed = 0;
  for (size_t i = 0; i < kBuiltinCommandCount; ++i) {
    const std::string name(table[i].name);
    const std::string text = name + "(3,TRUE);";
    const bool replayable = kReplayable.count(name) != 0;
    // Adds 1 for a listed name and 0 otherwise; the total shows at the end whether a listed name
    // is absent from the table.
    listed += replayable;
    EXPECT_EQ(IsReplayableCommandText(text), replayable) << name;
    size_t cursor = 0;
    const size_t before = Ran().size();
    EXPECT_EQ(RunCommandText("top", context, text, cursor, 200), replayable ? 1 : 0) << name;
    const std::vector<std::string> ran = Ran();
    if (replayable) {
      ASSERT_EQ(ran.size(), before + 1) << name;
      EXPECT_EQ(ran.back(), name);
      EXPECT_EQ(cursor, text.size());
    } else {
      EXPECT_EQ(ran.size(), before) << name << " ran from a saved text";
      // A refusal must leave the cursor where it was, at 0.
      EXPECT_EQ(cursor, 0u) << name;
    }
  }
  EXPECT_EQ(listed, kReplayable.size()) << "a listed name is missing from the command table";
  // A script function of the same shape is not a command at all.
  size_t cursor = 0;
  EXPECT_EQ(RunCommandText("top", context, "LoadGameNow(3);", cursor, 200), 0);
  EXPECT_FALSE(IsReplayableCommandText("LoadGameNow(3);"));
  // "Load" is only the beginning of listed names such as "LoadImage", so a partial match must not
  // count.
  EXPECT_FALSE(IsReplayableCommandText("Load(3,TRUE);"));
  EXPECT_FALSE(IsReplayableCommandText(""));
}

}  // namespace
}  // namespace orv::testing_scripts
