#pragma once
// Header widths kept while a layout runs.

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
