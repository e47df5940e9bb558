/*
 * Runs one script statement in a straight line: it reads the three arguments, has the path
 * checked, fills a stream, encodes it unless told not to and writes the disk file, with each early
 * exit going through args.Done().
 */
#include "script/commands_write_file.h"

#include <cstdio>
#include <string>

#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/write_path.h"
#include "platform/cp932.h"
#include "script/set_command_args.h"

namespace orv {

namespace {

bool IsFalseWord(std::string_view word) {
  constexpr std::string_view kFalse = "FALSE";
  if (word.size() != kFalse.size()) return false;
  // Clearing bit 0x20 folds ASCII lower case into upper: "f" (0x66) becomes "F" (0x46).
  for (size_t i = 0; i < word.size(); ++i)
    if ((word[i] & ~0x20) != kFalse[i]) return false;
  return true;
}

}  // namespace

size_t WriteFileCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string name = args.Next(ArgQuoted);
  const std::string text = args.Next(ArgQuoted);
  const std::string flag = args.Next(ArgQuoted);
  // An empty text reads as no text: there is nothing to write.
  if (name.empty() || text.empty()) return args.Done();
  const std::string path = CheckedWritePath(name);
  if (path.empty()) {
    std::fprintf(stderr, "orvanth: WriteFile: \"%s\" is not inside the game or save folder and was not written\n",
                 Cp932ToUtf8(name).c_str());
    return args.Done();
  }
  FileStream stream;
  if (!OpenFileStream(stream, path)) return args.Done();
  stream.SetData(text.data(), text.size());
  // A different size means the stream did not take the text whole, and a cut text must not replace
  // the file.
  if (static_cast<size_t>(stream.size) != text.size()) return args.Done();
  if (!IsFalseWord(flag) && !stream.Encode()) return args.Done();
  WriteDiskFileAtomically(path, stream.Bytes(), static_cast<size_t>(stream.size));
  return args.Done();
}

}  // namespace orv
