#include "layout/Pagination.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "layout/ImpressionPartition.h"
#include "layout/Justification.h"
#include "layout/MiseEnPage.h"
#include "layout/ModeGraphique.h"
#include "layout/ObjetsLibresPages.h"
#include "layout/PiedsEntetes.h"
#include "layout/Titres.h"
#include "layout/Zoom.h"
#include "model/Alterations.h"
#include "model/Cibles.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesAccords.h"
#include "model/DonneesLigneTexte.h"
#include "model/DonneesTablature.h"
#include "model/ListeDiagrammes.h"
#include "model/ModeAffichage.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/PreservePositions.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/QrvLiaison.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Ruptures.h"
#include "model/Signe.h"
#include "model/StaffHeightEvts.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "model/Tonalite.h"
#include "notation/BarresMesure.h"
#include "notation/DynamiquesGraf.h"
#include "notation/PlacementMarks.h"
#include "notation/ServicesNotation.h"
#include "notation/TextesGraf.h"
#include "notation/TraceLiaisons.h"
#include "notation/ValeursNotes.h"
#include "platform/Fonts.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/PorteeKaraoke.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "stafftypes/Tablature.h"
#include "stafftypes/TraceLigneTexte.h"
#include "system/BudgetRequete.h"
#include "system/ContexteDessin.h"
#include "system/DonneesModeGraphique.h"
#include "system/Handles.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/TextData.h"

namespace {

// ---------------------------------------------------------------- records

int32_t NbPages(Partition** score) {
  return (*score)->pages ? GetHandleSize((*score)->pages) / int32_t(sizeof(Page)) : 0;
}

Page& PageN(Partition** score, int32_t i) { return reinterpret_cast<Page*>(*(*score)->pages)[i]; }

int32_t NbElements(const Page& page) {
  return page.systemes ? GetHandleSize(page.systemes) / int32_t(sizeof(Systeme)) : 0;
}

Systeme* Elements(const Page& page) { return page.systemes ? reinterpret_cast<Systeme*>(*page.systemes) : nullptr; }

bool PageAvecSystemeMusique(const Page& page) {
  const int32_t n = NbElements(page);
  for (int32_t i = 0; i < n; i++)
    if (Elements(page)[i].type == kSystemeMusique) return true;
  return false;
}

int32_t NbEntrees(Handle entrees) { return entrees ? GetHandleSize(entrees) / int32_t(sizeof(PorteeSysteme)) : 0; }

PorteeSysteme* Entrees(Handle entrees) { return reinterpret_cast<PorteeSysteme*>(*entrees); }

void DecaleRect(Rect* r, int32_t dy) {
  r->top = Sature16(int32_t(r->top) + dy);
  r->bottom = Sature16(int32_t(r->bottom) + dy);
}

// Moves a system and its staff frames down by dy.
void DecaleSysteme(Systeme* system, Handle entrees, int32_t dy) {
  if (dy == 0) return;
  DecaleRect(&system->rectMiseEnPage, dy);
  const int32_t n = NbEntrees(entrees);
  for (int32_t i = 0; i < n; i++) DecaleRect(&Entrees(entrees)[i].rectMiseEnPage, dy);
}

// ---------------------------------------------------------------- staves

Portee** PorteeN(Partition** score, int32_t i) {
  return (i >= 0 && i < (*score)->nbPortees) ? (*score)->portees[i] : nullptr;
}

// A staff that systems may show: shown, printed, not a tempo staff, not kept
// out of the pages.
bool PorteeCandidate(MiseEnPage* setup, Portee** staff) {
  return staff && (*staff)->affichee && IsPorteeImprimable(setup, staff) && (*staff)->type != kTypePorteeTempo &&
         !(*staff)->cacheeModePage;
}

// Last staff of the merged group that starts at `index`.
int32_t FinGroupe(Partition** score, int32_t index) {
  int32_t j = index;
  while (j + 1 < (*score)->nbPortees && PorteeN(score, j) && (*PorteeN(score, j))->fusionneAvecSuivante) j++;
  return j;
}

int32_t Evenement(Portee** staff, uint32_t kind, int16_t first, int16_t end) {
  return ExtractStaffHeightEvt(staff, kind, first, int16_t(end - 1));
}

// A tablature staff asked to draw notation too: its notes stand on a staff's
// lines over the band, as a staff's with a tablature under it.
bool NotationSurTablature(Portee** staff) {
  if (!staff || (*staff)->type != kTypePorteeTablature) return false;
  Tablature** tab = GetTablature(staff);
  return tab && ((*tab)->flagsAffichage & kTablatureAfficheNotation);
}

// A staff of notation with a fretted tablature under it (the harmonica's and
// the accordion's bands set their rows apart by offsets of their own).
bool FretteeSousPortee(Portee** staff) {
  if (!staff || ((*staff)->type == kTypePorteeTablature && !NotationSurTablature(staff))) return false;
  Tablature** tab = GetTablature(staff);
  return tab && (*tab)->kind != kTablatureAccordeon && (*tab)->kind != kTablatureHarmonica;
}

// Height of a staff line in a system at the destination resolution.
int32_t HauteurLigne(const ContexteDessin& dc, Portee** staff, int16_t first, int16_t end, bool emptyLine) {
  if (emptyLine) return dc.Zoom(4);
  return dc.Zoom(int32_t((*staff)->hauteurBaseRuban) + Evenement(staff, 'H', first, end));
}

// ---------------------------------------------------------------- content

// Where the notes and marks of bars [first, end) of a staff stand in its
// frame, in pixels: a head far above or below the lines (ledger lines) and
// its stem, words and dynamics. The staff type places each note, so every
// clef and staff kind is measured as it will be drawn.
struct Debords {
  // Blank room between the frame's top and the highest ink, and between the
  // lowest ink and the frame's bottom; negative by what the ink reaches
  // beyond the frame. A side whose signs are not all measured (lyrics and
  // tablature below the lines, chord names above) lends no room: at most 0.
  int32_t libreHaut = 0, libreBas = 0;
  // The room over every measured ink, chord names among them, the frame's
  // room over the lines lent (a tablature's excepted): where a file spaces
  // its systems itself, the ink over one is measured against the ink under
  // the one above.
  int32_t libreHautNotes = 0;
  // The least blank room wanted between two lines' inks; 0 for a staff
  // whose signs are not measured.
  int32_t air = 0;
  // The same two rooms in each of kTranches slices of every bar of the
  // system: two lines need their air only where their inks stand one above
  // the other, not between a low note of one bar and a high one of another.
  std::vector<int32_t> hautTranche, basTranche;
  // The same rooms along the page, in columns `pasX` pixels wide from column
  // `colonne0` (page x / pasX): the outline of the ink over and under the
  // line. Two systems' bars stand at other x; across a system break the
  // outline of the last line above meets that of the first line below
  // column by column. `hautNotesX` is the room over the measured ink as
  // `libreHautNotes` counts it. Empty where no x is known.
  int32_t colonne0 = 0, pasX = 1;
  std::vector<int32_t> hautX, hautNotesX, basX;
  // Signs over the lines that are not measured here (a tablature's): only
  // the file's distance is known to leave them room.
  bool dessusInconnu = false;
  // The lowest ink of the notes and their marks, bottom line at 0;
  // INT32_MIN where no note is measured.
  int32_t basNotes = INT32_MIN;
  // The lowest ink of the chords that hold a note its fretted tablature finds
  // no string for (the band writes a "?" over its first line under them);
  // INT32_MIN where there is none.
  int32_t basQuestions = INT32_MIN;
  // Back to a staff with nothing measured, the slices' storage kept.
  void Vide() {
    libreHaut = libreBas = libreHautNotes = air = 0;
    basNotes = INT32_MIN;
    basQuestions = INT32_MIN;
    hautTranche.clear();
    basTranche.clear();
    hautX.clear();
    hautNotesX.clear();
    basX.clear();
    colonne0 = pasX = 0;
    dessusInconnu = false;
  }
};

// The working arrays of a measure, kept from one staff and system to the
// next of a pagination pass: it measures every staff of every system.
struct DebordsBrouillon {
  std::vector<int64_t> debuts;
  std::vector<int32_t> hautT, basT;
  // Per bar: its start and music start from the system's left edge, its
  // music's width, in pixels; and the ink per column (as hautT, basT).
  std::vector<int64_t> xMesure, xMusique, largeurMusique;
  std::vector<int32_t> hautC, basC;
};

// Where a system stands along the page, for the outline of its ink: its
// left edge's page x, and the column width; no outline when `pas` is 0.
struct PlaceX {
  int32_t gauche = 0, pas = 0;
};

constexpr int32_t kTranches = 8;

// Where the walk of a staff's notes to a system's first note stopped, kept for
// one pagination pass (which edits no note): the walk passed every note that
// starts before `borne`, so a system further on goes on from there instead of
// from the staff's first note, and a pass stays linear in the score's length.
struct Reprise {
  int64_t borne = -1;
  int32_t notes = 0;  // the staff's note count then
  int32_t premiere = 0;
  int64_t t = 0;
  // The staff's texts by start (start, index), made once for the pass: each
  // system looks up its own bars' texts instead of walking every text of the
  // staff. Made again when the list is another one.
  std::vector<std::pair<int64_t, int32_t>> textes;
  Handle listeTextes = nullptr;
  int32_t nbTextes = -1;
  // The same for the staff's dynamics (start, index), with the latest end
  // (or start) of those up to each: a hairpin may reach into a system from
  // bars before it.
  std::vector<std::pair<int64_t, int32_t>> dynamiques;
  std::vector<int64_t> finsDynamiques;
  Handle listeDynamiques = nullptr;
  int32_t nbDynamiques = -1;
};

// A height computed from stored heights and spacings, held to what a layout
// measures in (a damaged staff may give any float, or no number).
int32_t HauteurEntiere(float v) { return v == v ? int32_t(std::clamp(v, -1.0e7f, 1.0e7f)) : 0; }

// What a line of words draws over and under its baseline, in 72-dpi points:
// the letters reach the face's capital height over the baseline, and its
// descent under it only where one hangs below the line. False where the text
// is not one plain line of known letters (its box is what is known of it).
struct EncreLigne {
  float dessus = 0, dessous = 0;
};
bool EncreLigneMots(const char* texte, int16_t font, uint8_t face, int16_t size, EncreLigne* e) {
  if (!texte || *texte == 0 || IsStyledString(texte)) return false;
  bool descend = false;
  for (const char* c = texte; *c; c++) {
    const uint8_t u = uint8_t(*c);
    // Accented small letters (U+00E0 to U+00FF) reach no higher than a
    // capital; accented capitals, other scripts, codes and more lines are
    // what the box holds.
    if (u == 0xC3 && uint8_t(c[1]) >= 0xA0 && uint8_t(c[1]) <= 0xBF) {
      if (c[1] == char(0xA7) || c[1] == char(0xBD) || c[1] == char(0xBF)) descend = true;  // ç ý ÿ
      c++;
      continue;
    }
    if (u >= 0x80 || u < 0x20 || u == '$') return false;
    if (std::strchr("gjpqyQ,;()[]{}|/@_", *c)) descend = true;
  }
  const FontResolved* r = FontResolve(font == 0 ? int16_t(kFontGeneva) : font, uint8_t(face & 0x7F));
  if (!r || !r->file || !r->file->ft || r->file->upem <= 0) return false;
  const int capitales = FontCapHeight(r->file);
  const int16_t taille = size == 0 ? 12 : size;
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  SetTextFontSize(font, taille);
  TextFace(int16_t(face & 0x7F));
  FontInfo fi{};
  GetFontInfo(&fi);
  TextFont(0);
  TextSize(0);
  TextFace(0);
  SetDpiDest(dpi);
  e->dessus = float(capitales) * float(taille) / float(r->file->upem);
  e->dessous = descend ? float(fi.descent) : 0.0f;
  return true;
}

// What a note's ink measure finds: its head's height (bottom line at 0) and
// the stem side flag of the staff type, its marks' reach over and under the
// head (unzoomed), and whether a beam from or to it goes to another staff.
struct EncreNote {
  int32_t y = 0;
  uint8_t flags = 0;
  int16_t marksHaut = 0, marksBas = 0;
  bool croise = false;
};

// A slur's ink along its curve, measured on the ribbon: in pieces, each over
// ticks [t0, t1) and as high and as low as the curve over it, from the
// ribbon's bottom line in ribbon pixels. No piece where the slur is none to
// measure (it ends on another staff, or runs backwards).
struct PieceCoule {
  int64_t t0 = 0, t1 = 0;
  float haut = 0, bas = 0;
};
constexpr int kPiecesCoule = 8;
struct EncreCoule {
  int32_t pieces = 0;
  std::array<PieceCoule, kPiecesCoule> piece{};
};

// The slur from note i to a later note of the same staff, along its curve:
// the parabola through its three points, which the drawn spline keeps within
// a few pixels of. Each place that splits two pieces is turned into ticks
// once.
EncreCoule MesureCoule(Portee** staff, Partition** score, int32_t i) {
  EncreCoule m;
  BigPt a{}, c{}, b{};
  Portee** autre = nullptr;
  int32_t j = -1;
  if (!CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &a, &c, &b, nullptr, false, &autre, &j) ||
      autre != staff || b.x <= a.x)
    return m;
  const float base = float((*staff)->aireRuban.top) + float((*staff)->decalageLigneBasRuban);
  const float x0 = float(a.x), x1 = float(c.x), x2 = float(b.x);
  const bool parabole = x0 < x1 && x1 < x2;
  const auto y = [&](float x) {
    if (!parabole) return float(std::min({a.y, c.y, b.y}));
    const float l0 = (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2));
    const float l1 = (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2));
    const float l2 = (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
    return float(a.y) * l0 + float(c.y) * l1 + float(b.y) * l2;
  };
  std::array<float, kPiecesCoule + 1> xs{};
  std::array<int64_t, kPiecesCoule + 1> ts{};
  for (int k = 0; k <= kPiecesCoule; k++) {
    xs[size_t(k)] = x0 + (x2 - x0) * float(k) / float(kPiecesCoule);
    ts[size_t(k)] = CvtPixelRubanEnTemps(score, int32_t(xs[size_t(k)]));
  }
  float avant = y(x0);
  for (int k = 1; k <= kPiecesCoule; k++) {
    const float xa = xs[size_t(k) - 1], xb = xs[size_t(k)];
    const float apres = y(xb), milieu = y((xa + xb) / 2.0f);
    PieceCoule& p = m.piece[size_t(k) - 1];
    p.t0 = ts[size_t(k) - 1];
    p.t1 = ts[size_t(k)];
    p.haut = std::min({avant, apres, milieu}) - base;
    p.bas = std::max({avant, apres, milieu}) - base;
    avant = apres;
  }
  m.pieces = kPiecesCoule;
  return m;
}

EncreNote MesureNote(Portee** staff, int64_t t, int32_t i, const Signe& note) {
  EncreNote e;
  {
    LignesSeules hauteur;  // the height and the stem side
    e.y = (*staff)->vecteurs.vect_Note2Ecr(staff, int32_t(t), i, &note, &e.flags);
  }
  if (note.indexParamEffet >= 0) {
    CalculeDeltaYMarks(staff, i, &e.marksHaut, &e.marksBas, false);
    Portee** autre = nullptr;
    if (GetLiaisonSourceNote(staff, i, &autre, kLiaisonAccroche) != 0 && autre && autre != staff) e.croise = true;
    autre = nullptr;
    if (GetLiaisonDestNote(staff, i, &autre, kLiaisonAccroche) != 0 && autre && autre != staff) e.croise = true;
  }
  return e;
}

}  // namespace

// One staff's measured notes, by index, with what each was measured with.
struct MesuresEncreNotes::Portees {
  struct Note {
    bool faite = false;
    unsigned char signe[sizeof(Signe)];  // the note's record as it was stored
    int64_t t = 0;
    int16_t dpi = 0;
    float interligne = 0;
    EncreNote encre;
  };
  // A slur's ink from its start note, with what it was measured with: the
  // note's record and the ribbon's space, place and zoom.
  struct Coule {
    bool faite = false;
    unsigned char signe[sizeof(Signe)] = {};
    float interligneRuban = 0;
    int64_t hautRuban = 0;
    int32_t basLigne = 0, zoom = 0;
    EncreCoule encre;
  };
  struct Portee_ {
    Portee** staff = nullptr;
    std::vector<Note> notes;
    std::unordered_map<int32_t, Coule> coules;  // by start note
  };
  std::vector<Portee_> parIndex;  // by the staff's index in the score
  // The staff and group names' sizes, at the resolution they were measured in.
  TaillesTextes noms;
  int16_t dpiNoms = 0;
};

MesuresEncreNotes::MesuresEncreNotes() : portees(std::make_unique<Portees>()) {}
MesuresEncreNotes::~MesuresEncreNotes() = default;

namespace {

// The note's ink, from `mesures` when it was measured with the same record,
// time, staff space and resolution.
EncreNote EncreNoteGardee(MesuresEncreNotes::Portees* mesures, int32_t index, Portee** staff, int64_t t, int32_t i,
                          const Signe* stockee) {
  const Signe note = *stockee;  // a copy: the slot may move the array
  if (!mesures || index < 0) return MesureNote(staff, t, i, note);
  auto& liste = mesures->parIndex;
  if (liste.size() <= size_t(index)) liste.resize(size_t(index) + 1);
  auto& p = liste[size_t(index)];
  if (p.staff != staff) {
    p.staff = staff;
    p.notes.clear();
    p.coules.clear();
  }
  if (p.notes.size() <= size_t(i)) {
    // Made once for the staff's notes.
    int32_t count = 0;
    GetSignesPortee(staff, &count);
    p.notes.resize(std::max<size_t>(size_t(i) + 1, size_t(std::max(count, 0))));
  }
  auto& n = p.notes[size_t(i)];
  const int16_t dpi = GetDpiDest();
  const float il = (*staff)->interligne;
  if (n.faite && n.t == t && n.dpi == dpi && n.interligne == il && std::memcmp(n.signe, stockee, sizeof n.signe) == 0)
    return n.encre;
  std::memcpy(n.signe, stockee, sizeof n.signe);
  n.encre = MesureNote(staff, t, i, note);
  n.faite = true;
  n.t = t;
  n.dpi = dpi;
  n.interligne = il;
  return n.encre;
}

// The slur's ink from note i, from `mesures` when it was measured with the
// same record and ribbon: the layouts of one page setup move no note on the
// ribbon, and each asks for every slur of its systems.
const EncreCoule& EncreCouleGardee(MesuresEncreNotes::Portees* mesures, int32_t index, Portee** staff,
                                   Partition** score, int32_t i, const Signe* stockee, EncreCoule& seule) {
  if (!mesures || index < 0 || size_t(index) >= mesures->parIndex.size() ||
      mesures->parIndex[size_t(index)].staff != staff) {
    seule = MesureCoule(staff, score, i);
    return seule;
  }
  auto& c = mesures->parIndex[size_t(index)].coules[i];
  const float il = (*staff)->interligneRuban;
  const int64_t haut = (*staff)->aireRuban.top;
  const int32_t basLigne = (*staff)->decalageLigneBasRuban, zoom = (*score)->zoom;
  if (c.faite && c.interligneRuban == il && c.hautRuban == haut && c.basLigne == basLigne && c.zoom == zoom &&
      std::memcmp(c.signe, stockee, sizeof c.signe) == 0)
    return c.encre;
  std::memcpy(c.signe, stockee, sizeof c.signe);
  c.encre = MesureCoule(staff, score, i);
  c.faite = true;
  c.interligneRuban = il;
  c.hautRuban = haut;
  c.basLigne = basLigne;
  c.zoom = zoom;
  return c.encre;
}

namespace {

// The free texts that start in the system's bars (a framed one as far as
// its frame), and the lyric rows under the first; the staff's text count.
template <class Etend>
int32_t EtendTextes(const ContexteDessin& dc, Portee** staff, Reprise* reprise, int64_t debut, int64_t fin, float il,
                    int32_t baseLine, Etend& etend) {
  const float unite = (*staff)->uniteObjet > 0.0f ? (*staff)->uniteObjet : 1.0f;
  int32_t nt = 0;
  if (const Texte* liste = GetTextesPortee(staff, &nt);
      liste && (reprise->listeTextes != (*staff)->textes || reprise->nbTextes != nt)) {
    reprise->textes.clear();
    for (int32_t i = 0; i < nt; i++) reprise->textes.emplace_back(liste[i].debut, i);
    std::sort(reprise->textes.begin(), reprise->textes.end());
    reprise->listeTextes = (*staff)->textes;
    reprise->nbTextes = nt;
  }
  // The texts that start in the system's bars, in the order of the list: the
  // extents gathered do not depend on it.
  const auto premierTexte =
      std::lower_bound(reprise->textes.begin(), reprise->textes.end(), std::pair<int64_t, int32_t>(debut, INT32_MIN));
  const auto finTextes =
      std::lower_bound(premierTexte, reprise->textes.end(), std::pair<int64_t, int32_t>(fin, INT32_MIN));
  if (GetTextesPortee(staff, &nt)) {
    for (auto it = premierTexte; it != finTextes; ++it) {
      const int32_t i = it->second;
      if (i >= nt) continue;
      const Texte tx = GetTextesPortee(staff, &nt)[i];  // a copy: measuring a frame may move the list
      if (tx.ligne != kLigneTexteLibre || tx.debut < debut || tx.debut >= fin) continue;
      // A framed text (a rehearsal mark) reaches as far as its frame.
      const float cadre = float(DebordCadreTexte(staff, &tx));
      const float haut = il * float(tx.haut) / unite - cadre, bas = il * float(tx.bas) / unite + cadre;
      // Words at the line's start stacked over its chord names (a part's
      // label) head the whole line: the line above keeps clear of them along
      // its width, not only over their own letters, and a space further
      // than the names under them, else they nestle under its notes and
      // read as its own.
      const bool entete = tx.debut == debut && (*staff)->ligneAccordsAffichee && bas < -4.0f * il;
      etend(tx.debut, entete ? fin : tx.fin, entete ? haut - il : haut, bas);
    }
  }
  // The staff's frame holds one lyric row: the verses under the first hang
  // below it, and their syllables are ink where their rows put them.
  if ((*staff)->ligneParolesAffichee && GetTextesPortee(staff, &nt)) {
    const LigneTexte& ligne = (*staff)->lignesTexte[0];
    const int32_t rangee = int32_t(ligne.hauteurLigne);
    for (auto it = premierTexte; it != finTextes && rangee > 0; ++it) {
      const int32_t i = it->second;
      if (i >= nt) continue;
      const Texte tx = GetTextesPortee(staff, &nt)[i];
      if (tx.ligne != kLigneTexteParoles || tx.cache || tx.haut < rangee || tx.bas <= tx.haut || tx.debut < debut ||
          tx.debut >= fin)
        continue;
      // In floats: a damaged document's rows may lie anywhere.
      const float haut = float(ligne.decalageHaut) - float(baseLine);
      etend(tx.debut, tx.fin, haut + float(dc.Zoom(tx.haut)), haut + float(dc.Zoom(tx.bas)));
    }
  }
  return nt;
}

// The chord diagrams that start in the system's bars, as high as their
// frames stand: a grid over the lines needs its room from the line above
// as much as a word there.
template <class Etend>
void EtendDiagrammes(Portee** staff, Partition** score, int64_t debut, int64_t fin, float il, Etend& etend) {
  const float unite = (*staff)->uniteObjet > 0.0f ? (*staff)->uniteObjet : 1.0f;
  int32_t n = 0;
  if (!(*staff)->diagrammes || !PlacementsDiagrammes(staff, &n)) return;
  // A placement's place is a time, or a piano-roll x (32 to the pixel) that
  // its drawing turns into one.
  auto temps = [&](const PlacementDiagramme& p, int32_t position) -> int64_t {
    return p.modePosition != 0 ? CvtPixelRubanEnTemps(score, ZoomRuban(score, position) / 32) : position;
  };
  for (int32_t i = 0; i < n; i++) {
    const PlacementDiagramme p = PlacementsDiagrammes(staff, &n)[i];
    if (p.cache != 0 || p.bas <= p.haut) continue;
    const int64_t t0 = temps(p, p.debut);
    if (t0 < debut || t0 >= fin) continue;
    etend(t0, std::max(t0, temps(p, p.fin)), il * float(p.haut) / unite, il * float(p.bas) / unite);
  }
}

// Chord names count as words where they stand, in their row or risen over
// it to clear the notes under them (past the staff's frame).
template <class Etend>
void EtendNomsAccords(const ContexteDessin& dc, Portee** staff, Partition** score, int16_t first, int16_t end,
                      int32_t baseLine, int32_t nt, Etend& etend) {
  if (const LigneTexte* enreg =
          (*staff)->ligneAccordsAffichee ? GetLigneTextePortee(staff, kLigneTexteAccords) : nullptr) {
    const LigneTexte ligne = *enreg;
    const int32_t rangee = dc.Zoom(int32_t((*staff)->ligneAccord) + Evenement(staff, 'A', first, end));
    // The names of the system stand on one row, as high as the one that
    // rises most: measured bar by bar, then lifted together.
    std::vector<NomAccordPlace> noms;
    std::vector<std::pair<int16_t, size_t>> mesures;  // a bar and where its names start
    int32_t rehausse = 0;
    CGrafPtr port = SetPortTemporaire();
    for (int16_t b = first; b < end; b++) {
      const int32_t i = CvtCelluleKaraokeEnIndexTexte(staff, kLigneTexteAccords, b, 0);
      if (i < 0 || i >= nt) continue;
      const Texte tx = GetTextesPortee(staff, &nt)[i];
      if (tx.cache) continue;
      const int32_t base = rangee + dc.Zoom(tx.bas) - dc.Zoom(ligne.baseVersBas) - baseLine;
      const size_t debut = noms.size();
      noms.resize(debut + kMaxTaquetsMesure);
      const int16_t nc = NomsAccordsMesure(dc, staff, b, base, noms.data() + debut);
      noms.resize(debut + size_t(std::max<int16_t>(nc, 0)));
      if (nc <= 0) continue;
      rehausse = std::max(rehausse, RehausseNomsAccords(noms.data() + debut, nc));
      mesures.emplace_back(b, debut);
    }
    AligneNomsAccords(noms.data(), int32_t(noms.size()), rehausse);
    for (size_t j = 0; j < mesures.size(); j++) {
      const int64_t t0 = CvtMesureEnTemps(score, mesures[j].first);
      const size_t fin = j + 1 < mesures.size() ? mesures[j + 1].second : noms.size();
      for (size_t k = mesures[j].second; k < fin; k++) {
        const NomAccordPlace& m = noms[k];
        if (m.droite > m.gauche) etend(t0 + m.temps, t0 + m.temps, float(m.haut), float(m.bas));
      }
    }
    SetPort(port);
  }
}

// How far a dynamic's words run after its start, in pixels: at most
// three fifths of an em a letter (wide for roman and italic words alike), so
// that the outline of a line's ink holds the whole word.
int64_t LargeurMotsEstimee(const ContexteDessin& dc, const Dynamique& x) {
  int64_t lettres = 0;
  for (size_t k = 0; k < sizeof x.texte && x.texte[k]; k++)
    if ((uint8_t(x.texte[k]) & 0xC0) != 0x80) lettres++;
  // A tempo's reference note and number follow its words: " (q = 120)".
  if (x.type == kDynTempo && x.tempoAffiche) lettres += 10;
  const int32_t taille = x.style.size <= 0 ? 12 : x.style.size;
  return lettres * int64_t(dc.Zoom(taille)) * 3 / 5;
}

// The dynamics, tempo marks and words over the staff, at their heights.
template <class Etend>
void EtendDynamiques(const ContexteDessin& dc, Portee** staff, Partition** score, Reprise* reprise, int64_t debut,
                     int64_t fin, float il, Etend& etend) {
  const float ruban = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  int32_t nd = 0;
  if (const Dynamique* dyn = GetDynamiquesPortee(staff, &nd)) {
    if (reprise->listeDynamiques != (*staff)->dynamiques || reprise->nbDynamiques != nd) {
      reprise->dynamiques.clear();
      for (int32_t i = 0; i < nd; i++) reprise->dynamiques.emplace_back(dyn[i].debut, i);
      std::sort(reprise->dynamiques.begin(), reprise->dynamiques.end());
      reprise->finsDynamiques.clear();
      int64_t derniere = INT64_MIN;
      for (const auto& [t0, i] : reprise->dynamiques) {
        derniere = std::max<int64_t>(derniere, std::max(dyn[i].fin, dyn[i].debut));
        reprise->finsDynamiques.push_back(derniere);
      }
      reprise->listeDynamiques = (*staff)->dynamiques;
      reprise->nbDynamiques = nd;
    }
    // From the first that may still reach the system's start to the last that
    // starts before its end; the extents gathered do not depend on the order.
    const size_t premiere =
        size_t(std::lower_bound(reprise->finsDynamiques.begin(), reprise->finsDynamiques.end(), debut) -
               reprise->finsDynamiques.begin());
    const size_t derniere = size_t(std::lower_bound(reprise->dynamiques.begin(), reprise->dynamiques.end(),
                                                    std::pair<int64_t, int32_t>(fin, INT32_MIN)) -
                                   reprise->dynamiques.begin());
    for (size_t k = premiere; k < derniere; k++) {
      const int32_t i = reprise->dynamiques[k].second;
      if (i >= nd) continue;
      const Dynamique& x = dyn[i];
      if (x.cache || !x.visible || x.debut >= fin || std::max(x.fin, x.debut) < debut) continue;
      int32_t h = x.haut, b = x.bas;
      EtendueVerticaleDynamique(staff, &x, &h, &b);
      float dessus = float(ZoomRuban(score, h)) * il / ruban, dessous = float(ZoomRuban(score, b)) * il / ruban;
      // A tempo's words alone hang their baseline their size under the
      // mark's top: their letters are its ink, where its box keeps room for
      // a reference note (about four spaces for 12-point words).
      EncreLigne e;
      if (x.type == kDynTempo && !x.tempoAffiche && b > h &&
          EncreLigneMots(x.texte, x.style.font, x.style.face, x.style.size, &e)) {
        const float base = dessus + float(dc.Zoom(x.style.size == 0 ? 12 : x.style.size));
        dessus = std::max(dessus, base - float(dc.Zoom(int32_t(std::ceil(e.dessus)))));
        dessous = std::min(dessous, base + float(dc.Zoom(int32_t(std::ceil(e.dessous)))));
      }
      etend(x.debut, std::max(x.fin, x.debut), dessus, dessous, LargeurMotsEstimee(dc, x));
    }
  }
}

// The signs and words of the bars' ruptures (segno, coda, jumps, ending
// numbers and brackets) over the staves that print them, and the bar
// numbers over the lines.
template <class Etend>
void EtendRupturesEtNumeros(Portee** staff, Partition** score, int16_t first, int16_t end, int32_t baseLine,
                            Etend& etend) {
  if (IsPrintRupture(score, staff)) {
    const int16_t last = int16_t(end - 1);
    for (int16_t k = end > first ? RechercheRuptureDesMesures(score, 0, first, last) : -1; k >= 0;
         k = RechercheRuptureDesMesures(score, int16_t(k + 1), first, last)) {
      Rupture* r = GetRupture(score, k);
      if (!r || r->texte[0] == 0) continue;
      int16_t finMesure = 0;
      const BigRect encre = EncreRupture(score, staff, r, first, end, &finMesure);
      if (encre.bottom <= encre.top) continue;
      etend(CvtMesureEnTemps(score, r->mesure), CvtMesureEnTemps(score, std::min(finMesure, end)), float(encre.top),
            float(encre.bottom));
    }
  }
  // The bar numbers over the lines: the system's first bar's, or every bar's
  // the numbering shows. They stand over the clef, where the system above
  // may hang its low notes and words.
  if ((*staff)->flagNumeroMesure) {
    int32_t h = 0, bas = 0;
    bool mesure = false;  // the numbers' font is measured once
    for (int16_t b = first; b < end; b++) {
      if (!NumeroMesureAffiche(staff, b, b == first)) continue;
      if (!mesure) EtendueNumerosMesure(staff, baseLine, &h, &bas);
      mesure = true;
      const int64_t t0 = CvtMesureEnTemps(score, b);
      etend(t0, t0 + 1, float(h), float(bas));
    }
  }
}

// The room free over and under the staff's lines, whole and per slice of
// time, from the ink found (`vu`: any; `haut`, `bas`: its extent from the
// bottom line; `hautT`, `basT`: per slice).
void PoseLibres(Portee** staff, int32_t baseLine, int32_t hauteur, float il, bool vu, int32_t haut, int32_t bas,
                const std::vector<int32_t>& hautT, const std::vector<int32_t>& basT, const DebordsBrouillon& colonnes,
                Debords& d) {
  // Lyrics and tablature stand in the frame below the lines, unmeasured
  // here; the frame's room over the lines where chord names stand is lent
  // only between systems a file spaces itself (the names are measured).
  const bool tablature = GetTablature(staff) != nullptr;
  const bool dessousMesure = !(*staff)->ligneParolesAffichee && !(*staff)->karaoke && !tablature;
  const bool dessusMesure = !(*staff)->ligneAccordsAffichee && !tablature;
  if (tablature) d.dessusInconnu = true;
  // The outer lines of five are ink too, but only the notes and marks reach
  // beyond the frame: a frame drawn round its lines lends nothing there.
  const int32_t ligneHaut = HauteurEntiere(-4.0f * il);
  int32_t dessus = std::max(baseLine + ligneHaut, 0), dessous = std::max(hauteur - baseLine, 0);
  if (vu) {
    dessus = std::min(dessus, baseLine + haut);
    dessous = std::min(dessous, hauteur - baseLine - bas);
  }
  d.libreHaut = dessusMesure ? dessus : std::min(dessus, 0);
  d.libreHautNotes = tablature ? std::min(dessus, 0) : dessus;
  d.libreBas = dessousMesure ? dessous : std::min(dessous, 0);
  d.hautTranche.resize(hautT.size());
  d.basTranche.resize(basT.size());
  const int32_t cadreHaut = std::max(baseLine + ligneHaut, 0), cadreBas = std::max(hauteur - baseLine, 0);
  for (size_t k = 0; k < hautT.size(); k++) {
    const int32_t h = hautT[k] == INT32_MAX ? cadreHaut : std::min(cadreHaut, baseLine + hautT[k]);
    const int32_t b = basT[k] == INT32_MIN ? cadreBas : std::min(cadreBas, hauteur - baseLine - basT[k]);
    d.hautTranche[k] = dessusMesure ? h : std::min(h, 0);
    d.basTranche[k] = dessousMesure ? b : std::min(b, 0);
  }
  const size_t nc = colonnes.hautC.size();
  d.hautX.resize(nc);
  d.hautNotesX.resize(nc);
  d.basX.resize(nc);
  for (size_t k = 0; k < nc; k++) {
    const int32_t hc = colonnes.hautC[k], bc = colonnes.basC[k];
    const int32_t h = hc == INT32_MAX ? cadreHaut : std::min(cadreHaut, baseLine + hc);
    const int32_t b = bc == INT32_MIN ? cadreBas : std::min(cadreBas, hauteur - baseLine - bc);
    d.hautX[k] = dessusMesure ? h : std::min(h, 0);
    d.hautNotesX[k] = tablature ? std::min(h, 0) : h;
    d.basX[k] = dessousMesure ? b : std::min(b, 0);
  }
}

// A tuplet's number and bracket stand past the stems' ends on their side
// (past the heads on the side the file asks for), a digit's height and its
// gap further than the stems: the next line's chord names and high notes
// keep clear of it. `sous` and `sur`: how far the note's stem or head reaches
// under and over its head's centre `y`.
void EtendTuplet(const ContexteDessin& dc, uint16_t motTuplet, float y, float sous, float sur, bool enBas,
                 float* dessus, float* dessous) {
  if ((motTuplet & 0xF) == 0 || (motTuplet & kTupletCache)) return;
  const uint16_t cote = motTuplet & (kTupletDessus | kTupletDessous);
  const bool dessousNotes = cote ? cote == kTupletDessous : enBas != ((motTuplet & 0x2000) != 0);
  if (dessousNotes) *dessous = std::max(*dessous, y + sous + float(dc.Zoom(15)));
  else *dessus = std::min(*dessus, y - sur - float(dc.Zoom(14)));
}

// A slur's ink (EncreCoule) within ticks [debut, fin), its heights from the
// bottom line.
template <class Etend>
void EtendCoule(Portee** staff, const EncreCoule& m, int64_t debut, int64_t fin, float il, Etend& etend) {
  const float ruban = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  // Half a line's thickness of the curve's own stroke at its middle.
  const float trait = il / 8.0f;
  for (int32_t k = 0; k < m.pieces; k++) {
    const PieceCoule& p = m.piece[size_t(k)];
    if (p.t1 < debut || p.t0 >= fin) continue;
    etend(std::max(p.t0, debut), std::min(std::max(p.t1, p.t0 + 1), fin), p.haut * il / ruban - trait,
          p.bas * il / ruban + trait);
  }
}

// Notes joined by a beam are one ink: the beam runs at their stems' ends. A
// beam that goes on to another staff stands between the two by design: its
// group counts its heads only.
struct GroupeEncre {
  int64_t t0 = -1, t1 = 0;
  int32_t haut = 0, bas = 0, hautTetes = 0, basTetes = 0;
  bool croise = false;
};

// The notation a tablature staff draws is measured through the standard
// note positions it is drawn with, put back when the measure ends.
struct PositionsStandard {
  Portee** staff;
  VectNote2Y garde;
  explicit PositionsStandard(Portee** s, bool notation) : staff(s), garde((*s)->vecteurs.vect_Note2Ecr) {
    if (notation) (*staff)->vecteurs.vect_Note2Ecr = &VectNoteToEcrCleSol;
  }
  PositionsStandard(const PositionsStandard&) = delete;
  PositionsStandard& operator=(const PositionsStandard&) = delete;
  ~PositionsStandard() { (*staff)->vecteurs.vect_Note2Ecr = garde; }
};

// The bars of [first, end) along the page, from the pagination's table (their
// final widths): each bar's start, its music's start and its music's width,
// and the page columns the line's outline is kept in.
void PoseColonnes(Partition** score, int16_t first, int16_t end, const PlaceX& placeX, Debords& d,
                  DebordsBrouillon& brouillon) {
  std::vector<int64_t>&xMesure = brouillon.xMesure, &xMusique = brouillon.xMusique,
  &largeurs = brouillon.largeurMusique;
  xMesure.clear();
  xMusique.clear();
  largeurs.clear();
  const TabEltMesure* rows = GetLignesTabElt((*score)->tabEltMesure[3]);
  if (placeX.pas <= 0 || !rows || end <= first || GetNbLignesTabElt((*score)->tabEltMesure[3]) < end) return;
  int64_t largeurSysteme = 0;
  const int64_t x0 = rows[first].debutX;
  for (int32_t b = first; b < end; b++) {
    const TabEltMesure& r = rows[b];
    xMesure.push_back(int64_t(r.debutX) - x0);
    xMusique.push_back(int64_t(r.debutX) - x0 + std::max(r.largeurEntete, 0));
    largeurs.push_back(std::max(r.largeurMusique, 0));
    largeurSysteme = std::max(largeurSysteme, int64_t(r.debutX) - x0 + std::max(r.largeurTotale, 0));
  }
  d.pasX = placeX.pas;
  d.colonne0 = int32_t(std::floor(double(placeX.gauche) / double(placeX.pas)));
  // A system wider than any page is a damaged document: no outline.
  const int64_t nc = largeurSysteme / placeX.pas + 2;
  if (nc > 0 && nc < 100000) {
    brouillon.hautC.assign(size_t(nc), INT32_MAX);
    brouillon.basC.assign(size_t(nc), INT32_MIN);
  }
}

// The first note at or after tick `debut`, and its tick in `t`. The notes
// before the system only move the time on: nothing is asked of the staff
// type, and the walk goes on from where the last system's ended.
int32_t PremiereNote(Portee** staff, Reprise* reprise, int64_t debut, int64_t fin, int64_t& t) {
  int32_t n = 0;
  const Signe* avant = GetSignesPortee(staff, &n);
  int32_t premiere = 0;
  t = 0;
  const int64_t borne = std::min(debut, fin);
  if (reprise->borne >= 0 && borne >= reprise->borne && reprise->notes == n) {
    premiere = reprise->premiere;
    t = reprise->t;
  }
  while (avant && premiere < n && t < debut && t < fin) {
    if (!(avant[premiere].flags & kSigneAccordSuite)) t += avant[premiere].duree;
    premiere++;
  }
  // The texts' index stays: it follows the list, not the walk.
  reprise->borne = borne;
  reprise->notes = n;
  reprise->premiere = premiere;
  reprise->t = t;
  return premiere;
}

}  // namespace

void DebordsNotes(const ContexteDessin& dc, Portee** staff, int16_t first, int16_t end, int32_t baseLine,
                  int32_t hauteur, Reprise* reprise, int32_t plafond, MesuresEncreNotes::Portees* mesures,
                  int32_t index, const PlaceX& placeX, Debords& d, DebordsBrouillon& brouillon) {
  d.Vide();
  brouillon.hautC.clear();
  brouillon.basC.clear();
  if (!staff || !(*staff)->vecteurs.vect_Note2Ecr) return;
  // The notation a tablature staff draws is measured as a standard staff's,
  // through the standard note positions it is drawn with.
  const bool notation = NotationSurTablature(staff);
  const uint32_t type = notation ? kTypePorteeStandard : (*staff)->type;
  if (type != kTypePorteeStandard && type != kTypePorteeBatterieStd && type != kTypePorteeGregorien) return;
  Partition** score = (*staff)->partition;
  if (!score) return;
  const PositionsStandard positions(staff, notation);
  // A fretted tablature under the staff is fingered here as it is before it
  // is drawn: the strings its notes take are known.
  const bool frettee = FretteeSousPortee(staff);
  if (Tablature** tab = GetTablature(staff);
      frettee && IsNecessaireCalculTablature(staff) && (*tab)->vecteurs.CalculeTablature)
    (*tab)->vecteurs.CalculeTablature(staff);
  const int64_t debut = CvtMesureEnTemps(score, first), fin = CvtMesureEnTemps(score, end);
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
  // Measured against the bottom line: the slot draws from the staff's frame.
  const Rect rect = (*staff)->rect;
  const int16_t base = (*staff)->decalageLigneBas;
  (*staff)->rect.top = 0;
  (*staff)->decalageLigneBas = 0;
  int32_t haut = 0, bas = 0;  // y of the highest and lowest ink, bottom line at 0
  bool vu = false;
  // The same per slice; a slice without ink keeps the sentinels.
  const int32_t nbMesures = std::max<int32_t>(0, int32_t(end) - first);
  std::vector<int64_t>& debuts = brouillon.debuts;
  debuts.resize(size_t(nbMesures) + 1);
  for (int32_t b = 0; b <= nbMesures; b++) debuts[size_t(b)] = CvtMesureEnTemps(score, int16_t(first + b));
  std::vector<int32_t>&hautT = brouillon.hautT, &basT = brouillon.basT;
  hautT.assign(size_t(nbMesures * kTranches), INT32_MAX);
  basT.assign(hautT.size(), INT32_MIN);
  const auto tranche = [&](int64_t t) -> int32_t {
    const auto it = std::upper_bound(debuts.begin(), debuts.end(), t);
    const int32_t b = std::clamp<int32_t>(int32_t(it - debuts.begin()) - 1, 0, nbMesures - 1);
    const int64_t d0 = debuts[size_t(b)], d1 = debuts[size_t(b) + 1];
    const int64_t k = d1 > d0 ? (std::clamp(t, d0, d1 - 1) - d0) * kTranches / (d1 - d0) : 0;
    return b * kTranches + int32_t(k);
  };
  // The bars along the page, from the pagination's table (their final
  // widths): a tick's x is its bar's music start and its share of the
  // bar's music width, as the bar spaces its notes by time.
  PoseColonnes(score, first, end, placeX, d, brouillon);
  const std::vector<int64_t>&xMesure = brouillon.xMesure, &xMusique = brouillon.xMusique,
        &largeurs = brouillon.largeurMusique;
  // Page x of tick t; a bar's first tick stands at its start, over its
  // header (its bar number, the marks before its first note).
  const auto xDe = [&](int64_t t, bool debutMesure) -> int64_t {
    const auto it = std::upper_bound(debuts.begin(), debuts.end(), t);
    const int32_t b = std::clamp<int32_t>(int32_t(it - debuts.begin()) - 1, 0, nbMesures - 1);
    const int64_t d0 = debuts[size_t(b)], d1 = debuts[size_t(b) + 1];
    if (debutMesure && t <= d0) return placeX.gauche + xMesure[size_t(b)];
    const int64_t dt = std::clamp(t, d0, d1) - d0;
    return placeX.gauche + xMusique[size_t(b)] + (d1 > d0 ? dt * largeurs[size_t(b)] / (d1 - d0) : 0);
  };
  // How far along the line a sign's ink reaches on each side of its ticks'
  // x: a note's head and the accidental before it, a stem's flag.
  const int64_t cote = int64_t(std::ceil(il * 2.0f));
  // Ink over ticks [t0, t1), and `large` more pixels after its start (words).
  const auto encre = [&](int64_t t0, int64_t t1, int32_t dessus, int32_t dessous, int64_t large = 0) {
    if (nbMesures == 0) return;
    const int32_t k0 = tranche(t0), k1 = tranche(std::max(t0, t1 - 1));
    for (int32_t k = k0; k <= k1; k++) {
      hautT[size_t(k)] = std::min(hautT[size_t(k)], dessus);
      basT[size_t(k)] = std::max(basT[size_t(k)], dessous);
    }
    if (brouillon.hautC.empty()) return;
    const int64_t xa = xDe(t0, true) - cote, xb = std::max(xDe(std::max(t0, t1), false), xDe(t0, false) + large) + cote;
    const int64_t nc = int64_t(brouillon.hautC.size());
    const int64_t c0 = std::clamp<int64_t>(xa / placeX.pas - d.colonne0, 0, nc - 1);
    const int64_t c1 = std::clamp<int64_t>(xb / placeX.pas - d.colonne0, 0, nc - 1);
    for (int64_t c = c0; c <= c1; c++) {
      brouillon.hautC[size_t(c)] = std::min(brouillon.hautC[size_t(c)], dessus);
      brouillon.basC[size_t(c)] = std::max(brouillon.basC[size_t(c)], dessous);
    }
  };
  // Notes joined by a beam are one ink (`GroupeEncre`).
  GroupeEncre g;
  bool joint = false;
  // The chord under way: its lowest ink, and whether it writes a "?".
  int32_t basAccord = INT32_MIN;
  bool question = false;
  const auto fermeGroupe = [&] {
    if (g.t0 < 0) return;
    const int32_t h = g.croise ? g.hautTetes : g.haut, b = g.croise ? g.basTetes : g.bas;
    haut = vu ? std::min(haut, h) : h;
    bas = vu ? std::max(bas, b) : b;
    vu = true;
    encre(g.t0, g.t1, h, b);
    g = GroupeEncre{};
  };
  int64_t t = 0;
  const int32_t premiere = PremiereNote(staff, reprise, debut, fin, t);
  const int32_t n = reprise->notes;
  // The notes a slur may start at.
  std::vector<int32_t> debutsCoules;
  for (int32_t i = premiere; i < n && t < fin; i++) {
    int32_t count = 0;
    Signe* signes = GetSignesPortee(staff, &count);
    if (!signes || i >= count) break;
    const Signe note = signes[i];  // a copy: the slot may move the array
    if (t >= debut && note.kind >= 0 && note.taille != 0 && note.indexParamEffet >= 0) debutsCoules.push_back(i);
    if (t >= debut && note.kind >= 0 && note.taille != 0) {
      const EncreNote encre = EncreNoteGardee(mesures, index, staff, t, i, &signes[i]);
      const uint8_t flags = encre.flags;
      const int32_t y = encre.y;
      // A head is a space high; a stem reaches three and a half spaces from
      // the head's centre.
      const float tete = il * 0.6f, queue = il * 3.5f;
      const bool sansQueue = note.duree >= kDureeRonde;
      // A standard staff's notes carry the stem side they are drawn with (the
      // file's or the staff's rule); the slot's flag is the pitch's rule only.
      const bool enBas = type == kTypePorteeStandard ? (note.flags & kSigneQueueEnBas) != 0 : (flags & 128) != 0;
      float dessus = float(y) - (enBas || sansQueue ? tete : queue);
      float dessous = float(y) + (enBas && !sansQueue ? queue : tete);
      // Its marks where they are drawn: over or under the head or the stem,
      // raised past the beam of its run. An arpeggio stands beside the chord,
      // along its heads (to the other staff of a chord that spans two).
      if (note.indexParamEffet >= 0) {
        const int16_t mh = encre.marksHaut, mb = encre.marksBas;
        if (mh < 0) dessus = std::min(dessus, float(y) + float(dc.Zoom(mh)));
        if (mb > 0) dessous = std::max(dessous, float(y) + float(dc.Zoom(mb)));
      }
      EtendTuplet(dc, note.motTuplet, float(y), enBas && !sansQueue ? queue : tete, enBas || sansQueue ? tete : queue,
                  enBas, &dessus, &dessous);
      const int32_t tH = HauteurEntiere(float(y) - tete), tB = HauteurEntiere(float(y) + tete);
      if (g.t0 < 0) {
        g.t0 = t;
        g.t1 = t;
        g.haut = HauteurEntiere(dessus);
        g.bas = HauteurEntiere(dessous);
        g.hautTetes = tH;
        g.basTetes = tB;
      }
      g.t1 = std::max<int64_t>(g.t1, t + std::max<int32_t>(note.duree, 1));
      g.haut = std::min(g.haut, HauteurEntiere(dessus));
      g.bas = std::max(g.bas, HauteurEntiere(dessous));
      g.hautTetes = std::min(g.hautTetes, tH);
      g.basTetes = std::max(g.basTetes, tB);
      if (encre.croise) g.croise = true;
      if (note.flags & kSigneAccroche) joint = true;
      basAccord = std::max(basAccord, encre.croise ? tB : HauteurEntiere(dessous));
      if (frettee && int8_t(note.tablatureCase) < 0) question = true;
    }
    if (!(note.flags & kSigneAccordSuite)) {
      if (question) d.basQuestions = std::max(d.basQuestions, basAccord);
      basAccord = INT32_MIN;
      question = false;
      if (!joint) fermeGroupe();
      joint = false;
      t += note.duree;
    }
  }
  fermeGroupe();
  if (vu) d.basNotes = bas;
  (*staff)->rect = rect;
  (*staff)->decalageLigneBas = base;
  // Words and marks stand where the staff band's reference (its bottom line)
  // puts them, at their own heights.
  auto etend = [&](int64_t t0, int64_t t1, float dessus, float dessous, int64_t large = 0) {
    // A mark the file puts over the line above, past its bottom line, stands
    // with that line's music: it moves no staff away from the distance given.
    if (dessous < float(plafond)) return;
    haut = vu ? std::min(haut, HauteurEntiere(dessus)) : HauteurEntiere(dessus);
    bas = vu ? std::max(bas, HauteurEntiere(dessous)) : HauteurEntiere(dessous);
    vu = true;
    encre(std::max(t0, debut), std::min(std::max(t0 + 1, t1), fin), HauteurEntiere(dessus), HauteurEntiere(dessous),
          large);
  };
  EncreCoule seule;
  for (const int32_t i : debutsCoules) {
    int32_t count = 0;
    const Signe* signes = GetSignesPortee(staff, &count);
    if (!signes || i >= count) break;
    EtendCoule(staff, EncreCouleGardee(mesures, index, staff, score, i, &signes[i], seule), debut, fin, il, etend);
  }
  const int32_t nt = EtendTextes(dc, staff, reprise, debut, fin, il, baseLine, etend);
  EtendNomsAccords(dc, staff, score, first, end, baseLine, nt, etend);
  EtendDiagrammes(staff, score, debut, fin, il, etend);
  EtendDynamiques(dc, staff, score, reprise, debut, fin, il, etend);
  // The signs and words of the bars' ruptures over the staves that print
  // them, where they are drawn (risen over the notes under them), and the
  // bar numbers.
  EtendRupturesEtNumeros(staff, score, first, end, baseLine, etend);
  // A space of air between two lines' inks; a quarter under the distances
  // of a file's own layout, whose engraver measured its ink better than the
  // estimate here (stems of one length, words as boxes).
  d.air = (*staff)->distancesDuFichier ? std::max(1, int32_t(il / 4.0f)) : int32_t(il);
  PoseLibres(staff, baseLine, hauteur, il, vu, haut, bas, hautT, basT, brouillon, d);
}

// How far, in 72-dpi units, the tablature band under a staff's notation goes
// down in bars [first, end): the file's distance to the band counts only the
// staff's lines, and the lowest notes (ledger lines, stems, marks) stand half
// a staff space clear of what the band writes over its first line. `base` is
// the bottom line's height in the frame.
int32_t DescenteTablature(const ContexteDessin& dc, Portee** staff, int16_t first, int16_t end, int32_t base,
                          const Debords& d) {
  if (d.basNotes == INT32_MIN || !FretteeSousPortee(staff)) return 0;
  Tablature** tab = GetTablature(staff);
  const int32_t cordes = dc.Zoom(int32_t((*tab)->ligneBase) + Evenement(staff, 'T', first, end));
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
  // A "?" needs its height over the band only under its own chord.
  int64_t bas = int64_t(d.basNotes) + DebordDessusTablature(staff, false);
  if (d.basQuestions != INT32_MIN) bas = std::max(bas, int64_t(d.basQuestions) + DebordDessusTablature(staff, true));
  const int64_t besoin = int64_t(base) + bas + int64_t(il / 2.0f) - int64_t(cordes);
  if (besoin <= 0) return 0;
  const int32_t u = dc.DeZoom(int32_t(std::min<int64_t>(besoin, INT32_MAX / 4)));
  return dc.Zoom(u) < besoin ? u + 1 : u;
}

// ---------------------------------------------------------------- bars

int32_t NbLignes(Partition** score) { return GetNbLignesTabElt((*score)->tabEltMesure[3]); }
TabEltMesure* Lignes(Partition** score) { return GetLignesTabElt((*score)->tabEltMesure[3]); }

// Sum of the total widths of bars [first, end).
int64_t LargeurNaturelle(Partition** score, int32_t first, int32_t end) {
  const TabEltMesure* rows = Lignes(score);
  int64_t w = 0;
  for (int32_t b = first; b < end; b++) w += rows[b].largeurTotale;
  return w;
}

// ---------------------------------------------------------------- names

// Room a name takes left of a system: its box ends `recul` left of the
// system's x and its own offset moves it right by `decalage`.
int32_t PlaceNom(const char* texte, size_t taille, const TextStyle& style, int32_t recul, int32_t decalage,
                 TaillesTextes* tailles) {
  const int32_t n = int32_t(strnlen(texte, taille));
  if (n == 0) return 0;
  uint16_t largeur = 0, hauteur = 0;
  if (tailles) tailles->Taille(texte, n, &style, &largeur, &hauteur, 1);
  else TextBoxStyleSize(texte, n, &style, &largeur, &hauteur, 1);
  return recul + int32_t(largeur) - decalage;
}

// Room the staff and part-group names take left of a system, as the page
// drawing places them: full names on the score's first system, else the
// abbreviations. A document that makes no room of its own for them (an
// import without page layout) would otherwise print them off the sheet.
// `tailles` keeps the names' sizes from one layout to the next.
int32_t PlaceNoms(const ContexteDessin& dc, Partition** score, MiseEnPage* setup, bool premier,
                  TaillesTextes* tailles) {
  int32_t place = 0;
  // Each staff's room, where a part group's name stands further left.
  std::vector<int32_t> places(size_t(std::max<int16_t>((*score)->nbPortees, 0)), 0);
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = PorteeN(score, i);
    if (!PorteeCandidate(setup, staff)) continue;
    // A copy: measuring may move the staff's memory.
    const AspectGraphiquePortee a = (*staff)->aspect;
    if (a.nomsCaches || strnlen(a.nom, sizeof a.nom) == 0) continue;
    const bool complet = premier || strnlen(a.nomAbrege, sizeof a.nomAbrege) == 0;
    const int32_t recul = dc.Zoom(CalculeDeltaXDefaultPartGroup(score, nullptr, i, i)) + dc.Zoom(6);
    places[size_t(i)] = complet ? PlaceNom(a.nom, sizeof a.nom, a.styleNom, recul, dc.Zoom(a.valeursNom[0]), tailles)
                                : PlaceNom(a.nomAbrege, sizeof a.nomAbrege, a.styleNomAbrege, recul,
                                           dc.Zoom(a.valeursNomAbrege[0]), tailles);
    place = std::max(place, places[size_t(i)]);
  }
  const int16_t n = GetNbPartGroups((*score)->partGroups);
  for (int16_t k = 0; k < n; k++) {
    const PartGroup g = reinterpret_cast<const PartGroup*>(*(*score)->partGroups)[k];
    if (g.dernierePortee < g.premierePortee || (g.dernierePortee == g.premierePortee && !g.uneSeulePorteePermise))
      continue;
    const int32_t signe = g.type == kPartGroupAccolade ? dc.Zoom(10) : dc.Zoom(4);
    int32_t recul = signe + dc.Zoom(g.retrait);
    for (int32_t i = std::max<int32_t>(g.premierePortee, 0); i <= g.dernierePortee && i < int32_t(places.size()); i++)
      if (places[size_t(i)] > 0)
        recul = std::max(recul, places[size_t(i)] + dc.Zoom(6) + dc.Zoom(int32_t(g.valeursNom[0]) - 6));
    // A group's name left of its staves' names keeps a little blank at the
    // paper's edge, as theirs do.
    const int32_t bord = recul > signe + dc.Zoom(g.retrait) ? dc.Zoom(4) : 0;
    const int32_t p =
        premier ? PlaceNom(g.nom, sizeof g.nom, g.styleNom, recul, dc.Zoom(int32_t(g.valeursNom[0]) - 6), tailles)
                : PlaceNom(g.abrege, sizeof g.abrege, g.styleAbrege, recul, dc.Zoom(int32_t(g.valeursAbrege[0]) - 6),
                           tailles);
    place = std::max(place, p > 0 ? p + bord : 0);
  }
  return place;
}

// ---------------------------------------------------------------- the run

// A last system alone on its score gets this much of its bars' natural
// width, one after others at most kEtirementMax times it; one that would
// reach kRemplissageLigne of the line fills it, and so does one whose bars
// take kRemplissageNaturel of the line unstretched: a line more than a
// quarter full reads as a line, not as a fragment left over.
constexpr float kEtirementSeul = 1.5f;
constexpr float kEtirementMax = 4.0f;
constexpr float kRemplissageLigne = 0.75f;
constexpr float kRemplissageNaturel = 0.3f;
// The most the bars up to a stated system break may exceed the line and
// still be squeezed into it.
constexpr float kSerrageMax = 1.3f;
// Systems shared out evenly before a stated break: at most this many lines
// ahead are looked at.
constexpr int64_t kSystemesEquilibres = 8;

// The most times a title moves down under the page's texts.
constexpr size_t kDeplacementsTitre = 8;

struct Pagineur {
  // The layout's context: the request's resolution while the pages are laid
  // out, given to what measures the systems.
  ContexteDessin dc = ContexteDessinRequete();
  Document* doc;
  Partition** score;
  MiseEnPage* setup;
  const PrInfo* info;
  int16_t ecart;       // gap between systems, pixels
  int16_t debut, fin;  // printed bars [debut, fin)
  Rect rectPage;       // page rectangle of the last page added
  Handle entrees;      // staff entries of the system being built
  Systeme systeme;
  int32_t page = -1;  // page of the system being built
  int32_t premierImprimable = -1;
  std::vector<Reprise> reprises;              // per staff index
  MesuresEncreNotes* mesuresEncre = nullptr;  // the caller's, over its layouts
  // Blank room under the ink of the line above, from the system's bottom
  // (negative by what that ink reaches below it), and the air it wants.
  int32_t libreDessus = 0, airDessus = 0;
  // The same per slice of the system's bars (Debords), while the line above
  // is one of the system being built.
  std::vector<int32_t> basDessusTranche;
  // The outline under the ink of the line above (Debords::basX), its first
  // column and width, and its least room (its line's `libreBas`), kept
  // across a system break: the next system's first line meets it column by
  // column. Empty under an empty line.
  std::vector<int32_t> basDessusX;
  int32_t colonneDessus0 = 0, pasDessus = 0, libreBasDessus = 0;
  // The measures of a line and of each of its staves, their storage kept
  // from line to line.
  Debords debordsLigne, debordsMembre;
  DebordsBrouillon brouillon;
  bool hautDePage = true;   // no line on the page yet
  bool sousTitres = false;  // the titles stand just above the page's first line
  // From the bottom of the line above in the system up to its bottom staff
  // line; -1 on a system's first line or under an empty one.
  int32_t sousLignesDessus = -1;
  // What the ink of the page's last system reaches below its last frame
  // (its rectangle holds it), and whether that line keeps the file's
  // distances.
  int32_t debordDessus = 0;
  bool fichierDessus = false;
  // Room each gap between two systems of the page has over what their inks
  // need, and what was taken of it for the last system of a page the file
  // fills (`Resserre`): its element, in page order. The system being built
  // keeps its own until it is added.
  struct Ecart {
    int32_t element, marge, pris;
  };
  std::vector<Ecart> ecartsPage;
  Ecart ecartSysteme{-1, 0, 0};
  bool finPageFichier = false;  // the system ends where the file ends a page
  // Where the bottom staff line of the last line placed on the page stands;
  // INT32_MIN on a new page.
  int32_t ligneBasDessus = INT32_MIN;
  // The file states where its pages end and how far apart its staves and
  // systems stand: its pages hold what it puts on them.
  bool pagesDuFichier = false;
  // How far the inks pushed each line below where the file's distances put
  // it, summed from the page's first line: per staff entry of the systems of
  // the page, and of the system being built. A page that overruns its foot
  // only by these pushes keeps its lines, and gives the pushes back in
  // proportion when it ends (`SerrePage`). Of each push, the part that
  // only parts the inks (`degagement`) is told from the air over it: the air
  // is given back first.
  struct Poussees {
    int32_t element;
    std::vector<int32_t> parEntree, degagementParEntree;
  };
  std::vector<Poussees> pousseesPage;
  std::vector<int32_t> pousseesSysteme, degagementsSysteme;
  int32_t pousseePage = 0, degagementPage = 0;
  bool serrer = false;     // a line of the page stands past its foot
  bool resserree = false;  // `Resserre` took room from the page's gaps
  int32_t NouvellePage(MiseEnPage* avec) {
    SerrePage();
    const int16_t p = AjoutePage(score, avec, info, &rectPage);
    if (p >= 0) page = p;
    libreDessus = airDessus = 0;
    debordDessus = 0;
    hautDePage = true;
    sousTitres = false;
    ecartsPage.clear();
    ecartSysteme = Ecart{-1, 0, 0};
    ligneBasDessus = INT32_MIN;
    pousseesPage.clear();
    pousseePage = degagementPage = 0;
    serrer = resserree = false;
    return p;
  }

  // A page the file fills, whose last line the inks' pushes carried past its
  // foot: the gaps between systems give what they hold over their inks'
  // needs, then every line gives back the same share of the air over its
  // inks, and only then the same share of what parted them, so that the last
  // staff's lines stand inside the page and its ink at most half into the
  // margin below; the file's own distances are the least the lines keep.
  void SerrePage() {
    // After `Resserre` the page's last system stands inside it, the lines
    // above it too.
    const bool faire = serrer && !resserree && page >= 0 && !pousseesPage.empty();
    serrer = false;
    if (!faire) return;
    const Poussees& dernier = pousseesPage.back();
    if (dernier.element < 0 || dernier.element >= NbElements(PageN(score, page))) return;
    const Systeme& s = Elements(PageN(score, page))[dernier.element];
    const int32_t n = std::min<int32_t>(NbEntrees(s.portees), int32_t(dernier.parEntree.size()));
    if (n == 0) return;
    int32_t k = n - 1;
    while (k > 0 && Entrees(s.portees)[k].ligneVide) k--;
    const PorteeSysteme& e = Entrees(s.portees)[k];
    const int64_t ligne =
        int64_t(e.rectMiseEnPage.top) +
        (e.ligneVide ? int64_t(e.rectMiseEnPage.bottom) - e.rectMiseEnPage.top : dc.Zoom(int32_t(e.espaceB)));
    const int64_t bas = BasPageCourante(), basEncre = BasEncrePage();
    // The gaps between systems that hold more than their inks need give
    // their room first: the pushes stay where they were wanted.
    const int64_t basSysteme = s.rectMiseEnPage.bottom;
    const int64_t exces = std::max(ligne - bas, basSysteme - basEncre);
    // The page's last system is below every gap: it moves by all they give.
    const int64_t pris = exces > 0 ? PrendEcartsPage(exces) : 0;
    // What is given back, 0 to 2: up to 1 a share of every line's air, past 1
    // all the air and that share less 1 of what parted the inks.
    double rendu = 0.0;
    const auto borne = [&rendu](int64_t y, int64_t limite, const Poussee& poussee) {
      if (y <= limite) return;
      const int64_t manque = y - limite;
      if (manque <= poussee.air) rendu = std::max(rendu, double(manque) / double(poussee.air));
      else if (poussee.degagement > 0)
        rendu = std::max(rendu, 1.0 + double(manque - poussee.air) / double(poussee.degagement));
      else rendu = std::max(rendu, 1.0);
    };
    borne(ligne - pris, bas, PousseeDe(dernier, k));
    borne(basSysteme - pris, basEncre, PousseeDe(dernier, n - 1));
    rendu = std::min(rendu, 2.0);
    if (rendu <= 0.0) return;
    const auto recule = [rendu](const Poussee& p) {
      const double r = rendu <= 1.0 ? double(p.air) * rendu : double(p.air) + double(p.degagement) * (rendu - 1.0);
      return -int32_t(std::lround(r));
    };
    for (const Poussees& p : pousseesPage) {
      if (p.element < 0 || p.element >= NbElements(PageN(score, page))) continue;
      Systeme& sys = Elements(PageN(score, page))[p.element];
      const int32_t m = std::min<int32_t>(NbEntrees(sys.portees), int32_t(p.parEntree.size()));
      if (m == 0) continue;
      sys.rectMiseEnPage.top = Sature16(int32_t(sys.rectMiseEnPage.top) + recule(PousseeDe(p, 0)));
      sys.rectMiseEnPage.bottom = Sature16(int32_t(sys.rectMiseEnPage.bottom) + recule(PousseeDe(p, m - 1)));
      for (int32_t j = 0; j < m; j++) DecaleRect(&Entrees(sys.portees)[j].rectMiseEnPage, recule(PousseeDe(p, j)));
    }
  }

  // A line's push from the page's first line, in two parts: what parted the
  // inks, and the air over them.
  struct Poussee {
    int64_t degagement = 0, air = 0;
  };
  static Poussee PousseeDe(const Poussees& p, int32_t j) {
    if (j < 0 || size_t(j) >= p.parEntree.size()) return {};
    const int64_t total = std::max(0, p.parEntree[size_t(j)]);
    const int64_t degage = size_t(j) < p.degagementParEntree.size()
                               ? std::clamp<int64_t>(p.degagementParEntree[size_t(j)], 0, total)
                               : total;
    return Poussee{degage, total - degage};
  }

  // The lowest a page's last ink may reach: half into the margin under the
  // music, or the top of a text at the page's foot.
  int64_t BasEncrePage() {
    const int64_t bas = BasPageCourante(), papier = info ? int64_t(info->page.bottom) : bas;
    return Pied(page) == INT32_MAX ? bas + std::max<int64_t>(0, (papier - bas) / 2) : bas;
  }

  // The room the page's gaps between systems, the system's being built
  // among them, hold over their inks' needs and have not given.
  int64_t EcartsDisponibles() {
    const int32_t nb = NbElements(PageN(score, page));
    int64_t dispo = std::max<int64_t>(0, int64_t(ecartSysteme.marge) - ecartSysteme.pris);
    for (const Ecart& e : ecartsPage)
      if (e.element >= 0 && e.element < nb) dispo += std::max<int64_t>(0, int64_t(e.marge) - e.pris);
    return dispo;
  }

  // Takes up to `manque` from the room the page's gaps between systems hold
  // over their inks' needs, each in proportion to it, and moves the systems
  // below them up; returns what was taken.
  int64_t PrendEcartsPage(int64_t manque) {
    const int32_t nb = NbElements(PageN(score, page));
    int64_t dispo = 0;
    for (const Ecart& e : ecartsPage)
      if (e.element >= 0 && e.element < nb) dispo += std::max<int64_t>(0, int64_t(e.marge) - e.pris);
    const int64_t voulu = std::min(manque, dispo);
    if (voulu <= 0) return 0;
    int64_t reste = voulu, cumul = 0;
    for (Ecart& e : ecartsPage) {
      if (e.element < 0 || e.element >= nb) continue;
      const int64_t libre = std::max<int64_t>(0, int64_t(e.marge) - e.pris);
      const int64_t part = std::min({libre, reste, (libre * voulu + dispo - 1) / dispo});
      e.pris += int32_t(part);
      reste -= part;
      cumul += part;
      Systeme& s = Elements(PageN(score, page))[e.element];
      DecaleSysteme(&s, s.portees, -int32_t(cumul));
    }
    return cumul;
  }

  // A page is added only when the current one holds something: a new page
  // for a system that would not fit on an empty page would stay empty.
  bool PageTient() const { return page < 0 || NbElements(PageN(score, page)) > 0 || NbEntrees(entrees) > 0; }

  const Rect PageCourante() const {
    const BigRect& r = PageN(score, page).rectPage;
    return Rect{Sature16(r.top), Sature16(r.left), Sature16(r.bottom), Sature16(r.right)};
  }

  // The lowest the music of page p reaches: its rectangle's bottom, or the
  // top of a text the page holds at its foot (a copyright credit set inside
  // the margins), whichever is higher.
  std::vector<int32_t> pieds;  // per page; INT32_MIN while not measured
  int32_t Pied(int32_t p) {
    if (p < 0) return INT32_MAX;
    if (pieds.size() <= size_t(p)) pieds.resize(size_t(p) + 1, INT32_MIN);
    if (pieds[size_t(p)] == INT32_MIN) pieds[size_t(p)] = HautObjetsPiedDePage(doc, setup, info, p);
    return pieds[size_t(p)];
  }
  int32_t BasMusique(int32_t p) {
    if (p < 0) return INT32_MAX;
    return std::min<int32_t>(PageN(score, p).rectPage.bottom, Pied(p));
  }
  int32_t BasPageCourante() { return BasMusique(page); }

  void DebutSysteme(int16_t first, int16_t end, int32_t retrait) {
    SetSystemeDefaut(&systeme);
    sousLignesDessus = -1;
    ecartSysteme = Ecart{-1, 0, 0};
    pousseesSysteme.clear();
    degagementsSysteme.clear();
    systeme.type = kSystemeMusique;
    systeme.premiereMesure = first;
    systeme.finMesure = end;
    // The gap under the system before is blank too; what its ink reaches
    // below its last frame is inside its rectangle.
    if (page >= 0 && PageAvecSystemeMusique(PageN(score, page))) libreDessus = std::max(libreDessus, 0) + ecart;
    const Rect r = PageCourante();
    systeme.rectMiseEnPage.top = PageN(score, page).yCourant;
    systeme.rectMiseEnPage.left = Sature16(int32_t(r.left) + retrait);
    systeme.rectMiseEnPage.right = r.right;
    systeme.rectMiseEnPage.bottom = systeme.rectMiseEnPage.top;
    if (setup->bandeHautSysteme)
      systeme.rectMiseEnPage.bottom = Sature16(int32_t(systeme.rectMiseEnPage.bottom) + dc.Zoom(20));
    SetHandleSize(entrees, 0);
  }

  // Appends a staff entry whose frame starts at the system's bottom; the
  // bottom moves down by the line's height unless the staff shares its line
  // with the next entry.
  void AjoutePorteeSysteme(int32_t index, bool avance, bool debutLigne, bool ligneVide, int32_t hauteur,
                           int32_t descenteTablature = 0) {
    Portee** staff = PorteeN(score, index);
    PorteeSysteme e{};
    e.partageLigneSuivante = avance ? 0 : 1;
    e.debutLigne = debutLigne ? 1 : 0;
    e.indexPortee = uint16_t(index);
    const int16_t first = systeme.premiereMesure, end = systeme.finMesure;
    e.hauteurLigne = uint16_t(ligneVide ? 4
                                        : std::clamp<int32_t>((*staff)->hauteurBaseRuban +
                                                                  Evenement(staff, 'H', first, end) + descenteTablature,
                                                              0, UINT16_MAX));
    const int32_t n = NbEntrees(entrees);
    if (debutLigne || n == 0) {
      // The line's spacing values: base line, chord line, tablature, lyrics
      // base line and bar numbers, with the system's events.
      const Portee& p = **staff;
      Tablature** tab = GetTablature(staff);
      e.espaceB = uint16_t(p.decalageLigneBasBaseRuban + Evenement(staff, 'B', first, end));
      e.espaceA = uint16_t(p.ligneAccord + Evenement(staff, 'A', first, end));
      e.espaceT = uint16_t((tab ? (*tab)->ligneBase : 0) + Evenement(staff, 'T', first, end));
      e.espaceP = uint16_t(p.hauteurBaseLigneTexte + Evenement(staff, 'P', first, end));
      e.espaceN = uint16_t(Evenement(staff, 'N', first, end));
      if (descenteTablature > 0) {
        // The band goes down under the line's low notes, and the rows under
        // its first line with it.
        const int32_t cordes = e.espaceT;
        const auto baisse = [&](uint16_t& v) {
          if (v >= cordes) v = uint16_t(std::min<int32_t>(v + descenteTablature, UINT16_MAX));
        };
        baisse(e.espaceP);
        baisse(e.espaceA);
        e.espaceT = uint16_t(std::min<int32_t>(cordes + descenteTablature, UINT16_MAX));
      }
    } else {
      const PorteeSysteme& ligne = Entrees(entrees)[n - 1];
      e.espaceB = ligne.espaceB;
      e.espaceA = ligne.espaceA;
      e.espaceT = ligne.espaceT;
      e.espaceP = ligne.espaceP;
      e.espaceN = ligne.espaceN;
      e.autreValeur = ligne.autreValeur;
    }
    e.rectMiseEnPage.top = systeme.rectMiseEnPage.bottom;
    e.rectMiseEnPage.left = systeme.rectMiseEnPage.left;
    e.rectMiseEnPage.bottom = Sature16(int32_t(e.rectMiseEnPage.top) + hauteur);
    e.rectMiseEnPage.right = systeme.rectMiseEnPage.right;
    e.ligneVide = ligneVide ? 1 : 0;
    if (PtrAndHand(&e, entrees, sizeof e) != noErr) return;
    if (avance) systeme.rectMiseEnPage.bottom = e.rectMiseEnPage.bottom;
    (*staff)->placeeDansSysteme = 1;
  }

  // Adds the system to its page when it holds a staff entry.
  void AjouteSystemeSiPortee(int32_t largeur) {
    if (NbEntrees(entrees) == 0 || page < 0) return;
    Page& p = PageN(score, page);
    const bool premier = p.premierSystemeMusique < 0 && !PageAvecSystemeMusique(p);
    if (premier) {
      systeme.premierSystemePage = 1;
      Portee** staff = PorteeN(score, Entrees(entrees)[0].indexPortee);
      const int32_t m = Evenement(staff, 'M', systeme.premiereMesure, systeme.finMesure);
      if (m != 0) {
        p.espaceHautPremierSysteme = Sature16(m);
        DecaleSysteme(&systeme, entrees, dc.Zoom(m));
      }
    }
    systeme.rectMiseEnPage.right = Sature16(int32_t(systeme.rectMiseEnPage.left) + largeur);
    const int32_t n = NbEntrees(entrees);
    for (int32_t i = 0; i < n; i++) Entrees(entrees)[i].rectMiseEnPage.right = systeme.rectMiseEnPage.right;
    systeme.portees = entrees;
    const int16_t index = AjouteSysteme(score, int16_t(page), &systeme, ecart, false);
    systeme.portees = nullptr;
    if (premier && index >= 0) PageN(score, page).premierSystemeMusique = index;
    if (!premier && index >= 0) ecartsPage.push_back(Ecart{index, ecartSysteme.marge, ecartSysteme.pris});
    if (index >= 0) {
      pousseesSysteme.resize(size_t(n), pousseePage);
      degagementsSysteme.resize(size_t(n), degagementPage);
      pousseesPage.push_back(Poussees{index, pousseesSysteme, degagementsSysteme});
    }
    pousseesSysteme.clear();
    degagementsSysteme.clear();
    ecartSysteme = Ecart{-1, 0, 0};
    SetHandleSize(entrees, 0);
  }

  // Height of the first system before it is built: every shown line with
  // keep-systems-whole, else the first.
  int32_t EstimeHauteur(int16_t first, int16_t end) {
    int32_t h = 0;
    for (int32_t i = 0; i < (*score)->nbPortees; i = FinGroupe(score, i) + 1) {
      Portee** staff = PorteeN(score, i);
      if (!PorteeCandidate(setup, staff)) continue;
      bool vide = false;
      if (!IsLignePorteeNonVide(setup, score, int16_t(i), first, end, &vide)) continue;
      h += HauteurLigne(dc, staff, first, end, vide);
      if (!setup->garderSystemesEntiers) break;
    }
    return h;
  }

  // The titles stand clear of the texts the page holds (an imported file's
  // credits) and of each other: one that would print over another text
  // moves down under it. Returns the lowest title bottom (INT32_MIN
  // without titles).
  int32_t EcarteTitresDesTextes() {
    std::vector<Rect> autres;
    CadresTextesPage(doc, setup, info, page, &autres);
    const int32_t marge = dc.Zoom(2);
    int32_t bas = INT32_MIN;
    std::vector<int32_t> titres;
    for (int32_t i = 0; i < NbElements(PageN(score, page)); i++) {
      const uint32_t t = Elements(PageN(score, page))[i].type;
      if (t == kSystemeTitre || t == kSystemeCompositeur || t == kSystemeRemarques) titres.push_back(i);
    }
    std::stable_sort(titres.begin(), titres.end(), [&](int32_t a, int32_t b) {
      return Elements(PageN(score, page))[a].rectMiseEnPage.top < Elements(PageN(score, page))[b].rectMiseEnPage.top;
    });
    // Printed over it: their boxes share a third of the lower one's height
    // (boxes hold more than their letters; a title where the file placed
    // its credit may touch the next one).
    const auto chevauche = [](const Rect& a, const Rect& b) {
      const int32_t h = std::min(int32_t(a.bottom) - a.top, int32_t(b.bottom) - b.top);
      const int32_t commun = std::min<int32_t>(a.bottom, b.bottom) - std::max<int32_t>(a.top, b.top);
      return a.left < b.right && b.left < a.right && commun > 0 && 3 * commun >= h;
    };
    for (int32_t i : titres) {
      Rect& r = Elements(PageN(score, page))[i].rectMiseEnPage;
      // Each move goes below one more text; a page of many texts stacked on
      // one another is not walked further.
      for (size_t essai = 0; essai <= std::min<size_t>(autres.size(), kDeplacementsTitre); essai++) {
        int32_t sous = INT32_MIN;
        // A text starting in the title's lower half stands under it (a file
        // stacks its credits so, their boxes sharing the title's descent):
        // going under it would print the title below its subtitle.
        const int32_t moitie = (int32_t(r.top) + r.bottom) / 2;
        for (const Rect& o : autres)
          if (o.top < moitie && chevauche(r, o)) sous = std::max<int32_t>(sous, int32_t(o.bottom) + marge);
        if (sous == INT32_MIN) break;
        const int32_t dy = sous - r.top;
        r.top = Sature16(int32_t(r.top) + dy);
        r.bottom = Sature16(int32_t(r.bottom) + dy);
      }
      autres.push_back(r);
      bas = std::max<int32_t>(bas, r.bottom);
    }
    return bas;
  }

  void PlaceTitres(int16_t first, int16_t end) {
    Page& p = PageN(score, page);
    const Rect r = PageCourante();
    int32_t bas = p.yCourant;
    bool dessous = false;
    if (setup->titres) {
      for (int k = 0; k < kNbTitres; k++) {
        if (doc->titres[k].texte[0] == 0) continue;
        const int16_t b = TraiteStrTitreDocument(score, setup, &r, &doc->titres[k], uint32_t(kSystemeTitre + k),
                                                 DecalageTitre(setup, &r, doc->titres, k));
        if (b > r.top) dessous = true;
        bas = std::max<int32_t>(bas, b);
      }
    }
    const int32_t basTitres = EcarteTitresDesTextes();
    if (basTitres != INT32_MIN) bas = std::max(bas, basTitres);
    // The texts of the page's head (an imported file's credits) stand over
    // the music as titles do, unless the file places its first system itself.
    Portee** premiere = nullptr;
    for (int32_t i = 0; i < (*score)->nbPortees && !premiere; i++)
      if (PorteeCandidate(setup, PorteeN(score, i))) premiere = PorteeN(score, i);
    if (premiere && Evenement(premiere, 'M', first, end) <= 0) {
      std::vector<Rect> textes;
      CadresTextesPage(doc, setup, info, page, &textes);
      const int32_t milieu = (int32_t(info->page.top) + info->page.bottom) / 2;
      for (const Rect& t : textes)
        if (t.top < milieu && t.bottom > bas) {
          bas = t.bottom;
          dessous = true;
        }
    }
    if (dessous) bas += ecart;
    sousTitres = dessous;
    PageN(score, page).yCourant = Sature16(bas);
    const int32_t h = EstimeHauteur(first, end);
    // A system taller than an empty page, once the layout can shrink no
    // further, is cut into pieces wherever it starts: under the titles,
    // rather than leaving them alone on the first page.
    const bool coupe = setup->garderSystemesEntiers && !(setup->echelle > kEchelleMinimaleSystemesEntiers) &&
                       int64_t(h) >= int64_t(BasPageCourante()) - PageN(score, page).rectPage.top;
    if (int32_t(PageN(score, page).yCourant) + h >= BasPageCourante() && PageTient() && !coupe) NouvellePage(setup);
  }

  // Stacks the lines of the system of bars [first, end) of width `largeur`.
  void PlacePortees(int16_t first, int16_t end, int32_t retrait, int32_t largeur) {
    // Only a system's first and last lines meet another system's along the
    // page: the lines between keep no outline (they meet slice by slice).
    int32_t derniereLigne = -1;
    for (int32_t i = 0; i < (*score)->nbPortees; i = FinGroupe(score, i) + 1)
      if (PorteeCandidate(setup, PorteeN(score, i)) &&
          IsLignePorteeNonVide(setup, score, int16_t(i), first, end, nullptr))
        derniereLigne = i;
    for (int32_t i = 0; i < (*score)->nbPortees; i = FinGroupe(score, i) + 1) {
      Portee** staff = PorteeN(score, i);
      if (!PorteeCandidate(setup, staff)) continue;
      if (premierImprimable < 0) premierImprimable = i;
      bool vide = false;
      if (!IsLignePorteeNonVide(setup, score, int16_t(i), first, end, &vide)) continue;
      int32_t h = HauteurLigne(dc, staff, first, end, vide);
      const int32_t fin = FinGroupe(score, i);
      int32_t descenteTablature = 0;
      // Where the line's ink stands in its frame, over all its staves.
      Debords& d = debordsLigne;
      d.Vide();
      const int32_t base = dc.Zoom(int32_t((*staff)->decalageLigneBasBaseRuban) + Evenement(staff, 'B', first, end));
      if (!vide) {
        // The line above's bottom staff line, from this line's bottom one.
        const int32_t plafond =
            NbEntrees(entrees) > 0 && sousLignesDessus >= 0 ? -(sousLignesDessus + base) : INT32_MIN;
        bool premierMembre = true;
        for (int32_t j = i; j <= fin; j++) {
          Portee** membre = PorteeN(score, j);
          if (!PorteeCandidate(setup, membre)) continue;
          if (reprises.size() <= size_t(j)) reprises.resize(size_t(j) + 1);
          Debords& m = debordsMembre;
          const bool contour = NbEntrees(entrees) == 0 || i == derniereLigne;
          const PlaceX placeX{systeme.rectMiseEnPage.left, contour ? std::max(1, dc.Zoom(2)) : 0};
          DebordsNotes(dc, membre, first, end, base, h, &reprises[size_t(j)], plafond,
                       mesuresEncre ? mesuresEncre->portees.get() : nullptr, j, placeX, m, brouillon);
          if (j == i) descenteTablature = DescenteTablature(dc, membre, first, end, base, m);
          if (j == i && descenteTablature > 0) {
            // The line is as much taller, its band lower: measured again.
            h += dc.Zoom(descenteTablature);
            DebordsNotes(dc, membre, first, end, base, h, &reprises[size_t(j)], plafond,
                         mesuresEncre ? mesuresEncre->portees.get() : nullptr, j, placeX, m, brouillon);
          }
          d.libreHaut = premierMembre ? m.libreHaut : std::min(d.libreHaut, m.libreHaut);
          d.libreHautNotes = premierMembre ? m.libreHautNotes : std::min(d.libreHautNotes, m.libreHautNotes);
          d.libreBas = premierMembre ? m.libreBas : std::min(d.libreBas, m.libreBas);
          d.air = std::max(d.air, m.air);
          d.dessusInconnu = d.dessusInconnu || m.dessusInconnu;
          if (premierMembre) {
            d.hautTranche = m.hautTranche;
            d.basTranche = m.basTranche;
            d.colonne0 = m.colonne0;
            d.pasX = m.pasX;
            d.hautX = m.hautX;
            d.hautNotesX = m.hautNotesX;
            d.basX = m.basX;
          } else {
            if (m.hautTranche.size() == d.hautTranche.size()) {
              for (size_t k = 0; k < d.hautTranche.size(); k++) {
                d.hautTranche[k] = std::min(d.hautTranche[k], m.hautTranche[k]);
                d.basTranche[k] = std::min(d.basTranche[k], m.basTranche[k]);
              }
            }
            // A member without an outline leaves the line without one.
            if (m.hautX.size() == d.hautX.size() && m.colonne0 == d.colonne0) {
              for (size_t k = 0; k < d.hautX.size(); k++) {
                d.hautX[k] = std::min(d.hautX[k], m.hautX[k]);
                d.hautNotesX[k] = std::min(d.hautNotesX[k], m.hautNotesX[k]);
                d.basX[k] = std::min(d.basX[k], m.basX[k]);
              }
            } else {
              d.hautX.clear();
              d.hautNotesX.clear();
              d.basX.clear();
            }
          }
          premierMembre = false;
        }
      }
      // The line moves down until its ink and the ink of the line above stand
      // a space apart: the blank room under the one and over the other count,
      // and what one reaches beyond its frame counts against them. Over a
      // system's first line the room is not lent (endings and marks over the
      // system stand there), and the first line of a page may rise into the
      // space kept above it, under the titles, but no further.
      // Between two systems the file spaces itself, `plancher` is the least
      // the inks allow, a full space apart where the estimate stands alone.
      int32_t plancher = INT32_MIN;
      // What the line is pushed below where the frames alone (the file's
      // distances) put it: on a system's first line, back to its frame
      // touching the last of the system above, whose ink the system's
      // rectangle holds.
      bool enHaut = false, enTete = false;
      int32_t sousCadreDessus = 0;
      const auto situe = [&] {
        enHaut = hautDePage;
        enTete = NbEntrees(entrees) == 0;
        sousCadreDessus = enTete && fichierDessus && (*staff)->distancesDuFichier ? debordDessus : 0;
      };
      situe();
      const auto poussee = [&](int32_t descend) {
        return enHaut ? 0 : std::max(0, descend + (enTete ? sousCadreDessus : 0));
      };
      // What the line moves down to part the inks alone, without their air.
      int32_t degage = 0;
      const auto descente = [&] {
        plancher = INT32_MIN;
        degage = 0;
        const bool premiereLigne = NbEntrees(entrees) == 0;
        if (premiereLigne && hautDePage) {
          const int32_t m = Evenement(staff, 'M', first, end);
          libreDessus = m > 0 ? dc.Zoom(m) : 0;
          airDessus = 0;
          // Under the titles, with no distance of the file's own, the marks
          // and notes over the line keep a space clear of the titles' last
          // line, as the lines of neighbouring systems do; a line whose signs
          // are not measured (the chord names over a tablature) keeps its
          // frame's top a space under them.
          if (m <= 0 && sousTitres) {
            const int32_t espace = int32_t((*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f);
            return std::max(0, (d.air > 0 ? d.air : espace) - d.libreHaut);
          }
        }
        // Between two systems the file spaces itself, the system distance
        // holds unless the lowest ink of the upper one (notes, marks, words)
        // and the highest of the lower one (notes, marks, words, chord
        // names) would come nearer than their air, wherever along the
        // systems they stand: each system's ink stays in its own band.
        const bool entreSystemesFichier = premiereLigne && !hautDePage && fichierDessus && (*staff)->distancesDuFichier;
        const int32_t dessus = entreSystemesFichier ? d.libreHautNotes
                               : premiereLigne      ? std::min(d.libreHaut, 0)
                                                    : d.libreHaut;
        // Lines whose signs are not measured (tablatures, lyrics lines) stand
        // where their heights put them.
        const bool mesures = airDessus > 0 && d.air > 0 && !(hautDePage && premiereLigne);
        int32_t air = mesures ? std::max(airDessus, d.air) : 0;
        // Between two systems neither of whose facing lines is measured (a
        // tablature's digits on its last string over the chord names of the
        // next), the frames' edges are all that is known of the inks, and the
        // digits hang below theirs: the frames stand a staff space apart.
        if (premiereLigne && !hautDePage && !entreSystemesFichier && airDessus <= 0 && d.air <= 0)
          air = int32_t((*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f);
        // Inside a system the lines' bars stand one above the other: the air
        // is wanted where their inks do, and half a space keeps a stem clear
        // of the next staff's (a full space parts systems).
        if (!premiereLigne && !d.hautTranche.empty() && d.hautTranche.size() == basDessusTranche.size()) {
          int32_t besoin = 0;
          for (size_t k = 0; k < d.hautTranche.size(); k++) {
            besoin = std::max(besoin, air / 2 - basDessusTranche[k] - d.hautTranche[k]);
            degage = std::max(degage, -basDessusTranche[k] - d.hautTranche[k]);
          }
          return besoin;
        }
        // The blank between the two inks. Across a system break the
        // outlines of the facing lines meet column by column: a low slur of
        // the system above and a high word of the one below part only where
        // they stand one over the other.
        int32_t entre = libreDessus + dessus;
        if (premiereLigne && !hautDePage) entre = std::max(entre, EntreContours(d, entreSystemesFichier));
        if (entreSystemesFichier && !d.dessusInconnu) plancher = air - entre + EcartPlein(staff, air);
        const int32_t sol = entreSystemesFichier ? -debordDessus : 0;
        degage = std::max(sol, -entre);
        return std::max(sol, air - entre);
      };
      int32_t bas = descente();
      // The frame stays on the page; the ink keeps clear of a text at its
      // foot: the blank foot of the frame may pass over it, and the ink may
      // reach half a space into its box (blank over its capitals, as a
      // word's box measured here is blank under its letters).
      const int32_t bord = int32_t(systeme.rectMiseEnPage.bottom) + bas + h;
      const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
      const int32_t pied = Pied(page) == INT32_MAX ? INT32_MAX : Pied(page) + int32_t(il / 2.0f);
      // Against the text, the ink counts: what reaches below the frame as
      // much as the blank the frame's foot holds.
      const int32_t depasse = std::max(bord + std::max(0, -d.libreBas) - PageCourante().bottom,
                                       pied == INT32_MAX ? INT32_MIN : bord - d.libreBas - pied);
      // A gap gives at most a quarter of what parts the two systems' lines:
      // the systems stay apart further than a system's own staves.
      if (NbEntrees(entrees) == 0 && plancher != INT32_MIN && ligneBasDessus != INT32_MIN) {
        const int32_t lignes = int32_t(systeme.rectMiseEnPage.bottom) + bas + base - 4 * int32_t(il) - ligneBasDessus;
        ecartSysteme.marge = std::clamp(bas - plancher, 0, std::max(0, lignes) / 4);
      }
      // A page the file fills keeps the line when its staff's lines stand
      // inside it at the file's distances: the page is drawn together when
      // it ends.
      const int32_t ligneFichier =
          int32_t(systeme.rectMiseEnPage.bottom) + bas + (vide ? h : base) - (pousseePage + poussee(bas));
      const bool pageFichier = pagesDuFichier && (*staff)->distancesDuFichier && !resserree &&
                               (NbEntrees(entrees) > 0 || PageAvecSystemeMusique(PageN(score, page)));
      // What the pushes overrun the page by is given back without marks
      // running into the lines near them when the air over every push down
      // to this line's and the wide gaps' room make it up. What the file's
      // own distances overrun it by is the file's.
      const auto sansChevauchement = [&] {
        const int32_t pousse = poussee(bas);
        const int64_t pousses = int64_t(pousseePage) + pousse;
        const int64_t air = pousses - degagementPage - std::min(pousse, poussee(std::min(degage, bas)));
        const int64_t ligne = int64_t(systeme.rectMiseEnPage.bottom) + bas + (vide ? h : base);
        const int64_t encre = int64_t(bord) + std::max(0, -d.libreBas);
        int64_t manque = std::min(pousses, std::max(ligne - BasPageCourante(), encre - BasEncrePage()));
        // Ink running into a text at the page's foot is never the file's to
        // keep: all of it is made up, or the line goes on.
        if (pied != INT32_MAX) manque = std::max(manque, int64_t(bord) - d.libreBas - pied);
        return manque <= air + EcartsDisponibles();
      };
      // The file's page holds the line unless only marks overprinting their
      // neighbours would make the room: a system that cannot stand clear
      // goes on to the next page when the page holds another.
      const auto garde = [&] {
        return !setup->garderSystemesEntiers || !PageAvecSystemeMusique(PageN(score, page)) || sansChevauchement();
      };
      if (depasse >= 0 && pageFichier && ligneFichier <= BasPageCourante() && garde()) {
        serrer = true;
      } else if (depasse >= 0 && finPageFichier && (*staff)->distancesDuFichier && Resserre(depasse + 1)) {
        resserree = true;
      } else if (depasse >= 0) {
        Deborde(first, end, retrait, largeur);
        situe();
        bas = descente();
      }
      pousseePage += poussee(bas);
      degagementPage += std::min(poussee(bas), poussee(std::min(degage, bas)));
      systeme.rectMiseEnPage.bottom = Sature16(int32_t(systeme.rectMiseEnPage.bottom) + bas);
      // The last printed staff of the line advances the system.
      int32_t dernier = i;
      for (int32_t j = i + 1; j <= fin; j++)
        if (PorteeCandidate(setup, PorteeN(score, j))) dernier = j;
      AjoutePorteeSysteme(i, dernier == i, true, vide, h, descenteTablature);
      for (int32_t j = i + 1; j <= fin; j++)
        if (PorteeCandidate(setup, PorteeN(score, j)))
          AjoutePorteeSysteme(j, j == dernier, false, vide, h, descenteTablature);
      pousseesSysteme.resize(size_t(NbEntrees(entrees)), pousseePage);
      degagementsSysteme.resize(size_t(NbEntrees(entrees)), degagementPage);
      if (!vide) ligneBasDessus = Entrees(entrees)[NbEntrees(entrees) - 1].rectMiseEnPage.top + base;
      libreDessus = d.libreBas;
      if (vide) basDessusTranche.clear();
      else basDessusTranche = d.basTranche;
      if (vide) basDessusX.clear();
      else basDessusX = d.basX;
      colonneDessus0 = d.colonne0;
      pasDessus = d.pasX;
      libreBasDessus = d.libreBas;
      airDessus = d.air;
      hautDePage = false;
      sousTitres = false;
      sousLignesDessus = vide ? -1 : std::max(0, h - base);
      fichierDessus = (*staff)->distancesDuFichier != 0;
    }
    FermeDebord();
    if (NbEntrees(entrees) == 0 && premierImprimable >= 0 &&
        (!setup->systemesVidesAvecBarre || RuptureVisible(first, end))) {
      Portee** staff = PorteeN(score, premierImprimable);
      const int32_t h = HauteurLigne(dc, staff, first, end, false);
      if (int32_t(systeme.rectMiseEnPage.bottom) + h >= BasPageCourante() &&
          PageAvecSystemeMusique(PageN(score, page))) {
        NouvellePage(setup);
        DebutSysteme(first, end, retrait);
      }
      AjoutePorteeSysteme(premierImprimable, true, true, false, h);
    }
  }

  // The least blank between the outline under the line above (across a
  // system break: its least room is `libreDessus`, the gap included) and the
  // outline over the first line `d` of the system below, over the columns
  // where both systems stand; INT32_MIN where either has no outline.
  int32_t EntreContours(const Debords& d, bool notes) const {
    const std::vector<int32_t>& haut = notes ? d.hautNotesX : d.hautX;
    if (basDessusX.empty() || haut.empty() || pasDessus != d.pasX || pasDessus <= 0) return INT32_MIN;
    const int64_t c0 = std::max<int64_t>(colonneDessus0, d.colonne0);
    const int64_t c1 = std::min<int64_t>(int64_t(colonneDessus0) + int64_t(basDessusX.size()),
                                         int64_t(d.colonne0) + int64_t(haut.size()));
    int64_t moins = INT64_MAX;
    for (int64_t c = c0; c < c1; c++) {
      const int64_t sous = int64_t(basDessusX[size_t(c - colonneDessus0)]) - libreBasDessus;
      const int32_t h = haut[size_t(c - d.colonne0)];
      moins = std::min(moins, int64_t(libreDessus) + sous + (notes ? h : std::min(h, 0)));
    }
    return moins == INT64_MAX ? INT32_MIN : int32_t(std::clamp<int64_t>(moins, INT32_MIN + 1, INT32_MAX));
  }

  // What the last line's ink reaches below its frame belongs to the system.
  void FermeDebord() {
    debordDessus = 0;
    if (libreDessus >= 0 || NbEntrees(entrees) == 0) return;
    systeme.rectMiseEnPage.bottom = Sature16(int32_t(systeme.rectMiseEnPage.bottom) - libreDessus);
    debordDessus = -libreDessus;
    libreDessus = 0;
  }

  // A space of air where the estimate of two inks stands alone, over the
  // `air` a file's own distances ask.
  static int32_t EcartPlein(Portee** staff, int32_t air) {
    const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
    return std::max(0, int32_t(il) - air);
  }

  // The system being built ends a page the file fills but overruns it by
  // `manque`: the gaps between the page's systems give up what they hold over
  // their inks' needs, each in proportion to it, and the systems below them
  // move up, rather than the file's last system of the page going on alone.
  // False, with nothing moved, when they do not hold enough.
  bool Resserre(int32_t manque) {
    if (!setup->garderSystemesEntiers || manque <= 0) return false;
    int64_t dispo = int64_t(ecartSysteme.marge) - ecartSysteme.pris;
    for (const Ecart& e : ecartsPage) dispo += int64_t(e.marge) - e.pris;
    if (dispo < manque) return false;
    int64_t reste = manque, cumul = 0;
    const auto prend = [&](Ecart& e) {
      const int64_t libre = int64_t(e.marge) - e.pris;
      const int64_t part = std::min({libre, reste, (libre * manque + dispo - 1) / dispo});
      e.pris += int32_t(part);
      reste -= part;
      cumul += part;
    };
    for (Ecart& e : ecartsPage) {
      prend(e);
      Systeme& s = Elements(PageN(score, page))[e.element];
      DecaleSysteme(&s, s.portees, -int32_t(cumul));
    }
    // The shares, rounded up, reach `manque` by the system's own gap.
    prend(ecartSysteme);
    DecaleSysteme(&systeme, entrees, -int32_t(cumul));
    return true;
  }

  // The room taken for a system that goes on to the next page after all is
  // given back to the gaps of the page it leaves.
  void Relache() {
    int32_t cumul = 0;
    for (Ecart& e : ecartsPage) {
      cumul += e.pris;
      e.pris = 0;
      Systeme& s = Elements(PageN(score, page))[e.element];
      DecaleSysteme(&s, s.portees, cumul);
    }
    ecartSysteme.pris = 0;
  }

  // The next line does not fit under the system on this page.
  void Deborde(int16_t first, int16_t end, int32_t retrait, int32_t largeur) {
    if (setup->garderSystemesEntiers && PageAvecSystemeMusique(PageN(score, page))) {
      // The lines placed move with the system: the next one still stands
      // under them.
      const int32_t libre = libreDessus, air = airDessus;
      Relache();
      if (NouvellePage(setup) < 0) return;
      libreDessus = libre;
      airDessus = air;
      // Its lines start the page: nothing pushed them down on it.
      pousseesSysteme.assign(size_t(NbEntrees(entrees)), 0);
      degagementsSysteme.assign(size_t(NbEntrees(entrees)), 0);
      hautDePage = NbEntrees(entrees) == 0;
      DecaleSysteme(&systeme, entrees, int32_t(PageN(score, page).yCourant) - systeme.rectMiseEnPage.top);
      // A mirrored page has its own left and right.
      const Rect r = PageCourante();
      const int32_t dx = int32_t(r.left) + retrait - systeme.rectMiseEnPage.left;
      systeme.rectMiseEnPage.left = Sature16(int32_t(systeme.rectMiseEnPage.left) + dx);
      systeme.rectMiseEnPage.right = r.right;
      const int32_t n = NbEntrees(entrees);
      for (int32_t k = 0; k < n; k++) {
        Entrees(entrees)[k].rectMiseEnPage.left = systeme.rectMiseEnPage.left;
        Entrees(entrees)[k].rectMiseEnPage.right = r.right;
      }
      return;
    }
    if (!PageTient()) return;
    FermeDebord();
    AjouteSystemeSiPortee(largeur);
    if (NouvellePage(setup) < 0) return;
    DebutSysteme(first, end, retrait);
  }

  bool RuptureVisible(int16_t first, int16_t end) const {
    for (int16_t b = first; b < end; b++)
      if (RechercheRuptureVisible(score, b) >= 0) return true;
    return false;
  }
};

void GroupeMesures(Pagineur& pg) {
  Partition** score = pg.score;
  MiseEnPage* setup = pg.setup;
  const int32_t n = NbLignes(score);
  if (setup->regroupement == 0 || n == 0) return;
  const int32_t minimum = std::max<int32_t>(setup->regroupementMin, 2);
  uint8_t* ou = static_cast<uint8_t*>(std::calloc(size_t(n) + 1, 1));
  if (!ou) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !IsPorteeImprimable(setup, staff) || (*staff)->type == kTypePorteeParole ||
        (*staff)->type == kTypePorteeTempo || (*staff)->cacheeModePage || !(*staff)->usedBars)
      continue;
    const int32_t m = std::min<int32_t>(n + 1, GetHandleSize((*staff)->usedBars));
    const uint8_t* u = reinterpret_cast<const uint8_t*>(*(*staff)->usedBars);
    for (int32_t b = 0; b < m; b++) ou[b] |= u[b];
  }
  TabEltMesure* rows = Lignes(score);
  // A file that states its multi-bar rests cuts every bar but those inside
  // them: a bar it leaves uncut is inside one.
  bool declares = false;
  for (int32_t k = pg.debut; k < pg.fin && !declares; k++) declares = rows[k].regroupementCoupe != 0;
  // There a rehearsal letter starts a new rest: the letter stands at its
  // first bar.
  if (declares && (*score)->cibles) {
    const Cible* cibles = reinterpret_cast<const Cible*>(*(*score)->cibles);
    const int32_t nbCibles =
        std::min<int32_t>(GetNbCibles(score), GetHandleSize((*score)->cibles) / int32_t(sizeof(Cible)));
    for (int32_t i = 0; i < nbCibles; i++)
      if (cibles[i].mesure < n) ou[cibles[i].mesure] |= kMesureObjet;
  }
  int32_t b = pg.debut;
  while (b < pg.fin) {
    if (ou[b] & kMesureNotes) {
      b++;
      continue;
    }
    const uint8_t bas = ou[b] & 3;
    int32_t e = b + 1;
    // A dynamic or hairpin cuts a run of empty bars the layout finds, but not
    // a rest the file states: a part player counts the bars the file says,
    // the mark over them.
    const uint8_t coupe = declares ? uint8_t(kMesureObjet) : uint8_t(kMesureObjet | kMesureNuance);
    while (e < pg.fin && (ou[e] & 3) == bas && !(ou[e] & coupe) && !rows[e].regroupementCoupe &&
           RechercheRuptureVisible(score, int16_t(e)) < 0)
      e++;
    uint32_t etat = 0;
    if (bas == 0 && (setup->regroupement & 1)) etat = 2;
    else if (bas == kMesureRepetee && (setup->regroupement & 2)) etat = 3;
    // A file's rest cut in parts (at a letter or a key) stays a rest in each
    // part of two bars or more, whatever its shortest stated rest.
    if (etat && e - b >= (declares ? 2 : minimum)) {
      rows[b].motPagination = etat;
      for (int32_t k = b + 1; k < e; k++) {
        rows[k].motPagination = 1;
        rows[k].sansLargeur = 1;
      }
    }
    b = e;
  }
  std::free(ou);
}

// Shares the free height of each page among its music systems.
void RepartitSystemes(Pagineur& pg) {
  Partition** score = pg.score;
  const int32_t nbPages = NbPages(score);
  for (int32_t p = 0; p < nbPages; p++) {
    if (pg.setup->pasSurDernierePage && p == nbPages - 1) continue;
    Page& page = PageN(score, p);
    const int32_t n = NbElements(page);
    int32_t m = 0, haut = INT32_MAX;
    int64_t hauteurs = 0;
    for (int32_t i = 0; i < n; i++) {
      const Systeme& s = Elements(page)[i];
      if (s.type != kSystemeMusique) continue;
      m++;
      haut = std::min<int32_t>(haut, s.rectMiseEnPage.top);
      hauteurs += int32_t(s.rectMiseEnPage.bottom) - s.rectMiseEnPage.top;
    }
    if (m == 0) continue;
    // Only free room is shared: a page already full moves nothing up over
    // what stands above its systems.
    int64_t libre = int64_t(pg.BasMusique(p)) - (int64_t(haut) + int64_t(m - 1) * pg.ecart) - hauteurs;
    if (libre < 0) libre = 0;
    const int64_t pas = libre / (m + 1);
    int32_t j = 0;
    for (int32_t i = 0; i < n; i++) {
      Systeme& s = Elements(PageN(score, p))[i];
      if (s.type != kSystemeMusique) continue;
      j++;
      DecaleSysteme(&s, s.portees, int32_t(std::min<int64_t>(j * pas, 32767)));
    }
  }
}

// Pages of the lyric texts of the staves that print them.
void AjoutePagesParoles(Pagineur& pg) {
  Document* doc = pg.doc;
  Partition** score = pg.score;
  MiseEnPage* paroles = &doc->misesEnPage[4];
  paroles->echelle = doc->misesEnPage[0].echelle;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !(*staff)->ligneParolesAffichee || (*staff)->pasImprimee) continue;
    ExtendedTE te = CreeTexteKaraoke(staff, 1, 0, 0, nullptr, 0, 0, 9999);
    if (!te) continue;
    PrInfo marges;
    AppliqueMargePrintInfo(paroles, int16_t(std::max<int32_t>(NbPages(score) - 1, 0)), pg.info, &marges);
    Rect rect = marges.page;
    const int32_t nb = -ImprimeTexte(doc, te, 9999, 0, &rect, &(*staff)->styleTexte);
    ExtendedTEDispose(te);
    for (int32_t k = 1; k <= nb; k++) {
      const int16_t p = AjoutePage(score, paroles, pg.info, &rect);
      if (p < 0) break;
      Systeme element;
      SetSystemeDefaut(&element);
      element.type = kSystemePageParoles;
      element.numeroPageParoles = int16_t(k);
      element.rectMiseEnPage = rect;
      Handle une = NewHandleClear(sizeof(PorteeSysteme));
      if (!une) break;
      reinterpret_cast<PorteeSysteme*>(*une)->indexPortee = uint16_t(s);
      reinterpret_cast<PorteeSysteme*>(*une)->ligneVide = 1;
      element.portees = une;
      AjouteSysteme(score, p, &element, 0, false);
      DisposeHandle(une);
    }
  }
}

// The page run's own call, at the request's resolution.
int32_t PlaceNoms(Partition** score, MiseEnPage* setup, bool premier, TaillesTextes* tailles) {
  return PlaceNoms(ContexteDessinRequete(), score, setup, premier, tailles);
}

}  // namespace

// ---------------------------------------------------------------- used bars

void CalculeTabMesureUtiliseesPortee(Partition** score, Portee** staff, uint8_t grouping) {
  if (!score || !staff) return;
  const int32_t n = GetNbMesuresTabEltRuban(score);
  Handle& h = (*staff)->usedBars;
  if (!h) h = NewHandleClear(Size(n + 1));
  else if (!RetailleHandle(h, Size(n + 1))) LibereHandle(&h);
  if (!h) return;
  uint8_t* u = reinterpret_cast<uint8_t*>(*h);
  std::memset(u, 0, size_t(n) + 1);
  if (n == 0) return;
  const TabEltMesure* rows = GetLignesTabElt((*score)->tabEltMesure[0]);
  // Bar of a tick, walking on from a bar at or before it.
  auto mesure = [&](int64_t t, int32_t depuis) {
    int32_t b = std::clamp(depuis, 0, n - 1);
    while (b > 0 && int64_t(rows[b].debutTemps) > t) b--;
    while (b + 1 < n && int64_t(rows[b + 1].debutTemps) <= t) b++;
    return b;
  };
  // Bar of a tick from nowhere near it: the bars' starts rise, so a halving
  // search lands on it (texts and dynamics come in no order of time).
  auto mesureDe = [&](int64_t t) {
    int32_t bas = 0, haut = n - 1;
    while (bas < haut) {
      const int32_t milieu = bas + (haut - bas + 1) / 2;
      if (int64_t(rows[milieu].debutTemps) <= t) bas = milieu;
      else haut = milieu - 1;
    }
    return mesure(t, bas);
  };
  const Portee& p = **staff;
  if (p.notes) {
    const int32_t nb = std::min<int32_t>(p.nbNotes, GetHandleSize(p.notes) / int32_t(sizeof(Signe)));
    int64_t t = 0;
    int32_t b = 0;
    for (int32_t i = 0; i < nb; i++) {
      const Signe& note = reinterpret_cast<const Signe*>(*p.notes)[i];
      const uint8_t kind = uint8_t(note.kind);
      if (kind < 254) {
        b = mesure(t, b);
        const uint8_t v = (kind == 253 && (grouping & 2)) ? kMesureRepetee : kMesureNotes;
        const int32_t b1 = note.duree > 2 ? mesure(t + note.duree - 2, b) : b;
        for (int32_t k = b; k <= b1; k++) u[k] |= v;
      } else if (kind == 255 && !(note.flags & kSigneCache)) {
        // A multi-bar rest stands only for bars of one whole-bar rest: a
        // written rest shorter than its bar is read as it is written.
        b = mesure(t, b);
        if (note.duree < GetDureeMesureElt(&rows[b])) u[b] |= kMesureNotes;
      }
      if (!(note.flags & kSigneAccordSuite)) t += note.duree;
    }
  }
  if (p.textes) {
    const int32_t nb = std::min<int32_t>(p.nbTextes, GetHandleSize(p.textes) / int32_t(sizeof(Texte)));
    for (int32_t i = 0; i < nb; i++) {
      const Texte& texte = reinterpret_cast<const Texte*>(*p.textes)[i];
      const int32_t b = mesureDe(texte.debut);
      bool dollar = false;
      if (texte.texte) {
        int32_t longueur = 0;
        const char* brut = GetTexteBrutTexteStyleAndSize(*texte.texte, GetHandleSize(texte.texte), &longueur);
        dollar = brut && longueur > 0 && brut[0] == '$';
      }
      u[b] |= dollar ? kMesureTexteDollar : kMesureObjet;
    }
  }
  if (p.dynamiques) {
    const int32_t nb = std::min<int32_t>(p.nbDynamiques, GetHandleSize(p.dynamiques) / int32_t(sizeof(Dynamique)));
    for (int32_t i = 0; i < nb; i++) {
      const Dynamique& d = reinterpret_cast<const Dynamique*>(*p.dynamiques)[i];
      // A tempo mark opens a passage; a level or hairpin only colours one.
      u[mesureDe(d.debut)] |= d.type == kDynTempo ? kMesureObjet : kMesureNuance;
    }
  }
  int32_t nbTonalites = 0;
  const EltTabTonalite* tonalites = GetEltsTabTonalite(staff, &nbTonalites);
  // The key in force from the start is no change.
  for (int32_t i = 0; tonalites && i < nbTonalites; i++)
    if (tonalites[i].mesure > 0 && tonalites[i].mesure < n) u[tonalites[i].mesure] |= kMesureObjet;
}

bool IsLignePorteeNonVide(MiseEnPage* setup, Partition** score, int16_t index, int16_t start, int16_t end,
                          bool* emptyLine) {
  bool vide = false;
  if (emptyLine) *emptyLine = false;
  Portee** staff = score ? PorteeN(score, index) : nullptr;
  if (!staff || !setup || start >= end) return false;
  if (!setup->cacherPorteesVides) return true;
  if (setup->montrerPorteesUneFois && !(*staff)->placeeDansSysteme) return true;
  if ((*staff)->jamaisCachee) return true;
  const int32_t fin = FinGroupe(score, index);
  for (int32_t s = index; s <= fin; s++) {
    Portee** p = PorteeN(score, s);
    if (!p || !(*p)->usedBars) continue;
    const int32_t m = GetHandleSize((*p)->usedBars);
    const uint8_t* u = reinterpret_cast<const uint8_t*>(*(*p)->usedBars);
    for (int32_t b = start; b < end && b < m; b++) {
      if (u[b] & ~kMesureTexteDollar) return true;
      if (u[b] & kMesureTexteDollar) vide = true;
    }
  }
  if (emptyLine) *emptyLine = vide;
  return vide;
}

// ---------------------------------------------------------------- pagination

namespace {

// One system while its bars are chosen and spaced.
struct SystemeAPlacer {
  int16_t start = 0, end = 0;  // its bars [start, end)
  int32_t largeur = 0;         // the line's width left to its bars
  bool justifie = false;       // spread (or squeezed) to the line
};

// The printed bars marked for this run, their staves' used bars counted and
// the bars grouped.
void PrepareMesuresPagination(Pagineur& pg) {
  Partition** score = pg.score;
  TabEltMesure* rows = Lignes(score);
  const int32_t nbLignes = NbLignes(score);
  for (int32_t b = 0; b < nbLignes; b++) {
    const bool dehors = b < pg.debut || b >= pg.fin;
    rows[b].motPagination = dehors ? 1 : 0;
    rows[b].sansLargeur = dehors ? 1 : 0;
    rows[b].largeurRappelFinSysteme = 0;
    if (!dehors) rows[b].marquePagination = rows[b].debutPage = rows[b].debutSysteme = 0;
  }
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (staff && (*staff)->type != kTypePorteePisteNumerique)
      CalculeTabMesureUtiliseesPortee(score, staff, pg.setup->regroupement);
  }
  GroupeMesures(pg);
  for (int32_t b = pg.debut; b < pg.fin && !pg.pagesDuFichier; b++) pg.pagesDuFichier = Lignes(score)[b].sautPage != 0;
}

// The staff whose clef and key set the systems' indents: the first printed.
Portee** PorteeReference(Partition** score, MiseEnPage* setup) {
  Portee** reference = nullptr;
  for (int16_t s = 0; s < (*score)->nbPortees && !reference; s++)
    if ((*score)->portees[s] && IsPorteeImprimable(setup, (*score)->portees[s])) reference = (*score)->portees[s];
  if (!reference && (*score)->nbPortees > 0) reference = (*score)->portees[0];
  return reference;
}

// The bars that fit on the line from `start`, up to a break. A stated break
// a little further on keeps its bars together: the system is squeezed to the
// line rather than broken a bar early and the one bar left over spread alone
// over the next line. Where the breaks end music lines, only a bar left over
// is squeezed in; more bars share the systems they need up to the break,
// each about as full.
int16_t FinSysteme(const Pagineur& pg, int16_t start, int32_t largeur) {
  Partition** score = pg.score;
  const TabEltMesure* rows = Lignes(score);
  int16_t end = start;
  int64_t reste = largeur;
  bool coupe = false;  // ended by a break the score states
  for (int32_t b = start; b < pg.fin; b++) {
    reste -= rows[b].largeurTotale;
    if (reste <= 0) break;
    end = int16_t(b + 1);
    if (rows[b].sautSysteme || rows[b].sautPage) {
      coupe = true;
      break;
    }
  }
  if (!coupe && end > start && largeur > 0) {
    const bool souples = pg.doc->sautsSouples != 0;
    int64_t total = LargeurNaturelle(score, start, end);
    int32_t rupture = -1;  // the bar after the stated break
    for (int32_t b = end; b < pg.fin; b++) {
      total += rows[b].largeurTotale;
      if (total > int64_t(float(largeur) * (souples ? float(kSystemesEquilibres) : kSerrageMax))) break;
      if (rows[b].sautSysteme || rows[b].sautPage) {
        rupture = b + 1;
        break;
      }
    }
    if (rupture > end && (!souples || (rupture == end + 1 && float(total) <= float(largeur) * kSerrageMax))) {
      end = int16_t(rupture);
    } else if (rupture > end) {
      const int64_t part = total / ((total + largeur - 1) / largeur);
      int64_t cumul = 0;
      for (int32_t b = start; b < end; b++) {
        const int64_t avant = cumul;
        cumul += rows[b].largeurTotale;
        if (cumul < part) continue;
        // The bar that passes the share goes on this system when that
        // leaves it nearer the share.
        end = int16_t(b > start && cumul - part > part - avant ? b : b + 1);
        break;
      }
    }
  }
  while (end - start > 1 && rows[end - 1].continueLigneSuivante) end--;
  return end;
}

// Whether the system is spread to its line, and its bars' scale when it is;
// `etirementPrecedent` is the stretch of the last justified system.
void JustifieSysteme(const Pagineur& pg, SystemeAPlacer* sys, float* etirementPrecedent) {
  Partition** score = pg.score;
  const MiseEnPage* setup = pg.setup;
  const TabEltMesure* rows = Lignes(score);
  if (sys->end == sys->start) {
    sys->end = int16_t(sys->start + 1);
    sys->justifie = true;
  } else {
    sys->justifie = setup->justifier && (sys->end != pg.fin || setup->justifierDernierSysteme);
    // Bars wider than the line are squeezed into it, justified or not.
    if (LargeurNaturelle(score, sys->start, sys->end) > sys->largeur) sys->justifie = true;
  }
  int64_t fixe = 0, etirable = 0;
  for (int32_t b = sys->start; b < sys->end; b++) {
    fixe += rows[b].largeurEntete;
    etirable += int64_t(rows[b].largeurMusique) + rows[b].largeurMargeDroite;
  }
  if (sys->justifie && etirable > 0) *etirementPrecedent = float(int64_t(sys->largeur) - fixe) / float(etirable);
  if (!sys->justifie && setup->justifier && sys->end == pg.fin && etirable > 0) {
    // The last system, not justified to the line: its bars are spaced as
    // those of the system before (or with some air when it is the only
    // one), so that its notes do not crowd; nearly full, it fills the line.
    // A system before spread far over its line (one bar alone up to a
    // stated break) lends no more than the stretch of a full line.
    const float r = *etirementPrecedent > 1.0f ? std::min(*etirementPrecedent, kEtirementMax) : kEtirementSeul;
    const int64_t voulue = fixe + int64_t(float(etirable) * r);
    if (voulue > fixe + etirable) {
      const bool remplit = voulue >= int64_t(float(sys->largeur) * kRemplissageLigne) ||
                           fixe + etirable >= int64_t(float(sys->largeur) * kRemplissageNaturel);
      if (!remplit) sys->largeur = int32_t(voulue);
      sys->justifie = true;
    }
  }
  if (sys->justifie) CalculeEchelleMesureJustifie(score, sys->start, sys->end, sys->largeur);
}

// Courtesy signs before the next system's first bar take their room at the
// end of this one.
void RappelsFinSysteme(const Pagineur& pg, SystemeAPlacer* sys) {
  Partition** score = pg.score;
  const MiseEnPage* setup = pg.setup;
  const int16_t end = sys->end;
  if (end >= pg.fin) return;
  const bool change = setup->rappelCleArmure && IsClefTonaliteChangeMesure(score, pg.setup, end);
  if (!change && !IsRappelMesure(score, pg.setup, end)) return;
  const int32_t w =
      1 + (setup->rappelCleArmure ? Lignes(score)[end].largeurCleArmure : Lignes(score)[end].largeurRappel);
  const int64_t naturelle = LargeurNaturelle(score, sys->start, end);
  if (sys->justifie || naturelle + w > sys->largeur) {
    sys->largeur -= w;
    CalculeEchelleMesureJustifie(score, sys->start, end, sys->largeur);
    sys->justifie = true;
  }
  Lignes(score)[end].largeurRappelFinSysteme = w;
}

// The system's bars at their final widths, from the right the pixels a
// justified system still has over its line taken off; its width.
int32_t LargeursFinalesSysteme(const Pagineur& pg, const SystemeAPlacer& sys, Handle table, int16_t resolution,
                               int32_t epaisseur) {
  Partition** score = pg.score;
  const int16_t start = sys.start, end = sys.end;
  CalculePosTempsPixelTabElt(score, pg.setup, table, start, end, resolution, -1);
  TabEltMesure* rows = Lignes(score);
  const int64_t naturelle = LargeurNaturelle(score, start, end) + epaisseur;
  if (!sys.justifie) return Sature32(naturelle);
  int64_t exces = naturelle - sys.largeur;
  for (int32_t b = end - 1; b >= start && exces > 0; b--) {
    TabEltMesure& r = rows[b];
    if (r.motPagination == 1) continue;
    const int32_t m = int32_t(std::min<int64_t>(exces, std::max(r.largeurMusique, 0)));
    r.largeurMusique -= m;
    exces -= m;
    const int32_t d = int32_t(std::min<int64_t>(exces, std::max(r.largeurMargeDroite, 0)));
    r.largeurMargeDroite -= d;
    exces -= d;
    r.largeurTotale -= m + d;
  }
  for (int32_t b = start + 1; b < end; b++)
    rows[b].debutX = Sature32(int64_t(rows[b - 1].debutX) + rows[b - 1].largeurTotale);
  if (end < NbLignes(score)) rows[end].debutX = Sature32(int64_t(rows[end - 1].debutX) + rows[end - 1].largeurTotale);
  return sys.largeur;
}

// What every system of the run is measured with.
struct MesureSystemes {
  Handle table;                              // the bars' widths for print
  int16_t resolution;                        // of the printer, dots per inch
  Portee** reference;                        // the staff whose clef and key set the indents
  int32_t placeNomsPremier, placeNomsSuite;  // room of the staff names
};

// The systems, one after the other from the first printed bar, placed on
// pages.
void PlaceSystemes(Pagineur& pg, const MesureSystemes& ms) {
  Partition** score = pg.score;
  MiseEnPage* setup = pg.setup;
  Handle table = ms.table;
  const int16_t resolution = ms.resolution;
  Portee** reference = ms.reference;
  const int32_t epaisseur = kMGEpaisseurLigneSysteme * int32_t(resolution) / 288;
  int16_t start = pg.debut;
  bool premierSysteme = true;
  float etirementPrecedent = 0;  // stretch of the last justified system
  while (start < pg.fin) {
    // Out of time, the pages end here; the request fails.
    if (DelaiRequeteDepasse()) break;
    TabEltMesure* rows = Lignes(score);
    rows[start].debutSysteme = 1;
    if (premierSysteme) rows[start].debutPage = 1;
    int32_t retrait = reference ? Zoom(ExtractStaffHeightEvt(reference, 'G', start, start)) : 0;
    if (premierSysteme) retrait += CalculeDecalageXPremierGroupe(setup, 1);
    // Names may stand in the margin, not off the sheet.
    retrait = std::max<int32_t>(retrait, (premierSysteme ? ms.placeNomsPremier : ms.placeNomsSuite) -
                                             (int32_t(pg.rectPage.left) - pg.info->page.left));
    SystemeAPlacer sys;
    sys.start = start;
    sys.largeur = int32_t(pg.rectPage.right) - 1 - pg.rectPage.left - retrait;
    if (pg.doc->misesEnPage[0].justifier && reference)
      sys.largeur -= Zoom(ExtractStaffHeightEvt(reference, 'D', start, start));
    if (setup->entetesLignes) {
      rows[start].marquePagination = 1;
      CalculePosTempsPixelTabElt(score, setup, table, start, pg.fin, resolution, sys.largeur);
    }
    sys.end = FinSysteme(pg, start, sys.largeur);
    JustifieSysteme(pg, &sys, &etirementPrecedent);
    RappelsFinSysteme(pg, &sys);
    const int32_t largeurSysteme = LargeursFinalesSysteme(pg, sys, table, resolution, epaisseur);
    const int16_t end = sys.end;
    const bool dernier = end == pg.fin;

    if (NbPages(score) == 0) {
      while (NbPages(score) <= std::max<int32_t>(setup->premierePageMusique, 0))
        if (pg.NouvellePage(setup) < 0) break;
      if (pg.page < 0) break;
      pg.PlaceTitres(start, end);
    }
    pg.DebutSysteme(start, end, retrait);
    pg.finPageFichier = dernier || Lignes(score)[end - 1].sautPage;
    pg.systeme.premierSystemePartition = premierSysteme ? 1 : 0;
    pg.systeme.dernierSystemePartition = dernier ? 1 : 0;
    pg.PlacePortees(start, end, retrait, largeurSysteme);
    pg.AjouteSystemeSiPortee(largeurSysteme);
    if (Lignes(score)[end - 1].sautPage && !dernier) pg.NouvellePage(setup);
    premierSysteme = false;
    start = end;
  }
}

// The room the staff names take before the first system and the others,
// measured through the caller's cache when it keeps one.
void PlacesNoms(Partition** score, MiseEnPage* setup, MesuresEncreNotes* mesures, int32_t* premier, int32_t* suite) {
  TaillesTextes* noms = nullptr;
  if (mesures) {
    MesuresEncreNotes::Portees& m = *mesures->portees;
    if (m.dpiNoms != GetDpiDest()) {
      m.noms = TaillesTextes{};
      m.dpiNoms = GetDpiDest();
    }
    noms = &m.noms;
  }
  *premier = PlaceNoms(score, setup, true, noms);
  *suite = PlaceNoms(score, setup, false, noms);
}

}  // namespace

int16_t MetsEnPageDocument(Document* document, MiseEnPage* setup, const PrInfo* printInfo, MesuresEncreNotes* mesures) {
  if (!document || !document->partitionCourante || !setup || !printInfo) return 1;
  Partition** score = document->partitionCourante;
  const int16_t resolution = printInfo->resH > 0 ? printInfo->resH : 72;

  // Kept and restored around the run.
  GrafPtr port = nullptr;
  GetPort(&port);
  const uint8_t vellari = GetModeVellariPrint();
  SetModeVellariPrint(1);
  HParamAffichage affichage = GetParamAffichage(score);
  const int32_t modeEcran = (*score)->modeEcran;
  DisableCalculTabElt(score);
  (*score)->zoom = 72;
  (*score)->echelleEcran = float(resolution) / 72.0f;
  InitPortees(score);

  DisposeMiseEnPagePartition(score);
  Pagineur pg{};
  pg.doc = document;
  pg.score = score;
  pg.setup = setup;
  pg.info = printInfo;
  pg.mesuresEncre = mesures;
  PrInfo marges;
  AppliqueMargePrintInfo(setup, 0, printInfo, &marges);
  pg.rectPage = marges.page;
  document->echelleCopie = setup->echelle;
  const float ecart =
      setup->echelle < 0.1f ? float(setup->ecartSystemes) : float(setup->ecartSystemes) / setup->echelle;
  pg.ecart = Sature16(int64_t(float(resolution) * ecart / 254.0f));

  (*score)->tabEltMesure[3] = DupHandle((*score)->tabEltMesure[0]);
  (*score)->modeEcran = kModeEcranImpression2;
  const int32_t n = std::min<int32_t>(NbLignes(score), std::max<int32_t>((*score)->nbMesures, 0));
  pg.debut = int16_t(std::max<int32_t>(setup->premiereMesure - 1, 0));
  pg.fin = int16_t(std::max<int32_t>(std::min<int32_t>(setup->derniereMesure, n), pg.debut));
  setup->indexPremiereMesure = pg.debut;
  setup->indexFinMesure = pg.fin;
  pg.entrees = NewHandle(0);
  if (!(*score)->tabEltMesure[3] || !pg.entrees) {
    LibereHandle(&pg.entrees);
    (*score)->modeEcran = modeEcran;
    SetParamAffichage(score, affichage);
    SetModeVellariPrint(vellari);
    EnableCalculTabElt(score);
    SetPort(port);
    return 1;
  }
  PrepareMesuresPagination(pg);
  MesureSystemes ms{(*score)->tabEltMesure[3], resolution, nullptr, 0, 0};
  CalculePosTempsPixelTabElt(score, setup, ms.table, 0, NbLignes(score), resolution, -1);
  PreservePositionsPartition(score);
  if (setup->cacherPorteesVides && setup->montrerPorteesUneFois)
    for (int16_t s = 0; s < (*score)->nbPortees; s++)
      if ((*score)->portees[s]) (*(*score)->portees[s])->placeeDansSysteme = 0;
  ms.reference = PorteeReference(score, setup);
  PlacesNoms(score, setup, mesures, &ms.placeNomsPremier, &ms.placeNomsSuite);
  PlaceSystemes(pg, ms);
  pg.SerrePage();
  LibereHandle(&pg.entrees);

  if (setup->repartirSystemes) RepartitSystemes(pg);
  if (setup->pagesParoles) AjoutePagesParoles(pg);
  AjouteEltPiedEtEnteteDocument(score, kSystemeBasDePage, printInfo);
  AjouteEltPiedEtEnteteDocument(score, kSystemeEnTete, printInfo);
  AjouteSystemesObjetsLibresDocument(document, setup, printInfo, &pg.rectPage);

  for (int16_t s = 0; s < (*score)->nbPortees; s++)
    if ((*score)->portees[s]) LibereHandle(&(*(*score)->portees[s])->usedBars);
  RestaurePositionsPartition(score);
  SetParamAffichage(score, affichage);
  (*score)->modeEcran = modeEcran;
  SetModeVellariPrint(vellari);
  SetPort(port);
  InitPortees(score);
  EnableCalculTabElt(score);
  return 1;
}
