/*
 * Gathers what the movie libraries log into the MovieLog current on the calling thread, and turns
 * it into at most one failure line per movie. LogCallback drops anything milder than a warning and
 * hands the rest to the log that a MovieLogScope has put into tLog; without one, errors are
 * reported directly. Under its mutex a MovieLog joins pieces into whole messages, keeps the first
 * and notes damage, until ReportOpenFailure or ReportIfDamaged uses up the single report.
 */
#include "media/movie_log.h"

#include <cstdarg>
#include <cstdio>

#include "media/movie_libraries.h"

namespace orv {
namespace {

thread_local MovieLog* tLog = nullptr;

// "[name] " of the object that logs (its class names it), or "".
std::string Prefix(void* object) {
  if (object == nullptr) return {};
  // The libraries' convention: an object that logs has a pointer to its AVClass as its first
  // member, so the object's address can be read as the address of that pointer.
  const AVClass* cls = *static_cast<const AVClass* const*>(object);
  if (cls == nullptr) return {};
  const char* name = cls->item_name != nullptr ? cls->item_name(object) : cls->class_name;
  return name != nullptr && *name != '\0' ? "[" + std::string(name) + "] " : std::string();
}

void LogCallback(void* object, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) return;  // information and debugging
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  MovieLog* log = tLog;
  if (log != nullptr) {
    log->Add(level, Prefix(object) + text);
  } else if (level <= AV_LOG_ERROR) {
    // No movie asked for this call: said on its own.
    std::string message = Prefix(object) + text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (!message.empty()) ReportFailureWithoutSite("", "", "the movie libraries say: " + message);
  }
}

}  // namespace

MovieLog::MovieLog(std::string_view name) : name_(name), origin_(CurrentFailureOrigin()) {}

void MovieLog::Add(int level, std::string_view message) {
  std::lock_guard<std::mutex> guard(mutex_);
  partial_ += message;
  // A message is complete only at its newline; until then nothing is counted and damaged_ stays as
  // it is.
  if (partial_.empty() || partial_.back() != '\n') return;  // more of this message follows
  while (!partial_.empty() && (partial_.back() == '\n' || partial_.back() == ' ')) partial_.pop_back();
  if (!partial_.empty()) {
    ++messages_;
    if (first_.empty()) first_ = partial_;
  }
  partial_.clear();
  // Warnings while a movie is opened are often about well-formed files
  // ("estimating duration from bitrate"); while it is read they are not.
  if (level <= AV_LOG_ERROR || opened_) damaged_ = true;
}

void MovieLog::NoteReadError(std::string_view what) {
  std::lock_guard<std::mutex> guard(mutex_);
  damaged_ = true;
  if (first_.empty()) first_ = std::string(what);
}

void MovieLog::Opened() {
  std::lock_guard<std::mutex> guard(mutex_);
  opened_ = true;
}

void MovieLog::ReportOpenFailure(std::string_view reason) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (reported_) return;
  // Also silences ReportIfDamaged, which the source's destructor calls after a failed open.
  reported_ = true;
  std::string line(reason);
  if (!first_.empty()) line += " (" + first_ + ")";
  ReportFailureAt(origin_, name_, line);
}

void MovieLog::ReportIfDamaged() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (reported_ || !damaged_) return;
  reported_ = true;
  std::string line = "the movie is damaged";
  if (!first_.empty()) line += ": " + first_;
  if (messages_ > 1) line += " (and " + std::to_string(messages_ - 1) + " more messages of the movie libraries)";
  ReportFailureAt(origin_, name_, line);
}

// Keeping the previous log lets scopes nest: the inner one hands the thread back to the outer.
MovieLogScope::MovieLogScope(MovieLog* log) : saved_(tLog) { tLog = log; }

MovieLogScope::~MovieLogScope() { tLog = saved_; }

void InstallMovieLog() { Av().av_log_set_callback(LogCallback); }

}  // namespace orv
