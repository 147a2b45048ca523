#include "notation/AffichePortee.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "layout/ServicesMiseEnPage.h"
#include "model/Accords.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesTablature.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvDynamics.h"
#include "model/QrvFXs.h"
#include "model/QrvLiaison.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/SGraphix.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "model/Tonalite.h"
#include "notation/BarresMesure.h"
#include "notation/DecalagesAccord.h"
#include "notation/DiagrammesPortee.h"
#include "notation/DynamiquesGraf.h"
#include "notation/FXsGraf.h"
#include "notation/FormesCorps.h"
#include "notation/GraphiquesGraf.h"
#include "notation/NotesPortee.h"
#include "notation/Nuplets.h"
#include "notation/TextesGraf.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/BudgetRequete.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/PortLayer.h"

// The bar holding tick `t`, at or after bar `depuis`'s start: the rows'
// start ticks rise; past `rows` every bar lasts as long as the last one.
static int32_t MesureDuTemps(Partition** score, int32_t depuis, int64_t t, int32_t rows) {
  int32_t lo = std::max(depuis, 0);
  if (lo < rows - 1) {
    int32_t hi = rows - 1;
    if (CvtMesureEnTemps(score, hi) > t) {
      while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (CvtMesureEnTemps(score, mid) <= t) lo = mid;
        else hi = mid;
      }
      return lo;
    }
    lo = hi;
  }
  const int64_t longueur = std::max(CvtMesureEnDureeMesure(score, lo), 1);
  const int64_t apres = std::max<int64_t>(t - CvtMesureEnTemps(score, lo), 0);
  return int32_t(std::min<int64_t>(lo + apres / longueur, INT32_MAX));
}

bool PrepareDraw(Portee** staff, int32_t bar, bool clip, int32_t* xOffset) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (xOffset) *xOffset = 0;
  Partition** score = staff && *staff ? (*staff)->partition : nullptr;
  Document* document = score ? (*score)->document : nullptr;
  if (!document) return false;
  if (GetModeEcran(score) == kModeEcranRuban) {
    if (xOffset) *xOffset = CvtPixelEnPosEcr(document, 0);
    if (clip) {
      Rect vue;
      CalculeAireSelonMode(document, 0, &vue);
      ClipRect(&vue);
    }
    return true;
  }
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  LocalisationPage lieu{};
  if (bar < 0 || bar >= (*score)->nbMesures ||
      !CvtTempsPorteeEnLocalisationPage(document, staff, CvtMesureEnTemps(score, bar), false, false, &lieu))
    return false;
  // The entry found may be the next staff's when this one is not in the
  // system: it is not placed on another staff's lines.
  if (lieu.entree < 0 || lieu.portee.indexPortee != uint16_t((*staff)->index)) return false;
  const int32_t nbPages = (*score)->pages ? GetHandleSize((*score)->pages) / int32_t(sizeof(Page)) : 0;
  if (lieu.page < 0 || lieu.page >= nbPages) return false;
  const Page& page = reinterpret_cast<const Page*>(*(*score)->pages)[lieu.page];
  const int32_t nbElements = page.systemes ? GetHandleSize(page.systemes) / int32_t(sizeof(Systeme)) : 0;
  if (!page.montree || lieu.element < 0 || lieu.element >= nbElements) return false;
  const Systeme systeme = reinterpret_cast<const Systeme*>(*page.systemes)[lieu.element];
  if (EmptyRect(&systeme.rectDessin)) return false;
  if (xOffset)
    *xOffset = int32_t(std::clamp<int64_t>(
        int64_t(systeme.rectDessin.left) -
            CalculeDebutVis(score, CvtMesureEnTemps(score, std::max<int32_t>(0, systeme.premiereMesure))),
        INT32_MIN, INT32_MAX));
  if (clip) ClipRect(&systeme.rectDessin);
  Portee& p = **staff;
  p.rect = lieu.portee.rectDessin;
  p.yHaut = p.yEcran = p.rect.top;
  p.yBas = p.rect.bottom;
  p.decalageLigneBas = int16_t(std::min<int32_t>(dc.Zoom(lieu.portee.espaceB), INT16_MAX));
  if (Tablature** tab = GetTablature(staff))
    (*tab)->ligneBaseZoom = int16_t(std::min<int32_t>(dc.Zoom(lieu.portee.espaceT), INT16_MAX));
  return true;
}

namespace {

// A bar's beats: its numerator, the beat in ticks and its grouping mask.
struct Temps {
  int32_t debut, duree, unite, numerateur;
  uint16_t masque[8];
};

Temps TempsMesure(Partition** score, int32_t bar) {
  DivisionTemporelle d;
  CvtMesureEnDivisionTemporelle(score, bar, &d);
  Temps t{CvtMesureEnTemps(score, bar),
          CvtMesureEnDureeMesure(score, bar),
          161280 / std::max<int16_t>(d.denominateur, 1),
          d.numerateur,
          {}};
  std::memcpy(t.masque, d.masqueAccroche, sizeof t.masque);
  return t;
}

// The group of the beat holding an offset: the boundaries crossed before it.
int32_t GroupeDansMesure(const Temps& t, int64_t offset) {
  const int64_t beats = std::min<int64_t>(t.numerateur, offset / t.unite);
  int32_t g = 0;
  for (int64_t k = 1; k <= beats; k++)
    if (GetBitMasqueAccroche(int32_t(k - 1), t.masque)) g++;
  return std::min(g, 127);
}

}  // namespace

int32_t CvtTempsEnNumGroupeAccroche(Partition** score, int32_t tick) {
  if (!score) return 0;
  const int32_t bar = CvtTempsEnMesure(score, tick);
  const Temps t = TempsMesure(score, bar);
  return bar * 128 + GroupeDansMesure(t, std::max<int64_t>(0, int64_t(tick) - t.debut));
}

int32_t CvtNumGroupeAccrocheEnTemps(Partition** score, int32_t number) {
  if (!score || number < 0) return 0;
  const int32_t bar = number / 128, g = number % 128;
  const Temps t = TempsMesure(score, bar);
  if (t.duree < 1) return t.debut;
  for (int64_t o = 0; o < t.duree; o += t.unite)
    if (GroupeDansMesure(t, o) >= g) return int32_t(t.debut + o);
  // A group past the bar's last starts with the next bar.
  return int32_t(int64_t(t.debut) + t.duree);
}

// ---- The staff drawing driver.

namespace {

int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// A note of a staff that shows a tablature, written by the tablature's note
// slot at its x. Its offset in its bar is computed at every drawing (kept in
// the note): a page and the thumbnail are drawn at different resolutions.
void TraceNoteTablature(const ContexteDessin& dc, Portee** staff, int32_t i, int32_t tick, int32_t bar, int64_t dx) {
  Tablature** tab = GetTablature(staff);
  Partition** score = (*staff)->partition;
  if (!tab || !score || !(*tab)->vecteurs.TraceNote || dc.sansNotes) return;
  const int64_t debut = CvtMesureEnPixelEcranDebutMesure(score, bar);
  const int64_t x = int64_t(CvtTempsEnPixelEcran(score, tick)) + CalculeDecalageCorpsAccord(nullptr, staff, i) - debut;
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  if (!s || i >= n) return;
  s[i].xRelatifMesure = int16_t(std::clamp<int64_t>(x, -32000, 32000));
  const Signe note = s[i];
  (*tab)->vecteurs.TraceNote(dc, staff, S16(note.xRelatifMesure + debut + dx), S16(debut + dx), i, &note,
                             note.indexParamEffet);
}

// The bar table rows, read by index and guarded by the row count.
struct Lignes {
  Handle table;
  int32_t n;
  const TabEltMesure* Row(int32_t bar) const {
    if (!table || bar < 0 || bar >= n) return nullptr;
    return GetLignesTabElt(table) + bar;
  }
  uint32_t Groupe(int32_t bar) const {
    const TabEltMesure* r = Row(bar);
    return r ? r->motPagination : 0u;
  }
};

// A note that still shows at barTick: it sounds then, or a tie or slur
// carries it on past it. A beam does not: the walk of a line ends a run with
// the line's last chord, and the next line starts its own.
bool SonneOuLie(const Portee* const* staff, const Signe* s, int32_t i, int64_t tick, int32_t barTick) {
  if (tick + s[i].duree > barTick) return true;
  // Ties and slurs hang on effect records: a note without one carries nothing
  // on (the walk to a line's first note asks this of every note before it).
  if (s[i].indexParamEffet < 0) return false;
  Portee** other = nullptr;
  const uint32_t id = GetLiaisonSourceNote(staff, i, &other, 0);
  if (id) {
    const Portee* const* dest = other ? other : staff;
    const int32_t d = LocIdLiaisonDestDepuis(dest, id, staff, 0, i);
    int32_t nd = 0;
    const Signe* sd = d >= 0 ? GetSignesPortee(dest, &nd) : nullptr;
    if (sd && d < nd && int64_t(CvtIndexNoteEnTemps(dest, d)) + sd[d].duree > barTick) return true;
  }
  other = nullptr;
  const uint32_t lien = GetLiaisonSourceNote(staff, i, &other, 1);
  if (lien) {
    const Portee* const* dest = other ? other : staff;
    const int32_t d = LocIdLiaisonDestDepuis(dest, lien, staff, 1, i);
    if (d >= 0 && CvtIndexNoteEnTemps(dest, d) >= barTick) return true;
  }
  return false;
}

// The closing pass of a bar line (step 12 and the bars crossed).
void BarreMesure(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, int16_t clipTop, uint16_t plainBar,
                 uint8_t* flag, uint8_t option) {
  VectTraceBarreMesure slot = (*staff)->vecteurs.vect_trace_barre_mesure;
  if (slot) slot(dc, staff, bar, x, clipTop, uint16_t(bar) == plainBar ? 0 : *flag, option);
  *flag = 1;
}

}  // namespace

namespace {

// Cuts the staff's hidden bars in [firstBar, endBar) out of the clip; the
// clip before, to put back, or nullptr when no bar is hidden.
RgnHandle CoupeMesuresCachees(const Portee* const* staff, Partition** score, Document* document, int16_t firstBar,
                              int16_t endBar, const Rect& zone) {
  RgnHandle clipCache = nullptr;
  for (int32_t b = firstBar; b < endBar; b++) {
    if (CvtMesureEnFondVisible(staff, int16_t(b))) continue;
    if (!clipCache) {
      clipCache = NewRgn();
      GetClip(clipCache);
    }
    const Portee& p = **staff;
    BigRect ruban{p.aireRuban.top, CvtMesureEnPixelRubanDebutMesure(score, b), p.aireRuban.bottom,
                  CvtMesureEnPixelRubanDebutMesure(score, b + 1) + 1};
    Rect r;
    CvtAireRubanEnAireEcran(document, &ruban, &r);
    if (b == firstBar) r.left = zone.left;
    if (b == endBar - 1) r.right = S16(int32_t(zone.right) + 1);
    RgnHandle rg = NewRgn(), clip = NewRgn();
    RectRgn(rg, &r);
    GetClip(clip);
    DiffRgn(clip, rg, clip);
    SetClip(clip);
    DisposeRgn(rg);
    DisposeRgn(clip);
  }
  return clipCache;
}

// The index past the line's last chord, from the note at `index` that
// starts at `tick`.
int32_t FinDuTraceLigne(const Portee* const* staff, int32_t index, int64_t tick, int32_t lastTick) {
  int32_t limite = index;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  int64_t t = tick;
  while (s && limite < n && t <= lastTick) {
    if (!(s[limite].flags & kSigneAccordSuite)) t += s[limite].duree;
    limite++;
  }
  while (s && limite < n && limite > 0 && (s[limite - 1].flags & kSigneAccordSuite)) limite++;
  return limite;
}

// The bar lines from the walk's last bar to the right edge, and the closing
// one; `passee` had its bar line drawn by the walk.
void TraceBarresFinLigne(const ContexteDessin& dc, Portee** staff, Partition** score, Document* document,
                         const Lignes& lignes, int32_t bar, int32_t passee, int32_t visX, int16_t headerEndX,
                         int16_t clipRight, int16_t clipTop, int16_t nbMesures, uint16_t plainBar, uint8_t* flag,
                         uint8_t notesOnly, uint8_t barOption) {
  int64_t xb = int64_t(CvtMesureEnPixelEcranDebutMesure(score, bar)) - visX + headerEndX;
  if (bar == 0 && (*score)->ambitus) xb += dc.Zoom(kAmbitusLargeur);
  auto collapsed = [&](int32_t b) { return lignes.Groupe(b) == 1; };
  int32_t b = bar;
  while (xb < clipRight) {
    bool traite;
    if (b >= nbMesures) traite = true;
    else traite = !notesOnly && xb >= 0 && b >= 0 && !(collapsed(b) && (b == 0 || collapsed(b - 1)));
    // The bar the walk ended on had its pass already.
    if (traite && b != passee) {
      TraceLimitePage(document, staff, b, int32_t(xb));
      const TabEltMesure* row = lignes.Row(b);
      const bool debutSysteme = row && row->debutSysteme;
      if (b < nbMesures && !debutSysteme)
        BarreMesure(dc, staff, int16_t(b), S16(xb), clipTop, plainBar, flag, barOption);
      else if (b > 0 && CvtMesureEnFondVisible(staff, int16_t(b - 1)))
        BarreMesure(dc, staff, int16_t(b), S16(xb), clipTop, plainBar, flag, barOption);
      *flag = 1;
    }
    const int16_t w = CvtMesureEnTaillePixelEcran(score, b);
    // A bar without width ends the walk.
    if (w <= 0) break;
    xb += w;
    b++;
  }
  bool fin;
  if (b > nbMesures) fin = true;
  else fin = !notesOnly && xb >= 0 && b >= 0 && ((b >= 1 && !collapsed(b - 1)) || (b < nbMesures && !collapsed(b)));
  if (fin && xb < INT16_MAX) {
    TraceLimitePage(document, staff, b, int32_t(xb));
    BarreMesure(dc, staff, int16_t(b), S16(xb), clipTop, plainBar, flag, barOption);
  }
}

// The staff's background, and at a line's start its header (the key); past
// the header, `staffRect` starts where the music does.
void TraceFondEtEntete(const ContexteDessin& dc, Portee** staff, Rect* staffRectP, const Rect& zone, int32_t startTick,
                       int16_t headerEndX, int16_t largeurEntete, uint8_t armatureFlag, uint8_t withHeader,
                       uint8_t notesOnly) {
  Rect& staffRect = *staffRectP;
  if (!notesOnly) {
    VectTraceFondPortee fond = (*staff)->vecteurs.vect_trace_fond_portee;
    if (!withHeader) {
      if (fond) fond(dc, staff, &staffRect, staffRect.left, &zone, startTick, 0);
    } else {
      const Rect headerRect{staffRect.top, staffRect.left, staffRect.bottom, headerEndX};
      Rect inter;
      const bool visible = SectRect(&headerRect, &zone, &inter);
      if (startTick < 1) {
        Rect r = staffRect;
        r.left = S16(int32_t(r.left) + largeurEntete);
        if (fond) fond(dc, staff, &r, r.left, &zone, startTick, 1);
        // SEAM(layout): the staff name in the line header is drawn with the
        // staff-name areas.
      } else {
        if (fond) fond(dc, staff, &staffRect, headerEndX, &zone, startTick, 0);
        if (visible) {
          if (VectTraceArmature armature = (*staff)->vecteurs.vect_trace_armature) {
            SetForeColor(250);
            armature(dc, staff, &staffRect, &zone, startTick - 2, armatureFlag);
          }
          staffRect.left = headerEndX;
          // SEAM(layout): the staff name in the line header is drawn with the
          // staff-name areas.
        }
      }
    }
  } else if (withHeader && startTick > 0) {
    staffRect.left = headerEndX;
  }
}

// The bar lines a note crosses as the walk moves past it: each bar that
// starts within the line gets its bar line (`passee` the last one).
void FranchitMesures(const ContexteDessin& dc, Portee** staff, Partition** score, Document* document,
                     const Lignes& lignes, int32_t lastTick, int32_t finBars, int32_t rangsRuban, int64_t dx,
                     int16_t clipTop, uint16_t plainBar, uint8_t barOption, uint8_t notesOnly, int32_t* barP,
                     int64_t* tickInBarP, int32_t* barLengthP, int32_t* passee, uint8_t* flag) {
  int32_t& bar = *barP;
  int64_t& tickInBar = *tickInBarP;
  int32_t& barLength = *barLengthP;
  while (barLength > 0 && tickInBar >= barLength) {
    // A bar line past this line's end (or past the closing one) is not
    // on this system: the rest of a long note is crossed in one step.
    // A damaged file's note may span thousands of bars, and every
    // system it sounds on walks it.
    const int64_t debut = CvtMesureEnTemps(score, bar);
    if (bar >= finBars || debut + barLength > lastTick) {
      const int64_t t = debut + tickInBar;
      bar = MesureDuTemps(score, bar, t, rangsRuban);
      tickInBar = t - CvtMesureEnTemps(score, bar);
      barLength = CvtMesureEnDureeMesure(score, bar);
      break;
    }
    tickInBar -= barLength;
    bar++;
    if (!notesOnly) {
      const int64_t xb = dx - CalculeMargeDebutMesureEcran(score, bar) + CvtMesureEnPixelEcran(score, bar);
      if (xb >= 0) {
        TraceLimitePage(document, staff, bar, int32_t(xb));
        const int32_t rb = std::clamp<int32_t>(bar, 0, std::max(0, lignes.n - 1));
        if (lignes.Groupe(rb) != 1) {
          BarreMesure(dc, staff, int16_t(bar), S16(xb), clipTop, plainBar, flag, barOption);
          *passee = bar;
        }
      }
    }
    barLength = CvtMesureEnDureeMesure(score, bar);
  }
}

// The staff's resume point in the walk state its context gives (null: none),
// found by the staff's index in its score, else by a search; made the
// first time the staff is drawn.
RepriseTrace* RepriseDe(const ContexteDessin& dc, const Portee* const* staff) {
  if (!dc.reprises) return nullptr;
  std::vector<RepriseTrace>& v = dc.reprises->parPortee;
  const size_t i = size_t(std::max<int32_t>((*staff)->index, 0));
  if (i < v.size() && v[i].portee == staff) return &v[i];
  for (RepriseTrace& r : v)
    if (r.portee == staff) return &r;
  RepriseTrace nouvelle;
  nouvelle.portee = staff;
  if (i < v.size() && !v[i].portee) {
    v[i] = nouvelle;
    return &v[i];
  }
  if (i >= v.size() && i < 4096) {
    v.resize(i + 1);
    v[i] = nouvelle;
    return &v[i];
  }
  v.push_back(nouvelle);
  return &v.back();
}

// A tuplet still waiting for notes beyond the line is drawn as it stands.
void TraceTupletEnAttente(Portee** staff) {
  EtatNuplets& eNuplets = etatNuplets();
  if (eNuplets.tupletList && eNuplets.porteeAttente == staff) TraceTupletsCollectes(staff);
  eNuplets.porteeAttente = nullptr;
  eNuplets.indexAttente = -1;
}

}  // namespace

void CalculePorteeAvantTrace(Portee** staff) {
  if (!staff || !*staff) return;
  if (Tablature** tab = GetTablature(staff);
      tab && IsNecessaireCalculTablature(staff) && (*tab)->vecteurs.CalculeTablature)
    (*tab)->vecteurs.CalculeTablature(staff);
  CalculeAccordsPortee((*staff)->partition, staff);
}

int16_t AffichePorteeBrut(const ContexteDessin& dcAppelant, Portee** staff, const Rect* area, int32_t startTick,
                          int32_t endTick, uint16_t plainBar, uint8_t armatureFlag, uint8_t firstBarFlag,
                          uint8_t withHeader, uint8_t notesOnly, uint8_t barOption) {
  if (!staff || !*staff) return 0;
  // The staff's record is read only: what the walk still writes (the notes'
  // head positions, a tablature's strings) goes through the staff's slots.
  const Portee* const* lue = staff;
  // The walk's own wait for a tablature's string lines, seen by its slots.
  LignesEnAttente lignesTablature;
  ContexteDessin dc = dcAppelant;
  dc.lignesTablature = &lignesTablature;
  Partition** score = (*lue)->partition;
  if (!score) return (*lue)->hauteurEcran;
  Document* document = (*score)->document;
  SetCurrentModeGraphique(score);
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges | kTabEltTemps);
  Lignes lignes{GetTabEltMesureEcran(score), 0};
  lignes.n = GetNbLignesTabElt(lignes.table);
  Rect zone = area ? *area : (*lue)->rect;
  Rect staffRect = (*lue)->rect;
  const int16_t nbMesures = (*score)->nbMesures;
  const int32_t rangsRuban = GetNbMesuresTabEltRuban(score);
  const int32_t finBars = std::max<int32_t>(nbMesures, rangsRuban);

  // Hidden bars are cut out of the clip for the background and header.
  const int16_t firstBar = CvtTempsEnMesure(score, startTick);
  const int16_t endBar = CvtTempsEnMesure(score, endTick);
  RgnHandle clipCache = CoupeMesuresCachees(lue, score, document, firstBar, endBar, zone);

  // Background and header. A fretted tablature's string lines wait for the
  // notes: they are broken where a number stands.
  if (!notesOnly) OuvreLignesTablature(dc, staff);
  const int16_t largeurEntete = (*score)->largeurEntete;
  const int16_t headerEndX = withHeader ? S16(int32_t(staffRect.left) + largeurEntete) : staffRect.left;
  TraceFondEtEntete(dc, staff, &staffRect, zone, startTick, headerEndX, largeurEntete, armatureFlag, withHeader,
                    notesOnly);
  if (clipCache) {
    SetClip(clipCache);
    DisposeRgn(clipCache);
  }

  // The closing bar line fills the staff's last device pixel. A rasterizer
  // that snaps thin lines to its own, coarser pixels may move it just past a
  // clip ending there, and the line vanishes: the clip of a staff drawn to
  // its end runs two points further.
  if (zone.right >= staffRect.right) zone.right = S16(int32_t(staffRect.right) + dc.Zoom(2));
  Rect clipRect{zone.top, staffRect.left, zone.bottom, zone.right};
  RgnHandle clipAvant = AddRectAuClip(&clipRect);
  Rect c;
  if (!SectRect(&clipRect, &zone, &c)) c = Rect{clipRect.top, clipRect.left, clipRect.top, clipRect.left};
  clipRect = c;

  const int32_t visX = CalculeDebutVis(score, startTick);
  int32_t bar = firstBar;
  const int32_t barTick = CvtMesureEnTemps(score, bar);
  const int32_t lastTick =
      CvtMesureEnTemps(score,
                       CvtTempsEnMesure(score, int32_t(std::max<int64_t>(INT32_MIN, int64_t(endTick) - 3))) + 1) -
      1;
  const int64_t dx = int64_t(headerEndX) - visX;

  // The chord names of the system rise together: measured before the bar
  // lines place the endings and signs over them.
  if ((*lue)->ligneAccordsAffichee) MesureNomsAccordsSysteme(dc, staff, int16_t(bar));
  AfficheGraphiquesPortee(staff, &clipRect, visX, barTick, lastTick);
  AfficheDynamiquesPortee(lue, &clipRect, visX, barTick, lastTick);
  // SEAM(notation): the objects of the current view are drawn with the view objects.
  AfficheFXsPortee(lue, &clipRect, visX, barTick, lastTick);
  if ((*lue)->ligneParolesAffichee || (*lue)->ligneAccordsAffichee) TraceFondLigneTextes(dc, staff, &staffRect);
  AfficheLignesPartRuptures(staff, &clipRect, visX,
                            IsModePagePartition(score) || IsModeImpressionPartition(score) ? 0 : largeurEntete, barTick,
                            lastTick);
  // The guide line under the staff belongs to the editor's guide-mark
  // preference, which this system does not have: it is never drawn.

  int64_t x = int64_t(CvtMesureEnPixelEcranDebutMesure(score, bar)) + dx;
  if (bar == 0 && (*score)->ambitus) {
    if (!notesOnly) TraceAmbitus(dc, score, staff, S16(x + dc.Zoom(kAmbitusLargeur) / 2));
    x += dc.Zoom(kAmbitusLargeur);
  }
  const int16_t clipTop = clipRect.top;
  uint8_t flag = firstBarFlag;
  if (!notesOnly && (x >= 0 || x + CvtMesureEnTaillePixelEcran(score, bar) >= 0)) {
    TraceLimitePage(document, lue, bar, int32_t(x));
    BarreMesure(dc, staff, int16_t(bar), S16(x), clipTop, plainBar, &flag, barOption);
  }
  // An accordion tablature queues its notes during the walk and writes each
  // column's buttons together once the walk is over.
  InitDisplayTablatureAccordeon();

  // The note groups. `passee` is the last bar whose pass the walk made.
  int32_t passee = INT32_MIN;
  if (int64_t(lastTick) + 1 >= 2) {
    int64_t tick = 0;
    int32_t index = 0;
    // Lines are drawn in order: the walk to this line's first shown note
    // goes on from where the previous line's stopped, instead of walking
    // every line from the staff's first note.
    const RepriseTrace* reprise = RepriseDe(dc, lue);
    const bool suite = reprise && reprise->version == (*score)->versionNotes && reprise->debutLigne <= barTick &&
                       reprise->finLigne <= lastTick && reprise->index >= 0 && reprise->index <= (*lue)->nbNotes;
    if (suite) {
      index = reprise->index;
      tick = reprise->temps;
    }
    bool premier = true;
    bool fini = false;
    // The walk ends with the line's last chord: a beam that runs on into the
    // next line is drawn there again, and walking a long run to its end from
    // every line would cost the run once per line.
    const int32_t limite = FinDuTraceLigne(lue, index, tick, lastTick);
    // A request out of time stops drawing notes: its page is given up.
    while (!fini && tick < lastTick && !DelaiRequeteDepasse()) {
      int32_t n = 0;
      Signe* s = GetSignesPortee(staff, &n);
      if (!s) break;
      while (index < n && !SonneOuLie(lue, s, index, tick, barTick)) {
        if (!(s[index].flags & kSigneAccordSuite)) tick += s[index].duree;
        index++;
        s = GetSignesPortee(staff, &n);
        if (tick >= lastTick) break;
      }
      if (premier) {
        // Nothing before the index shows at this line, nor at a later one.
        premier = false;
        if (RepriseTrace* r = RepriseDe(dc, lue))
          *r = RepriseTrace{staff, barTick, lastTick, index, tick, (*score)->versionNotes};
      }
      if (index >= n || tick >= lastTick) break;
      bar = CvtTempsEnMesure(score, int32_t(tick));
      int32_t barLength = CvtMesureEnDureeMesure(score, bar);
      int64_t tickInBar = tick - CvtMesureEnTemps(score, bar);
      const int64_t barX = int64_t(CvtMesureEnPixelEcranDebutMesure(score, bar)) + dx;
      int64_t noteX;
      const TabEltMesure* row = lignes.Row(bar);
      if (IsModeZorodava(score, lue) && row) {
        noteX = barX + CalculeMargeDebutMesureEcran(score, bar);
        if (row->echelleZorodava > 0)
          noteX += int64_t(float(CvtMesureEnTailleUtileMesureEcran(score, bar)) * float(s[index].posZorodava) /
                           float(row->echelleZorodava));
      } else {
        noteX = int64_t(CvtTempsEnPixelEcran(score, int32_t(tick))) + dx;
      }
      const int32_t compte = std::clamp(limite, index + 1, n);
      int32_t next = index + 1;
      if (bar < lignes.n && lignes.Groupe(bar) == 0 && !dc.sansNotes) {
        if (VectTraceNotes notes = (*lue)->vecteurs.vect_trace_notes)
          next = notes(dc, staff, S16(noteX), uint16_t(S16(barX)), s, int32_t(tick), index, compte, int16_t(bar),
                       s[index].indexParamEffet, 0);
      }
      // A walk always moves on.
      if (next <= index) next = index + 1;
      s = GetSignesPortee(staff, &n);
      if (next > n) next = n;
      AfficheQueuesTablature(staff, S16(noteX), uint16_t(S16(barX)), s, index, std::min(compte, n), int16_t(bar), 0);
      s = GetSignesPortee(staff, &n);
      if (next > n) next = n;
      const bool tablature = IsTablatureVisible(lue);
      for (int32_t i = index; i < next && s; i++) {
        if (tablature) TraceNoteTablature(dc, staff, i, int32_t(tick), bar, dx);
        s = GetSignesPortee(staff, &n);
        if (!s || i >= n) break;
        if (s[i].flags & kSigneAccordSuite) continue;
        tick += s[i].duree;
        tickInBar += s[i].duree;
        FranchitMesures(dc, staff, score, document, lignes, lastTick, finBars, rangsRuban, dx, clipTop, plainBar,
                        barOption, notesOnly, &bar, &tickInBar, &barLength, &passee, &flag);
        s = GetSignesPortee(staff, &n);
      }
      index = next;
      if (index >= n) fini = true;
    }
  }
  TraceTupletEnAttente(staff);
  EndDisplayTablatureAccordeon(dc, staff, -1, nullptr, 1);
  FermeLignesTablature(dc, staff);
  if ((*lue)->type == kTypePorteePisteNumerique)
    AffichePisteNumerique(score, staff, int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)), barTick, lastTick);

  // Closing bar lines up to the right edge.
  TraceBarresFinLigne(dc, staff, score, document, lignes, bar, passee, visX, headerEndX, clipRect.right, clipTop,
                      nbMesures, plainBar, &flag, notesOnly, barOption);

  AfficheTextesPortee(staff, &clipRect, visX, barTick, lastTick, true);
  AfficheTextesPortee(staff, &clipRect, visX, barTick, lastTick, false);
  AfficheDiagrammesPortee(lue, &clipRect, visX, barTick, lastTick);
  ForeColor(blackColor);
  RestaureClip(clipAvant);
  return (*lue)->hauteurEcran;
}

int16_t AfficheNotesPortee(const ContexteDessin& dc, Portee** staff, const Rect* area, int32_t startTick,
                           int32_t endTick, uint16_t plainBar, uint8_t armatureFlag, uint8_t firstBarFlag,
                           uint8_t withHeader) {
  return AffichePorteeBrut(dc, staff, area, startTick, endTick, plainBar, armatureFlag, firstBarFlag, withHeader, 1, 0);
}

int16_t AffichePorteeSansNotes(const ContexteDessin& dc, Portee** staff, const Rect* area, int32_t startTick,
                               int32_t endTick, uint16_t plainBar, uint8_t armatureFlag, uint8_t firstBarFlag,
                               uint8_t withHeader, uint8_t barOption) {
  if (!staff || !*staff) return 0;
  ContexteDessin sansNotes = dc;
  sansNotes.sansNotes = true;
  return AffichePorteeBrut(sansNotes, staff, area, startTick, endTick, plainBar, armatureFlag, firstBarFlag, withHeader,
                           0, barOption);
}
