/*
 * Turns a failure into one line of text and hands it to the installed sink, or else to stderr. The
 * two scope classes keep a per-thread site that the reporting functions read; Format builds the
 * line and Write is the only way out. For a failure found later, CurrentFailureOrigin copies the
 * site while it is valid and ReportFailureAt formats from that copy.
 */
#include "platform/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/cp932.h"

namespace orv {
namespace {

thread_local ScriptSite tSite;  // empty outside a statement

std::mutex& SinkMutex() {
  static std::mutex* mutex = new std::mutex;  // lives past static destruction
  return *mutex;
}
FailureSink gSink = nullptr;  // under SinkMutex

// The sink runs with the mutex held, so it must not report a failure or call SetFailureSink
// itself. In return, once SetFailureSink has come back, no thread is still inside the old sink.
void Write(const std::string& line) {
  std::lock_guard<std::mutex> guard(SinkMutex());
  if (gSink != nullptr) {
    gSink(line);
    return;
  }
  // One write per line, so that lines of several threads never interleave.
  std::string whole = line + "\n";
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

ScriptSiteScope::ScriptSiteScope(std::string_view file, std::string_view text, size_t offset) : saved_(tSite) {
  // The command starts empty, so a nested statement does not inherit the outer one's command; the
  // destructor brings back both.
  tSite = ScriptSite{file, text, offset, {}};
}

ScriptSiteScope::~ScriptSiteScope() { tSite = saved_; }

CommandSiteScope::CommandSiteScope(std::string_view command) : saved_(tSite.command) { tSite.command = command; }

CommandSiteScope::~CommandSiteScope() { tSite.command = saved_; }

size_t LineOfOffset(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

namespace {

// Each empty part drops out with its punctuation, and siteLine is ignored without a siteFile.
// Names are converted from CP932, while reason is appended as it is and so must already be UTF-8.
std::string Format(std::string_view siteFile, size_t siteLine, std::string_view command, std::string_view file,
                   std::string_view reason) {
  std::string line = "orvanth: ";
  if (!siteFile.empty()) {
    line += Cp932ToUtf8(siteFile);
    line += ':';
    line += std::to_string(siteLine);
    line += ": ";
  }
  if (!command.empty()) {
    line += Cp932ToUtf8(command);
    line += ": ";
  }
  if (!file.empty()) {
    line += '"';
    line += Cp932ToUtf8(file);
    line += "\": ";
  }
  line += reason;
  // One line: a line end inside a reason (a library's message) would split it.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

}  // namespace

std::string FormatFailure(const ScriptSite* site, std::string_view command, std::string_view file,
                          std::string_view reason) {
  if (site == nullptr) return Format({}, 0, command, file, reason);
  const size_t line = site->file.empty() ? 0 : LineOfOffset(site->text, site->offset);
  return Format(site->file, line, command.empty() ? site->command : command, file, reason);
}

FailureOrigin CurrentFailureOrigin() {
  FailureOrigin origin;
  // Copied into strings, because the site's views need not outlive the statement.
  origin.file = std::string(tSite.file);
  if (!origin.file.empty()) origin.line = LineOfOffset(tSite.text, tSite.offset);
  origin.command = std::string(tSite.command);
  return origin;
}

void ReportFailureAt(const FailureOrigin& origin, std::string_view file, std::string_view reason) {
  Write(Format(origin.file, origin.line, origin.command, file, reason));
}

void ReportFailure(std::string_view command, std::string_view file, std::string_view reason) {
  // Outside a statement the site names no file, but a command may still run
  // (a saved command text replayed by a load).
  Write(FormatFailure(&tSite, command, file, reason));
}

void ReportUnknownKeyword(std::string_view what, std::string_view word, std::string_view known,
                          std::string_view outcome) {
  std::string reason = "the " + std::string(what) + " " + Cp932ToUtf8(word);
  if (!word.empty() && word.front() == '"') reason += " (its quotes are part of the word here)";
  reason += " is none of " + std::string(known) + ": " + std::string(outcome);
  // The empty command lets FormatFailure fall back to the command of the site.
  ReportFailure("", "", reason);
}

void ReportFailureWithoutSite(std::string_view command, std::string_view file, std::string_view reason) {
  Write(FormatFailure(nullptr, command, file, reason));
}

FailureSink SetFailureSink(FailureSink sink) {
  std::lock_guard<std::mutex> guard(SinkMutex());
  FailureSink before = gSink;
  gSink = sink;
  return before;
}

}  // namespace orv
