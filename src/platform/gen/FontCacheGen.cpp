// Makes fontconfig's cache of a bundle's text fonts, in the bundle
// (Resources/FontCache), through the configuration a request makes
// (FontQueries.h): a request then reads the cache instead of every font
// file. Run by the build on its bundle; an installed bundle whose fonts
// folder got a new time is brought up to date by running it there.
#include <cstdio>

#include "platform/FontQueries.h"

// Usage: FontCacheGen RESOURCES
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FcConfig* config = FcPrivateConfig(argv[1]);
  if (!config) {
    std::fprintf(stderr, "fontcache_gen: no fonts under %s/%s\n", argv[1], kDossierPolicesTexte);
    return 1;
  }
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  const int n = fonts ? fonts->nfont : 0;
  FcConfigDestroy(config);
  if (n == 0) {
    std::fprintf(stderr, "fontcache_gen: no fonts under %s/%s\n", argv[1], kDossierPolicesTexte);
    return 1;
  }
  return 0;
}
