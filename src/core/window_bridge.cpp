#include "core/window_bridge.h"

#include <cstdio>
#include <mutex>

namespace orv {

// TEMPORARY stand-ins until the string table, the settings reader and the
// platform message box land.
namespace {
std::mutex g_mutex;
std::function<int(const std::string&, const std::string&, uint32_t)> g_answerer;
}  // namespace

std::string LoadEngineString(int id) {
  switch (id) {
    case kStringGameTitle: return "ORVANTH";
    case kStringWindowClass: return "VQ2System";
    default: return std::string();
  }
}

std::string ReadWindowTitle() { return LoadEngineString(kStringGameTitle); }

int ShowWindowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  std::function<int(const std::string&, const std::string&, uint32_t)> answerer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    answerer = g_answerer;
  }
  if (answerer) return answerer(text, caption, style);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return 1;
}

void SetMessageBoxAnswererForTesting(std::function<int(const std::string&, const std::string&, uint32_t)> answerer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answerer = std::move(answerer);
}

}  // namespace orv
