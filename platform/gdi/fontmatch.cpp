/*
 * Answers cairo's font selection and character coverage from a saved file of fontconfig results,
 * and asks fontconfig only for what the file lacks. ParseFontMatches and FormatFontMatches convert
 * between the file's tab-separated lines and FontMatches. Store is a single instance behind one
 * mutex: it caches cairo faces per selection and coverage per family, reads the file once, and
 * tries to rewrite it after each new answer. Saved results are keyed by process name, locale and
 * desktop variables plus the selection. The file's stamp of configuration paths, environment and
 * library versions makes the whole file be dropped once any of them changes. SelectFace,
 * FamilyHasChar, ForgetFontMatches and ReleaseFontMatches take the store's lock before using it.
 */
#include "fontmatch.h"

#include <cairo-ft.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <tuple>

#include "platform/gdi/fonts.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/sysroot.h"

namespace gdi {
namespace {

// The first line of every file; any other first line makes the parse fail, so the file counts as
// absent.
constexpr const char* kHeader = "zolmet font matches 1";
// Appended to sysroot::Root(), hence the leading slash.
constexpr const char* kFile = "/Platform/FontMatches";

// Tabs, line ends and the separators inside a field as %XX.
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // Control characters, DEL, '%' and the ':' and ',' that separate value parts become two
    // uppercase hex digits, e.g. "a:b" gives "a%3Ab"; tabs and newlines fall under c < 0x20, so a
    // field never breaks a line or a column.
    if (c < 0x20 || c == 0x7F || c == '%' || c == ':' || c == ',') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Only uppercase, matching the %02X and %X the writer emits; lowercase input fails the parse.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Rejects any raw character Escape would have encoded, so only text in the written form is
    // accepted.
    if (c < 0x20 || c == 0x7F || c == ':' || c == ',') return false;
    if (c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    // A '%' needs two more characters: for "%3" at the end, i + 2 equals the size and the parse
    // fails; "%3A" decodes as 3 * 16 + 10 = 58.
    if (i + 2 >= s.size()) return false;
    const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Keeps empty pieces: "a,,b" gives "a", "", "b", and "" gives one empty piece, so a trailing
// separator yields an empty last element.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(by, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

bool ParseHex(const std::string& s, std::uint32_t& v) {
  // At most eight hex digits, so the value always fits in 32 bits.
  if (s.empty() || s.size() > 8) return false;
  v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return true;
}

bool ParseIndex(const std::string& s, int& v) {
  // Ten digits at most keeps the long long from overflowing before the INT_MAX check; only
  // unsigned decimal passes, so "-1" or "+1" fail.
  if (s.empty() || s.size() > 10) return false;
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > INT_MAX) return false;
  v = static_cast<int>(n);
  return true;
}

// The caller guarantees at least three fields: kind, key and the '+' or '-' marker. A '-' face
// must end there; a '+' face needs a non-empty file and an index, then object:type:value triples.
bool ParseFace(const std::vector<std::string>& f, FontMatches::Face& face) {
  if (f[2] == "-") return f.size() == 3;
  if (f[2] != "+" || f.size() < 5) return false;
  face.found = true;
  if (!Unescape(f[3], face.file) || face.file.empty() || !ParseIndex(f[4], face.index)) return false;
  for (size_t i = 5; i < f.size(); ++i) {
    const std::vector<std::string> parts = Split(f[i], ':');
    FontMatches::Face::Value v;
    if (parts.size() != 3 || parts[1].size() != 1 || !Unescape(parts[0], v.object) || v.object.empty() ||
        !Unescape(parts[2], v.value))
      return false;
    v.type = parts[1][0];
    int n = 0;
    if (v.type == 'b' || v.type == 'i') {
      // Integers as written: digits, a minus sign before them.
      const std::string& d = v.value;
      const bool negative = !d.empty() && d[0] == '-';
      if (!ParseIndex(negative ? d.substr(1) : d, n)) return false;
      // A 'b' value is limited to 0, 1 or 2, the values an FcBool is written with.
      if (v.type == 'b' && (negative || n > 2)) return false;
    } else if (v.type != 's') {
      return false;
    }
    face.values.push_back(std::move(v));
  }
  return true;
}

// Same marker rule as ParseFace; each further field is a page base in hex, a colon, then eight
// comma-separated 32-bit hex words, one bit per character.
bool ParseChars(const std::vector<std::string>& f, FontMatches::Chars& chars) {
  if (f[2] == "-") return f.size() == 3;
  if (f[2] != "+") return false;
  chars.found = true;
  for (size_t i = 3; i < f.size(); ++i) {
    const std::vector<std::string> parts = Split(f[i], ':');
    if (parts.size() != 2) return false;
    std::uint32_t base = 0;
    // The base must start a page (low byte zero) and lie no higher than the last page of the
    // Unicode range.
    if (!ParseHex(parts[0], base) || (base & 0xFF) || base > 0x10FF00) return false;
    // Pages must be strictly ascending, which FamilyHasChar's binary search relies on; a repeated
    // or out-of-order page fails the parse.
    if (!chars.pages.empty() && chars.pages.back().first >= base) return false;
    const std::vector<std::string> words = Split(parts[1], ',');
    if (words.size() != 8) return false;
    std::array<std::uint32_t, 8> map{};
    for (size_t w = 0; w < 8; ++w)
      if (!ParseHex(words[w], map[w])) return false;
    chars.pages.emplace_back(base, map);
  }
  return true;
}

}  // namespace

bool ParseFontMatches(const std::string& text, FontMatches& out) {
  // Cleared first so a failing parse leaves OUT empty; entries are built in m and moved in only
  // once the whole text passes.
  out = FontMatches();
  FontMatches m;
  std::vector<std::string> lines = Split(text, '\n');
  // The text must end with "end" and a newline: splitting the header, "end" and the final newline
  // gives three pieces, the last empty, so three is the smallest valid count and such a file has
  // no entries.
  if (lines.size() < 3 || lines[0] != kHeader || !lines.back().empty() || lines[lines.size() - 2] != "end")
    return false;
  // Visits only the lines between the header and "end".
  for (size_t i = 1; i + 2 < lines.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i], '\t');
    std::string key;
    if (f.size() < 3 || f[0].size() != 1 || !Unescape(f[1], key)) return false;
    switch (f[0][0]) {
      case 'S': {
        std::string value;
        // Each kind rejects a repeated key through emplace's second result, so a duplicate
        // invalidates the whole file.
        if (f.size() != 3 || !Unescape(f[2], value) || !m.stamp.emplace(key, value).second) return false;
        break;
      }
      case 'F': {
        FontMatches::Face face;
        if (!ParseFace(f, face) || !m.faces.emplace(key, std::move(face)).second) return false;
        break;
      }
      case 'C': {
        FontMatches::Chars chars;
        if (!ParseChars(f, chars) || !m.chars.emplace(key, std::move(chars)).second) return false;
        break;
      }
      default:
        return false;
    }
  }
  out = std::move(m);
  return true;
}

// Writes stamp, faces, then chars, each in key order since they are std::map; '+' faces carry
// file, index and values, '-' faces nothing more.
std::string FormatFontMatches(const FontMatches& m) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [key, value] : m.stamp) out += "S\t" + Escape(key) + "\t" + Escape(value) + "\n";
  for (const auto& [key, face] : m.faces) {
    out += "F\t" + Escape(key);
    if (!face.found) {
      out += "\t-\n";
      continue;
    }
    out += "\t+\t" + Escape(face.file) + "\t" + std::to_string(face.index);
    for (const auto& v : face.values) out += "\t" + Escape(v.object) + ":" + v.type + ":" + Escape(v.value);
    out += "\n";
  }
  for (const auto& [key, chars] : m.chars) {
    out += "C\t" + Escape(key) + (chars.found ? "\t+" : "\t-");
    for (const auto& [base, map] : chars.pages) {
      char buf[16];
      // Bases and words in uppercase hex without padding, matching ParseHex and HexDigit.
      std::snprintf(buf, sizeof buf, "\t%X:", base);
      out += buf;
      for (size_t w = 0; w < map.size(); ++w) {
        std::snprintf(buf, sizeof buf, w ? ",%X" : "%X", map[w]);
        out += buf;
      }
    }
    out += "\n";
  }
  return out + "end\n";
}

namespace {

// Counts fontconfig resolutions; atomic because FontconfigLookups reads it without the store's
// lock.
std::atomic<int> g_lookups{0};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // "=" plus the value for a set variable, "-" for an unset one, so an empty value and a missing
  // one differ.
  return v ? std::string("=") + v : "-";
}

// The state of a file or folder: which one, its size and its last change.
std::string PathState(const std::string& path) {
  struct stat st;
  // A missing path gives "-", so a file appearing later also changes the stamp; device and inode
  // catch a file replaced with one of the same size and time, and the time carries nanoseconds.
  if (stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// What fontconfig's answers depend on besides the files: the settings it
// reads from the environment, and the versions of the libraries.
void EnvironmentStamp(std::map<std::string, std::string>& stamp) {
  // Keys are prefixed "env:" and "version:" so StampHolds can tell them from "path:" keys.
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    stamp[std::string("env:") + name] = Env(name);
  stamp["version:fontconfig"] = std::to_string(FcGetVersion());
  stamp["version:cairo"] = std::to_string(cairo_version());
}

// The user's own configuration and fonts, where fontconfig looks for them
// whether they exist or not.
std::vector<std::string> UserPaths() {
  std::vector<std::string> out;
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  // Without HOME the paths start at the filesystem root; empty XDG variables count as unset and
  // fall back to paths under HOME.
  const std::string h = home ? home : "";
  const std::string c = config && *config ? std::string(config) : h + "/.config";
  const std::string d = data && *data ? std::string(data) : h + "/.local/share";
  for (const std::string& p : {c, c + "/fontconfig", c + "/fontconfig/fonts.conf", c + "/fontconfig/conf.d",
                               h + "/.fonts.conf", h + "/.fonts.conf.d", h + "/.fonts", d, d + "/fonts"})
    out.push_back(p);
  return out;
}

// Takes LIST over: every string is copied out, then the list is released; a null list adds
// nothing.
void AddList(FcStrList* list, std::vector<std::string>& out) {
  if (!list) return;
  while (FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

// The stamp of the configuration fontconfig holds now; false when its files
// changed since it was read (its answers may not match them).
bool CurrentStamp(std::map<std::string, std::string>& stamp) {
  // Checked before any listing and before STAMP is touched, so a configuration already behind its
  // files leaves STAMP as it was and nothing is written.
  if (!FcConfigUptoDate(nullptr)) return false;
  std::vector<std::string> paths = UserPaths();
  AddList(FcConfigGetConfigFiles(nullptr), paths);
  AddList(FcConfigGetConfigDirs(nullptr), paths);
  AddList(FcConfigGetFontDirs(nullptr), paths);
  AddList(FcConfigGetCacheDirs(nullptr), paths);
  // A path found in several lists is stored once, as map keys are unique.
  stamp.clear();
  for (const std::string& p : paths) stamp["path:" + p] = PathState(p);
  EnvironmentStamp(stamp);
  return true;
}

bool StampHolds(const std::map<std::string, std::string>& stamp) {
  // An empty stamp never holds, so a file without one is always discarded.
  if (stamp.empty()) return false;
  std::map<std::string, std::string> env;
  EnvironmentStamp(env);
  // Every current environment and version entry must be in the stamp with the same value.
  for (const auto& [key, value] : env) {
    auto it = stamp.find(key);
    if (it == stamp.end() || it->second != value) return false;
  }
  // Every stamped path must still stat the same, and a key that is neither a path nor a current
  // environment entry fails the stamp.
  for (const auto& [key, value] : stamp) {
    if (key.rfind("path:", 0) == 0) {
      if (PathState(key.substr(5)) != value) return false;
    } else if (env.find(key) == env.end()) {
      return false;
    }
  }
  return true;
}

// What fontconfig's default substitution reads of the process: the program's
// name, the languages and the desktop.
const std::string& ProcessKey() {
  // Built once per process; environment changes made afterwards are not seen.
  static const std::string key = [] {
    std::string name;
    char buf[4096];
    // readlink does not terminate the buffer, so its returned length is used; only the part after
    // the last '/' is kept, and with no '/' rfind's npos plus one wraps to zero, keeping the whole
    // text.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      name.assign(buf, static_cast<size_t>(n));
      name = name.substr(name.rfind('/') + 1);
    }
    std::string k = name;
    // Fields are joined with the unit separator \x1f so adjacent values cannot run together.
    for (const char* v : {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG", "XDG_CURRENT_DESKTOP"}) k += "\x1f" + Env(v);
    return k;
  }();
  return key;
}

// The pattern values cairo reads of a resolved face.
struct Object {
  const char* name;
  char type;
};
// The order here is the order values are stored in a face and so written to the file.
constexpr Object kObjects[] = {
    {FC_EMBEDDED_BITMAP, 'b'}, {FC_ANTIALIAS, 'b'},      {FC_HINTING, 'b'},
    {FC_RGBA, 'i'},            {FC_LCD_FILTER, 'i'},     {FC_HINT_STYLE, 'i'},
    {FC_AUTOHINT, 'b'},        {FC_VERTICAL_LAYOUT, 'b'}, {FC_EMBOLDEN, 'b'},
    {FC_FONT_VARIATIONS, 's'},
};

FontMatches::Face FaceOfPattern(FcPattern* resolved) {
  FontMatches::Face face;
  FcChar8* file = nullptr;
  FT_Face ft = nullptr;
  // A pattern carrying an in-memory FreeType face has no file to reopen, so it counts as not found
  // and cairo's own selection is used.
  if (FcPatternGetFTFace(resolved, FC_FT_FACE, 0, &ft) == FcResultMatch) return face;
  if (FcPatternGetString(resolved, FC_FILE, 0, &file) != FcResultMatch || !file || !*file) return face;
  face.found = true;
  face.file = reinterpret_cast<const char*>(file);
  // A missing index means the file's first face.
  if (FcPatternGetInteger(resolved, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
  for (const Object& o : kObjects) {
    // An object absent from the pattern is skipped rather than stored with an empty value.
    FontMatches::Face::Value v{o.name, o.type, ""};
    if (o.type == 'b') {
      FcBool b;
      if (FcPatternGetBool(resolved, o.name, 0, &b) != FcResultMatch) continue;
      v.value = std::to_string(b);
    } else if (o.type == 'i') {
      int i;
      if (FcPatternGetInteger(resolved, o.name, 0, &i) != FcResultMatch) continue;
      v.value = std::to_string(i);
    } else {
      FcChar8* s = nullptr;
      if (FcPatternGetString(resolved, o.name, 0, &s) != FcResultMatch || !s) continue;
      v.value = reinterpret_cast<const char*>(s);
    }
    face.values.push_back(std::move(v));
  }
  return face;
}

// cairo's resolution of a selected face at its first use: the pixel size of
// the font matrix on the device, the configuration's substitutions, the
// font options', the defaults, then the best match.
FontMatches::Face ResolveFace(const std::string& family, int slant, int weight, double pixels,
                              const cairo_font_options_t* options) {
  // Counted before any work, so a failed pattern creation still counts.
  ++g_lookups;
  FontMatches::Face face;
  FcPattern* p = FcPatternCreate();
  if (!p) return face;
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_SLANT, slant);
  FcPatternAddInteger(p, FC_WEIGHT, weight);
  FcPatternAddDouble(p, FC_PIXEL_SIZE, pixels);
  // The order mirrors cairo: configuration substitutions, then the font options, then
  // FcDefaultSubstitute, which only fills what is still unset.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  cairo_ft_font_options_substitute(options, p);
  FcDefaultSubstitute(p);
  FcChar8* file = nullptr;
  FT_Face ft = nullptr;
  // When substitution already named a file or a FreeType face, that pattern is taken as the match;
  // otherwise fontconfig's best match is used.
  if (FcPatternGetString(p, FC_FILE, 0, &file) == FcResultMatch ||
      FcPatternGetFTFace(p, FC_FT_FACE, 0, &ft) == FcResultMatch) {
    face = FaceOfPattern(p);
  } else {
    FcResult result;
    if (FcPattern* resolved = FcFontMatch(nullptr, p, &result)) {
      face = FaceOfPattern(resolved);
      FcPatternDestroy(resolved);
    }
  }
  FcPatternDestroy(p);
  return face;
}

// Coverage depends on the family alone: no slant, weight, size or options are added, so one answer
// serves every selection of the family.
FontMatches::Chars ResolveChars(const std::string& family) {
  ++g_lookups;
  FontMatches::Chars chars;
  FcPattern* p = FcPatternCreate();
  if (!p) return chars;
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, p, &result)) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch && cs) {
      chars.found = true;
      FcChar32 map[FC_CHARSET_MAP_SIZE];
      FcChar32 next;
      for (FcChar32 base = FcCharSetFirstPage(cs, map, &next); base != FC_CHARSET_DONE;
           base = FcCharSetNextPage(cs, map, &next)) {
        std::array<std::uint32_t, 8> page{};
        bool any = false;
        // Only pages with some bit set are kept, so a page missing from the list means none of its
        // 256 characters.
        for (size_t w = 0; w < page.size(); ++w) any |= (page[w] = map[w]) != 0;
        if (any) chars.pages.emplace_back(base, page);
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(p);
  return chars;
}

// A face made from what was kept: cairo builds it from the file and the
// values alone, as from the whole match. Null when it cannot be made.
cairo_font_face_t* MakeFace(const FontMatches::Face& face) {
  // Rebuilt from file, index and the kept values; 'b' and 'i' values are decimal text read back
  // with atoi.
  FcPattern* p = FcPatternCreate();
  if (!p) return nullptr;
  FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(face.file.c_str()));
  FcPatternAddInteger(p, FC_INDEX, face.index);
  for (const auto& v : face.values) {
    if (v.type == 's') FcPatternAddString(p, v.object.c_str(), reinterpret_cast<const FcChar8*>(v.value.c_str()));
    else if (v.type == 'b') FcPatternAddBool(p, v.object.c_str(), std::atoi(v.value.c_str()));
    else FcPatternAddInteger(p, v.object.c_str(), std::atoi(v.value.c_str()));
  }
  cairo_font_face_t* made = cairo_ft_font_face_create_for_pattern(p);
  FcPatternDestroy(p);
  // A face in error is destroyed and null returned, so the caller falls back to cairo's own
  // selection.
  if (cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(made);
    return nullptr;
  }
  return made;
}

// The pixel size cairo resolves a face at: the font matrix on the device,
// its scale across the baseline, at least 1.
double PixelSize(cairo_t* cr) {
  // Example: font size 12, identity matrix, device scale 2 gives scale = 24 on both axes, det 576,
  // major 24, so y = 576 / 24 = 24.
  cairo_matrix_t font, ctm, device, fontCtm, scale;
  cairo_get_font_matrix(cr, &font);
  cairo_get_matrix(cr, &ctm);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
  cairo_matrix_init_scale(&device, sx, sy);
  cairo_matrix_multiply(&fontCtm, &ctm, &device);
  // The translation is cleared because only the linear part sets the size.
  fontCtm.x0 = fontCtm.y0 = 0;
  cairo_matrix_multiply(&scale, &font, &fontCtm);
  double det = scale.xx * scale.yy - scale.yx * scale.xy;
  // A non-finite determinant returns NaN; Store::Face turns it into -1 and leaves the face to
  // cairo.
  if (!std::isfinite(det)) return NAN;
  double y = 0;
  if (det != 0) {
    const double major = std::hypot(scale.xx, scale.yx);
    // |det| over the length of the baseline vector is the scale across the baseline; a singular
    // matrix, or y below 1, gives 1.
    y = major ? std::fabs(det) / major : 0;
  }
  return y < 1 ? 1 : y;
}

// What the font options add to a pattern, as text.
std::string OptionsKey(const cairo_font_options_t* options) {
  // Empty when pattern creation or FcNameUnparse fails; the string FcNameUnparse allocates is
  // released with free.
  std::string key;
  if (FcPattern* p = FcPatternCreate()) {
    cairo_ft_font_options_substitute(options, p);
    if (FcChar8* s = FcNameUnparse(p)) {
      key = reinterpret_cast<const char*>(s);
      std::free(s);
    }
    FcPatternDestroy(p);
  }
  return key;
}

// Every public method expects the caller to hold mutex.
class Store {
 public:
  std::mutex mutex;

  // The face for FAMILY's selection in this process (null: cairo's own):
  // one per family, slant, weight, pixel size and font options, all of
  // which select it.
  cairo_font_face_t* Face(cairo_t* cr, const std::string& family, int slant, int weight) {
    double pixels = PixelSize(cr);
    // NaN would break the ordering std::map needs for its key, so it becomes -1; such selections
    // are cached with a null face.
    if (!std::isfinite(pixels)) pixels = -1;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_t* own = cairo_font_options_create();
    // The surface's options are merged with the context's own, so both select the face.
    cairo_surface_get_font_options(cairo_get_group_target(cr), options);
    cairo_get_font_options(cr, own);
    cairo_font_options_merge(options, own);
    cairo_font_options_destroy(own);
    // The options hash narrows the bucket; cairo_font_options_equal decides within it, so two
    // options sharing a hash keep separate faces.
    std::vector<Selected>& kept = faces_[std::make_tuple(family, slant, weight, pixels, cairo_font_options_hash(options))];
    for (const Selected& s : kept) {
      if (cairo_font_options_equal(s.options, options)) {
        // On a hit the new options are destroyed; on a miss they are kept with the face and freed
        // by Release.
        cairo_font_options_destroy(options);
        return s.face;
      }
    }
    cairo_font_face_t* made = pixels > 0 ? Resolved(family, slant, weight, pixels, options) : nullptr;
    // A null result is kept too, so a selection that fell back to cairo is not resolved again in
    // this process.
    kept.push_back({options, made});
    return made;
  }

  // Looks in this process's cache, then the file, and asks fontconfig only when both lack the
  // family; the returned reference lives in chars_ until Forget.
  const FontMatches::Chars& Chars(const std::string& family) {
    auto it = chars_.find(family);
    if (it != chars_.end()) return it->second;
    const std::string key = ProcessKey() + "\x1f" + family;
    Load();
    auto kept = matches_.chars.find(key);
    if (kept == matches_.chars.end()) {
      // insert_or_assign returns the new entry, so kept points at it for the copy into chars_.
      kept = matches_.chars.insert_or_assign(key, ResolveChars(family)).first;
      Save();
    }
    return chars_.emplace(family, kept->second).first->second;
  }

  // Releases faces before clearing, and unsets loaded_ so the next answer reads the file again.
  void Forget() {
    Release();
    chars_.clear();
    matches_ = FontMatches();
    loaded_ = false;
  }

  void Release() {
    // Every kept options object is destroyed; faces only when not null.
    for (auto& [at, kept] : faces_) {
      for (Selected& s : kept) {
        if (s.face) cairo_font_face_destroy(s.face);
        cairo_font_options_destroy(s.options);
      }
    }
    faces_.clear();
  }

 private:
  // The face of a selection not yet made in this process: from the file,
  // or asked of fontconfig and kept there.
  cairo_font_face_t* Resolved(const std::string& family, int slant, int weight, double pixels,
                              const cairo_font_options_t* options) {
    char size[40];
    // %.17g writes enough digits to tell any two doubles apart, so different sizes never share a
    // key.
    std::snprintf(size, sizeof size, "%.17g", pixels);
    const std::string key = ProcessKey() + "\x1f" + family + "\x1f" + std::to_string(slant) + "\x1f" +
                            std::to_string(weight) + "\x1f" + size + "\x1f" + OptionsKey(options);
    Load();
    cairo_font_face_t* made = nullptr;
    auto kept = matches_.faces.find(key);
    // A '-' entry leaves made null without asking fontconfig, so cairo's own selection is used.
    if (kept != matches_.faces.end() && kept->second.found) made = MakeFace(kept->second);
    // A stored face that cannot be made, e.g. its file gone, is resolved again and replaces the
    // entry.
    if (kept == matches_.faces.end() || (kept->second.found && !made)) {
      FontMatches::Face face = ResolveFace(family, slant, weight, pixels, options);
      if (face.found) made = MakeFace(face);
      matches_.faces[key] = std::move(face);
      Save();
    }
    return made;
  }

  void Load() {
    // Runs once until Forget; an unreadable, malformed or stale file leaves matches_ empty, so
    // every answer is asked again.
    if (loaded_) return;
    loaded_ = true;
    std::string text;
    if (!sysroot::ReadHostFile(sysroot::Root() + kFile, text) || !ParseFontMatches(text, matches_) ||
        !StampHolds(matches_.stamp))
      matches_ = FontMatches();
  }

  // Written whole after each new answer; a file lost or stale is only
  // answered again.
  // Answers read from the file are kept only while its stamp still holds;
  // a file begun in this process takes the stamp of the configuration its
  // answers came from.
  void Save() {
    // Nothing is written when the configuration is out of date or the read stamp no longer holds,
    // so answers from two configurations never share one file.
    if (matches_.stamp.empty()) {
      if (!CurrentStamp(matches_.stamp)) return;
    } else if (!StampHolds(matches_.stamp)) {
      return;
    }
    // Into the root of the moment, never making a root that is gone.
    const std::string root = sysroot::Root();
    std::error_code ec;
    // The Platform folder is created only inside a root that already exists.
    if (!std::filesystem::is_directory(root, ec)) return;
    std::filesystem::create_directories(root + "/Platform", ec);
    sysroot::ReplaceFileUnflushed(root + kFile, FormatFontMatches(matches_));
  }

  bool loaded_ = false;
  FontMatches matches_;
  struct Selected {
    cairo_font_options_t* options;
    cairo_font_face_t* face;
  };
  // Keyed by family, slant, weight, pixel size and options hash; each vector holds the selections
  // whose options share that hash.
  std::map<std::tuple<std::string, int, int, double, unsigned long>, std::vector<Selected>> faces_;
  // Coverage per family for this process, copied from matches_.
  std::map<std::string, FontMatches::Chars> chars_;
};

Store& TheStore() {
  // Allocated once and never deleted; ReleaseFontsAtExit is called before it is created.
  static Store* store = [] {
    ReleaseFontsAtExit();
    return new Store;
  }();
  return *store;
}

}  // namespace

void SelectFace(cairo_t* cr, const std::string& family, bool bold, bool italic, double em) {
  // Set before Store::Face because PixelSize reads the font matrix this call sets.
  cairo_set_font_size(cr, em);
  // The bool flags become fontconfig slant and weight constants; these ints enter both the cache
  // key and the pattern.
  const int slant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  if (cairo_font_face_t* face = store.Face(cr, family, slant, weight)) {
    cairo_set_font_face(cr, face);
    return;
  }
  // Cairo's own selection when the store has no face: non-finite sizes, '-' entries, or faces that
  // cannot be made.
  cairo_select_font_face(cr, family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

bool FamilyHasChar(const std::string& family, std::uint32_t ucs4) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  const FontMatches::Chars& chars = store.Chars(family);
  // Example: 0x4E2D has page base 0x4E00 and bit 0x2D = 45, read from word 45 >> 5 = 1 at bit 45 &
  // 31 = 13.
  const std::uint32_t base = ucs4 & ~0xFFu;
  // Binary search over the ascending pages; a family never found has no pages and answers false.
  auto it = std::lower_bound(chars.pages.begin(), chars.pages.end(), base,
                             [](const auto& page, std::uint32_t b) { return page.first < b; });
  if (it == chars.pages.end() || it->first != base) return false;
  const std::uint32_t bit = ucs4 & 0xFF;
  return (it->second[bit >> 5] >> (bit & 31)) & 1;
}

// Read without the lock.
int FontconfigLookups() { return g_lookups; }

void ForgetFontMatches() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.Forget();
}

void ReleaseFontMatches() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.Release();
}

}  // namespace gdi
