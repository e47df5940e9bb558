// Node paths and disk names from scripts: arbitrary bytes, split at 0xFF
// (never part of a Shift-JIS character) into a name, a scope and a pattern,
// go through the node-path builder, the component matcher, the conversion of
// engine paths to disk paths and the check of where a script may write.
// Whatever the write check accepts must stay inside the game folder or the
// save folder and must not name a link: the game folder holds a link to a
// folder outside it, a link back up to its parent, and a few folders to
// resolve names against.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/disk_path.h"
#include "core/settings.h"
#include "platform/diagnostics.h"
#include "core/write_path.h"
#include "scene/node_path.h"
#include "script/node_path.h"

namespace {

using namespace orv;

std::string gGame, gSave;

std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Inside(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

void MakeFolders() {
  char base[] = "/tmp/orv_fuzz_paths_XXXXXX";
  if (!mkdtemp(base)) std::abort();
  const std::string root = base;
  for (const char* folder : {"/game", "/game/data", "/game/Data/Sub", "/outside", "/save"})
    mkdir((root + folder).c_str(), 0700);
  if (symlink((root + "/outside").c_str(), (root + "/game/link").c_str()) != 0 ||
      symlink("..", (root + "/game/data/up").c_str()) != 0 || chdir((root + "/game").c_str()) != 0)
    std::abort();
  gGame = Real(root + "/game");
  gSave = Real(root + "/save");
  SetSaveFolder(gSave);
}

// The folder a write of path would land in: its nearest existing folder,
// resolved (links followed), as the engine resolves names on the disk.
std::string LandingFolder(const std::string& path) {
  std::string folder = path;
  for (;;) {
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    const std::string real = Real(ResolveDiskPath(folder));
    if (!real.empty() || folder == "." || folder == "/") return real;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    MakeFolders();
    SetFailureSink([](const std::string&) {});  // formatted, not written
    return true;
  }();
  (void)ready;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\xFF');
  const std::string_view name = input.substr(0, first);
  const std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  const size_t second = rest.find('\xFF');
  const std::string_view scope = rest.substr(0, second);
  const std::string_view pattern = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

  std::string path;
  // (A name ">" gives an empty path, which the commands take as no node.)
  if (BuildNodePath(name, path, scope) && path.size() >= kNodePathSize) std::abort();
  for (std::string_view p = pattern; !p.empty();) {
    const size_t slash = p.find('/');
    ComponentMatches(name, p.substr(0, slash));
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }

  DiskPathFromEngine(name);
  ResolveDiskPath(name);
  const std::string checked = CheckedWritePath(name);
  if (!checked.empty()) {
    if (checked.size() >= 260 || checked.find('\0') != std::string::npos) std::abort();
    const std::string landing = LandingFolder(checked);
    if (landing.empty() || !(Inside(landing, gGame) || Inside(landing, gSave))) std::abort();
    // Nor may the write replace a link's target: the last component is no link.
    struct stat last;
    if (lstat(ResolveDiskPath(checked).c_str(), &last) == 0 && S_ISLNK(last.st_mode)) std::abort();
  }
  return 0;
}
