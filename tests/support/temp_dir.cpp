/*
 * Gives each test a private folder on disk and undoes every trace of it afterwards. Names pass
 * through Path, which turns backslashes into slashes and CP932 into UTF-8, before they reach the
 * file system. Code that adds files, changes the working folder or removes the tree then drops the
 * engine's cached folder listings, so that a later lookup can't answer from an old one.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/disk_path.h"
#include "platform/cp932.h"

namespace orv::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-test-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(buffer.data()).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  InvalidateDiskListings();
}

std::string TempDir::Path(std::string_view cp932Name) const {
  return path_ + "/" + Cp932ToUtf8(BackslashesToSlashes(cp932Name));
}

std::string TempDir::Write(std::string_view cp932Name, std::string_view bytes) const {
  std::string full = Path(cp932Name);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so that a failed final flush is caught too.
  if (!out) throw std::runtime_error("cannot write " + full);
  InvalidateDiskListings();
  return full;
}

std::string TempDir::MakeFolder(std::string_view cp932Name) const {
  std::string full = Path(cp932Name);
  std::filesystem::create_directories(full);
  InvalidateDiskListings();
  return full;
}

std::string TempDir::Read(std::string_view cp932Name) const { return ReadFileBytes(Path(cp932Name)); }

bool TempDir::Exists(std::string_view cp932Name) const { return std::filesystem::exists(Path(cp932Name)); }

TempGameDir::TempGameDir() {
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path());
  InvalidateDiskListings();
}

TempGameDir::~TempGameDir() {
  std::error_code ec;
  // Runs before ~TempDir, so the process has left the folder by the time it is removed.
  std::filesystem::current_path(previous_, ec);
  InvalidateDiskListings();
}

std::string ReadFileBytes(const std::string& utf8Path) {
  std::ifstream in(utf8Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace orv::test
