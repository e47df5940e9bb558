// The failures a game author must be able to find: a file that cannot be
// read or decoded, a call that is refused, a keyword a command does not know.
// The engine goes on as before; each such failure writes one line to stderr
// through this one channel, naming where the script was (file and line), the
// command, the file concerned and the reason:
//
//   orvanth: scripts/main.txt:12: CreateSound: "bgm/theme.ogg": the file is not Ogg Vorbis or WAVE
//
// The statement loop marks the statement that runs on a thread (ScriptSite)
// and the dispatcher the command it runs, so that a decoder deep below the
// script layer still names the script line that asked for the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// The statement running on this thread. The views point into the script's
// file slot, which outlives the statement; file is the script's path.
struct ScriptSite {
  std::string_view file;
  std::string_view text;
  size_t offset = 0;
  std::string_view command;  // the built-in command being run, if any
};

// Marks the statement that runs on this thread for as long as it lives; the
// previous site (a statement that runs a statement) comes back afterwards.
class ScriptSiteScope {
 public:
  ScriptSiteScope(std::string_view file, std::string_view text, size_t offset);
  ~ScriptSiteScope();
  ScriptSiteScope(const ScriptSiteScope&) = delete;
  ScriptSiteScope& operator=(const ScriptSiteScope&) = delete;

 private:
  ScriptSite saved_;
};

// Marks the built-in command that runs on this thread (inside the site).
class CommandSiteScope {
 public:
  explicit CommandSiteScope(std::string_view command);
  ~CommandSiteScope();
  CommandSiteScope(const CommandSiteScope&) = delete;
  CommandSiteScope& operator=(const CommandSiteScope&) = delete;

 private:
  std::string_view saved_;
};

// The 1-based line of offset in text.
size_t LineOfOffset(std::string_view text, size_t offset);

// Writes one line for one failure. command (CP932) may be empty: the command
// of the site is named then, if any; file (CP932) is the file the failure is
// about, empty for none; reason is plain text (UTF-8). The script file and
// line come from the site of this thread, when a statement runs on it.
void ReportFailure(std::string_view command, std::string_view file, std::string_view reason);

// The line of a command given a keyword it does not know: what the word is
// for, the word as written (CP932; a word written in quotes carries them, and
// the line says so), the words it knows and what happens instead.
void ReportUnknownKeyword(std::string_view what, std::string_view word, std::string_view known,
                          std::string_view outcome);

// The same line without a site: for failures whose script position is known
// to be elsewhere or meaningless (a movie decoded on its own thread).
void ReportFailureWithoutSite(std::string_view command, std::string_view file, std::string_view reason);

// The line ReportFailure would write (without its line end), for the site given.
std::string FormatFailure(const ScriptSite* site, std::string_view command, std::string_view file,
                          std::string_view reason);

// Where a failure found later (a movie that turns out damaged while it plays)
// was asked for: the script file and line and the command of this thread's
// site, kept as copies.
struct FailureOrigin {
  std::string file;
  size_t line = 0;
  std::string command;
};
FailureOrigin CurrentFailureOrigin();
void ReportFailureAt(const FailureOrigin& origin, std::string_view file, std::string_view reason);

// Where the lines go: stderr, or (tests) a sink that receives each line
// without its line end. A null sink restores stderr. Returns the sink before.
using FailureSink = void (*)(const std::string& line);
FailureSink SetFailureSink(FailureSink sink);

}  // namespace orv
