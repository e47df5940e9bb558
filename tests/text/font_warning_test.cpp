// What the program says when the fonts it needs are missing. Each case runs
// in a child process with its own fontconfig set-up, since fontconfig reads
// its configuration once per process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

// Resolves the default face in a child whose fontconfig reads only config;
// returns what the child wrote to stderr.
std::string StderrOfResolvingWith(const test::TempDir& dir, const std::string& config) {
  const std::string configPath = dir.Write("fonts.conf", config);
  const std::string errPath = dir.Path("resolve.err");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("FONTCONFIG_FILE", configPath.c_str(), 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) < 0) _exit(2);
    ResolveFontFace("MS PGothic");
    ResolveFontFace("MS Mincho");  // said once, not per face
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return dir.Read("resolve.err");
}

TEST(FontWarning, NoFontAtAllIsSaidAsSuch) {
  test::TempDir dir;
  const std::string err = StderrOfResolvingWith(
      dir, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.path() + "/cache</cachedir></fontconfig>\n");
  EXPECT_EQ(err,
            "orvanth: no font is installed: no text can be drawn; install fonts-ipafont-gothic and "
            "fonts-ipafont-mincho\n");
}

}  // namespace
}  // namespace orv
