// fontconfig as the font lookup uses it: a configuration of its own that
// holds the text fonts shipped in the bundle (Resources/Fonts) and nothing
// of the system's, and the two questions asked of it: whether a family is
// listed, and which face a family, weight, slant and width match. The
// build's font cache maker (gen/FontCacheGen.cpp) makes the configuration
// through the same function, so the cache it writes is the one a request
// reads.
#pragma once

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <string>

// The folder of the shipped text fonts and of fontconfig's cache of them,
// under a bundle's resource folder.
constexpr char kDossierPolicesTexte[] = "Fonts";
constexpr char kDossierCachePolices[] = "FontCache";

// A path as XML character data.
inline std::string FcXmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The configuration of the fonts under `resources`, their cache read (null
// when it cannot be made). The cache is named after a fixed path rather than
// the folder's (remap-dir), so that the one the build made still serves a
// bundle copied elsewhere with its times; where it does not (an install
// that gave the folder a new time), the first request writes one in the
// user's cache folder and the next ones read it.
//
// A family no font has falls back to DejaVu Sans (as the system's generic
// sans-serif did), and the generic names go to the shipped families.
inline FcConfig* FcPrivateConfig(const std::string& resources) {
  const std::string polices = FcXmlText(resources + "/" + kDossierPolicesTexte);
  const std::string cache = FcXmlText(resources + "/" + kDossierCachePolices);
  std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
  xml += "<dir>" + polices + "</dir>\n";
  xml += "<remap-dir as-path=\"/tamrel-ql/Fonts\">" + polices + "</remap-dir>\n";
  xml += "<cachedir>" + cache + "</cachedir>\n";
  xml += "<cachedir prefix=\"xdg\">tamrel-ql/fontconfig</cachedir>\n";
  const char* const generiques[][2] = {{"serif", "Liberation Serif"},
                                       {"sans-serif", "DejaVu Sans"},
                                       {"sans", "DejaVu Sans"},
                                       {"monospace", "Liberation Mono"}};
  for (const auto& g : generiques) {
    xml += std::string("<alias binding=\"same\"><family>") + g[0] + "</family><prefer><family>" + g[1] +
           "</family></prefer></alias>\n";
  }
  xml +=
      "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\"><string>DejaVu Sans</string></edit>"
      "</match>\n";
  xml += "</fontconfig>\n";
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// Exact family test, case-insensitive, without fontconfig's blank folding,
// among the fonts of one set of the configuration (the shipped fonts are its
// system set, those the application activated its application set).
inline bool FcFamilyInSet(FcConfig* config, FcSetName set, const char* family) {
  FcFontSet* fonts = FcConfigGetFonts(config, set);
  for (int i = 0; fonts && i < fonts->nfont; i++) {
    FcChar8* f = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &f) == FcResultMatch; n++) {
      if (strcasecmp(reinterpret_cast<const char*>(f), family) == 0) return true;
    }
  }
  return false;
}

// A family name as fontconfig compares them: without case or blanks.
inline std::string FcFamilyKey(const char* family) {
  std::string key;
  for (const char* c = family; *c; c++) {
    if (*c == ' ') continue;
    key += (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
  }
  return key;
}

// The scalable face fontconfig matches; the caller destroys the pattern.
// `among`: the configuration's faces of the family asked, when it has some
// (and the application's fonts have none): the family outranks every other
// trait the pattern asks, so the best of them is the best of all fonts,
// found without scoring the others.
inline FcPattern* FcMatchFace(FcConfig* config, const char* family, bool bold, bool italic, int width,
                              FcFontSet* among = nullptr) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pat, FC_WIDTH, width);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = among ? FcFontSetMatch(config, &among, 1, pat, &res) : FcFontMatch(config, pat, &res);
  FcPatternDestroy(pat);
  return match;
}
