/*
 * Checks the failure lines of the form "orvanth: site: command: file: reason", first as plain
 * formatting and then as gathered by FailureLines. ScriptSiteScope and CommandSiteScope make a
 * site and a command current for the running thread, ReportFailure reads them, and closing a scope
 * brings back what was current before. A FailureOrigin taken while the scopes are open carries the
 * same facts to ReportFailureAt after they have closed.
 */
#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/failure_lines.h"

namespace orv {
namespace {

TEST(Diagnostics, LineNamesSiteCommandFileAndReason) {
  const std::string script = "chapter main {\r\n  x;\r\n  CreateSound(a, BGM, \"b.ogg\");\r\n}\r\n";
  const size_t at = script.find("CreateSound");
  ScriptSite site{"scripts\\main.txt", script, at, "CreateSound"};
  struct Case {
    const ScriptSite* site;
    std::string command, file, reason, line;
  };
  // An empty command falls back to the site's own "CreateSound", while a given one such as
  // "call_scene" takes its place. An empty part is left out together with its colon.
  const Case cases[] = {
      {&site, "", "b.ogg", "the file does not exist",
       "orvanth: scripts\\main.txt:3: CreateSound: \"b.ogg\": the file does not exist"},
      {&site, "call_scene", "", "no scene \"x\"", "orvanth: scripts\\main.txt:3: call_scene: no scene \"x\""},
      {nullptr, "", "mv/op.mkv", "damaged", "orvanth: \"mv/op.mkv\": damaged"},
      {nullptr, "", "", "no font", "orvanth: no font"},
      // Names are CP932 ("ƒeƒXƒg.ogg"); a library's line ends do not split the line.
      {nullptr, "", "\x83\x65\x83\x58\x83\x67.ogg", "first\nsecond\r", "orvanth: \"テスト.ogg\": first second "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFailure(c.site, c.command, c.file, c.reason), c.line);
  EXPECT_EQ(LineOfOffset(script, 0), 1u);
  EXPECT_EQ(LineOfOffset(script, script.size() + 10), 5u);
}

TEST(Diagnostics, SitesNestPerThreadAndComeBack) {
  test::FailureLines lines;
  const std::string outer = "a;\nb;\n", inner = "c;\n";
  ReportFailure("", "", "nowhere");
  {
    ScriptSiteScope site("outer.txt", outer, outer.find('b'));
    CommandSiteScope command("Load");
    ReportFailure("", "f", "one");
    {
      // The nested site hides the command "Load" as well as the outer script, so "two" is reported
      // without a command.
      ScriptSiteScope nested("inner.txt", inner, 0);
      ReportFailure("", "", "two");
      // Another thread runs no statement: it has no site.
      std::thread([] { ReportFailure("", "", "three"); }).join();
    }
    // The outer site is current again, but the command named in the call goes before the scope's
    // "Load".
    ReportFailure("Other", "", "four");
  }
  ReportFailure("", "", "five");
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{
                               "orvanth: nowhere",
                               "orvanth: outer.txt:2: Load: \"f\": one",
                               "orvanth: inner.txt:1: two",
                               "orvanth: three",
                               "orvanth: outer.txt:2: Other: four",
                               "orvanth: five",
                           }));
  ReportFailureWithoutSite("", "", "six");
  EXPECT_EQ(lines.Lines().back(), "orvanth: six");
  {
    // A command run outside any statement (a saved command replayed).
    CommandSiteScope command("CreateTexture");
    ReportFailure("", "g", "seven");
  }
  EXPECT_EQ(lines.Lines().back(), "orvanth: CreateTexture: \"g\": seven");
}

// A failure found after the statement ended (a movie that turns out damaged
// while it plays) still names the line that asked for the file.
TEST(Diagnostics, AnOriginOutlivesItsStatement) {
  test::FailureLines lines;
  FailureOrigin origin;
  {
    const std::string script = "a;\n\nCreateMovie(m);\n";
    ScriptSiteScope site("movies.txt", script, script.find("Create"));
    CommandSiteScope command("CreateMovie");
    origin = CurrentFailureOrigin();
  }
  ReportFailureAt(origin, "m.mkv", "the movie is damaged");
  ReportFailureAt(FailureOrigin{}, "m.mkv", "the movie is damaged");
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{
                               "orvanth: movies.txt:3: CreateMovie: \"m.mkv\": the movie is damaged",
                               "orvanth: \"m.mkv\": the movie is damaged",
                           }));
}

}  // namespace
}  // namespace orv
