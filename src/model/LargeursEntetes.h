#pragma once
// Header widths kept while a layout runs, and over one pixel pass.
#include "platform/PlatformTypes.h"

struct Partition;
struct PassageEntetes;

// While one lives, CalculeTailleClePixelEcranPorteeMesure and
// CalculeLargeurEcranCleRappel (model/Tonalite.h) measure each bar once (at
// one resolution, font mode and page setup) and look it up after that: a
// layout measures each bar again for every system it tries the bar in, and
// again at each scale it tries. A line-start bar is measured each time. For
// callers that change no staff, key, clef or meter meanwhile; what was kept
// is forgotten when the last one ends.
class LargeursEntetesRetenues {
 public:
  LargeursEntetesRetenues();
  ~LargeursEntetesRetenues();
  LargeursEntetesRetenues(const LargeursEntetesRetenues&) = delete;
  LargeursEntetesRetenues& operator=(const LargeursEntetesRetenues&) = delete;
};

// While one lives, over one pixel pass of a score's bars fromBar..toBar - 1: a
// bar at which no staff has a key or clef entry shows at most its meter, the
// same on every staff, and its header width is looked up by meter (at one
// resolution, font mode and page setup) instead of walking the staves again.
// The bars are marked as the pass reaches them: a pass that stops at a
// system's width costs the bars it read, not the rest of the score. Only for
// the pass: nothing it calls changes a staff, key, clef or meter.
class EntetesPassePixels {
 public:
  EntetesPassePixels(Partition** score, int32_t fromBar, int32_t toBar);
  ~EntetesPassePixels();
  EntetesPassePixels(const EntetesPassePixels&) = delete;
  EntetesPassePixels& operator=(const EntetesPassePixels&) = delete;

 private:
  PassageEntetes* passage_;
};
