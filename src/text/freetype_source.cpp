// The glyph source of the program: fontconfig finds the font file for a face
// (through the face table), FreeType reads its glyphs, and HarfBuzz picks the
// font's own vertical forms for the faces of vertical text.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/cp932.h"
#include "platform/diagnostics.h"
#include "text/face_table.h"
#include "text/glyph_source.h"

namespace orv {

namespace {

// One FreeType library, shared by the faces opened from it and closed with
// the last of them. FreeType wants face creation and release serialised.
struct FtLibrary {
  FT_Library library = nullptr;
  std::mutex mutex;
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

struct FontFile {
  std::string family;
  bool kana = false;
  std::string file;
  int index = 0;
  bool embolden = false;  // bold asked for, the family has none
  bool oblique = false;   // italic asked for, the family has none
};

std::mutex fontconfigMutex;

// Family names compare without blanks and case ("VL PGothic", "VLPGothic").
std::string FamilyKey(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != ' ') key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return key;
}

bool HasFamily(FcPattern* match, const std::string& family) {
  const std::string wanted = FamilyKey(family);
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FamilyKey(reinterpret_cast<const char*>(name)) == wanted) return true;
  return false;
}

bool CoversKana(FcPattern* match) {
  FcCharSet* chars = nullptr;
  return FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, 0x3042);
}

// fontconfig's match for the family with the weight and slant; when exact is
// set only a match of that very family counts.
std::optional<FontFile> MatchFamily(const std::string& family, int32_t weight, bool italic, bool exact,
                                    bool needKana) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<FontFile> found;
  FcChar8* file = nullptr;
  if ((!exact || HasFamily(match, family)) && (!needKana || CoversKana(match)) &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FontFile f;
    f.file = reinterpret_cast<const char*>(file);
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) f.family = reinterpret_cast<const char*>(name);
    f.kana = CoversKana(match);
    FcPatternGetInteger(match, FC_INDEX, 0, &f.index);
    int matchedWeight = FC_WEIGHT_REGULAR, matchedSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
    // fontconfig's synthetic rules report the style asked for and mark what
    // must be drawn: embolden, and a shear matrix for the slant.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* shear = nullptr;
    const bool sheared = FcPatternGetMatrix(match, FC_MATRIX, 0, &shear) == FcResultMatch && shear->xy != 0;
    f.embolden = weight >= 600 && (embolden || matchedWeight < FC_WEIGHT_DEMIBOLD);
    f.oblique = italic && (sheared || matchedSlant == FC_SLANT_ROMAN);
    found = f;
  }
  FcPatternDestroy(match);
  return found;
}

// The font file for a face: the table's families, else the face itself when
// installed with kana, else the default families, else fontconfig's match.
std::optional<FontFile> ResolveFace(std::string_view face, int32_t weight, bool italic) {
  std::lock_guard<std::mutex> lock(fontconfigMutex);
  static const bool ready = [] {
#if defined(__SANITIZE_ADDRESS__)
    // fontconfig loses a few bytes while it parses its configuration files:
    // not ours to free, and not to be reported by every test and run.
    __lsan::ScopedDisabler ignoreLibraryLeak;
#endif
    return FcInit() == FcTrue;
  }();
  if (!ready) return std::nullopt;
  std::vector<std::string> families = TableFamilies(face);
  if (families.empty()) {
    std::string_view own = face.substr(!face.empty() && face[0] == '@' ? 1 : 0);
    if (!own.empty())
      if (auto f = MatchFamily(Cp932ToUtf8(own), weight, italic, true, true)) return f;
    families = DefaultFamilies();
  }
  for (const std::string& family : families)
    if (auto f = MatchFamily(family, weight, italic, true, false)) return f;
  std::optional<FontFile> latin = MatchFamily("sans-serif", weight, italic, false, false);
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    constexpr char kInstall[] = "; install fonts-ipafont-gothic and fonts-ipafont-mincho";
    if (latin)
      ReportFailure("", "", "no Japanese font is installed: text is drawn with the font \"" + latin->family + "\"" +
                                kInstall);
    else
      ReportFailure("", "", std::string("no font is installed: no text can be drawn") + kInstall);
  }
  return latin;
}

// Levels 0..64 from FreeType's coverage 0..255.
inline uint8_t Level(uint8_t coverage) { return static_cast<uint8_t>((coverage * 64 + 127) / 255); }

class FreeTypeFace : public GlyphFace {
 public:
  FreeTypeFace(std::shared_ptr<FtLibrary> library, FT_Face face, const FontKey& key, const FontFile& file)
      : library_(std::move(library)), face_(face), file_(file) {
    vertical_ = !key.face.empty() && key.face[0] == '@';
    double winAscent = face->ascender, winDescent = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    } else if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
      winAscent = hhea->Ascender;
      winDescent = -hhea->Descender;
    }
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    if (winAscent + winDescent <= 0) winAscent = units, winDescent = 0;
    if (key.height > 0) {
      ppem_ = key.height * units / (winAscent + winDescent);
      metrics_.height = key.height;
      metrics_.ascent = static_cast<int32_t>(std::lround(winAscent * ppem_ / units));
      metrics_.descent = metrics_.height - metrics_.ascent;
    } else {
      ppem_ = -key.height;
      metrics_.ascent = static_cast<int32_t>(std::lround(winAscent * ppem_ / units));
      metrics_.descent = static_cast<int32_t>(std::lround(winDescent * ppem_ / units));
      metrics_.height = metrics_.ascent + metrics_.descent;
    }
  }

  ~FreeTypeFace() override {
    std::lock_guard<std::mutex> lock(library_->mutex);
    if (shaper_) hb_font_destroy(shaper_);  // lets go of its reference to the face
    FT_Done_Face(face_);
  }

  bool SetSize() { return FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(ppem_ * 64)), 72, 72) == 0; }

  TextMetrics Metrics() const override { return metrics_; }

  bool ReadGlyph(uint32_t code, bool quarterTurn, GlyphBitmap& out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    out = GlyphBitmap{};
    const uint32_t cp = code < 0x80 ? code : (code <= 0xFFFF ? Cp932CodeToUnicode(code) : 0);
    FT_UInt index = cp ? FT_Get_Char_Index(face_, cp) : 0;
    if (vertical_ && code > 0xFF && !quarterTurn && index) index = VerticalForm(cp, index);
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Pos advance = slot->advance.x;
    if (file_.embolden) {
      FT_Outline_EmboldenXY(&slot->outline, 64, 0);
      advance += 64;
    }
    if (file_.oblique) {
      FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
    FT_Matrix turn = {0, -0x10000, 0x10000, 0};  // a quarter counter-clockwise, y up
    int32_t cellX = static_cast<int32_t>((advance + 32) >> 6), cellY = 0;
    if (quarterTurn) {
      FT_Outline_Transform(&slot->outline, &turn);
      cellY = -cellX;
      cellX = 0;
    } else if (vertical_ && code > 0xFF) {
      // Full-width characters of a vertical face turn about the middle of
      // their cell and keep their advance: the script turns the whole text.
      const FT_Pos cx = advance / 2, cy = (metrics_.ascent - metrics_.descent) * 32;
      FT_Outline_Translate(&slot->outline, -cx, -cy);
      FT_Outline_Transform(&slot->outline, &turn);
      FT_Outline_Translate(&slot->outline, cx, cy);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    GlyphMetrics& m = out.metrics;
    m.cellIncX = static_cast<int16_t>(cellX);
    m.cellIncY = static_cast<int16_t>(cellY);
    if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer) {
      m.blackBoxX = m.blackBoxY = 1;
      return true;
    }
    m.blackBoxX = static_cast<int32_t>(bitmap.width);
    m.blackBoxY = static_cast<int32_t>(bitmap.rows);
    m.originX = slot->bitmap_left;
    m.originY = slot->bitmap_top;
    const size_t pitch = static_cast<size_t>(out.Pitch());
    out.levels.assign(pitch * bitmap.rows, 0);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
      uint8_t* dst = out.levels.data() + r * pitch;
      for (unsigned c = 0; c < bitmap.width; ++c) dst[c] = Level(row[c]);
    }
    return true;
  }

 private:
  // The glyph the font draws for cp in vertical text: what its 'vert' and
  // 'vrt2' substitutions make of it (the long vowel mark and the dashes
  // upright, the full stop and comma in the upper right, the small kana
  // shifted), else the usual glyph. With mutex_ held.
  FT_UInt VerticalForm(uint32_t cp, FT_UInt usual) {
    if (!shaper_) {
      {
        std::lock_guard<std::mutex> lock(library_->mutex);  // FT_Reference_Face
        hb_face_t* face = hb_ft_face_create_referenced(face_);
        shaper_ = hb_font_create(face);  // HarfBuzz's own table readers: the glyph slot is left alone
        hb_face_destroy(face);
      }
      if (!shaper_) return usual;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, &cp, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    const hb_script_t script = hb_buffer_get_script(buffer);
    if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
      hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    static const hb_feature_t kVertical[] = {
        {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('v', 'r', 't', '2'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(shaper_, buffer, kVertical, 2);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const FT_UInt form = count == 1 && info[0].codepoint != 0 ? info[0].codepoint : usual;
    hb_buffer_destroy(buffer);
    return form;
  }

  std::shared_ptr<FtLibrary> library_;
  FT_Face face_;
  hb_font_t* shaper_ = nullptr;  // vertical faces, made on the first full-width glyph
  FontFile file_;
  TextMetrics metrics_;
  double ppem_ = 0;
  bool vertical_ = false;
  std::mutex mutex_;
};

class FreeTypeSource : public GlyphSource {
 public:
  std::shared_ptr<GlyphFace> OpenFace(const FontKey& key) override {
    const int32_t weight = key.weight == 0 ? 400 : key.weight;
    std::optional<FontFile> file;
    {
      std::lock_guard<std::mutex> lock(resolvedMutex_);
      const std::string name = key.face + '\0' + std::to_string(weight >= 600) + (key.italic ? "i" : "r");
      auto it = resolved_.find(name);
      if (it == resolved_.end()) it = resolved_.emplace(name, ResolveFace(key.face, weight, key.italic != 0)).first;
      file = it->second;
    }
    if (!file) return nullptr;
    std::shared_ptr<FtLibrary> library = Library();
    if (!library) return nullptr;
    FT_Face face = nullptr;
    {
      std::lock_guard<std::mutex> lock(library->mutex);
      if (FT_New_Face(library->library, file->file.c_str(), file->index, &face) != 0) return nullptr;
    }
    auto glyphs = std::make_shared<FreeTypeFace>(library, face, key, *file);
    if (!glyphs->SetSize()) return nullptr;
    return glyphs;
  }

 private:
  std::shared_ptr<FtLibrary> Library() {
    std::lock_guard<std::mutex> lock(libraryMutex_);
    if (auto library = library_.lock()) return library;
    auto library = std::make_shared<FtLibrary>();
    if (FT_Init_FreeType(&library->library) != 0) {
      library->library = nullptr;
      return nullptr;
    }
    library_ = library;
    return library;
  }

  std::mutex libraryMutex_;
  std::weak_ptr<FtLibrary> library_;
  std::mutex resolvedMutex_;
  std::map<std::string, std::optional<FontFile>> resolved_;
};

}  // namespace

std::shared_ptr<GlyphSource> MakeFreeTypeSource() { return std::make_shared<FreeTypeSource>(); }

ResolvedFont ResolveFontFace(std::string_view face, int32_t weight, int32_t italic) {
  ResolvedFont resolved;
  if (auto f = ResolveFace(face, weight == 0 ? 400 : weight, italic != 0)) {
    resolved.family = f->family;
    resolved.file = f->file;
    resolved.coversKana = f->kana;
    resolved.emboldened = f->embolden;
    resolved.slanted = f->oblique;
  }
  return resolved;
}

}  // namespace orv
