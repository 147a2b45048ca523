/*
 * Places law legends, which are text marks that carry a law's name beside notes of a merged group
 * of staves. CalculeLegendesLoisPortee first flags every note of the group as stale. It then
 * collects the notes that should show a legend under their law's mode, keeps and renames legends
 * already placed, searches free boxes around the staff for the new ones and adds their marks.
 * Last, it removes legend marks from notes still flagged. CalculeLegendesLoisPartition refreshes
 * the screen bar table, which the line-break test reads, and then runs this for each staff.
 */
#include "notation/LegendesLois.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/CvtTemps.h"
#include "model/DonneesMiseEnPage.h"
#include "model/Lois.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/PlacementMarks.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/BigRect.h"
#include "system/ContexteDessin.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"

namespace {

// Set on every note of a staff with laws while its legends are computed: a
// note still carrying it at the end shows no law and loses its legend marks.
constexpr uint16_t kSigneLegendePerimee = 0x0800;
constexpr uint8_t kMarkLegende = 100;
// Means no bar recorded yet for a law; mode 1 takes any other value as a flag that its one legend
// is taken.
constexpr uint16_t kAucuneMesure = 0xFFFF;
// Past this many candidate places a legend stays beside its note.
constexpr int32_t kEssaisMax = 4096;

Signe* Notes(Portee** staff, int32_t* n) { return GetSignesPortee(staff, n); }

// The last legend mark of a note, or -1.
int32_t DerniereLegende(Portee** staff, int32_t index) {
  // Scans from the end, so a note with several legend marks gives the highest index; no effect
  // params or no marks gives -1.
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e || !e->marks) return -1;
  const int32_t nm = GetNbMarks(e->marks);
  const Mark* m = reinterpret_cast<const Mark*>(*e->marks);
  for (int32_t k = nm - 1; k >= 0; k--)
    if (m[k].code == kMarkLegende) return k;
  return -1;
}

void CopieNom(Mark* mark, const char* nom) {
  // strncpy leaves no terminator when the name fills the buffer, so the last byte is set to 0 and
  // longer names are cut to the buffer size minus one.
  std::strncpy(mark->texte, nom, sizeof mark->texte - 1);
  mark->texte[sizeof mark->texte - 1] = 0;
}

// The bar table row of the score's screen mode, or null.
const TabEltMesure* Ligne(Partition** score, int32_t bar) {
  Handle t = GetTabEltMesureEcran(score);
  const int32_t n = t ? GetNbLignesTabElt(t) : 0;
  // A missing table or an out-of-range bar, negative ones included, gives null.
  return (bar >= 0 && bar < n) ? GetLignesTabElt(t) + bar : nullptr;
}

// A new line of the view starts between bar `from` (excluded) and `to`.
bool SautEntre(Partition** score, int32_t from, int32_t to) {
  // Tests each bar b in (from, to]: a break is either b starting a system or bar b - 1 asking for
  // one. With from 3 and to 7, bars 4 to 7 are tested, reading rows 3 to 7.
  for (int32_t b = from + 1; b <= to; b++) {
    const TabEltMesure* r = Ligne(score, b);
    const TabEltMesure* avant = Ligne(score, b - 1);
    if ((r && r->debutSysteme) || (avant && avant->sautSysteme)) return true;
  }
  return false;
}

bool Chevauche(const BigRect& a, const BigRect& b) {
  // Boxes meeting side by side count as overlapping; boxes meeting top to bottom do not, so boxes
  // stacked one text line apart both fit.
  return a.left <= b.right && b.left <= a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

int CompareLegende(const Legende& a, const Legende& b) {
  // Legends already placed sort first, then x ascending, then y descending. The placing loop tests
  // each box only against earlier entries, so every kept legend is an obstacle to every new one.
  if (!a.aPlacer && b.aPlacer) return -1;
  if (a.aPlacer && !b.aPlacer) return 1;
  if (a.x < b.x) return -1;
  if (a.x > b.x) return 1;
  if (a.y > b.y) return -1;
  if (a.y < b.y) return 1;
  return 0;
}

int16_t CalculeLegendesLoisPortee(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  // No staff, no score or no laws: nothing changes and 1 is returned, before the port is switched.
  if (!staff || !*staff || !(*staff)->partition) return 1;
  int32_t nbLois = 0;
  if (!GetLoisPortee(staff, &nbLois) || nbLois <= 0) return 1;
  Partition** score = (*staff)->partition;
  // The merged group holding this staff, from its first staff index to its last.
  const int16_t premiere = CvtIndexPorteeEnIndexPorteeDebutFusion(score, (*staff)->index);
  const int16_t derniere = CvtIndexPorteeEnIndexPorteeFinFusion(score, premiere);

  CGrafPtr avant = SetPortTemporaire();
  // The preference text style of legends: the plug-in has none of its own,
  // so the system font at size 12 (a size 0 means 12).
  const int16_t taille = 12;
  TextFont(0);
  TextFace(0);
  // The size follows the strip's zoom, clamped to 1..32767; h is the text line height, at least 1.
  TextSize(int16_t(std::clamp<int32_t>(ZoomRuban(score, taille), 1, 32767)));
  FontInfo fi{};
  GetFontInfo(&fi);
  const int32_t h = std::max<int32_t>(1, int32_t(fi.ascent) + fi.descent + fi.leading);

  // 1. Collection over the merged group.
  std::vector<Legende> legendes;
  for (int16_t si = premiere; si <= derniere && si < (*score)->nbPortees; si++) {
    Portee** s = (*score)->portees[si];
    if (!s || !*s) continue;
    int32_t nl = 0;
    if (!GetLoisPortee(s, &nl)) nl = 0;
    // One last-legend record per law, reset for each staff, so the modes count per staff.
    std::vector<uint32_t> derniereMesure(size_t(std::max(nl, 0)), kAucuneMesure);
    int32_t n = 0;
    for (int32_t i = 0; Notes(s, &n) && i < n; i++) {
      Signe* note = Notes(s, &n) + i;
      // Every note gets the stale bit, rests and notes of staves without laws included; only notes
      // given a legend lose it later.
      note->flags |= kSigneLegendePerimee;
      if (note->kind < 0 || nl <= 0) continue;
      const int32_t tick = CvtIndexNoteEnTemps(s, i);
      const Signe copie = *note;
      const int32_t loi = RechercheLoiSelonNote(s, 0, &copie, tick);
      Loi* lois = GetLoisPortee(s, &nl);
      if (loi < 0 || !lois || loi >= nl) continue;
      const int32_t mode = lois[loi].modeLegende;
      uint32_t& derniereB = derniereMesure[size_t(loi)];
      // Mode 1 takes only the staff's first note with this law. Mode 2 takes the first note, then
      // a note in a later bar only if a line break lies between: a legend in bar 3 repeats at bar
      // 7 only if some bar from 4 to 7 starts a line, or the bar before it breaks. Mode 3 takes
      // every note; other modes take none.
      if (mode == 1) {
        if (derniereB != kAucuneMesure) continue;
        derniereB = 0;
      } else if (mode == 2) {
        const uint32_t b = uint32_t(CvtTempsEnMesure(score, tick));
        if (b == derniereB) continue;
        if (derniereB != kAucuneMesure && !SautEntre(score, int32_t(derniereB), int32_t(b))) continue;
        derniereB = b;
      } else if (mode != 3) {
        continue;
      }
      Legende e{};
      // Anchor: x is the staff's notation offset plus the note's strip x, y is the note's linear
      // strip position.
      e.x = int32_t(int64_t((*s)->decalageNotationRuban) + CvtIndexNoteEnPixelRubanSelonSensCorps(s, i));
      e.y = CvtIndexNoteEnPosRubanLin(s, i);
      e.note = i;
      e.loi = int16_t(loi);
      e.portee = si;
      e.aPlacer = 1;
      const int32_t marque = DerniereLegende(s, i);
      if (marque >= 0) {
        // A legend already there keeps its place and takes the law's name.
        e.aPlacer = 0;
        Notes(s, &n)[i].flags &= uint16_t(~kSigneLegendePerimee);
        ParamEffet* pe = GetParamEffetIndexNote(s, i);
        Mark* m = reinterpret_cast<Mark*>(*pe->marks) + marque;
        CopieNom(m, GetLoisPortee(s, &nl)[loi].nom);
        int32_t mx = 0, my = 0;
        const Signe n2 = Notes(s, &n)[i];
        // The kept legend's box comes from its mark's computed position, grown upward by Zoom(8).
        if (CalculePosEffet(false, s, &n2, i, marque, e.x, e.y, false, &mx, &my, n2.indexParamEffet)) {
          pe = GetParamEffetIndexNote(s, i);
          const Mark mk = reinterpret_cast<const Mark*>(*pe->marks)[marque];
          CalculeAireExacteMarkRuban(s, &mk, mx, my, &e.aire, pe);
          e.aire.top -= dc.Zoom(8);
        }
      }
      legendes.push_back(e);
    }
  }

  // 2. Order, then places for the legends still to place.
  std::stable_sort(legendes.begin(), legendes.end(),
                   [](const Legende& a, const Legende& b) { return CompareLegende(a, b) < 0; });
  const Portee& p = **staff;
  // The search band comes from the staff passed in, and it is used for entries of every staff of
  // the group.
  const int32_t debut = p.aireRuban.top, fin = p.aireRuban.bottom;
  // A spacing of 6 when the staff's own is not positive.
  const float ecart = p.interligneRuban > 0.0f ? p.interligneRuban : 6.0f;
  const int32_t base = int32_t(int64_t(p.aireRuban.top) + p.decalageLigneBasRuban);
  // Lowest point the downward pass may reach: base less 4.5 spacings and one text line. With
  // spacing 6, base 100 and h 14 this is 100 - 3 - 24 - 14 = 59.
  const int32_t limite = int32_t(-0.5f * ecart + float(base) + (ecart * -4.0f - float(h)));
  const int32_t decalageX = p.decalageNotationRuban;
  for (size_t j = 0; j < legendes.size(); j++) {
    Legende& e = legendes[j];
    if (!e.aPlacer) continue;
    Portee** s = (*score)->portees[e.portee];
    int32_t nl = 0;
    const Loi* lois = GetLoisPortee(s, &nl);
    const char* nom = (lois && e.loi < nl) ? lois[e.loi].nom : "";
    // Width of the name, measuring at most 255 characters, at least 1.
    const int32_t w = std::max<int32_t>(1, TextWidth(nom, 0, int16_t(std::min<size_t>(std::strlen(nom), 255))));
    // The search starts at half the notation offset right of the note, at the top of the staff's
    // area.
    int64_t x0 = decalageX / 2 + int64_t(e.x), y0 = debut;
    const int64_t xMax = int64_t(e.x) + dc.Zoom(127);
    bool bas = true;
    bool place = false;
    // Stops on a free box, after kEssaisMax tries, or once x0 reaches Zoom(127) past the note.
    for (int32_t essai = 0; essai < kEssaisMax && x0 < xMax; essai++) {
      const BigRect c{int32_t(y0), int32_t(x0), int32_t(y0 + h), int32_t(x0 + w)};
      bool libre = true;
      for (size_t k = 0; k < j && libre; k++)
        if (Chevauche(c, legendes[k].aire)) libre = false;
      if (libre) {
        e.aire = c;
        place = true;
        break;
      }
      // Steps down from the area's top by line heights until the next box would pass limite. Then
      // it steps up from the area's bottom until y0 is less than base + h. Then it moves one name
      // width right and starts again from the top.
      if (bas) {
        y0 += h;
        if (y0 + h > limite) {
          bas = false;
          y0 = int64_t(fin) - h;
        }
      } else {
        y0 -= h;
        if (y0 < int64_t(base) + h) {
          x0 += w;
          bas = true;
          y0 = debut;
        }
      }
    }
    // No free box found: the legend starts at the note and reaches to the right edge of the last
    // box tried, capped at INT32_MAX.
    if (!place) e.aire = BigRect{e.y, e.x, int32_t(int64_t(e.y) + h), int32_t(std::min<int64_t>(x0 + w, INT32_MAX))};
  }

  // 3. The legend marks of the placed entries.
  for (const Legende& e : legendes) {
    if (!e.aPlacer) continue;
    Portee** s = (*score)->portees[e.portee];
    int32_t n = 0, nl = 0;
    Signe* notes = Notes(s, &n);
    const Loi* lois = GetLoisPortee(s, &nl);
    if (!notes || e.note >= n || !lois || e.loi >= nl) continue;
    // Offsets for the mark, unzoomed and held to -127..127: dx is the box's left minus the note's
    // x, plus 8, and dy is the note's y minus the box's bottom. If DeZoomRuban leaves 20 as it is,
    // a box 20 right of the note gives dx 28.
    const int32_t dx = std::clamp<int32_t>(DeZoomRuban(score, int32_t(int64_t(e.aire.left) - e.x)) + 8, -127, 127);
    const int32_t dy = std::clamp<int32_t>(DeZoomRuban(score, int32_t(int64_t(e.y) - e.aire.bottom)), -127, 127);
    // Cleared before the mark is added, so step 4 leaves this note's marks alone even when the add
    // fails below.
    notes[e.note].flags &= uint16_t(~kSigneLegendePerimee);
    char nom[256];
    // The name goes to a local buffer before AddMarkNote, and the effect params and the mark are
    // looked up only after it.
    std::memcpy(nom, lois[e.loi].nom, sizeof nom);
    nom[sizeof nom - 1] = 0;
    int32_t marque = DerniereLegende(s, e.note);
    const bool nouvelle = marque < 0;
    if (nouvelle) marque = AddMarkNote(s, e.note, kMarkLegende, 0, 240, 32);
    ParamEffet* pe = marque >= 0 ? GetParamEffetIndexNote(s, e.note) : nullptr;
    if (!pe || !pe->marks || marque >= GetNbMarks(pe->marks)) continue;
    Mark* m = reinterpret_cast<Mark*>(*pe->marks) + marque;
    CopieNom(m, nom);
    // A new mark gets font and size 0 and the computed offsets; an existing one only gets its
    // name.
    if (nouvelle) {
      m->police = 0;
      m->tailleTexte = 0;
      m->param2 = uint8_t(int8_t(dx));
      m->param3 = uint8_t(int8_t(dy));
    }
  }

  // 4. Notes that show no law lose their legends; the working bit goes.
  for (int16_t si = premiere; si <= derniere && si < (*score)->nbPortees; si++) {
    Portee** s = (*score)->portees[si];
    if (!s || !*s) continue;
    int32_t n = 0;
    for (int32_t i = 0; Notes(s, &n) && i < n; i++) {
      // Only notes still stale, which means no entry this pass.
      if (!(Notes(s, &n)[i].flags & kSigneLegendePerimee)) continue;
      const ParamEffet* pe = GetParamEffetIndexNote(s, i);
      // From the last mark down, so a deletion does not move the marks still to visit; the params
      // are fetched again after each deletion.
      for (int32_t k = (pe && pe->marks) ? GetNbMarks(pe->marks) - 1 : -1; k >= 0; k--) {
        pe = GetParamEffetIndexNote(s, i);
        if (pe && pe->marks && k < GetNbMarks(pe->marks) &&
            reinterpret_cast<const Mark*>(*pe->marks)[k].code == kMarkLegende)
          SupprimeOrnementNote(s, i, k);
      }
      Notes(s, &n)[i].flags &= uint16_t(~kSigneLegendePerimee);
    }
  }
  // The port saved at the start comes back.
  SetPort(reinterpret_cast<GrafPtr>(avant));
  return 1;
}

int16_t CalculeLegendesLoisPartition(Partition** score) {
  if (!score || !*score) return 1;
  // The screen bar table is updated first, because SautEntre reads its line starts and breaks.
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges | kTabEltTemps);
  for (int16_t i = 0; i < (*score)->nbPortees; i++)
    if ((*score)->portees && (*score)->portees[i]) CalculeLegendesLoisPortee((*score)->portees[i]);
  return 1;
}
