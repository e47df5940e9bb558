// Reads arbitrary bytes as system/System.ini through the readers of the text
// settings (spacing, the line-breaking lists, ruby size) and of the text-wait
// icons, whose "pattern#count" values are formatted into frame names and
// loaded. The game folder holds three icon frames (i0.kvf to i2.kvf) so that
// patterns that find files build frame lists too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "core/settings.h"
#include "platform/diagnostics.h"
#include "text/text_icons.h"
#include "text/text_settings.h"

namespace {

using namespace orv;

void MakeGameFolder() {
  char pattern[] = "/tmp/orv_fuzz_ini_XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0 || mkdir("system", 0700) != 0) std::abort();
  Image* frame = CreateBlankImage(2, 2, 0x102030, 255);
  for (const char* name : {"i0.kvf", "i1.kvf", "i2.kvf"})
    if (!frame || !WriteRawImage(frame, name)) std::abort();
  ReleaseImage(&frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    MakeGameFolder();
    SetFailureSink([](const std::string&) {});  // formatted, not written
    return true;
  }();
  (void)ready;
  FILE* ini = std::fopen(kSystemIniPath, "wb");
  if (!ini || std::fwrite(data, 1, size, ini) != size || std::fclose(ini) != 0) std::abort();

  ResetTextSettings();
  LoadTextSettings();
  const TextSettings read = GetTextSettings();
  if (!read.loaded || read.badStart.size() > 256 || read.badEnd.size() > 256) std::abort();
  for (uint32_t code : {0x21u, 0x2Cu, 0x8141u, 0x8142u, 0x8175u, 0x8176u, 0xA1u})
    IsBadStartChar(code), IsBadEndChar(code);

  LoadTextIcons();
  for (int32_t kind : {WaitKindPage, WaitKindLine, WaitKindAuto})
    if (GetTextIconFrames(kind)->frames.size() > 1000) std::abort();
  ReleaseTextIcons();
  return 0;
}
