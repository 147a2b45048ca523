// The two fontconfig questions the font lookup asks: whether a family is
// listed, and which face a family, weight, slant and width match. The
// build-time table of common answers asks them through these same functions,
// so the table and a live lookup cannot drift apart.
#pragma once

#include <fontconfig/fontconfig.h>
#include <strings.h>

// Exact family test, case-insensitive, without fontconfig's blank folding.
inline bool FcFamilyListed(const char* family) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  bool found = false;
  for (int i = 0; set && i < set->nfont && !found; i++) {
    FcChar8* f = nullptr;
    for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &f) == FcResultMatch; n++) {
      if (strcasecmp(reinterpret_cast<const char*>(f), family) == 0) {
        found = true;
        break;
      }
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

// The scalable face fontconfig matches; the caller destroys the pattern.
inline FcPattern* FcMatchFace(const char* family, bool bold, bool italic, int width) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pat, FC_WIDTH, width);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  return match;
}
