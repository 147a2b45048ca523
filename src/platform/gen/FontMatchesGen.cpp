// Writes, at build time, fontconfig's answers for the font names a document
// most often draws with (the text fonts the classic and PostScript names map
// to, their substitutes and the music font's name): whether each family is
// listed, and the file each family, weight, slant and width matches. Fonts.cpp
// reads the table so that a request needs no fontconfig set-up (reading every
// configuration file) for these names. The table also lists the configuration
// files and font folders with their modification times: when any of them
// changed since, the table is not used; a font folder whose time moved still
// counts as unchanged when the digest of its fonts is the recorded one.
//
// Both questions go through FontQueries.h, as the live lookup asks them.
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/FontQueries.h"
#include "platform/FontTable.h"

namespace {

const char* const kFamilies[] = {
    "Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans", "IPAGothic", "System Font",
    "Application Font", "Geneva",          "New York",        "Monaco",      "Symbol",    "Osaka",
    "Lucida Grande",    "Times",           "Helvetica",       "Courier",     "SVellari",  "Tessel Chords",
    "Maestro",          "Bravura",
};
// Families whose files are matched (those the names above draw with).
const char* const kMatched[] = {"Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans", "IPAGothic"};

bool Times(const char* path, long long* mtime, long long* size) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  *size = static_cast<long long>(st.st_size);
  return true;
}

// Font folders also get the digest of what they hold (see FontFolderDigest).
// A path is listed once (the configuration folder is both a configuration
// file and a configuration folder): each costs a check at every start.
void Paths(FcStrList* list, bool fontFolders, std::set<std::string>* listed, FontTexts* texts, std::string* out) {
  if (!list) return;
  for (FcChar8* p; (p = FcStrListNext(list)) != nullptr;) {
    const char* path = reinterpret_cast<const char*>(p);
    if (!listed->insert(path).second) continue;
    long long mtime = -1, size = -1;
    if (!Times(path, &mtime, &size)) mtime = -1;
    const unsigned long long digest = fontFolders && mtime != -1 ? FontFolderDigest(path) : 0;
    char line[128];
    std::snprintf(line, sizeof line, "    {%uu, %lldLL, %lluULL},\n", texts->Offset(path), mtime, digest);
    *out += line;
  }
  FcStrListDone(list);
}

}  // namespace

// Usage: FontMatchesGen OUT.inc
int main(int argc, char** argv) {
  if (argc != 2 || !std::freopen(argv[1], "w", stdout)) return 2;
  if (!FcInit()) return 1;
  FontTexts texts;
  std::string tables = "constexpr KnownPath kKnownPaths[] = {\n";
  std::set<std::string> listed;
  Paths(FcConfigGetConfigFiles(nullptr), false, &listed, &texts, &tables);
  Paths(FcConfigGetConfigDirs(nullptr), false, &listed, &texts, &tables);
  Paths(FcConfigGetFontDirs(nullptr), true, &listed, &texts, &tables);
  tables += "};\nconstexpr KnownFamily kKnownFamilies[] = {\n";
  char line[256];
  for (const char* f : kFamilies) {
    std::snprintf(line, sizeof line, "    {%uu, %s},\n", texts.Offset(f), FcFamilyListed(f) ? "true" : "false");
    tables += line;
  }
  tables += "};\nconstexpr KnownMatch kKnownMatches[] = {\n";
  const int widths[] = {FC_WIDTH_NORMAL, FC_WIDTH_CONDENSED, FC_WIDTH_EXPANDED};
  for (const char* family : kMatched) {
    for (int style = 0; style < 4; style++) {
      for (int width : widths) {
        const bool bold = style & 1, italic = style & 2;
        FcPattern* match = FcMatchFace(family, bold, italic, width);
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
          int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, w = FC_WIDTH_NORMAL;
          FcPatternGetInteger(match, FC_INDEX, 0, &index);
          FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
          FcPatternGetInteger(match, FC_SLANT, 0, &slant);
          FcPatternGetInteger(match, FC_WIDTH, 0, &w);
          long long mtime = -1, size = -1;
          if (Times(reinterpret_cast<const char*>(path), &mtime, &size)) {
            std::snprintf(line, sizeof line, "    {%uu, %s, %s, %d, %uu, %d, %d, %d, %d, %lldLL, %lldLL},\n",
                          texts.Offset(family), bold ? "true" : "false", italic ? "true" : "false", width,
                          texts.Offset(reinterpret_cast<const char*>(path)), index, weight, slant, w, mtime, size);
            tables += line;
          }
        }
        if (match) FcPatternDestroy(match);
      }
    }
  }
  tables += "};\n";
  std::printf("// Generated at build time by src/platform/gen/FontMatchesGen.cpp: do not edit.\n");
  std::printf("constexpr char kFontTexts[] =\n");
  for (const std::string& t : texts.Texts()) std::printf("    %s \"\\0\"\n", QuotedLiteral(t.c_str()).c_str());
  std::printf("    \"\";\n");
  std::printf("%s", tables.c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
