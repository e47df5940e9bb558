// The field conventions of saved node records and the names of generated images.
#include <cstdio>

#include "platform/byte_reader.h"
#include "scene/node_record.h"

namespace orv {

void WriteRecordString(ByteWriter& out, std::string_view text) {
  // A zero inside the text would end it early on reading: the text is cut there.
  out.Bytes(text.substr(0, text.find('\0')));
  out.U32(0);
}

bool ReadRecordString(ByteReader& in, std::string& out, size_t limit) {
  out.clear();
  const size_t at = in.pos();
  const std::string_view rest = in.View(in.remaining());
  const size_t length = rest.find('\0');
  if (!in.ok() || length == std::string_view::npos || length > limit) {
    in.Fail();
    return false;
  }
  in.Seek(at);
  out.assign(in.View(length));
  if (in.U32() != 0) in.Fail();
  return in.ok();
}

bool ReadRecordFlag(ByteReader& in, bool& present) {
  const uint32_t flag = in.U32();
  if (!in.ok() || flag > 1) {
    in.Fail();
    return false;
  }
  present = flag == 1;
  return true;
}

std::string GeneratedImageName(int slot, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "images\\%04d_%04d.kvf", slot, index);
  return name;
}

bool IsGeneratedImageName(std::string_view name, int slot) {
  // "images\SSSS_IIII.kvf": the slot's four digits, four digits of index below 1000.
  if (name.size() != 20 || name.substr(0, 7) != "images\\" || name.substr(16) != ".kvf" || name[11] != '_') return false;
  int index = 0;
  for (size_t i : {12u, 13u, 14u, 15u}) {
    if (name[i] < '0' || name[i] > '9') return false;
    index = index * 10 + (name[i] - '0');
  }
  return index < kMaxGeneratedImages && name == GeneratedImageName(slot, index);
}

}  // namespace orv
