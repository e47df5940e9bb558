// kvapack: the archive tool for game authors.
//
//   kvapack pack [-z] [--plain] [--key1 N] [--key2 N] <folder> <archive.kva>
//       Packs every file below <folder>; entry names are relative to it. Name
//       the archive after the folder the scripts use ("bg" -> bg.kva).
//       -z compresses every entry; --plain leaves the data unscrambled.
//   kvapack wrap <input> <output> [--key NAME]
//   kvapack unwrap <input> <output> [--key NAME]
//       KVSF container; the key comes from the base name of the container file
//       (the output of wrap, the input of unwrap) unless --key names another.
//   kvapack list <archive.kva>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvapack.h"
#include "platform/cp932.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kvapack pack [-z] [--plain] [--key1 N] [--key2 N] <folder> <archive.kva>\n"
               "       kvapack wrap <input> <output> [--key NAME]\n"
               "       kvapack unwrap <input> <output> [--key NAME]\n"
               "       kvapack list <archive.kva>\n");
  return 2;
}

bool ParseKey(const char* text, int32_t& out) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 0);
  if (!end || *end || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> positional;
  orv::kvapack::PackOptions options;
  std::string keyName;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-z") {
      options.compress = true;
    } else if (a == "--plain") {
      options.scramble = false;
    } else if ((a == "--key1" || a == "--key2") && i + 1 < argc) {
      if (!ParseKey(argv[++i], a == "--key1" ? options.key1 : options.key2)) return Usage();
    } else if (a == "--key" && i + 1 < argc) {
      keyName = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  std::string error;
  bool ok = false;
  if (command == "pack" && positional.size() == 2) {
    ok = orv::kvapack::PackFolder(positional[0], positional[1], options, &error);
  } else if (command == "wrap" && positional.size() == 2) {
    ok = orv::kvapack::WrapFile(positional[0], positional[1], keyName, &error);
  } else if (command == "unwrap" && positional.size() == 2) {
    ok = orv::kvapack::UnwrapFile(positional[0], positional[1], keyName, &error);
  } else if (command == "list" && positional.size() == 1) {
    std::vector<orv::kvapack::ListedEntry> entries;
    bool compressed = false, scrambled = false;
    ok = orv::kvapack::ListArchive(positional[0], entries, &compressed, &scrambled, &error);
    if (ok) {
      std::printf("%zu entries%s%s\n", entries.size(), compressed ? ", compressed" : "", scrambled ? ", scrambled" : "");
      for (const auto& e : entries)
        std::printf("%10d %10d %10d  %s\n", e.offset, e.storedSize, e.unpackedSize, orv::Cp932ToUtf8(e.name).c_str());
    }
  } else {
    return Usage();
  }
  if (!ok) {
    std::fprintf(stderr, "kvapack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
