/*
 * Converts between ticks, bars and piano-roll x positions, and between piano-roll and screen
 * coordinates, using the per-bar row table in the score's first tabEltMesure; in page or print
 * mode a second, screen row table is mapped onto it segment by segment. Most readers call
 * UpdateTabEltMesure before reading rows, so widths match the current spacing. Positions past the
 * last row are extrapolated from the last bar's width and duration, so tick, bar and pixel
 * conversions stay continuous beyond the score. It also stacks the staves' vertical bands, with
 * merged staves sharing their leader's band, and sets zoomed text styles. A per-thread flag
 * decides whether a nonzero value may zoom to zero.
 */
#include "model/Ruban.h"

#include <algorithm>
#include <cmath>

#include "layout/ServicesMiseEnPage.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/TabEltMesure.h"
#include "platform/EtatFil.h"
#include "platform/QuickDraw.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextStyle.h"

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // When true, a nonzero value whose zoomed result comes out as 0 is returned as 1 or -1 instead,
  // keeping its sign.
  bool noNullZoomResult = true;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

bool IsNoNullZoomResult() { return etatUnite().noNullZoomResult; }
// Affects every later ZoomRuban and DeZoomRuban call on the same thread, through NonNul.
void SetNoNullZoomResult(bool on) { etatUnite().noNullZoomResult = on; }

// Bands run this far to the right.
constexpr int32_t kDroiteBandeRuban = 268435455;
// Screen coordinates are clamped to ±32000 so they fit the 16-bit fields of Point and Rect.
constexpr int32_t kLimitePage = 32000;

// Example: 40000 becomes 32000 and -40000 becomes -32000; anything in between is kept.
static int16_t BornePage(int64_t v) {
  if (v > kLimitePage) return kLimitePage;
  return v < -kLimitePage ? -kLimitePage : int16_t(v);
}

// A score's zoom of 0 or less (damaged file) counts as 100 %.
static int32_t ZoomPartition(Partition** score) {
  // A null score also gets 72, so callers may zoom without a score.
  int32_t z = score ? (*score)->zoom : 72;
  return z > 0 ? z : 72;
}

// r is the already zoomed v; only the case where rounding lost a nonzero value is changed, so a
// tiny length still moves something by one pixel.
static int32_t NonNul(int32_t v, int32_t r) {
  if (r == 0 && v != 0 && etatUnite().noNullZoomResult) return v > 0 ? 1 : -1;
  return r;
}

// v x zoom / 72: at zoom 144 a value of 16 becomes 32. Zero is returned directly.
int32_t ZoomRuban(Partition** score, int32_t v) {
  if (v == 0) return 0;
  return NonNul(v, LMulDiv(v, ZoomPartition(score), 72));
}

// The inverse scale, v x 72 / zoom: at zoom 144, 32 becomes 16.
int32_t DeZoomRuban(Partition** score, int32_t v) {
  if (v == 0) return 0;
  return NonNul(v, LMulDiv(v, 72, ZoomPartition(score)));
}

// Piano-roll pixels of a duration: one per 1008 ticks at zoom 72.
static int32_t PixelsRuban(Partition** score, int32_t d) { return ZoomRuban(score, LMulDiv(d, 10, 10080)); }

// Sets n from the ruban bar count and returns null when it is 0 or less, so callers must check the
// pointer before indexing.
static TabEltMesure* TableRuban(Partition** score, int32_t* n) {
  *n = GetNbMesuresTabEltRuban(score);
  return *n > 0 ? GetLignesTabElt((*score)->tabEltMesure[0]) : nullptr;
}

// Null for a null score, a missing table or a bar outside 0..n-1.
static const TabEltMesure* LigneRuban(Partition** score, int32_t bar) {
  int32_t n;
  const TabEltMesure* r = score ? TableRuban(score, &n) : nullptr;
  return (r && bar >= 0 && bar < n) ? r + bar : nullptr;
}

// ---------------------------------------------------------------- x and ticks

int32_t CvtTempsEnPixelRuban(Partition** score, int32_t tick) {
  if (!score) return 0;
  // Both spacing and time data must be current, or the row widths and stretch factors read below
  // would be stale.
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltTemps);
  // The Zorodava mode converts on its own first; only a negative result falls back to the row
  // table.
  if (IsModeZorodava(score, nullptr)) {
    int32_t x = ZorodavaCvtTempsEnPixelRuban(score, tick);
    if (x >= 0) return x;
  }
  int32_t n;
  const TabEltMesure* r = TableRuban(score, &n);
  if (!r) return 0;
  int32_t b = CvtTempsEnMesure(score, tick);
  if (b < 0) b = 0;
  int64_t extra = 0;
  int64_t t = tick;
  // Past the last row: each extra bar adds a 16-unit zoomed header and the time beyond the score's
  // end counts in plain, unstretched pixels; the rest is then worked out as the end of the last
  // bar.
  if (b >= n) {
    int64_t fin = int64_t(CvtMesureEnTemps(score, n - 1)) + CvtMesureEnDureeMesure(score, n - 1);
    extra = int64_t(b + 1 - n) * ZoomRuban(score, 16) + PixelsRuban(score, Sature32(t - fin));
    t = fin;
    b = n - 1;
  }
  int64_t d = t - CvtMesureEnTemps(score, b);
  // A tick before its bar's start, possible only when b was raised to 0, gets no row base.
  if (d >= 0) extra += int64_t(r[b].debutX) + r[b].largeurEntete;
  // etirement is in thousandths: 10 pixels with etirement 1500 give 15, rounded in float.
  float v = roundf(float(PixelsRuban(score, Sature32(d))) * 0.001f * r[b].etirement);
  return Sature32(int64_t(v) + extra);
}

int32_t CvtPixelRubanEnMesure(Partition** score, int32_t x) {
  if (!score) return 0;
  UpdateTabEltMesure(score, kTabEltEspacement);
  int32_t n;
  const TabEltMesure* r = TableRuban(score, &n);
  if (!r) return 0;
  // A point in or past the last row: inside its total width it is the last bar; beyond, each later
  // bar is one header margin plus the last bar's duration wide. Example: 150 pixels past with w =
  // 100 gives bar n + 1; a zero width gives n.
  if (r[n - 1].debutX <= x) {
    int64_t d = int64_t(x) - r[n - 1].debutX - r[n - 1].largeurTotale;
    if (d < 0) return n - 1;
    int64_t w =
        int64_t(CalculeMargeRubanApresCle(score, n - 1)) + PixelsRuban(score, CvtMesureEnDureeMesure(score, n - 1));
    return w > 0 ? Sature32(n + d / w) : n;
  }
  // The last row starting at or left of x (row 0 when none does).
  int32_t lo = 0, hi = n - 1;
  // Keeps r[lo].debutX <= x (or lo = 0) and r[hi].debutX > x, so it relies on row starts
  // increasing; it ends with hi = lo + 1.
  while (hi - lo > 1) {
    int32_t mid = lo + (hi - lo) / 2;
    if (r[mid].debutX > x) hi = mid;
    else lo = mid;
  }
  return lo;
}

int32_t CvtPixelRubanEnTemps(Partition** score, int32_t x) {
  if (!score) return 0;
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltTemps);
  if (IsModeZorodava(score, nullptr)) {
    int32_t t = ZorodavaCvtPixelRubanEnTemps(score, x);
    if (t >= 0) return t;
  }
  int32_t n;
  const TabEltMesure* r = TableRuban(score, &n);
  if (!r) return 0;
  int32_t b = CvtPixelRubanEnMesure(score, x);
  if (b < 0) b = 0;
  int64_t base, d;
  float echelle;
  // Beyond the rows the offset is taken from the extrapolated bar start, which includes its
  // 16-unit header, and time runs unstretched.
  if (b >= n) {
    base = CvtMesureEnTemps(score, b);
    d = int64_t(x) - CvtMesureEnPixelRuban(score, b);
    echelle = 1000.0f;
  } else {
    d = int64_t(x) - r[b].debutX;
    // The first half of the header belongs to the end of the previous bar.
    if (d < r[b].largeurEntete / 2) return Sature32(int64_t(CvtMesureEnTemps(score, b)) - 2);
    d -= r[b].largeurEntete;
    // A point in the right margin maps to the music's last pixel rather than running into the next
    // bar.
    if (d > int64_t(r[b].largeurMusique) - 1) d = int64_t(r[b].largeurMusique) - 1;
    base = CvtMesureEnTemps(score, b);
    echelle = r[b].etirement;
  }
  if (d < 0) return Sature32(base);
  // A zero, negative or NaN stretch counts as 1000, so the division below never uses it.
  if (!(echelle > 0.0f)) echelle = 1000.0f;
  // Undoes PixelsRuban: at zoom 72, 15 pixels are 15120 ticks, and with etirement 1500 these
  // become 10080 ticks after the division.
  int32_t ticks = DeZoomRuban(score, LMulDiv(Sature32(d), 10080, 10));
  float v = roundf(float(ticks) * 1000.0f / echelle);
  // 2147483520 is the largest float below 2^31, so the int64 conversion stays in range; larger
  // values saturate.
  return Sature32(base + (v < 2147483520.0f ? int64_t(v) : int64_t(INT32_MAX)));
}

// musique adds the bar's header so the result is where its music starts. Past the end, bars follow
// the last row's end with the same width CvtPixelRubanEnMesure divides by, keeping the two
// conversions consistent.
static int32_t PixelRubanMesure(Partition** score, int32_t bar, bool musique) {
  if (!score) return 0;
  UpdateTabEltMesure(score, kTabEltEspacement);
  int32_t n;
  const TabEltMesure* r = TableRuban(score, &n);
  if (!r) return 0;
  if (bar < 0) bar = 0;
  if (bar < n) return Sature32(int64_t(r[bar].debutX) + (musique ? r[bar].largeurEntete : 0));
  int64_t base = int64_t(r[n - 1].debutX) + r[n - 1].largeurTotale;
  int64_t w =
      int64_t(CalculeMargeRubanApresCle(score, n - 1)) + PixelsRuban(score, CvtMesureEnDureeMesure(score, n - 1));
  return Sature32(base + (musique ? ZoomRuban(score, 16) : 0) + int64_t(bar - n) * w);
}

int32_t CvtMesureEnPixelRuban(Partition** score, int32_t bar) { return PixelRubanMesure(score, bar, true); }
int32_t CvtMesureEnPixelRubanDebutMesure(Partition** score, int32_t bar) { return PixelRubanMesure(score, bar, false); }

int16_t CvtMesureEnMargeGaucheMesureRuban(Partition** score, int32_t bar) {
  const TabEltMesure* e = LigneRuban(score, bar);
  return e ? Sature16(e->largeurEntete) : 0;
}

// Unlike the header and clef widths, a bar past the end takes the last row's music width instead
// of 0.
int16_t CvtMesureEnTailleUtileMesureRuban(Partition** score, int32_t bar) {
  if (!score || bar < 0) return 0;
  int32_t n;
  const TabEltMesure* r = TableRuban(score, &n);
  return r ? Sature16(r[bar < n ? bar : n - 1].largeurMusique) : 0;
}

int16_t CvtMesureEnTailleRubanClePixel(Partition** score, int32_t bar) {
  const TabEltMesure* e = LigneRuban(score, bar);
  return e ? Sature16(e->largeurCleArmure) : 0;
}

int32_t CvtMesureEnTaillePixelRuban(Partition** score, int32_t bar) {
  if (!score || bar < 0) return 0;
  UpdateTabEltMesure(score, kTabEltEspacement);
  int32_t n;
  const TabEltMesure* r = TableRuban(score, &n);
  if (!r) return 0;
  if (bar < n) return r[bar].largeurTotale;
  // An extrapolated bar is the last bar's duration in unstretched pixels plus the 16-unit zoomed
  // header.
  return Sature32(int64_t(PixelsRuban(score, CvtMesureEnDureeMesure(score, n - 1))) + ZoomRuban(score, 16));
}

int16_t CalculeMargeDebutMesureRuban(Partition** score, int32_t bar) {
  if (score) UpdateTabEltMesure(score, kTabEltEspacement);
  const TabEltMesure* e = LigneRuban(score, bar);
  // Outside the rows the header is 16 zoomed units; with a null score that is 16, since the zoom
  // counts as 100 %.
  return e ? Sature16(e->largeurEntete) : Sature16(ZoomRuban(score, 16));
}

int16_t CalculeMargeRubanApresCle(Partition** score, int32_t bar) {
  if (score) UpdateTabEltMesure(score, kTabEltEspacement);
  const TabEltMesure* e = LigneRuban(score, bar);
  // The header width left after the clef and key, i.e. the gap before the music.
  return e ? Sature16(int64_t(e->largeurEntete) - e->largeurCleArmure) : Sature16(ZoomRuban(score, 16));
}

int32_t CvtIndexNoteEnPixelRuban(Portee** staff, int32_t index) {
  if (!staff) return 0;
  Partition** score = (*staff)->partition;
  int32_t t = CvtIndexNoteEnTemps(staff, index);
  int32_t b = CvtTempsEnMesure(score, t);
  // A whole-bar rest is centred over its bar and any bars it continues into, not placed at its
  // time.
  if (IsPauseMesureEntiere(staff, index, t, b)) {
    int64_t w = 0;
    const TabEltMesure* e = LigneRuban(score, b);
    if (e) w = e->largeurTotale;
    // Adds the width of each following bar while the current one is cut, stopping at the table's
    // end.
    for (int32_t k = b; IsMesureDecoupee(score, k); k++) {
      e = LigneRuban(score, k + 1);
      if (!e) break;
      w += e->largeurTotale;
    }
    // Halfway between the clef and key's end and the end of the span, from the bar's start: the
    // music start minus the header is the bar's debutX.
    int64_t centre = (int64_t(CvtMesureEnTailleRubanClePixel(score, b)) + w) / 2;
    return Sature32(int64_t(CvtMesureEnPixelRuban(score, b)) - CvtMesureEnMargeGaucheMesureRuban(score, b) + centre);
  }
  // Other notes sit at their time, moved by the chord body shift.
  return Sature32(int64_t(CvtTempsEnPixelRuban(score, t)) + CalculeDecalageCorpsAccord(score, staff, index));
}

// ---------------------------------------------------------------- piano roll and page

static bool IsModePageOuImpression(Partition** score) {
  return IsModePagePartition(score) || IsModeImpressionPartition(score);
}

// Maps an offset d from the start of a piano-roll row onto the screen row,
// segment by segment: bar line, clef and key, rest of the header, music,
// right margin (which also takes whatever lies beyond the music). A point at
// a segment's end maps to that segment's end; a segment with no piano-roll
// length maps to its start. An offset before the row (the bases of bars past
// the end lie a width ahead) scales with the whole bar, so that the
// extrapolation stays continuous.
static int64_t MappeSegments(const TabEltMesure& R, const TabEltMesure& S, int64_t d) {
  // Example: d = -50 with piano-roll width 200 and screen width 400 gives -100.
  if (d < 0) return R.largeurTotale > 0 ? d * S.largeurTotale / R.largeurTotale : 0;
  // The third segment is what remains of the header once the bar line and the clef and key are
  // taken out.
  int64_t r[5] = {R.largeurRupture, R.largeurCleArmure,
                  int16_t(R.largeurEntete - R.largeurRupture - R.largeurCleArmure), R.largeurMusique,
                  R.largeurMargeDroite};
  int64_t s[5] = {S.largeurRupture, S.largeurCleArmure,
                  int16_t(S.largeurEntete - S.largeurRupture - S.largeurCleArmure), S.largeurMusique,
                  S.largeurMargeDroite};
  int64_t debutS = 0;
  for (int k = 0; k < 5; k++) {
    // Example with piano-roll segments 2, 10, 4, 100 and 6: d = 20 passes the first three and
    // lands 4 pixels into the music, which maps to the screen's first three widths plus 4 x music
    // width / 100.
    if (k == 4 || d <= r[k]) {
      if (r[k] <= 0) return debutS;
      return debutS + d * s[k] / r[k];
    }
    d -= r[k];
    debutS += s[k];
  }
  return debutS;
}

// The bars a multi-bar rest or repeat stands for are drawn as one block from
// after its first bar's header to the group's end: a time in any of them
// stands as far along the block as it is through the bars (a dynamic or a
// hairpin inside a stated rest keeps its place and its length).
// Times before the first bar's music (its bar line, clef and key) keep
// their place: -1 then.
static int64_t DansGroupe(const TabEltMesure* R, const TabEltMesure* S, int32_t g, int32_t c, int32_t x) {
  // Rows marked 1 continue the group; e ends on the first bar after it, or at c.
  int32_t e = g + 1;
  while (e < c && S[e].motPagination == 1) e++;
  const int64_t debutR = int64_t(R[g].debutX) + R[g].largeurEntete;
  // The group ends where the next bar starts, or at the last row's end when the group reaches c.
  const int64_t finR = e < c ? int64_t(R[e].debutX) : int64_t(R[e - 1].debutX) + R[e - 1].largeurTotale;
  const int64_t debutS = int64_t(S[g].debutX) + S[g].largeurEntete;
  const int64_t finS = e < c ? int64_t(S[e].debutX) : int64_t(S[e - 1].debutX) + S[e - 1].largeurTotale;
  // -1 also when the piano-roll span is empty or the screen block runs backwards.
  if (finR <= debutR || finS < debutS || x < debutR) return -1;
  // A point past the group stays at the block's end. Example: piano-roll 100..300 onto screen
  // 50..150 puts x = 200 at 100.
  const int64_t d = std::min<int64_t>(int64_t(x) - debutR, finR - debutR);
  return debutS + d * (finS - debutS) / (finR - debutR);
}

int32_t CvtPixelRubanEnPixelEcran(Partition** score, int32_t x) {
  // Outside page and print mode the piano roll and the screen share x.
  if (!IsModePageOuImpression(score)) return x;
  int32_t nS = GetNbLignesTabElt(GetTabEltMesureEcran(score));
  const TabEltMesure* S = GetLignesTabElt(GetTabEltMesureEcran(score));
  int32_t nR;
  const TabEltMesure* R = TableRuban(score, &nR);
  if (!S || !R) return x;
  // Only bars that both tables hold and the score counts can be mapped.
  int32_t lignes = nR < nS ? nR : nS;
  int32_t b = CvtPixelRubanEnMesure(score, x);
  if (b < 0) b = 0;
  int32_t c = (*score)->nbMesures;
  if (c > lignes) c = lignes;
  if (c <= 0) return x;
  int64_t baseR, baseS;
  int32_t ligne = b;
  if (b >= c) {
    // The first bar past the end is based two widths beyond the last bar's start.
    ligne = c - 1;
    baseR = int64_t(R[ligne].debutX) + int64_t(b - c + 2) * R[ligne].largeurTotale;
    baseS = int64_t(S[ligne].debutX) + int64_t(b - c + 2) * S[ligne].largeurTotale;
  } else {
    baseR = R[b].debutX;
    baseS = S[b].debutX;
    int32_t g = b;
    while (g > 0 && S[g].motPagination == 1) g--;
    // Rows marked 2 or 3 open a group drawn as one block; a -1 falls through to the per-bar
    // mapping.
    const int64_t bloc = S[g].motPagination == 2 || S[g].motPagination == 3 ? DansGroupe(R, S, g, c, x) : -1;
    if (bloc >= 0) return Sature32(bloc);
  }
  return Sature32(baseS + MappeSegments(R[ligne], S[ligne], int64_t(x) - baseR));
}

// part x r / s, or 0 when the screen segment has no length.
static int64_t Proportion(int64_t part, int32_t r, int32_t s) { return s == 0 ? 0 : LMulDiv(Sature32(part), r, s); }

// Screen x counts from the first row; rows are stepped through by their screen widths, the last
// taking any remainder, then the header, music and right margin are scaled separately. Example:
// screen header 20 and music 200 against piano-roll 10 and 100 put v = 120 at 10 + 50 = 60.
int32_t CvtPixelEcranEnPixelRuban(Partition** score, int32_t x) {
  if (!IsModePageOuImpression(score)) return x;
  int32_t nS = GetNbLignesTabElt(GetTabEltMesureEcran(score));
  const TabEltMesure* S = GetLignesTabElt(GetTabEltMesureEcran(score));
  int32_t nR;
  const TabEltMesure* R = TableRuban(score, &nR);
  if (!S || !R) return x;
  int32_t n = nR < nS ? nR : nS;
  int32_t b = 0;
  int64_t v = x;
  while (b < n - 1 && v > S[b].largeurTotale) {
    v -= S[b].largeurTotale;
    b++;
  }
  const TabEltMesure& s = S[b];
  const TabEltMesure& r = R[b];
  int64_t rx;
  if (v < s.largeurEntete) rx = Proportion(v, r.largeurEntete, s.largeurEntete);
  else if (v < int64_t(s.largeurEntete) + s.largeurMusique)
    rx = r.largeurEntete + Proportion(v - s.largeurEntete, r.largeurMusique, s.largeurMusique);
  else
    rx = int64_t(r.largeurEntete) + r.largeurMusique +
         Proportion(v - s.largeurEntete - s.largeurMusique, r.largeurMargeDroite, s.largeurMargeDroite);
  return Sature32(int64_t(r.debutX) + rx);
}

// ---------------------------------------------------------------- bands

static Portee** PorteeIndex(Partition** score, int32_t i) {
  // Null for a null score or list, or an index outside 0..nbPortees-1.
  if (!score || !(*score)->portees || i < 0 || i >= (*score)->nbPortees) return nullptr;
  return (*score)->portees[i];
}

// A tablature recomputes its own geometry when it learns to.
void InitTailleRubanPortee(Partition** score, Portee** staff) {
  if (!score || !staff) return;
  // A unit of 0 or less counts as 72.
  int32_t unite = (*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : 72;
  int16_t taille = Sature16(ZoomRuban(score, unite));
  // The head width: the whole-note head of the music font at that size.
  CGrafPtr ancien = SetPortTemporaire();
  TextFontVellariForSize(taille);
  TextSize(taille);
  TextFace(0);
  int32_t tete = CharWidthCaractereMusical(207);
  SetPort(ancien);
  Portee* p = *staff;
  // 613/713 of the head width, rounded: a 20-pixel head gives 17.
  p->largeurNoteRuban = (tete * 613 + 356) / 713;
  // At unit 72 and zoom 72 the line spacing is 6.0, or 8.0 on a Gregorian staff.
  double diviseur = p->type == kTypePorteeGregorien ? 648.0 : 864.0;
  p->interligneRuban = float(double(unite) * double(ZoomPartition(score)) / diviseur);
  p->huitiemeRuban = Sature16(taille / 8);
  p->quinziemeRuban = Sature16(taille / 15);
  p->hauteurRuban = Sature16(ZoomRuban(score, p->hauteurBaseRuban));
  p->decalageLigneBasRuban = Sature16(ZoomRuban(score, p->decalageLigneBasBaseRuban));
}

// Merged staves take their leader's band and vertical spacing; a null staff or the leader itself
// is left alone.
void AppliquePorteeFusionneRuban(Portee** leader, Portee** staff) {
  if (!leader || !staff || leader == staff) return;
  Portee* l = *leader;
  Portee* p = *staff;
  p->aireRuban = l->aireRuban;
  p->yRuban = l->yRuban;
  p->hauteurRuban = l->hauteurRuban;
  p->hauteurBaseRuban = l->hauteurBaseRuban;
  p->decalageLigneBasRuban = l->decalageLigneBasRuban;
  p->decalageLigneBasBaseRuban = l->decalageLigneBasBaseRuban;
  p->interligneRuban = l->interligneRuban;
}

// Bands are stacked downward from y = 0. A hidden staff gets an empty band at the current y. A
// staff whose merge mode is not none leads a group: following visible staves copy its band until
// one without fusionneAvecSuivante closes it, and y then grows once by the leader's height.
void CalculeAireRubanPorteesPartition(Partition** score) {
  if (!score || !(*score)->portees) return;
  int32_t y = 0;
  Portee** leader = nullptr;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff) continue;
    // The band height is only valid after this recomputation, so it must come before the stacking
    // below.
    InitTailleRubanPortee(score, staff);
    Portee* p = *staff;
    if (!p->affichee) {
      p->aireRuban = BigRect{0, kDroiteBandeRuban, y, y};
      p->yRuban = y;
      p->hauteurRuban = 0;
      continue;
    }
    if (leader) {
      AppliquePorteeFusionneRuban(leader, staff);
      if (!p->fusionneAvecSuivante) {
        y += (*leader)->hauteurRuban;
        leader = nullptr;
      }
      continue;
    }
    p->aireRuban = BigRect{0, kDroiteBandeRuban, y, y + p->hauteurRuban};
    p->yRuban = y;
    if (p->modeFusion == kFusionAucune) y += p->hauteurRuban;
    else leader = staff;
  }
}

int16_t CvtPosYRubanEnIndexPortee(Partition** score, int32_t y) {
  int32_t nb = score ? (*score)->nbPortees : 0;
  // -1 for a y above the bands or a score without staves.
  if (y < 0 || nb <= 0 || !(*score)->portees) return -1;
  int32_t prise = -1, derniereVue = -1;
  int32_t i = 0;
  while (i < nb) {
    Portee** staff = PorteeIndex(score, i);
    if (staff && (*staff)->affichee) {
      derniereVue = i;
      // The first visible group leader whose band ends below y takes the point; when none does,
      // the last visible one seen does.
      if ((*staff)->aireRuban.bottom > y) {
        prise = i;
        break;
      }
    }
    // Only the first staff of a merged group is looked at.
    int32_t j = i;
    while (j < nb && PorteeIndex(score, j) && (*PorteeIndex(score, j))->fusionneAvecSuivante) j++;
    i = j + 1;
  }
  if (prise < 0) prise = derniereVue;
  if (prise < 0) return -1;
  uint32_t mode = (*PorteeIndex(score, prise))->modeFusion;
  // A point taken by a merged group is given to its master: the search moves forward to the first
  // staff in master mode, or to the last staff.
  if (mode != kFusionAucune && mode != kFusionMaitre && prise != nb - 1) {
    int32_t k = prise + 1;
    while (k < nb - 1 && PorteeIndex(score, k) && (*PorteeIndex(score, k))->modeFusion != kFusionMaitre) k++;
    prise = k;
  }
  return int16_t(prise);
}

int16_t CvtPtRubanEnIndexPortee(Document* document, const Point* pagePoint, BigPt point, bool flag) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (flag && pagePoint && IsModePageOuImpression(score)) {
    // On a page, the staff is the one of the system under the point.
    LocalisationPage ou;
    // The 4 is passed through to the page lookup; a point outside any system gives -1.
    if (!CvtPointEcranEnLocalisationPageSelonType(document, *pagePoint, kSystemeMusique, &ou, 4)) return -1;
    return int16_t(ou.portee.indexPortee);
  }
  int16_t i = CvtPosYRubanEnIndexPortee(score, point.y);
  Portee** staff = PorteeIndex(score, i);
  if (!flag || !staff) return i;
  // With flag, the search moves up when y is above the band's bottom-line reference and down
  // otherwise, for the nearest visible staff that is not a merge member.
  int32_t sens = point.y < int64_t((*staff)->aireRuban.top) + (*staff)->decalageLigneBasRuban ? -1 : 1;
  for (int32_t k = i; k >= 0 && k < (*score)->nbPortees; k += sens) {
    Portee** p = PorteeIndex(score, k);
    if (p && (*p)->affichee && (*p)->modeFusion != kFusionMembre) return (*p)->index;
  }
  return (*staff)->index;
}

// ---------------------------------------------------------------- points and areas

static float InterligneEcran(const Portee* p) { return p->interligne > 0.0f ? p->interligne : 6.0f; }
// An object unit of 0 or less counts as 1.
static float UniteObjet(const Portee* p) { return p->uniteObjet > 0.0f ? p->uniteObjet : 1.0f; }

// In piano-roll mode x is the staff's left plus the score's left margin minus the offset, and y
// keeps its place in the band. On a page, x goes through the screen row table and y is the height
// above the band's bottom-line reference, rescaled from piano-roll to screen spacing: 12 above
// with spacings 6 and 9 gives 18 above. A null staff gives (-1, -1).
void CvtPtRubanEnPtEcranDansPorteeOffset(Document*, const Portee* const* staff, int32_t xOffset, BigPt point,
                                         Point* out) {
  if (!out) return;
  if (!staff) {
    *out = Point{-1, -1};
    return;
  }
  Partition** score = (*staff)->partition;
  const Portee* p = *staff;
  if (!IsModePageOuImpression(score)) {
    int64_t decalage = score ? (*score)->margeGaucheEcran : 0;
    out->h = BornePage(int64_t(p->rect.left) + decalage - xOffset + point.x);
    out->v = BornePage(int64_t(p->yEcran) + (int64_t(point.y) - p->aireRuban.top));
    return;
  }
  int64_t X = CvtPixelRubanEnPixelEcran(score, point.x);
  out->h = BornePage(X - xOffset + p->rect.left);
  float interRuban = p->interligneRuban > 0.0f ? p->interligneRuban : 6.0f;
  float dy =
      roundf(float(int64_t(p->decalageLigneBasRuban) + p->aireRuban.top - point.y) * InterligneEcran(p) / interRuban);
  out->v = BornePage(int64_t(p->yEcran) + p->decalageLigneBas - int64_t(dy));
}

bool CvtPtRubanEnPtEcran(Document* document, BigPt point, Point* out, uint16_t* systemIndex) {
  if (!out) return false;
  *out = Point{-1, -1};
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return false;
  if (IsModePageOuImpression(score)) {
    LocalisationPage ou;
    if (!CvtPtRubanEnLocalisationPage(document, point, &ou)) return false;
    Portee** staff = PorteeIndex(score, ou.portee.indexPortee);
    if (!staff) return false;
    // The page and element from the lookup pick the system holding the point.
    const Systeme& systeme = reinterpret_cast<const Systeme*>(
        *reinterpret_cast<const Page*>(*(*score)->pages)[ou.page].systemes)[ou.element];
    // The staff stands where the system shows it for the time of the conversion.
    const Rect gardeRect = (*staff)->rect;
    const int16_t gardeY = (*staff)->yEcran, gardeDecalage = (*staff)->decalageLigneBas;
    (*staff)->rect = ou.portee.rectDessin;
    (*staff)->yEcran = ou.portee.rectDessin.top;
    (*staff)->decalageLigneBas = Sature16(Zoom(ou.portee.espaceB));
    // The offset is the screen x of the system's first bar, so x counts from the system's start.
    Handle table = GetTabEltMesureEcran(score);
    const int32_t premiere = systeme.premiereMesure;
    // A first bar beyond the screen table uses offset 0.
    const int32_t x = premiere < GetNbLignesTabElt(table) ? GetLignesTabElt(table)[premiere].debutX : 0;
    CvtPtRubanEnPtEcranDansPorteeOffset(document, staff, x, point, out);
    (*staff)->rect = gardeRect;
    (*staff)->yEcran = gardeY;
    (*staff)->decalageLigneBas = gardeDecalage;
    if (systemIndex) *systemIndex = uint16_t(ou.element);
    return true;
  }
  int16_t i = CvtPosYRubanEnIndexPortee(score, point.y);
  Portee** staff = PorteeIndex(score, i);
  if (!staff) return false;
  CvtPtRubanEnPtEcranDansPorteeOffset(document, staff, GetPosPixelScroll(), point, out);
  // 65535 marks that no system applies in piano-roll mode.
  if (systemIndex) *systemIndex = 65535;
  return true;
}

// The bottom-right corner is taken at the last pixel inside (right - 1, bottom - 1) and 1 is added
// back, so the converted edges stay exclusive.
void CvtAireRubanEnAireEcranDansPorteeOffset(Document* document, const Portee* const* staff, int32_t xOffset,
                                             const BigRect* area, Rect* out) {
  if (!area || !out) return;
  Point a, b;
  CvtPtRubanEnPtEcranDansPorteeOffset(document, staff, xOffset, BigPt{area->left, area->top}, &a);
  CvtPtRubanEnPtEcranDansPorteeOffset(
      document, staff, xOffset, BigPt{Sature32(int64_t(area->right) - 1), Sature32(int64_t(area->bottom) - 1)}, &b);
  *out = Rect{a.v, a.h, int16_t(b.v + 1), int16_t(b.h + 1)};
}

void CvtAireRubanEnAireEcran(Document* document, const BigRect* area, Rect* out) {
  if (!area || !out) return;
  Point a, b;
  CvtPtRubanEnPtEcran(document, BigPt{area->left, area->top}, &a, nullptr);
  CvtPtRubanEnPtEcran(document, BigPt{Sature32(int64_t(area->right) - 1), Sature32(int64_t(area->bottom) - 1)}, &b,
                      nullptr);
  *out = Rect{a.v, a.h, int16_t(b.v + 1), int16_t(b.h + 1)};
}

// Object heights: pitch scale x 0.01 x height x 100 / object unit, rounded
// half away from zero, in single precision.
static int32_t HauteurObjet(float interligne, const Portee* p, int32_t h) {
  // Example: spacing 6, height 50 and unit 1 give 300.
  return Sature32(int64_t(roundf(interligne * 0.01f * float(h) * 100.0f / UniteObjet(p))));
}

// With pixels, debut and fin are in 32nds of a pixel; otherwise they are times, moved by the
// zoomed shifts. Heights count from the band's bottom-line reference.
void CalculeAireObjetRuban(const Portee* const* staff, const AireObjet* area, bool pixels, int32_t leftShift,
                           int32_t rightShift, BigRect* out) {
  if (!staff || !area || !out) return;
  Partition** score = (*staff)->partition;
  if (pixels) {
    out->left = ZoomRuban(score, area->debut) / 32;
    out->right = ZoomRuban(score, area->fin) / 32;
  } else {
    out->left = Sature32(int64_t(CvtTempsEnPixelRuban(score, area->debut)) + ZoomRuban(score, leftShift));
    out->right = Sature32(int64_t(CvtTempsEnPixelRuban(score, area->fin)) + ZoomRuban(score, rightShift));
  }
  const Portee* p = *staff;
  int64_t ref = int64_t(p->decalageLigneBasRuban) + p->aireRuban.top;
  out->top = Sature32(HauteurObjet(p->interligneRuban, p, area->haut) + ref);
  out->bottom = Sature32(HauteurObjet(p->interligneRuban, p, area->bas) + ref);
}

bool CvtAireObjetEnAireEcran(Document*, const Portee* const* staff, int32_t xOffset, const AireObjet* area,
                             int32_t leftShift, int32_t rightShift, bool pixels, Rect* out) {
  if (!staff || !area || !out) return false;
  Partition** score = (*staff)->partition;
  const Portee* p = *staff;
  auto pageX = [&](int32_t rx) -> int16_t {
    if (IsModePageOuImpression(score))
      return BornePage(int64_t(CvtPixelRubanEnPixelEcran(score, rx)) - xOffset + p->rect.left);
    int64_t decalage = score ? (*score)->margeGaucheEcran : 0;
    // In piano-roll mode a negative xOffset means the current scroll position.
    int64_t recul = xOffset < 0 ? GetPosPixelScroll() : xOffset;
    return BornePage(int64_t(p->rect.left) + decalage + rx - recul);
  };
  int64_t gauche, droite;
  if (pixels) {
    // 0.03125 is 1/32: the start is in 32nds of a pixel, and the width is the zoomed length
    // divided by 32.
    gauche = pageX(int32_t(float(area->debut) * 0.03125f));
    droite = gauche + Zoom(Sature32(int64_t(area->fin) - area->debut)) / 32;
  } else {
    gauche = int64_t(pageX(CvtTempsEnPixelRuban(score, area->debut))) + Zoom(leftShift);
    droite = int64_t(pageX(CvtTempsEnPixelRuban(score, area->fin))) + Zoom(rightShift);
  }
  int64_t ref = int64_t(p->yEcran) + p->decalageLigneBas;
  out->left = BornePage(gauche);
  out->right = BornePage(droite);
  out->top = BornePage(HauteurObjet(InterligneEcran(p), p, area->haut) + ref);
  out->bottom = BornePage(HauteurObjet(InterligneEcran(p), p, area->bas) + ref);
  return true;
}

namespace {
// A size of 0 counts as 12; without a score it is scaled at zoom 72 by CvtTaillePlumeZoom.
// Example: 12 at zoom 144 gives 24.
int16_t TailleTexteZoom(Partition** score, int16_t size) {
  const int32_t s = size == 0 ? 12 : size;
  if (score == nullptr) return CvtTaillePlumeZoom(s, 72);
  return Sature16(double(ZoomRuban(score, s)));
}
}  // namespace

void TextSizeZoom(Partition** score, int16_t size) { TextSize(TailleTexteZoom(score, size)); }

void TextLookZoom(Partition** score, int16_t font, int16_t size, int16_t face) {
  auto& eFontes = etatFontes();
  // Before the music font is active its number is 0, which is a real font.
  if (eFontes.vellariPrint != 0 && font == eFontes.vellariPrint) {
    // The music font sets its own size, so size goes unzoomed here.
    TextFontMusicale(nullptr, size);
  } else {
    TextFont(font);
    TextSizeZoom(score, size);
  }
  TextFace(face);
}

// A null style changes nothing; otherwise font, face, zoomed size and colour are all set.
void SetTextStyleZoom(Partition** score, const TextStyle* style) {
  if (style == nullptr) return;
  TextFont(style->font);
  TextFace(style->face);
  TextSize(TailleTexteZoom(score, style->size));
  RGBForeColor(&style->color);
}
