// The two fontconfig questions the font lookup asks: whether a family is
// listed, and which face a family, weight, slant and width match. The
// build-time table of common answers asks them through these same functions,
// so the table and a live lookup cannot drift apart.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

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

// What a font folder holds, as one number: each entry's name, and a file's
// size and modification time. The X11 index files and fontconfig's folder
// mark hold no face and are rewritten by package tools while every font
// stays as it was, so they are left out: a folder whose own time moved for
// them alone still gives fontconfig the same answers. 0 when the folder
// cannot be read.
inline uint64_t FontFolderDigest(const char* path) {
  DIR* d = opendir(path);
  if (!d) return 0;
  static const char* const kNoFace[] = {".", "..", "fonts.dir", "fonts.scale", "fonts.alias", "encodings.dir", ".uuid"};
  uint64_t sum = 1;
  for (dirent* e; (e = readdir(d)) != nullptr;) {
    bool skip = false;
    for (const char* n : kNoFace) skip |= std::strcmp(e->d_name, n) == 0;
    if (skip) continue;
    // FNV-1a of the entry, summed: the order readdir gives does not count.
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const void* p, size_t n) {
      for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ULL;
    };
    mix(e->d_name, std::strlen(e->d_name) + 1);
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
      const int64_t facts[] = {static_cast<int64_t>(st.st_mode), static_cast<int64_t>(st.st_size),
                               static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
      mix(facts, sizeof facts);
    }
    sum += h;
  }
  closedir(d);
  return sum;
}
