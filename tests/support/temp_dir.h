// Unique temporary folders for tests. TempDir makes a fresh folder (mkdtemp)
// and removes it with everything in it; TempGameDir also makes it the working
// folder for its lifetime, as the engine plays the game in its working folder.
// File names are given as engine (CP932) paths with '/' or '\' separators and
// are written to disk in UTF-8, like the engine's own disk boundary does.
#pragma once

#include <string>
#include <string_view>

namespace orv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute UTF-8 path of the folder.
  const std::string& path() const { return path_; }
  // Absolute UTF-8 path of a file inside it (name in CP932).
  std::string Path(std::string_view cp932Name) const;
  // Writes bytes to a file (creating its folders); returns its UTF-8 path.
  std::string Write(std::string_view cp932Name, std::string_view bytes) const;
  // Creates a folder (and those above it); returns its UTF-8 path.
  std::string MakeFolder(std::string_view cp932Name) const;
  // The bytes of a file inside the folder; empty when it cannot be read.
  std::string Read(std::string_view cp932Name) const;
  bool Exists(std::string_view cp932Name) const;

 private:
  std::string path_;
};

class TempGameDir : public TempDir {
 public:
  TempGameDir();
  ~TempGameDir();

 private:
  std::string previous_;
};

// Reads a whole file given by its UTF-8 path; empty when it cannot be read.
std::string ReadFileBytes(const std::string& utf8Path);

}  // namespace orv::test
