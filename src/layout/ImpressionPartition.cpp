/*
 * Prints a score, or a styled text, one page at a time. ImprimePartition lays out a score that has
 * no pages yet and saves each screen-only preference and flag it is about to clear. It raises a
 * per-thread printing flag that IsPrintingInProgress reads, draws the page, and then puts back
 * every saved value. ImprimeTexte wraps the text to the page area inset by 18, adds up the zoomed
 * line heights to find page breaks, and draws only the asked page's lines. TraceLigne draws each
 * line in style runs, and splits each run into pieces no longer than a fixed byte count.
 */
#include "layout/ImpressionPartition.h"

#include <algorithm>
#include <cmath>

#include "layout/Pagination.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/TracePage.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/TabEltMesure.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Preferences.h"
#include "system/Strings.h"
#include "text/TextStyle.h"
#include "text/UTFText.h"

// For example, 0.05 and NaN both give 0.1, while 1.5 is kept.
float ZoomPrintSur(float scale) { return std::isnan(scale) || scale < 0.1f ? 0.1f : scale; }

void AppliqueZoomPrintDocumentAuRect(float scale, Rect* rect) {
  if (rect == nullptr) return;
  const float z = ZoomPrintSur(scale);
  // The quotient is clamped before the int16 cast, e.g. 30000 / 0.1 = 300000 becomes 32767. A left
  // edge of 100 at scale 2 gives 50.
  auto divise = [z](int16_t v) { return int16_t(std::clamp(std::trunc(float(v) / z), -32768.0f, 32767.0f)); };
  rect->top = divise(rect->top);
  rect->left = divise(rect->left);
  rect->bottom = divise(rect->bottom);
  rect->right = divise(rect->right);
}

// Without a document the zoom is 1.0.
float GetZoomPrintDocument(const Document* document) { return document ? document->misesEnPage[0].echelle : 1.0f; }

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Whether a page is being printed (a page of a preview is drawn as printed).
  bool impressionEnCours = false;
};

// Each thread gets its own EtatUnite through BlocFil, so one thread's printing flag never shows on
// another.
EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// A run is drawn in pieces of at most this many bytes, never cutting a
// character of UTF-8 text.
constexpr int32_t kMaxOctetsMorceau = 253;

int32_t FinMorceau(const char* t, int32_t debut, int32_t fin, bool utf8) {
  // Only when the piece would end before fin does it step back over UTF-8 continuation bytes
  // (10xxxxxx), leaving at least one byte. For example, with debut 0, fin 300 and t[253] a
  // continuation byte whose lead is at 252, the piece ends at 252.
  int32_t f = std::min(fin, debut + kMaxOctetsMorceau);
  if (utf8 && f < fin)
    while (f > debut + 1 && (uint8_t(t[f]) & 0xC0) == 0x80) f--;
  return f;
}

// The run that holds an offset ends at the next run's start (the text's end
// for a record without runs).
int32_t FinRun(ExtendedTE te, int32_t offset) {
  ExtendedStylHandle sh = (*te)->styleHandle;
  if (!sh) return (*te)->teLength;
  const int32_t n = Extended_NumRun(offset, sh);
  // The index after the run that holds the offset gives the run's end. It is capped at the text
  // length.
  return std::min(ExtendedRuns(sh)[n + 1].start, (*te)->teLength);
}

// One line from x at the baseline y, in runs of one style.
void TraceLigne(const ContexteDessin& dc, ExtendedTE te, int32_t debut, int32_t fin, int16_t x, int16_t y) {
  while (fin > debut && ((*(*te)->hText)[fin - 1] == '\r' || (*(*te)->hText)[fin - 1] == '\n')) fin--;
  MoveTo(x, y);
  // A charMode of 4 takes the UTF-8 drawing path. All other modes draw bytes with DrawText.
  const bool utf8 = (*te)->charMode == 4;
  for (int32_t pos = debut; pos < fin;) {
    TextStyle st{};
    ExtendedTEGetStyle(pos, &st, nullptr, nullptr, te);
    TextFont(st.font);
    TextFace(st.face);
    // A style size of 0 counts as 12. The zoomed size is clamped to 1..32767.
    TextSize(int16_t(std::clamp<int32_t>(dc.Zoom(st.size == 0 ? 12 : st.size), 1, 32767)));
    RGBForeColor(&st.color);
    // The run end is at least pos + 1, so the loop always moves forward even when FinRun returns
    // pos.
    const int32_t finRun = std::max(std::min(FinRun(te, pos), fin), pos + 1);
    while (pos < finRun) {
      const int32_t f = FinMorceau(*(*te)->hText, pos, finRun, utf8);
      // The text handle is locked only for the draw call, which reads straight from its bytes.
      HLock((*te)->hText);
      if (utf8) UTFDrawText(nullptr, *(*te)->hText, pos, f - pos, 0);
      else DrawText(*(*te)->hText + pos, 0, int16_t(f - pos));
      HUnlock((*te)->hText);
      pos = f;
    }
  }
}

}  // namespace

bool IsPrintingInProgress() { return etatUnite().impressionEnCours; }

int16_t ImprimeTexte(Document*, ExtendedTE text, int16_t page, int16_t draw, const Rect* pageRect,
                     const TextStyle* style) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!text || !pageRect) return 0;
  Rect zone = *pageRect;
  // The printable area is the page rectangle shrunk by 18 on every side.
  InsetRect(&zone, 18, 18);
  if (style) {
    const int32_t a = (*text)->selStart, b = (*text)->selEnd;
    // A given style is applied to the whole text. The user's selection is then put back.
    ExtendedTESetSelect(0, (*text)->teLength, text);
    ExtendedTESetStyle(doAll, style, 0, text);
    ExtendedTESetSelect(a, b, text);
  }
  ExtendedLongRect& dest = (*text)->destRect;
  // The text is wrapped in unzoomed units, so the zoomed area's edges are taken back with DeZoom.
  dest.left = dc.DeZoom(zone.left);
  dest.right = dc.DeZoom(zone.right);
  ExtendedTESetNoClipToViewRect(1, text);
  ExtendedTECalText(text);
  const int32_t lignes = (*text)->nLines;
  int16_t numero = 1;
  int32_t y = zone.top;
  for (int32_t i = 0; i < lignes; i++) {
    const int32_t h = dc.Zoom(int32_t(ExtendedTEGetHeight(i, i, text)));
    // A line taller than the area still takes a page of its own.
    if (y + h >= zone.bottom && y > zone.top) {
      // Once the asked page is full, the next page number is returned, since text remains.
      if (numero == page) return int16_t(page + 1);
      numero = int16_t(std::min<int32_t>(numero + 1, 32767));
      y = zone.top;
    }
    if (draw && numero == page) {
      const int32_t debut = ExtendedLineStarts(text)[i], fin = ExtendedLineStarts(text)[i + 1];
      const int32_t ascent = dc.Zoom(int32_t(Extended_HeightFromRuns(text, debut, std::max(debut, fin - 1)).ascent));
      TraceLigne(dc, text, debut, fin, zone.left, Sature16(int64_t(y) + ascent));
    }
    y += h;
  }
  // For example, asking for page 9999 on a text that fills three pages never matches a page and
  // returns -3. An empty text returns 0.
  return int16_t(lignes == 0 ? 0 : -numero);
}

int16_t ImprimePartition(Document* document, MiseEnPage* setup, int16_t page, const PrInfo* printInfo) {
  auto& etatU = etatUnite();
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return 0;
  // Layout happens only when the score has no pages and print information was given. The measure
  // table is then flagged and rebuilt in full.
  if (!(*score)->pages && printInfo) {
    MetsEnPageDocument(document, setup, printInfo);
    SetTabEltMesureModifie(score, kTabEltTout);
    UpdateTabEltMesure(score, kTabEltTout);
  }
  // The print pass draws without the page limits and without smoothing; the
  // user's settings come back after it.
  Preferences& pref = Requete().pref;
  // Each value cleared below is saved first. The restores after the drawing happen in reverse
  // order.
  const uint8_t limites = pref.afficheLimitesPage, antialias = pref.traitsAntialias;
  const uint8_t impression = (*score)->impressionEnCours, reperes = document->reperesMiseEnPage;
  const uint8_t boutons0 = document->boutonsEcran[0], boutons1 = document->boutonsEcran[1];
  const bool avant = etatU.impressionEnCours;
  pref.afficheLimitesPage = 0;
  (*score)->impressionEnCours = 1;
  document->reperesMiseEnPage = 0;
  document->boutonsEcran[0] = document->boutonsEcran[1] = 0;
  pref.traitsAntialias = 0;
  etatU.impressionEnCours = true;
  // The page count is passed so the page drawing knows the total.
  const int16_t pages = CombienDePages(score);
  const int16_t retour = TracePageDocument(document, page, page, pages);
  etatU.impressionEnCours = avant;
  pref.traitsAntialias = antialias;
  document->boutonsEcran[0] = boutons0;
  document->boutonsEcran[1] = boutons1;
  document->reperesMiseEnPage = reperes;
  (*score)->impressionEnCours = impression;
  pref.afficheLimitesPage = limites;
  return retour;
}

void GetRectScale(const MiseEnPage* setup, const PrInfo* source, PrInfo* out) {
  if (!source || !out) return;
  *out = *source;
  // The whole record is copied first. Only its page rectangle is divided by the scale.
  AppliqueZoomPrintDocumentAuRect(setup ? setup->echelle : 1.0f, &out->page);
}
