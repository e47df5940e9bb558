#include <string>

#include "platform/cp932.h"
#include "core/variable_store.h"

namespace orv {
namespace {

// Characters a bare variable name may hold: letters, digits, '_' and any
// non-ASCII character (double-byte characters and half-width kana).
bool IsPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); i = NextCharPos(name, i)) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
    if (!ok) return false;
  }
  return true;
}

// Character-aware search for an ASCII needle.
bool ContainsText(std::string_view text, std::string_view needle) {
  for (size_t i = 0; i + needle.size() <= text.size(); i = NextCharPos(text, i))
    if (text.substr(i, needle.size()) == needle) return true;
  return false;
}

}  // namespace

int MarkImageSeen(std::string_view fileName) {
  if (fileName.size() <= 5) return 0;
  std::string_view tail = fileName.substr(fileName.size() - 4);
  bool knownExtension = EqualsNoCase(tail, ".jpg") || EqualsNoCase(tail, ".png") || EqualsNoCase(tail, ".bmp");
  std::string_view stem = knownExtension ? fileName.substr(0, fileName.size() - 4)
                                         : CutOnCharBoundary(fileName, fileName.size() - 1);
  size_t slash = FindLastChar(stem, '/');
  std::string_view base = slash == std::string_view::npos ? stem : stem.substr(slash + 1);
  if (ContainsText(fileName, "thum")) return 1;
  if (!(base.starts_with("ev") || base.starts_with("bg") || base.starts_with("obj") || base.starts_with("img")))
    return 1;
  // The file name is never evaluated: the variable is set directly, with the
  // effect "#<base>=TRUE" has, and only when the base is a plain name.
  if (!IsPlainName(base)) return 1;
  UpdateVariable("#" + std::string(base), [](ScriptVariable& v) {
    v.type = kVarNumber;
    v.value = 1;
    v.text.clear();
  });
  return 1;
}

}  // namespace orv
