#include "platform/Fonts.h"
#include "platform/EtatFil.h"

#include "platform/FontQueries.h"
#include "platform/FontTable.h"
#include "platform/Shaper.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_ADVANCES_H
#include <cairo-ft.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::string Lower(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Names of the classic numbers. 0 and 1 stand for whatever the system and
// application fonts are; they draw with the standard font's substitute.
struct ClassicName {
  int16_t number;
  const char* name;
};
constexpr ClassicName kClassic[] = {
    {kFontSystem, "System Font"},  {kFontApplication, "Application Font"},
    {kFontNewYork, "New York"},    {kFontGeneva, "Geneva"},
    {kFontMonaco, "Monaco"},       {kFontTimes, "Times"},
    {kFontHelvetica, "Helvetica"}, {kFontCourier, "Courier"},
    {kFontSymbol, "Symbol"},
};

// Metric-compatible families: these names count as installed when the
// family they map to is.
struct Alias {
  const char* name;  // lower case
  const char* family;
  bool bold;
  bool italic;
};
constexpr Alias kMetricAliases[] = {
    {"times", "Liberation Serif", false, false},    {"times new roman", "Liberation Serif", false, false},
    {"helvetica", "Liberation Sans", false, false}, {"arial", "Liberation Sans", false, false},
    {"courier", "Liberation Mono", false, false},   {"courier new", "Liberation Mono", false, false},
};
// Style suffixes of PostScript-like names ("Helvetica-Bold").
struct Suffix {
  const char* text;
  bool bold;
  bool italic;
};
constexpr Suffix kSuffixes[] = {
    {"-bold", true, false},       {"-italic", false, true}, {"-oblique", false, true},  {"-bolditalic", true, true},
    {"-boldoblique", true, true}, {"-roman", false, false}, {"-regular", false, false},
};

// Where names that are not installed still draw from: the classic screen
// fonts and the Japanese standard font have substitutes.
struct Substitute {
  const char* name;  // lower case
  const char* family;
};
constexpr Substitute kDrawSubstitutes[] = {
    {"system font", "Liberation Sans"},
    {"application font", "Liberation Sans"},
    {"geneva", "Liberation Sans"},
    {"new york", "Liberation Serif"},
    {"monaco", "Liberation Mono"},
    {"symbol", "DejaVu Sans"},
    {"osaka", "IPAGothic"},
    {"lucida grande", "Liberation Sans"},
};

struct Registry {
  std::vector<std::string> names;  // index = number - kFirstDynamic
  std::unordered_map<std::string, int16_t> byLower;
  std::unordered_map<std::string, bool> installed;  // lower name -> answer
  std::vector<std::string> activatedFamilies;       // lower case
};

// A font file activated by the application: its families (lower case) and
// width, and whether fontconfig has been given it yet.
struct AppFont {
  std::string path;
  int faces;
  int width;
  std::vector<std::string> families;
  bool added;
};
constexpr int kFirstDynamic = 1024;

// One FreeType library for the process: a face may outlive the thread that
// opened it (the drawing library keeps recent faces), so faces are made and
// given back under FontFaceLock, the library's rule for sharing it.
FT_Library Library() {
  static const FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
}  // namespace

std::mutex& FontFaceLock() {
  static std::mutex m;
  return m;
}

namespace {
// The face's last reference, given back by the drawing library.
void RendFace(void* face) {
  std::lock_guard<std::mutex> verrou(FontFaceLock());
  FT_Done_Face(static_cast<FT_Face>(face));
}
const cairo_user_data_key_t kCleFace = {};

// A font file's own references: the shaper's and the drawing library's (whose
// last one gives the face back).
struct FontFileLibere {
  void operator()(FontFile* f) const {
    if (f->hb) {
      std::lock_guard<std::mutex> verrou(FontFaceLock());
      Shaper()->hb_font_destroy(f->hb);
    }
    cairo_font_face_destroy(f->cairo);
    delete f;
  }
};
using FontFiles = std::map<std::pair<std::string, int>, std::unique_ptr<FontFile, FontFileLibere>>;

// The fonts a thread activated, the names it numbered, the files it opened
// and what names and characters resolved to: the thread's, given back with it.
struct EtatPolices {
  std::vector<AppFont> appFonts;
  Registry registre;
  bool registreFait = false;
  FontFiles fichiers;
  std::unordered_map<uint32_t, FontResolved> resolus;
  std::unordered_map<uint32_t, FontFile*> secours;
  uint32_t generation = 1;
  // The last answer of IsMusicFont.
  bool musiqueDerniereReponse = false;
  bool musiqueDemandee = false;
  int16_t musiqueDerniereFonte = 0;
};

EtatPolices& etatPolices() { return BlocFil<EtatPolices>(); }

std::vector<AppFont>& AppFonts() { return etatPolices().appFonts; }

Registry& Reg() {
  EtatPolices& e = etatPolices();
  if (!e.registreFait) {
    for (const auto& c : kClassic) e.registre.byLower[Lower(c.name)] = c.number;
    e.registreFait = true;
  }
  return e.registre;
}

// fontconfig's configuration lives for the process; parts of it are held
// through pointers the leak checker cannot follow.
void LeakCheckOff() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}
void LeakCheckOn() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

// fontconfig is the process's, shared by the threads that run requests: its
// configuration is made once, each font file is given to it once, and every
// call into it holds FcLock.
std::mutex& FcLock() {
  static std::mutex m;
  return m;
}

// The bundle's resource folder, where the text fonts are, under FcLock: the
// plug-in names it before its first text; the tests and tools run from the
// build take the build's bundle.
std::string& DossierRessources() {
  static std::string dossier =
#if defined(TAMREL_DEFAULT_RESOURCES)
      TAMREL_DEFAULT_RESOURCES;
#else
      "";
#endif
  return dossier;
}

// fontconfig's configuration of the shipped text fonts, made on first need
// (under FcLock); null when the bundle has none.
FcConfig* gConfig = nullptr;
bool gConfigFaite = false;

// The shipped faces of each family (FcFamilyKey), in the configuration's
// order, made with it (under FcLock): a family's match is scored among its
// own faces.
std::map<std::string, FcFontSet*>& FacesParFamille() {
  static std::map<std::string, FcFontSet*> faces;
  return faces;
}

FcConfig* ConfigPriveeVerrouillee() {
  if (!gConfigFaite) {
    LeakCheckOff();
    gConfig = FcPrivateConfig(DossierRessources());
    FcFontSet* fonts = gConfig ? FcConfigGetFonts(gConfig, FcSetSystem) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; i++) {
      std::set<std::string> cles;
      FcChar8* f = nullptr;
      for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &f) == FcResultMatch; n++)
        cles.insert(FcFamilyKey(reinterpret_cast<const char*>(f)));
      for (const std::string& cle : cles) {
        FcFontSet*& set = FacesParFamille()[cle];
        if (!set) set = FcFontSetCreate();
        FcPatternReference(fonts->fonts[i]);
        if (!set || !FcFontSetAdd(set, fonts->fonts[i])) FcPatternDestroy(fonts->fonts[i]);
      }
    }
    LeakCheckOn();
    gConfigFaite = true;
  }
  return gConfig;
}

// The shipped faces of a family, under FcLock; null when none has it, or
// when a font the application activated has it too (it competes then).
FcFontSet* FacesLivrees(const char* family) {
  const std::string cle = FcFamilyKey(family);
  auto it = FacesParFamille().find(cle);
  if (it == FacesParFamille().end()) return nullptr;
  for (const AppFont& f : AppFonts())
    for (const std::string& nom : f.families)
      if (FcFamilyKey(nom.c_str()) == cle) return nullptr;
  return it->second;
}

// The font files given to fontconfig, under FcLock.
std::set<std::string>& PolicesDonnees() {
  static std::set<std::string> donnees;
  return donnees;
}
size_t PolicesDonneesAFontconfig() { return PolicesDonnees().size(); }

// The configuration, under FcLock, with the fonts the application activated
// added when `activees` (only what asks among them needs them: fontconfig
// reads a file's whole character set as it is given it).
FcConfig* ConfigPrivee(bool activees) {
  FcConfig* config = ConfigPriveeVerrouillee();
  if (!config || !activees) return config;
  for (AppFont& f : AppFonts()) {
    if (f.added) continue;
    if (PolicesDonnees().insert(f.path).second) {
      LeakCheckOff();
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.path.c_str()));
      LeakCheckOn();
    }
    f.added = true;
  }
  return config;
}

const AppFont* ActivatedFamily(const char* family, int* count) {
  const AppFont* found = nullptr;
  *count = 0;
  const std::string lower = Lower(family);
  for (const AppFont& f : AppFonts()) {
    for (const std::string& name : f.families) {
      if (name == lower) {
        found = &f;
        (*count)++;
        break;
      }
    }
  }
  return found;
}

// Whether a shipped text font has the family.
bool FamilleLivree(const char* family) {
  std::lock_guard<std::mutex> verrou(FcLock());
  FcConfig* config = ConfigPrivee(false);
  return config && FcFamilyInSet(config, FcSetSystem, family);
}

// Exact family test, case-insensitive, without fontconfig's blank folding:
// an activated font's family or a shipped font's.
bool FamilyListed(const char* family) {
  int activated = 0;
  if (ActivatedFamily(family, &activated)) return true;
  return FamilleLivree(family);
}

const Alias* FindAlias(const std::string& lower, bool* bold, bool* italic) {
  *bold = *italic = false;
  for (const auto& a : kMetricAliases) {
    if (lower == a.name) return &a;
  }
  for (const auto& s : kSuffixes) {
    size_t n = strlen(s.text);
    if (lower.size() <= n || lower.compare(lower.size() - n, n, s.text) != 0) continue;
    std::string base = lower.substr(0, lower.size() - n);
    for (const auto& a : kMetricAliases) {
      if (base == a.name) {
        *bold = s.bold;
        *italic = s.italic;
        return &a;
      }
    }
  }
  return nullptr;
}

// ---- plain text without the shaper -----------------------------------------
// What the shaper makes of printable ASCII in the shipped text fonts,
// recorded at build time (src/platform/gen/PlainTextGen.cpp): each
// character its own glyph, moved only by the kerning of the pairs listed, one
// list for texts with a Latin letter (shaped as Latin) and one for texts
// without (shaped in no script).

#include "PlainText.inc"

constexpr uint32_t kPlainFirst = 0x20, kPlainLast = 0x7E, kPlainCount = kPlainLast - kPlainFirst + 1;
// A pair of characters that a text without letters leaves to the shaper.
constexpr int32_t kPlainNeedsShaper = INT32_MIN;

bool HasTable(FT_Face ft, FT_ULong tag) {
  FT_ULong length = 0;
  return FT_Load_Sfnt_Table(ft, tag, 0, nullptr, &length) == 0 && length > 0;
}

// A face the build measured (the same file name, size and checksum) lays out
// printable ASCII from the table; a face with no table that could change
// a character's glyph or move it (no layout, kerning, variation or other
// shaping tables), whose character map both FreeType and the shaper take from
// the same Unicode table (3, 1: no 32-bit one they would prefer), lays out
// printable ASCII and private-use characters as their glyphs and advances.
void MarquePlain(FontFile* file, const char* path, int index) {
  const char* barre = std::strrchr(path, '/');
  const char* nom = barre ? barre + 1 : path;
  const auto* tete = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(file->ft, FT_SFNT_HEAD));
  for (const PlainFace* p = kPlainFaces; tete && p->index >= 0; p++) {
    if (p->index != index || p->size != static_cast<long long>(file->ft->stream->size) ||
        p->checksum != static_cast<unsigned long>(tete->CheckSum_Adjust) || strcmp(kPlainTexts + p->name, nom) != 0)
      continue;
    file->plain = FontFile::kPlainTable;
    file->plainKerns = kPlainKerns + p->first;
    file->plainKernCount = p->count;
    return;
  }
  FT_Face ft = file->ft;
  if (!FT_IS_SFNT(ft) || FT_HAS_MULTIPLE_MASTERS(ft)) return;
  for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "morx", "mort", "kerx", "trak", "Silf", "fvar", "feat"}) {
    if (HasTable(ft, FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]))) return;
  }
  if (!ft->charmap || ft->charmap->platform_id != TT_PLATFORM_MICROSOFT ||
      ft->charmap->encoding_id != TT_MS_ID_UNICODE_CS)
    return;
  for (int i = 0; i < ft->num_charmaps; i++) {
    const FT_CharMap m = ft->charmaps[i];
    if ((m->platform_id == TT_PLATFORM_MICROSOFT && m->encoding_id == TT_MS_ID_UCS_4) ||
        (m->platform_id == TT_PLATFORM_APPLE_UNICODE &&
         (m->encoding_id == TT_APPLE_ID_UNICODE_32 || m->encoding_id == TT_APPLE_ID_FULL_UNICODE)))
      return;
  }
  file->plain = FontFile::kPlainNoTables;
}

// ---- font files -------------------------------------------------------------

FontFiles& Files() { return etatPolices().fichiers; }

// The file's entry made from a face already open (null: the file cannot be
// read); the entry owns the face from then on.
FontFile* AdopteFace(const char* path, int index, FT_Face ft) {
  auto key = std::make_pair(std::string(path), index);
  auto& files = Files();
  FontFile* result = nullptr;
  if (ft) {
    std::unique_ptr<FontFile, FontFileLibere> file(new FontFile);
    file->ft = ft;
    file->upem = ft->units_per_EM ? ft->units_per_EM : 1000;
    file->ascender = ft->ascender;
    file->descender = ft->descender;
    file->lineGap = ft->height - ft->ascender + ft->descender;
    if (file->lineGap < 0) file->lineGap = 0;
    file->maxAdvance = ft->max_advance_width;
    file->bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    file->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    MarquePlain(file.get(), path, index);
    file->cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    if (cairo_font_face_set_user_data(file->cairo, &kCleFace, ft, RendFace) != CAIRO_STATUS_SUCCESS) RendFace(ft);
    result = file.get();
    files.emplace(key, std::move(file));
  } else {
    files.emplace(key, nullptr);
  }
  return result;
}

FontFile* LoadFile(const char* path, int index) {
  auto& files = Files();
  auto it = files.find(std::make_pair(std::string(path), index));
  if (it != files.end()) return it->second.get();
  FT_Face ft = nullptr;
  std::unique_lock<std::mutex> verrouFt(FontFaceLock());
  if (!Library() || FT_New_Face(Library(), path, index, &ft) != 0) ft = nullptr;
  verrouFt.unlock();
  return AdopteFace(path, index, ft);
}

// fontconfig's best file for a family and style; the pattern it returns says
// which traits the file really has.
FontFile* MatchFile(const char* family, bool bold, bool italic, int width, bool* gotBold, bool* gotItalic,
                    int* gotWidth) {
  *gotBold = *gotItalic = false;
  *gotWidth = FC_WIDTH_NORMAL;
  // A family only the application's one file has: that file, whatever the
  // style asked (fontconfig's match could be no other).
  int activated = 0;
  const AppFont* a = ActivatedFamily(family, &activated);
  if (a && activated == 1 && a->faces == 1 && !FamilleLivree(family)) {
    FontFile* file = LoadFile(a->path.c_str(), 0);
    if (file) {
      *gotBold = file->bold;
      *gotItalic = file->italic;
      *gotWidth = a->width;
      return file;
    }
  }
  std::unique_lock<std::mutex> verrou(FcLock());
  FcConfig* config = ConfigPrivee(a != nullptr);
  FcFontSet* parmi = config ? FacesLivrees(family) : nullptr;
  FcPattern* match = config ? FcMatchFace(config, family, bold, italic, width, parmi) : nullptr;
  verrou.unlock();
  FontFile* file = nullptr;
  if (match) {
    FcChar8* path = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, w = FC_WIDTH_NORMAL;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    FcPatternGetInteger(match, FC_WIDTH, 0, &w);
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      file = LoadFile(reinterpret_cast<const char*>(path), index);
    }
    // fontconfig's own synthesis (embolden, an oblique matrix) may make the
    // match claim a trait the file lacks: the file's style says what it has.
    *gotBold = file ? file->bold : weight >= FC_WEIGHT_DEMIBOLD;
    *gotItalic = file ? file->italic : slant != FC_SLANT_ROMAN;
    *gotWidth = w;
    FcPatternDestroy(match);
  }
  return file;
}

// The concrete family a registered name draws with, and the style its name
// carries.
std::string DrawFamily(const std::string& name, bool* nameBold, bool* nameItalic) {
  std::string lower = Lower(name.c_str());
  *nameBold = *nameItalic = false;
  if (const Alias* a = FindAlias(lower, nameBold, nameItalic)) return a->family;
  if (FamilyListed(name.c_str())) return name;
  for (const auto& s : kDrawSubstitutes) {
    if (lower == s.name) return s.family;
  }
  return name;  // fontconfig's own substitution, DejaVu Sans at the end
}

}  // namespace

namespace {
// What names and characters resolved to; emptied when fonts are activated,
// since a family may then resolve to the new file.
std::unordered_map<uint32_t, FontResolved>& ResolveCache() { return etatPolices().resolus; }
std::unordered_map<uint32_t, FontFile*>& FallbackCache() { return etatPolices().secours; }
}  // namespace

uint32_t FontCacheGeneration() { return etatPolices().generation; }

int16_t FontNumberForName(const char* name) {
  if (name == nullptr) return kInvalidFontFamily;
  size_t len = strlen(name);
  if (len == 0 || len > 255) return kInvalidFontFamily;
  Registry& r = Reg();
  std::string lower = Lower(name);
  auto it = r.byLower.find(lower);
  if (it != r.byLower.end()) return it->second;
  // Dynamic numbers stay positive, so the placeholder (negative as a signed
  // 16-bit value) is never handed out.
  int number = kFirstDynamic + static_cast<int>(r.names.size());
  if (number > 32767) return kInvalidFontFamily;
  r.names.push_back(name);
  r.byLower[lower] = static_cast<int16_t>(number);
  return static_cast<int16_t>(number);
}

bool FontNameForNumber(int16_t number, char* out, size_t outSize) {
  const char* found = nullptr;
  for (const auto& c : kClassic) {
    if (c.number == number) found = c.name;
  }
  Registry& r = Reg();
  if (!found && number >= kFirstDynamic) {
    size_t index = static_cast<size_t>(number - kFirstDynamic);
    if (index < r.names.size()) found = r.names[index].c_str();
  }
  if (out && outSize) {
    out[0] = 0;
    if (found) {
      size_t n = strlen(found);
      if (n >= outSize) n = outSize - 1;
      memcpy(out, found, n);
      out[n] = 0;
    }
  }
  return found != nullptr;
}

bool IsMusicFont(int16_t font) {
  auto& ePolices = etatPolices();
  if (font == kFontNumberReserved) return true;
  // Numbers keep their names for the life of the process: the last answer
  // holds for as long as the same number is asked about.
  auto& lastFont = ePolices.musiqueDerniereFonte;
  auto& lastAnswer = ePolices.musiqueDerniereReponse;
  auto& asked = ePolices.musiqueDemandee;
  if (!asked || font != lastFont) {
    char name[sizeof kMusicFontName + 1];
    lastAnswer = FontNameForNumber(font, name, sizeof name) && strcasecmp(name, kMusicFontName) == 0;
    lastFont = font;
    asked = true;
  }
  return lastAnswer;
}

void FontsUseResources(const char* folder) {
  if (!folder || !folder[0]) return;
  std::lock_guard<std::mutex> verrou(FcLock());
  // The configuration, once made, stays that of the folder it was made for.
  if (!gConfigFaite) DossierRessources() = folder;
}

bool IsFontInstalled(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  Registry& r = Reg();
  std::string lower = Lower(name);
  auto it = r.installed.find(lower);
  if (it != r.installed.end()) return it->second;
  bool bold, italic;
  bool yes;
  if (const Alias* a = FindAlias(lower, &bold, &italic)) {
    yes = FamilyListed(a->family);
  } else {
    yes = FamilyListed(name);
  }
  r.installed[lower] = yes;
  return yes;
}

int16_t FMGetFontFamilyFromName(ConstStr255Param name) {
  if (name == nullptr) return kInvalidFontFamily;
  char c[256];
  memcpy(c, name + 1, name[0]);
  c[name[0]] = 0;
  if (!IsFontInstalled(c)) return kInvalidFontFamily;
  return FontNumberForName(c);
}

void GetFNum(ConstStr255Param name, int16_t* number) {
  int16_t n = FMGetFontFamilyFromName(name);
  if (number) *number = n == kInvalidFontFamily ? 0 : n;
}

void GetFontName(int16_t number, Str255 name) {
  char c[256];
  FontNameForNumber(number, c, sizeof c);
  size_t n = strlen(c);
  name[0] = static_cast<unsigned char>(n);
  memcpy(name + 1, c, n);
}

namespace {

// fontconfig's width for an OS/2 width class (1 to 9).
constexpr int kLargeursClasse[10] = {0,
                                     FC_WIDTH_ULTRACONDENSED,
                                     FC_WIDTH_EXTRACONDENSED,
                                     FC_WIDTH_CONDENSED,
                                     FC_WIDTH_SEMICONDENSED,
                                     FC_WIDTH_NORMAL,
                                     FC_WIDTH_SEMIEXPANDED,
                                     FC_WIDTH_EXPANDED,
                                     FC_WIDTH_EXTRAEXPANDED,
                                     FC_WIDTH_ULTRAEXPANDED};

// The family and width of a plain font file (one face, not variable, one
// family name in every record of its name table, in ASCII, and an OS/2 width
// class), read from its tables alone: what fontconfig's query answers for
// such a file, without the character set and language scan that makes most
// of its cost and that activation never reads. False for any other file,
// which the query reads.
bool LitFamilleSimple(const char* path, std::string* family, int* width, FT_Face* ouverte) {
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> verrou(FontFaceLock());
    if (!Library() || FT_New_Face(Library(), path, 0, &face) != 0) return false;
  }
  bool simple = face->num_faces == 1 && FT_IS_SFNT(face) && !FT_HAS_MULTIPLE_MASTERS(face);
  const auto* os2 = simple ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) : nullptr;
  simple = os2 && os2->version != 0xFFFF && os2->usWidthClass >= 1 && os2->usWidthClass <= 9;
  const int largeur = simple ? kLargeursClasse[os2->usWidthClass] : FC_WIDTH_NORMAL;
  const FT_UInt n = simple ? FT_Get_Sfnt_Name_Count(face) : 0;
  family->clear();
  for (FT_UInt i = 0; simple && i < n; i++) {
    FT_SfntName nom;
    if (FT_Get_Sfnt_Name(face, i, &nom) != 0) {
      simple = false;
      break;
    }
    if (nom.name_id != TT_NAME_ID_FONT_FAMILY && nom.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY &&
        nom.name_id != TT_NAME_ID_WWS_FAMILY)
      continue;
    // Two bytes a character (Unicode and Windows records) or one (Roman
    // Macintosh records); ASCII only.
    std::string texte;
    const bool large = nom.platform_id == TT_PLATFORM_APPLE_UNICODE || nom.platform_id == TT_PLATFORM_MICROSOFT;
    const bool etroit = nom.platform_id == TT_PLATFORM_MACINTOSH && nom.encoding_id == TT_MAC_ID_ROMAN;
    if (!large && !etroit) continue;
    const FT_UInt pas = large ? 2 : 1;
    if (nom.string_len % pas != 0) simple = false;
    for (FT_UInt k = 0; simple && k + pas <= nom.string_len; k += pas) {
      const unsigned c = large ? (unsigned(nom.string[k]) << 8) | nom.string[k + 1] : nom.string[k];
      if (c < 0x20 || c > 0x7E) simple = false;
      texte.push_back(char(c));
    }
    if (texte.empty() || texte.front() == ' ' || texte.back() == ' ' || (!family->empty() && texte != *family))
      simple = false;
    *family = texte;
  }
  simple = simple && !family->empty();
  if (simple) *width = largeur;
  // Kept for drawing: the application's font is drawn with soon after it is
  // activated, and opening its file again would map and read it twice.
  if (simple) {
    *ouverte = face;
    return true;
  }
  std::lock_guard<std::mutex> verrou(FontFaceLock());
  FT_Done_Face(face);
  return false;
}

}  // namespace

OSStatus FMActivateFonts(const char* path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return fnfErr;
  // The file's families are read without setting fontconfig up; it is given
  // the file when it is first needed.
  int count = 0;
  FcBlanks* blanks = nullptr;
  std::vector<std::string> families;
  int width = FC_WIDTH_NORMAL;
  std::string simple;
  FT_Face ouverte = nullptr;
  const bool lu = LitFamilleSimple(path, &simple, &width, &ouverte);
  if (lu) {
    families.push_back(simple);
    count = 1;
    if (Files().count(std::make_pair(std::string(path), 0)) == 0) {
      AdopteFace(path, 0, ouverte);
    } else {
      std::lock_guard<std::mutex> verrou(FontFaceLock());
      FT_Done_Face(ouverte);
    }
  }
  for (int index = 0; !lu && index < 64; index++) {
    FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path), index, blanks, &count);
    if (!p) break;
    FcChar8* f = nullptr;
    for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &f) == FcResultMatch; n++) {
      families.emplace_back(reinterpret_cast<const char*>(f));
    }
    if (index == 0) FcPatternGetInteger(p, FC_WIDTH, 0, &width);
    FcPatternDestroy(p);
    if (index + 1 >= count) break;
  }
  if (families.empty()) return paramErr;
  bool known = false;
  for (const AppFont& a : AppFonts()) known |= a.path == path;
  if (!known) {
    AppFont app{path, count, width, {}, false};
    for (const auto& f : families) app.families.push_back(Lower(f.c_str()));
    AppFonts().push_back(std::move(app));
  }
  Registry& r = Reg();
  for (const auto& f : families) {
    FontNumberForName(f.c_str());
    r.installed[Lower(f.c_str())] = true;
  }
  ResolveCache().clear();
  FallbackCache().clear();
  etatPolices().generation++;
  return noErr;
}

const FontResolved* FontResolve(int16_t number, uint8_t face) {
  auto& cache = ResolveCache();
  uint8_t styleBits = face & (kFaceBold | kFaceItalic | kFaceCondense | kFaceExtend);
  uint32_t key = (static_cast<uint32_t>(static_cast<uint16_t>(number)) << 8) | styleBits;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.file ? &it->second : nullptr;

  char name[256];
  if (number == kFontNumberReserved) {
    // The engine's placeholder for the music font at the size in use: every
    // size draws with the one music font.
    strcpy(name, "SVellari");
  } else if (!FontNameForNumber(number, name, sizeof name)) {
    FontNameForNumber(kFontApplication, name, sizeof name);
  }
  bool nameBold = false, nameItalic = false;
  std::string family = DrawFamily(name, &nameBold, &nameItalic);
  bool wantBold = (face & kFaceBold) || nameBold;
  bool wantItalic = (face & kFaceItalic) || nameItalic;
  int width = (face & kFaceCondense) ? FC_WIDTH_CONDENSED : (face & kFaceExtend) ? FC_WIDTH_EXPANDED : FC_WIDTH_NORMAL;
  bool gotBold, gotItalic;
  int gotWidth;
  FontResolved res;
  res.file = MatchFile(family.c_str(), wantBold, wantItalic, width, &gotBold, &gotItalic, &gotWidth);
  if (res.file) {
    res.synthBold = wantBold && !gotBold;
    res.synthItalic = wantItalic && !gotItalic;
    if ((face & kFaceCondense) && gotWidth >= FC_WIDTH_NORMAL) res.widthScale = 0.8f;
    if ((face & kFaceExtend) && !(face & kFaceCondense) && gotWidth <= FC_WIDTH_NORMAL) res.widthScale = 1.25f;
  }
  auto& slot = cache[key];
  slot = res;
  return slot.file ? &slot : nullptr;
}

namespace {

// The fonts fallback tries, in fontconfig's order for a pattern that asks
// only for a scalable font; made once per configuration (again when fonts
// are activated), under FcLock. A sort that also names the character ranks
// the fonts lacking it behind all others and leaves the rest in this order,
// so the first font here that holds the character is the font that sort
// gives: one sort in all instead of one per character (a lyric in a script
// the text fonts lack asked for hundreds).
struct OrdreSecours {
  FcFontSet* ordre = nullptr;
  size_t pour = 0;
};

FcFontSet* Ordre(FcConfig* config, OrdreSecours& o, size_t policesActivees) {
  if (o.ordre && o.pour == policesActivees) return o.ordre;
  if (o.ordre) FcFontSetDestroy(o.ordre);
  LeakCheckOff();
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  o.ordre = FcFontSort(config, pat, FcFalse, nullptr, &res);
  FcPatternDestroy(pat);
  LeakCheckOn();
  o.pour = policesActivees;
  return o.ordre;
}

// The first font of `set` that has the character, opened; null when none.
FontFile* PremierePoliceAvec(FcFontSet* set, uint32_t codePoint) {
  for (int i = 0; set && i < set->nfont; i++) {
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, codePoint))
      continue;
    FcChar8* path = nullptr;
    int index = 0;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch) {
      FontFile* f = LoadFile(reinterpret_cast<const char*>(path), index);
      if (f && FontGlyphFor(f, codePoint)) return f;
    }
  }
  return nullptr;
}

// The system's own fonts, for a character that no shipped or activated font
// has: better drawn in whatever font the machine has than as a missing
// glyph. Only such a character sets the system's configuration up.
FcConfig* ConfigSysteme() {
  static FcConfig* config = [] {
    LeakCheckOff();
    FcConfig* c = FcInitLoadConfigAndFonts();
    LeakCheckOn();
    return c;
  }();
  return config;
}

}  // namespace

FontFile* FontFallbackFor(uint32_t codePoint) {
  auto& cache = FallbackCache();
  auto it = cache.find(codePoint);
  if (it != cache.end()) return it->second;
  FontFile* file = nullptr;
  {
    std::lock_guard<std::mutex> verrou(FcLock());
    static OrdreSecours livrees, systeme;
    if (FcConfig* config = ConfigPrivee(true))
      file = PremierePoliceAvec(Ordre(config, livrees, PolicesDonneesAFontconfig()), codePoint);
    if (!file) {
      if (FcConfig* config = ConfigSysteme()) file = PremierePoliceAvec(Ordre(config, systeme, 0), codePoint);
    }
  }
  if (cache.size() < 65536) cache[codePoint] = file;
  return file;
}

uint32_t FontGlyphFor(FontFile* file, uint32_t codePoint) {
  if (!file) return 0;
  uint32_t* slot = nullptr;
  if (codePoint < 0x10000) {
    std::unique_ptr<uint32_t[]>& page = file->glyphPages[codePoint >> 8];
    if (!page) page.reset(new uint32_t[256]());
    slot = &page[codePoint & 0xFF];
    if (*slot) return *slot - 1;
  }
  hb_codepoint_t g = 0;
  if (FontPlainChar(file, codePoint)) {
    g = FT_Get_Char_Index(file->ft, codePoint);
  } else if (hb_font_t* hb = FontShaperFont(file)) {
    if (!Shaper()->hb_font_get_nominal_glyph(hb, codePoint, &g)) g = 0;
  }
  if (slot) *slot = g + 1;
  return g;
}

int FontCapHeight(const FontFile* file) {
  if (!file || !file->ft) return 0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(file->ft, FT_SFNT_OS2));
  return os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sCapHeight > 0 ? int(os2->sCapHeight)
                                                                                   : file->ascender * 7 / 10;
}

namespace {

int32_t AvanceLue(FontFile* file, uint32_t glyph) {
  if (file->plain != FontFile::kPlainNone && glyph < static_cast<uint32_t>(file->ft->num_glyphs)) {
    // The advance table as the shaper reads it (the face has no variations).
    FT_Fixed advance = 0;
    if (FT_Get_Advance(file->ft, glyph, FT_LOAD_NO_SCALE, &advance) == 0) return static_cast<int32_t>(advance);
  }
  hb_font_t* hb = FontShaperFont(file);
  return hb ? Shaper()->hb_font_get_glyph_h_advance(hb, glyph) : 0;
}

}  // namespace

int32_t FontGlyphAdvance(FontFile* file, uint32_t glyph) {
  if (!file) return 0;
  // Unscaled and unhinted, a glyph's advance is the file's alone: read once.
  int32_t* slot = nullptr;
  if (glyph < 0x10000) {
    std::unique_ptr<int32_t[]>& page = file->advancePages[glyph >> 8];
    if (!page) {
      page.reset(new int32_t[256]);
      std::fill_n(page.get(), 256, FontFile::kAvanceInconnue);
    }
    slot = &page[glyph & 0xFF];
    if (*slot != FontFile::kAvanceInconnue) return *slot;
  }
  const int32_t avance = AvanceLue(file, glyph);
  if (slot) *slot = avance;
  return avance;
}

hb_font_t* FontShaperFont(FontFile* file) {
  if (!file) return nullptr;
  if (file->hb) return file->hb;
  const ShaperCalls* hb = Shaper();
  if (!hb) return nullptr;
  // The shaper reads the file through the same FreeType face; its scale stays
  // at units per em, so advances come unhinted in font units.
  file->hb = hb->hb_ft_font_create_referenced(file->ft);
  hb->hb_font_set_scale(file->hb, file->upem, file->upem);
  hb->hb_ft_font_set_load_flags(file->hb, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
  hb->hb_ot_font_set_funcs(file->hb);
  return file->hb;
}

bool FontPlainChar(const FontFile* file, uint32_t codePoint) {
  if (!file) return false;
  if (codePoint >= kPlainFirst && codePoint <= kPlainLast) return file->plain != FontFile::kPlainNone;
  return file->plain == FontFile::kPlainNoTables && codePoint >= 0xE000 && codePoint <= 0xF8FF;
}

namespace {
// What the table says of a pair: its kerning, or kPlainNeedsShaper.
int32_t PlainPair(const FontFile* file, uint32_t first, uint32_t second, bool latin) {
  if (file->plainKernCount == 0 || first < kPlainFirst || first > kPlainLast || second < kPlainFirst ||
      second > kPlainLast)
    return 0;
  const uint16_t key = static_cast<uint16_t>((latin ? 0 : kPlainCount * kPlainCount) +
                                             (first - kPlainFirst) * kPlainCount + (second - kPlainFirst));
  size_t lo = 0, hi = file->plainKernCount;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (file->plainKerns[mid].pair < key) lo = mid + 1;
    else hi = mid;
  }
  return lo < file->plainKernCount && file->plainKerns[lo].pair == key ? file->plainKerns[lo].kern : 0;
}
}  // namespace

bool FontPlainText(const FontFile* file, const uint32_t* text, size_t count, bool* latin) {
  *latin = false;
  for (size_t i = 0; i < count; i++) {
    if (!FontPlainChar(file, text[i])) return false;
    *latin |= (text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z');
  }
  for (size_t i = 0; !*latin && i + 1 < count; i++) {
    if (PlainPair(file, text[i], text[i + 1], false) == kPlainNeedsShaper) return false;
  }
  return true;
}

int32_t FontPlainKern(const FontFile* file, uint32_t first, uint32_t second, bool latin) {
  const int32_t kern = PlainPair(file, first, second, latin);
  return kern == kPlainNeedsShaper ? 0 : kern;
}
