/*
 * Creates, sets up, queries and frees the tablature record that a staff holds as a handle, and
 * forwards the record's operation slots for staves whose record is a window on their group's.
 * NewTablature allocates a zeroed record when one is missing, resets its styles, base line and
 * display flags, then runs the kind's setup. InitVecteursTablature installs the kind's slots and
 * copies the note-position slots into the staff according to its type. Each forwarder finds the
 * first staff of the merged group and calls that record's slot, never calling itself.
 */
#include "stafftypes/Tablature.h"

#include <algorithm>

#include "model/CvtTemps.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/TablatureAccordeon.h"
#include "stafftypes/TablatureGuitare.h"
#include "stafftypes/TablatureHarmonica.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "text/Fontes.h"

namespace {

// Null when the staff has no record. The pointer is read through a relocatable handle, so callers
// fetch it again after calls that may allocate instead of holding it.
Tablature* Record(Portee** staff) {
  Tablature** t = GetTablature(staff);
  return t ? *t : nullptr;
}

// The record of the group's first staff, which the forwarders call.
Tablature* RecordDebutFusion(Portee** staff) {
  // Null when the group's first staff has no record, even if this staff has one.
  if (!staff) return nullptr;
  Portee** tete = CvtPorteeEnPorteeDebutFusion(staff);
  if (!tete || !(*tete)->tablature) return nullptr;
  return reinterpret_cast<Tablature*>(*(*tete)->tablature);
}

// The style's colour, or the note's: its highlight, then its own index.
void CouleurNote(const TextStyle& style, const Signe* note) {
  // The highlight wins over the note's own colour; colour index 0 means the note has none, so the
  // style's colour is used.
  if (note && (note->flags & kSigneSurbrillance)) SetForeColor(kCouleurSurbrillanceTablature);
  else if (note && note->couleur != 0) SetForeColor(int16_t(note->couleur));
  else RGBForeColor(&style.color);
}

// At the destination resolution (a score would give its piano-roll zoom).
void StyleZoom(const TextStyle& style) { TextLookZoom(nullptr, style.font, style.size, int16_t(style.face)); }

void StyleAvecNote(Portee** staff, int numero, const Signe* note) {
  const Tablature* t = Record(staff);
  if (!t) return;
  // The style is copied out of the record, so the colour and font calls never read through a
  // pointer into the handle.
  const TextStyle style = t->styles[numero];
  CouleurNote(style, note);
  StyleZoom(style);
}

}  // namespace

// A staff that already has a record keeps its block and stored kind, but its styles, base line and
// flags are still reset, and the setup of the kind passed in still runs.
Tablature** NewTablature(Portee** staff, uint32_t kind) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!staff) return nullptr;
  if (!(*staff)->tablature) {
    // Zeroed, so every slot starts null and every option starts off.
    Handle h = NewHandleClear(Size(sizeof(Tablature)));
    if (!h) return nullptr;
    (*staff)->tablature = h;
    reinterpret_cast<Tablature*>(*h)->kind = kind;
  }
  Tablature** t = reinterpret_cast<Tablature**>((*staff)->tablature);
  SetDefaultStyleTablature(staff);
  (*t)->ligneBase = int16_t((*staff)->decalageLigneBasBaseRuban + 16);
  (*t)->ligneBaseZoom = int16_t(dc.Zoom((*t)->ligneBase));
  (*t)->flagsAffichage = kTablatureAfficheNotation;
  switch (kind) {
    case kTablatureAccordeon: NewTablatureAccordeon(dc, staff); break;
    case kTablatureHarmonica: NewTablatureHarmonica(staff); break;
    case 0: NewTablatureGuitare(staff); break;
    // Any other kind gets no setup here.
    default: break;
  }
  // Read again after the kind's setup, which may have allocated. The options below are set after
  // that setup, so they override whatever it chose.
  Tablature* r = *t;
  r->afficheCapo = 1;
  r->marquesDessinees = 1;
  r->liaisonsDessinees = 1;
  r->effaceDerriere = 1;
  r->suitOctaves = 1;
  r->teteHarmoniques = 1;
  r->partageGroupe = 1;
  return t;
}

// Every slot is cleared, then the ten forwarders are installed. Only CvtNoteToRuban, GetPosCorde
// and SetPosCorde keep this staff's own functions; any other slot ends up null.
void ClearVecteursTablature(Portee** staff) {
  if (!staff || !(*staff)->tablature) return;
  VecteursTablature& v = reinterpret_cast<Tablature*>(*(*staff)->tablature)->vecteurs;
  // A copy is taken before the reset so that the three kept slots can be put back.
  const VecteursTablature garde = v;
  v = VecteursTablature{};
  v.TraceNote = &TraceNoteTablatureFusion;
  v.PopUpSelectCase = &PopUpSelectCaseTablatureFusion;
  v.CvtRubanToNote = &CvtRubanToNoteTablatureFusion;
  v.CvtNoteToEcr = &CvtNoteToEcrTablatureFusion;
  v.AfficheCurseur = &AfficheCurseurTablatureFusion;
  v.GetPosCase = &GetPosCaseTablatureFusion;
  v.SetPosCase = &SetPosCaseTablatureFusion;
  v.GetRectRuban = &GetRectRubanTablatureFusion;
  v.TraceGraceNotes = &TraceGraceNotesTablatureFusion;
  v.CalculePosEffet = &CalculePosEffetTablatureFusion;
  v.CvtNoteToRuban = garde.CvtNoteToRuban;
  v.GetPosCorde = garde.GetPosCorde;
  v.SetPosCorde = garde.SetPosCorde;
}

// Accordion and harmonica have their own setup; every other kind, including an unknown one, takes
// the fretted setup.
void InitVecteursTablature(Portee** staff, uint32_t kind) {
  if (!staff || !(*staff)->tablature) return;
  switch (kind) {
    case kTablatureAccordeon: InitVecteursTablatureAccordeon(staff); break;
    case kTablatureHarmonica: InitVecteursTablatureHarmonica(staff); break;
    default: InitVecteursTablatureGuitare(staff); break;
  }
  const VecteursTablature& v = reinterpret_cast<Tablature*>(*(*staff)->tablature)->vecteurs;
  VecteursPortee& p = (*staff)->vecteurs;
  // A tablature staff places notes by its record; standard and standard drum staves use the
  // treble-clef functions.
  if ((*staff)->type == kTypePorteeTablature) {
    p.vect_Note2Ecr = v.CvtNoteToEcr;
    p.vect_Note2Ruban = v.CvtNoteToRuban;
    p.CvtIndexNoteEnAireRuban = v.CvtIndexNoteTablatureEnAireRuban;
  } else if ((*staff)->type == kTypePorteeStandard || (*staff)->type == kTypePorteeBatterieStd) {
    // Other types keep their own note positions.
    p.vect_Note2Ecr = &VectNoteToEcrCleSol;
    p.vect_Note2Ruban = &VectNoteToRubanCleSol;
    p.CvtIndexNoteEnAireRuban = &VectCvtIndexNoteEnAireRubanStd;
  }
}

// The field is always cleared, so a second call finds null and frees nothing.
void DisposeTablature(Portee** staff) {
  if (!staff) return;
  if ((*staff)->tablature) DisposeHandle((*staff)->tablature);
  (*staff)->tablature = nullptr;
}

// True for any record, whatever its kind or the staff's type.
bool IsStaffDisplayMarkAsGrace(Portee** staff) { return GetTablature(staff) != nullptr; }

// False without a record. A tablature-type staff never needs this call, nor does a record already
// marked computed.
bool IsNecessaireCalculTablature(Portee** staff) {
  const Tablature* t = Record(staff);
  return t && (*staff)->type != kTypePorteeTablature && !t->calculee;
}

void SetDefaultStyleTablature(Portee** staff) {
  if (!staff || !(*staff)->tablature) return;
  // The preferences leave a style as it is: each starts as the standard one.
  Tablature* t = reinterpret_cast<Tablature*>(*(*staff)->tablature);
  // Each style starts as the standard text style; the preference call then overwrites it.
  for (int i = 0; i < 3; i++) {
    TextStyle style;
    FixeTextStyleStd(&style);
    GetStylePref(int16_t(i), &style);
    // The record pointer is taken again after the preference call rather than held across it.
    t = reinterpret_cast<Tablature*>(*(*staff)->tablature);
    t->styles[i] = style;
  }
}

// The note and grace styles take the note's colour; the header style (null note) keeps the style's
// own colour.
void SetStyleTablature(Portee** staff, const Signe* note) { StyleAvecNote(staff, kStyleTablatureNote, note); }

void SetStyleTablatureGrace(Portee** staff, const Signe* note) { StyleAvecNote(staff, kStyleTablatureGrace, note); }

void SetStyleEnteteTablature(Portee** staff) { StyleAvecNote(staff, kStyleTablatureEntete, nullptr); }

// How far the band rises above its first line. Accordion, harmonica and a missing record give 0.
// Otherwise it is half the record's interline, rounded, or, when stems point up, four staff
// interlines; with question, the note font's ascent is added to the half. For example, interline 7
// gives 4, and a staff interline of 6 with stems up gives 24, so the result is 24.
int32_t DebordDessusTablature(Portee** staff, bool question) {
  Tablature* t = Record(staff);
  if (!t || t->kind == kTablatureAccordeon || t->kind == kTablatureHarmonica) return 0;
  // The recompute may move the band's line, so the page's value is saved here and put back after.
  const int16_t ligne = t->ligneBaseZoom;  // where the page put the band
  if (t->vecteurs.ReCalculeInterneGraph) t->vecteurs.ReCalculeInterneGraph(staff);
  t = Record(staff);
  if (!t) return 0;
  t->ligneBaseZoom = ligne;
  // An interline that is zero, negative or NaN gives 0.
  if (!(t->interligne > 0.0f)) return 0;
  const int32_t demi = int32_t(t->interligne / 2.0f + 0.5f);
  constexpr uint8_t kQueues = kTablatureAfficheTablature | kTablatureAfficheQueues | kTablatureQueuesEnBas;
  // The mask requires the stems-down bit to be clear while tablature and stems are both shown.
  const int32_t queues = (t->flagsAffichage & kQueues) == (kTablatureAfficheTablature | kTablatureAfficheQueues) &&
                                 (*staff)->interligne > 0.0f
                             ? int32_t(4.0f * (*staff)->interligne + 0.5f)
                             : 0;
  if (!question) return std::max(demi, queues);
  // Measured on the scratch port: the caller's text settings stay as they were.
  CGrafPtr avant = SetPortTemporaire();
  SetStyleTablature(staff, nullptr);
  FontInfo fi{};
  GetFontInfo(&fi);
  SetPort(avant);
  return std::max(demi + std::max<int32_t>(0, fi.ascent), queues);
}

// Uses this staff's own record slot, not the group's. The slot gets a copy of the sign and a flags
// byte that is then dropped; a missing slot or an index outside the signs gives 0.
int16_t CvtIndexNoteEnPosEcranLinTablature(Portee** staff, int32_t index) {
  if (!staff || !(*staff)->tablature) return 0;
  const Tablature* t = reinterpret_cast<Tablature*>(*(*staff)->tablature);
  const VectNote2Y slot = t->vecteurs.CvtNoteToEcr;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!slot || !s || index < 0 || index >= n) return 0;
  const Signe note = s[index];
  uint8_t flags = 0;
  return slot(staff, CvtIndexNoteEnTemps(staff, index), index, &note, &flags);
}

// Uses the group head's ribbon slot but this staff's signs. The head's area slot must also exist,
// although it is not called here. 0 means both failure and a y of 0.
int16_t CvtIndexNoteEnPosRubanLinTablature(Portee** staff, int32_t index) {
  const Tablature* t = RecordDebutFusion(staff);
  if (!t || !t->vecteurs.CvtIndexNoteTablatureEnAireRuban || !t->vecteurs.CvtNoteToRuban) return 0;
  const VectNote2Y slot = t->vecteurs.CvtNoteToRuban;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || index < 0 || index >= n) return 0;
  const Signe note = s[index];
  uint8_t flags = 0;
  return slot(staff, CvtIndexNoteEnTemps(staff, index), index, &note, &flags);
}

// ---- forwarders

void TraceNoteTablatureFusion(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t xRef, int32_t index,
                              const Signe* note, int16_t effectsIndex) {
  // The self-check keeps a head whose record also holds forwarders from calling this function
  // again without end.
  const Tablature* t = RecordDebutFusion(staff);
  if (t && t->vecteurs.TraceNote && t->vecteurs.TraceNote != &TraceNoteTablatureFusion)
    t->vecteurs.TraceNote(dc, staff, x, xRef, index, note, effectsIndex);
}

// 1 when the head's slot was called, 0 when there was none to call.
int16_t PopUpSelectCaseTablatureFusion(Portee** staff, int16_t a, int16_t b, int16_t c, int16_t d) {
  const Tablature* t = RecordDebutFusion(staff);
  if (!t || !t->vecteurs.PopUpSelectCase || t->vecteurs.PopUpSelectCase == &PopUpSelectCaseTablatureFusion) return 0;
  t->vecteurs.PopUpSelectCase(staff, a, b, c, d);
  return 1;
}

// 0 when the head has no usable slot; otherwise the head's result is returned as it is.
int16_t CvtRubanToNoteTablatureFusion(Portee** staff, int32_t tick, int32_t y, Signe* note) {
  const Tablature* t = RecordDebutFusion(staff);
  if (!t || !t->vecteurs.CvtRubanToNote || t->vecteurs.CvtRubanToNote == &CvtRubanToNoteTablatureFusion) return 0;
  return t->vecteurs.CvtRubanToNote(staff, tick, y, note);
}

// This staff's sign and flags pass to the head's slot, which answers for this staff.
int16_t CvtNoteToEcrTablatureFusion(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags) {
  const Tablature* t = RecordDebutFusion(staff);
  if (!t || !t->vecteurs.CvtNoteToEcr || t->vecteurs.CvtNoteToEcr == &CvtNoteToEcrTablatureFusion) return 0;
  return t->vecteurs.CvtNoteToEcr(staff, tick, index, note, flags);
}

// Nothing is drawn when the head has no usable slot.
void AfficheCurseurTablatureFusion(Portee** staff, int32_t x, int32_t y, const Signe* note, uint8_t withStyle) {
  const Tablature* t = RecordDebutFusion(staff);
  if (t && t->vecteurs.AfficheCurseur && t->vecteurs.AfficheCurseur != &AfficheCurseurTablatureFusion)
    t->vecteurs.AfficheCurseur(staff, x, y, note, withStyle);
}

// The head's fret position, 0 when it has none.
int16_t GetPosCaseTablatureFusion(Portee** staff) {
  const Tablature* t = RecordDebutFusion(staff);
  if (!t || !t->vecteurs.GetPosCase || t->vecteurs.GetPosCase == &GetPosCaseTablatureFusion) return 0;
  return t->vecteurs.GetPosCase(staff);
}

// The fret is set through the head's slot, so it is shared by the whole group.
void SetPosCaseTablatureFusion(Portee** staff, int16_t fret) {
  const Tablature* t = RecordDebutFusion(staff);
  if (t && t->vecteurs.SetPosCase && t->vecteurs.SetPosCase != &SetPosCaseTablatureFusion)
    t->vecteurs.SetPosCase(staff, fret);
}

// out is left untouched when the head has no usable slot.
void GetRectRubanTablatureFusion(Portee** staff, BigRect* out) {
  const Tablature* t = RecordDebutFusion(staff);
  if (t && t->vecteurs.GetRectRuban && t->vecteurs.GetRectRuban != &GetRectRubanTablatureFusion)
    t->vecteurs.GetRectRuban(staff, out);
}

// 0 when nothing was forwarded.
int16_t TraceGraceNotesTablatureFusion(Portee** staff, int16_t x, int16_t y, int32_t index, const Signe* note) {
  const Tablature* t = RecordDebutFusion(staff);
  if (!t || !t->vecteurs.TraceGraceNotes || t->vecteurs.TraceGraceNotes == &TraceGraceNotesTablatureFusion) return 0;
  return t->vecteurs.TraceGraceNotes(staff, x, y, index, note);
}

void CalculePosEffetTablatureFusion(uint8_t screen, Portee** staff, const Signe* note, const Mark* mark, int32_t* x,
                                    int32_t* y) {
  // x and y are left untouched when the head has no usable slot.
  const Tablature* t = RecordDebutFusion(staff);
  if (t && t->vecteurs.CalculePosEffet && t->vecteurs.CalculePosEffet != &CalculePosEffetTablatureFusion)
    t->vecteurs.CalculePosEffet(screen, staff, note, mark, x, y);
}
