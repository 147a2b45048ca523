#include "layout/TracePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "layout/ImpressionPartition.h"
#include "layout/ModesEcran.h"
#include "layout/PiedsEntetes.h"
#include "layout/Regle.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Titres.h"
#include "layout/TraceObjetsLibres.h"
#include "layout/Zoom.h"
#include "layout/Zorodava.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/DonneesTablature.h"
#include "model/ModeAffichage.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/VecteursPortee.h"
#include "notation/Accolades.h"
#include "notation/AffichePortee.h"
#include "notation/MultiMesures.h"
#include "notation/TextesGraf.h"
#include "notation/TraceLiaisons.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "platform/Trace.h"
#include "stafftypes/PorteeKaraoke.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/Tablature.h"
#include "system/BudgetRequete.h"
#include "system/ContexteDessin.h"
#include "system/DonneesModeGraphique.h"
#include "system/Icones.h"
#include "system/PortLayer.h"
#include "system/Strings.h"
#include "text/TextBox.h"

namespace {

// The menu button beside a system's ruler band (on screen).
constexpr int16_t kIconeMenuSysteme = 121;

// The font of the large bar numbers.
constexpr int16_t kFonteGrandsNumeros = 21;

int32_t NbPages(const Partition* const* score) {
  return (*score)->pages ? GetHandleSize((*score)->pages) / int32_t(sizeof(Page)) : 0;
}

const Page& PageN(const Partition* const* score, int32_t i) {
  return reinterpret_cast<const Page*>(*(*score)->pages)[i];
}

int32_t NbEntrees(const Systeme& s) {
  return s.portees ? GetHandleSize(s.portees) / int32_t(sizeof(PorteeSysteme)) : 0;
}

PorteeSysteme Entree(const Systeme& s, int32_t k) { return reinterpret_cast<const PorteeSysteme*>(*s.portees)[k]; }

Portee** PorteeEntree(const Partition* const* score, const PorteeSysteme& e) {
  return e.indexPortee < (*score)->nbPortees ? (*score)->portees[e.indexPortee] : nullptr;
}

// The bars of a music system as placed before it is painted: its span of
// time and, where something painted over the bars needs them (the large
// bar numbers, the selection's tint on screen), where each bar starts. The
// painting reads these and looks up nothing in the bar table.
struct MesuresSysteme {
  MesuresSysteme(Partition** score, const Systeme& s, bool grandsNumeros, bool avecLigneVide);

  // On screen, not a page drawn as printed: the ruler band and the
  // selection's tint are shown.
  bool ecran = false;

  int32_t premiere = 0;  // the system's first bar
  int32_t debut = 0;     // its first tick
  int32_t fin = 0;       // the tick after its last bar
  // Bar premiere + i starts at xDebut[i] from the system's first bar; the
  // last entry is the system's end (empty when no painter needs them).
  std::vector<int32_t> xDebut;
  // An empty line's texts: the x of the system's start in the staff's
  // frame and the last tick they run to.
  int32_t visX = 0, dernier = 0;

  int32_t X(int32_t bar) const { return xDebut[size_t(bar - premiere)]; }
};

MesuresSysteme::MesuresSysteme(Partition** score, const Systeme& s, bool grandsNumeros, bool avecLigneVide)
    : ecran(!IsModeImpressionPartition(score) && !IsPrintingInProgress()),
      premiere(s.premiereMesure),
      debut(CvtMesureEnTemps(score, s.premiereMesure)),
      fin(CvtMesureEnTemps(score, s.finMesure)) {
  if ((grandsNumeros || ecran) && s.finMesure > s.premiereMesure) {
    const int32_t origine = CvtMesureEnPixelEcranDebutMesure(score, s.premiereMesure);
    for (int32_t b = s.premiereMesure; b <= s.finMesure; b++)
      xDebut.push_back(CvtMesureEnPixelEcranDebutMesure(score, b) - origine);
  }
  if (avecLigneVide) {
    visX = CalculeDebutVis(score, debut);
    dernier =
        CvtMesureEnTemps(score, CvtTempsEnMesure(score, int32_t(std::max<int64_t>(INT32_MIN, int64_t(fin) - 3))) + 1) -
        1;
  }
}

// The large bar numbers of a system: one size for the whole system, the
// largest (from 100, by quarters down to 7) at which every number fits in
// half its bar; each centred in its bar at the system's middle, over a grey
// shadow.
void TraceGrandsNumeros(const ContexteDessin& dc, const MesuresSysteme& mesures, const Systeme& s, const Rect& r) {
  if (s.finMesure <= s.premiereMesure) return;
  auto x = [&](int32_t b) { return int32_t(r.left) + mesures.X(b); };
  TextFont(kFonteGrandsNumeros);
  TextFace(bold);
  int16_t taille = 100;
  char t[16];
  for (int32_t b = s.premiereMesure; b < s.finMesure; b++) {
    std::snprintf(t, sizeof t, "%d", int(b + 1));
    const int16_t n = int16_t(std::strlen(t));
    TextSize(taille);
    while (TextWidth(t, 0, n) > (x(b + 1) - x(b)) / 2 && taille > 7) {
      taille = int16_t(float(taille) * 0.75f);
      TextSize(taille);
    }
  }
  TextSize(taille);
  FontInfo fi{};
  GetFontInfo(&fi);
  const int32_t y = (int32_t(r.top) + r.bottom + fi.ascent - fi.descent) / 2;
  const RGBColor ombre{0x9090, 0x9090, 0x9090}, couleur{0xC4C4, 0xE0E0, 0xD0D0};
  for (int32_t b = s.premiereMesure; b < s.finMesure; b++) {
    std::snprintf(t, sizeof t, "%d", int(b + 1));
    const int16_t n = int16_t(std::strlen(t));
    const int32_t gauche = (x(b) + x(b + 1) - TextWidth(t, 0, n)) / 2;
    RGBForeColor(&ombre);
    MoveTo(Sature16(int64_t(gauche) + dc.Zoom(3)), Sature16(int64_t(y) + dc.Zoom(3)));
    DrawText(t, 0, n);
    RGBForeColor(&couleur);
    MoveTo(Sature16(gauche), Sature16(y));
    DrawText(t, 0, n);
  }
  ForeColor(blackColor);
  TextFace(0);
}

// What a system shows before its staves: the ruler of the setup's top band
// (on screen only: pages are drawn as printed) and the large bar numbers.
void TraceAvantPortees(const ContexteDessin& dc, Document* doc, const Page& page, const Systeme& s, const Rect& r,
                       const MesuresSysteme& mesures) {
  if (page.miseEnPage && page.miseEnPage->bandeHautSysteme && mesures.ecran) {
    const Rect bande{r.top, r.left, Sature16(int64_t(r.top) + dc.Zoom(20)), r.right};
    AfficheRegle(dc, doc, &bande, mesures.debut, mesures.fin, &bande, false);
    DrawIconButtonXY(kIconeMenuSysteme, Sature16(int32_t(r.left) - 12), r.top);
  }
  if (doc->grandsNumerosMesure) TraceGrandsNumeros(dc, mesures, s, r);
}

// A staff's name box: the abbreviation on systems after the first when there
// is one, else the full name; nothing for an empty frame or, on screen, a
// frame outside the clip.
void TraceNomEntree(const Partition* const* score, const Systeme& s, const PorteeSysteme& e, Point offset, bool ecran) {
  Rect cadre = e.rectNom;
  if (EmptyRect(&cadre)) return;
  OffsetRect(&cadre, offset.h, offset.v);
  if (ecran) {
    RgnHandle clip = NewRgn();
    GetClip(clip);
    const bool dedans = RectInRgn(&cadre, clip);
    DisposeRgn(clip);
    if (!dedans) return;
  }
  Portee** staff = PorteeEntree(score, e);
  if (!staff) return;
  const AspectGraphiquePortee& a = (*staff)->aspect;
  const bool abrege = !s.premierSystemePartition && strnlen(a.nomAbrege, sizeof a.nomAbrege) > 0;
  char texte[256];
  std::memcpy(texte, abrege ? a.nomAbrege : a.nom, sizeof texte);
  texte[sizeof texte - 1] = 0;
  const int32_t n = int32_t(std::strlen(texte));
  if (n == 0) return;
  const TextStyle style = abrege ? a.styleNomAbrege : a.styleNom;
  TextBoxStyleZoom(texte, n, &cadre, 0, &style, e.angleNom, 0, 1);
}

// How a staff entry of a music system is painted, decided when it is placed.
enum class TraceEntree : uint8_t {
  kLigneVide,  // an empty line: its texts alone
  kMembre,     // merged into the line of the staff above: its notes on that staff's lines
  kMaitre,     // the first staff of a merged line: its lines, its notes once the line ends
  kPortee,     // a staff on its own lines
};

// A staff entry as placed: what its painting reads besides the staff.
struct EntreePlacee {
  PorteeSysteme entree;
  Portee** staff;
  Rect r;         // the entry's frame on the page
  Portee** tete;  // the first staff of the line the entry belongs to
  int32_t indexTete;
  TraceEntree trace;
  bool ouvreLigne;  // the entry opens a line (its multi-bar rests are drawn)
  bool notesTete;   // the line ends here: the notes of its first staff, drawn without them
};

// The placement of a music system, made before any of it is painted and put
// back once it is: each staff moved to its entry's frame (lines, bar-line
// ends, lyric and chord rows, a tablature's strings), a staff merged into
// the line above given that staff's sizes, the merged staves' colours when
// the score colours them. Every staff keeps its page place until the system
// is done (links waiting for the post-pass join notes of several staves, and
// the part groups stand beside the staves as placed). The painting of the
// system only reads it.
class PlacementSysteme {
 public:
  PlacementSysteme(const ContexteDessin& dc, Partition** score, const Systeme& element, Point offset);
  ~PlacementSysteme();
  PlacementSysteme(const PlacementSysteme&) = delete;
  PlacementSysteme& operator=(const PlacementSysteme&) = delete;

  std::vector<EntreePlacee> entrees;
  // The top line of the first staff and the bottom line of the last one
  // that the system shows with its lines, each at its own entry.
  bool lignesVues = false;
  int16_t ligneHaut = 0, ligneBas = 0;

 private:
  // What a staff had before, put back in reverse order.
  struct Avant {
    Portee** staff;
    Rect rect;
    int16_t yHaut, yBas, yEcran, decalage, barreHaut, barreBas, barreOrigine;
    float interligne;
    int16_t couleur, couleurNotes;
    uint16_t paroles, accords;  // the lyrics and chord rows' offsets
    bool membre = false;        // given the sizes of the line's first staff
    bool colore = false;        // given its merged staff's colour
  };
  std::vector<Avant> avant_;
};

PlacementSysteme::PlacementSysteme(const ContexteDessin& dc, Partition** score, const Systeme& element, Point offset) {
  Portee** tete = nullptr;  // the first staff of the line being placed
  int32_t indexTete = 0;
  // The bottom line of the line placed last: a staff whose part group joins
  // its bar lines to the staff above starts them there.
  int32_t basPrecedent = INT32_MIN;
  const int32_t n = NbEntrees(element);
  for (int32_t k = 0; k < n; k++) {
    const PorteeSysteme entree = Entree(element, k);
    if (entree.indexPortee >= (*score)->nbPortees || !(*score)->portees) continue;
    Portee** staff = (*score)->portees[entree.indexPortee];
    if (!staff || !*staff) continue;
    CalculePorteeAvantTrace(staff);
    Portee& p = **staff;
    avant_.push_back(Avant{staff, p.rect, p.yHaut, p.yBas, p.yEcran, p.decalageLigneBas, p.yBarreHaut, p.yBarreBas,
                           p.yBarreOrigine, p.interligne, p.couleur, p.couleurNotes, p.lignesTexte[0].decalageHaut,
                           p.lignesTexte[1].decalageHaut});
    Rect r = entree.rectDessin;
    OffsetRect(&r, offset.h, offset.v);
    p.rect = r;
    p.yHaut = p.yEcran = r.top;
    p.yBas = r.bottom;
    p.decalageLigneBas = int16_t(std::min<int32_t>(dc.Zoom(entree.espaceB), INT16_MAX));
    // The lyrics and chord rows move with the lines where the file's layout
    // moves this system's lines (a row above the frame stays at its top).
    p.lignesTexte[0].decalageHaut = uint16_t(std::clamp<int32_t>(dc.Zoom(int16_t(entree.espaceP)), 0, UINT16_MAX));
    p.lignesTexte[1].decalageHaut = uint16_t(std::clamp<int32_t>(dc.Zoom(int16_t(entree.espaceA)), 0, UINT16_MAX));
    if (Tablature** tab = GetTablature(staff))
      (*tab)->ligneBaseZoom = int16_t(std::min<int32_t>(dc.Zoom(entree.espaceT), INT16_MAX));
    p.yBarreHaut = CalculePosLigneEcranBarreMesure(staff, 1);
    (*staff)->yBarreBas = CalculePosLigneEcranBarreMesure(staff, 2);
    // The system's closing lines run between the lines of its entries.
    if (!entree.ligneVide) {
      if (!lignesVues) ligneHaut = (*staff)->yBarreHaut;
      ligneBas = (*staff)->yBarreBas;
      lignesVues = true;
    }
    if (entree.debutLigne || !tete) {
      if (entree.codesBarreMesure[0] == 0 && basPrecedent != INT32_MIN && !entree.ligneVide)
        (*staff)->yBarreHaut = Sature16(basPrecedent);
      basPrecedent = entree.ligneVide ? INT32_MIN : (*staff)->yBarreBas;
    }
    if ((*score)->couleursFusion && (*staff)->modeFusion != kFusionAucune) {
      avant_.back().colore = true;
      (*staff)->couleur = (*staff)->couleurNotes = CalculeCouleurPorteeFusionnee(entree.indexPortee);
    }
    TraceEntree trace = TraceEntree::kPortee;
    if (entree.ligneVide) {
      trace = TraceEntree::kLigneVide;
    } else if (!entree.debutLigne && tete && tete != staff) {
      // A staff merged into the line: its notes on the first staff's lines.
      trace = TraceEntree::kMembre;
      avant_.back().membre = true;
      AppliquePorteeFusionne(tete, staff);
    } else if ((*staff)->modeFusion == kFusionMaitre) {
      trace = TraceEntree::kMaitre;
    }
    const bool ouvre = entree.debutLigne || !tete;
    if (ouvre) {
      tete = staff;
      indexTete = entree.indexPortee;
    }
    const bool notesTete =
        !entree.partageLigneSuivante && tete && !entree.ligneVide && (*tete)->modeFusion == kFusionMaitre;
    entrees.push_back(EntreePlacee{entree, staff, r, tete, indexTete, trace, ouvre, notesTete});
  }
}

PlacementSysteme::~PlacementSysteme() {
  for (auto it = avant_.rbegin(); it != avant_.rend(); ++it) {
    if (!it->staff || !*it->staff) continue;
    Portee& q = **it->staff;
    q.rect = it->rect;
    q.yHaut = it->yHaut;
    q.yBas = it->yBas;
    q.yEcran = it->yEcran;
    q.decalageLigneBas = it->decalage;
    q.yBarreHaut = it->barreHaut;
    q.yBarreBas = it->barreBas;
    if (it->membre) {
      q.yBarreOrigine = it->barreOrigine;
      q.interligne = it->interligne;
    }
    if (it->colore) {
      q.couleur = it->couleur;
      q.couleurNotes = it->couleurNotes;
    }
    q.lignesTexte[0].decalageHaut = it->paroles;
    q.lignesTexte[1].decalageHaut = it->accords;
  }
}

// What a system shows after its staves: the staves' names, the lines that
// close the system at its left and right (from the top line of the first
// staff shown with its lines to the bottom line of the last, as placed), and
// the part groups.
void TraceApresPortees(const ContexteDessin& dc, Document* doc, const Partition* const* score, const Systeme& s,
                       const Rect& r, Point offset, const MesuresSysteme& mesures, const PlacementSysteme& placement) {
  const bool ecran = mesures.ecran;
  for (int32_t k = 0; k < NbEntrees(s); k++) TraceNomEntree(score, s, Entree(s, k), offset, ecran);
  if (placement.lignesVues) {
    const int16_t haut = placement.ligneHaut, bas = placement.ligneBas;
    if (kMGEpaisseurLigneSystemeGauche != 0) {
      FixeEpaisseurCouleur(kMGEpaisseurLigneSystemeGauche, kMGEpaisseurLigneSystemeGauche, 288, 1);
      MoveTo(r.left, haut);
      LineTo(r.left, bas);
    }
    if (kMGEpaisseurLigneSystemeDroite != 0) {
      FixeEpaisseurCouleur(kMGEpaisseurLigneSystemeDroite, kMGEpaisseurLigneSystemeDroite, 288, 1);
      const int16_t x = Sature16(int32_t(r.right) - dc.Zoom(kMGEpaisseurLigneSystemeDroite) / 4);
      MoveTo(x, haut);
      LineTo(x, bas);
    }
    PenNormal();
  }
  Systeme place = s;
  place.rectDessin = r;
  DrawPartGroupSystem(dc, doc, &r, &place);
  PenNormal();
  ForeColor(blackColor);
}

// A page of the lyric text of the element's staff.
void TracePageParoles(Document* doc, const Partition* const* score, const Page& page, const Systeme& element,
                      Point offset) {
  if (!element.portees || GetHandleSize(element.portees) < int32_t(sizeof(PorteeSysteme))) return;
  const uint16_t s = reinterpret_cast<const PorteeSysteme*>(*element.portees)[0].indexPortee;
  Portee** staff = s < (*score)->nbPortees ? (*score)->portees[s] : nullptr;
  if (!staff) return;
  ExtendedTE te = CreeTexteKaraoke(staff, 1, 0, 0, nullptr, 0, 0, 9999);
  if (!te) return;
  Rect r = page.rectsPlacement[2];
  OffsetRect(&r, offset.h, offset.v);
  const TextStyle style = (*staff)->styleTexte;
  ImprimeTexte(doc, te, element.numeroPageParoles, 1, &r, &style);
  ExtendedTEDispose(te);
}

// The selected bars inside the system, tinted behind the first staff of a
// merge group: an on-screen aid, left out of pages drawn as printed. The
// selection runs from its first bar to its end bar (excluded).
void TeinteSelection(const Partition* const* score, const MesuresSysteme& mesures, const Systeme& element,
                     Portee** staff, const Rect& r) {
  const Document* doc = (*score)->document;
  if (!doc || !mesures.ecran || (*staff)->modeFusion == kFusionMembre) return;
  const int32_t debut = std::max<int32_t>(doc->premiereMesureSelection, element.premiereMesure);
  const int32_t fin = std::min<int32_t>({doc->derniereMesureSelection, element.finMesure, (*score)->nbMesures});
  if (debut >= fin) return;
  auto x = [&](int32_t b) { return int64_t(r.left) + mesures.X(b); };
  const Rect teinte{r.top, Sature16(x(debut)), r.bottom, Sature16(x(fin))};
  const RGBColor jaune{0xF900, 0xF700, 0xAB00};
  RGBForeColor(&jaune);
  PaintRect(&teinte);
  ForeColor(blackColor);
}

// An empty line shows only its staff's texts (lyrics, then the others), as
// the staff drawing places them.
void TexteLigneVide(const MesuresSysteme& mesures, Portee** staff, const Rect& zone) {
  const Rect clip{zone.top, (*staff)->rect.left, zone.bottom, (*staff)->rect.right};
  RgnHandle avant = AddRectAuClip(&clip);
  AfficheTextesPortee(staff, &clip, mesures.visX, mesures.debut, mesures.dernier, true);
  AfficheTextesPortee(staff, &clip, mesures.visX, mesures.debut, mesures.dernier, false);
  RestaureClip(avant);
  ForeColor(blackColor);
}

// The staff entries of a music system, each staff painted in its entry's
// frame over the system's bars, as placed.
void TracePorteesSysteme(const ContexteDessin& dc, const Partition* const* score, const Systeme& element,
                         const MesuresSysteme& mesures, const PlacementSysteme& placement) {
  const int32_t debut = mesures.debut, fin = mesures.fin;
  const uint16_t premiere = uint16_t(element.premiereMesure);
  for (const EntreePlacee& e : placement.entrees) {
    // Notes far above or below the staff (ledger lines) stay in view, on a
    // page of any height (the lower staves of a tall score at a small scale
    // stand far down the page).
    const Rect zone{Sature16(int32_t(e.r.top) - 16384), e.r.left, Sature16(int32_t(e.r.bottom) + 16384), e.r.right};
    TeinteSelection(score, mesures, element, e.staff, e.r);
    switch (e.trace) {
      case TraceEntree::kLigneVide: TexteLigneVide(mesures, e.staff, zone); break;
      case TraceEntree::kMembre: AfficheNotesPortee(dc, e.staff, &zone, debut, fin, premiere, 1, 1, 0); break;
      case TraceEntree::kMaitre: AffichePorteeSansNotes(dc, e.staff, &zone, debut, fin, premiere, 1, 1, 0, 0); break;
      case TraceEntree::kPortee: AffichePorteeBrut(dc, e.staff, &zone, debut, fin, premiere, 1, 1, 0, 0, 0); break;
    }
    if (e.ouvreLigne && !e.entree.ligneVide) TraceMultiMesuresPortee(dc, e.staff, debut, fin, e.r.left);
    // At the end of a line, the notes of a first staff drawn without them.
    if (e.notesTete) AfficheNotesPortee(dc, e.tete, &zone, debut, fin, premiere, 1, 1, 0);
  }
  TraceLiaisonPostTraitement(score);
}

// The courtesy signs after a system whose end bar has a courtesy width: each
// staff's lines run on over an area of that width past the system's right
// edge, and a staff whose key table has an entry at that bar shows the bar's
// change signs there (its clef change only when the setup asks for courtesy
// clefs). The bar pass draws them as a bar that opens no line, without its
// number or what stands before its header (kBarreSignesSeuls); without
// courtesy clefs, with the option that leaves the bar's clef changes out. A
// courtesy clef stands small before the system's closing line, as within a
// line: when one is announced the staves of the standard type draw that line
// (and the repeats that close the system) here, after the clef, and not at
// the system's right edge. Nothing of the score is written.
//
// The area is placed before the system is painted: its width and tick from
// the bar table, and the room the clef announced takes before the line.
struct RappelsPlaces {
  RappelsPlaces(const ContexteDessin& dc, Partition** score, const MiseEnPage* setup, const Systeme& element);

  int32_t largeur = 0;     // the area's width past the system's edge; none when 0
  int32_t tick = 0;        // the end bar's first tick
  bool ligneIci = false;   // the closing line moved here: a clef change at the bar, shown or not
  bool sansCle = false;    // without courtesy clefs, no staff shows its clef change here
  int32_t avantBarre = 0;  // the room of the clef announced before the closing line
};

RappelsPlaces::RappelsPlaces(const ContexteDessin& dc, Partition** score, const MiseEnPage* setup,
                             const Systeme& element) {
  Handle table = GetTabEltMesureEcran(score);
  const int16_t bar = element.finMesure;
  if (!table || bar < 0 || bar >= GetNbLignesTabElt(table) || bar >= (*score)->nbMesures) return;
  const int32_t l = GetLignesTabElt(table)[bar].largeurRappelFinSysteme;
  if (l <= 0) return;
  largeur = l;
  tick = CvtMesureEnTemps(score, bar);
  ligneIci = GetLignesTabElt(table)[bar].marquePagination && LargeurCleAvantBarre(dc, score, bar) > 0;
  sansCle = !setup || !setup->rappelCleArmure;
  avantBarre = sansCle ? 0 : LargeurCleAvantBarre(dc, score, bar);
}

void TraceRappelsFinSysteme(const ContexteDessin& dc, const Partition* const* score, const RappelsPlaces& rappels,
                            const Systeme& element, Point offset) {
  const int16_t bar = element.finMesure;
  const int32_t largeur = rappels.largeur;
  if (largeur <= 0) return;
  const int32_t tick = rappels.tick;
  const int32_t gauche = int32_t(element.rectDessin.right) + offset.h;
  const bool ligneIci = rappels.ligneIci, sansCle = rappels.sansCle;
  const uint8_t option = sansCle ? kBarreSignesSeulsSansCle : kBarreSignesSeuls;
  const int32_t avantBarre = rappels.avantBarre;
  const int32_t n = NbEntrees(element);
  // A clef announced alone ends the system: its closing line stands at the
  // area's end, where the lines stop.
  bool seuleCle = avantBarre > 0;
  for (int32_t k = 0; k < n && seuleCle; k++) {
    const PorteeSysteme entree = Entree(element, k);
    Portee** staff = PorteeEntree(score, entree);
    if (staff && *staff && !entree.ligneVide && (CvtMesureEnVisible(staff, bar) & (kVisibleArmure | kVisibleSignature)))
      seuleCle = false;
  }
  const int32_t xLigne = seuleCle ? gauche + largeur : gauche + avantBarre;
  for (int32_t k = 0; k < n && k < NbEntrees(element); k++) {
    const PorteeSysteme entree = Entree(element, k);
    Portee** staff = PorteeEntree(score, entree);
    if (!staff || !*staff || entree.ligneVide || (*staff)->modeFusion == kFusionMembre) continue;
    const Rect aire{Sature16(int32_t(entree.rectDessin.top) + offset.v), Sature16(gauche),
                    Sature16(int32_t(entree.rectDessin.bottom) + offset.v), Sature16(int64_t(gauche) + largeur)};
    const VecteursPortee v = (*staff)->vecteurs;
    // The lines join the system's, which stop a unit short of its edge
    // where its closing line no longer covers the joint.
    Rect fond = aire;
    if (ligneIci) fond.left = Sature16(int32_t(fond.left) - 1);
    if (v.vect_trace_fond_portee) v.vect_trace_fond_portee(dc, staff, &fond, fond.left, &fond, tick, 0);
    if (!v.vect_trace_barre_mesure) continue;
    RgnHandle clip = AddRectAuClip(&aire);
    // The signs follow each other from the area's left: the bar's own
    // header (a line's start, with its clef), to whose right end the bar pass
    // would align the meter, may be wider than the area, and what stands
    // before its header stays in the system; the option says so.
    if (CvtNumMesureEnIndxTabTonalite(staff, bar) >= 0)
      v.vect_trace_barre_mesure(dc, staff, bar, aire.left, aire.top, 0, option);
    RestaureClip(clip);
    if (ligneIci && v.vect_trace_barre_mesure == &TraceBarreMesureQuarvel) {
      // As at a staff's end, the clip runs on past a line standing there,
      // and above and below the staff's frame: a line joined to the staff
      // above crosses the gap between them.
      const Rect bord{Sature16(int32_t(aire.top) - 16384), aire.left, Sature16(int32_t(aire.bottom) + 16384),
                      Sature16(int32_t(aire.right) + dc.Zoom(2))};
      RgnHandle avant = AddRectAuClip(&bord);
      v.vect_trace_barre_mesure(dc, staff, bar, Sature16(xLigne), aire.top, 1, kBarreApresCleRappel);
      RestaureClip(avant);
    }
  }
  ForeColor(blackColor);
  PenNormal();
}

// A music system: its bars, its staves and the courtesy area after it are
// placed, then painted from the placement with the score read only.
void TraceSystemeMusique(const ContexteDessin& dc, Document* doc, Partition** score, const Page& page,
                         const Systeme& element, const Rect& r, Point offset) {
  const Partition* const* lue = score;
  // The page record lives in memory that drawing may move: its setup is
  // read first.
  const MiseEnPage* setup = page.miseEnPage;
  PenSizeZoom(kMGEpaisseurTraitFin, kMGEpaisseurTraitFin, 288);
  bool ligneVide = false;
  for (int32_t k = 0; k < NbEntrees(element) && !ligneVide; k++) ligneVide = Entree(element, k).ligneVide;
  const MesuresSysteme mesures(score, element, doc->grandsNumerosMesure, ligneVide);
  TraceAvantPortees(dc, doc, page, element, r, mesures);
  const PlacementSysteme placement(dc, score, element, offset);
  const RappelsPlaces rappels(dc, score, setup, element);
  TracePorteesSysteme(dc, lue, element, mesures, placement);
  TraceRappelsFinSysteme(dc, lue, rappels, element, offset);
  TraceApresPortees(dc, doc, lue, element, r, offset, mesures, placement);
}

// One element of a page, drawn in its frame moved by the page's offset.
void TraceElement(const ContexteDessin& dc, Document* doc, int32_t pageIndex, const Systeme& element, Point offset,
                  int16_t pageNumber, int16_t pageCount) {
  Partition** score = doc->partitionCourante;
  Rect r = element.rectDessin;
  OffsetRect(&r, offset.h, offset.v);
  switch (element.type) {
    case kSystemeMusique: TraceSystemeMusique(dc, doc, score, PageN(score, pageIndex), element, r, offset); break;
    case kSystemeTitre:
    case kSystemeCompositeur:
    case kSystemeRemarques: TraceChaineTitre(true, &r, r.top, &doc->titres[element.type - kSystemeTitre], &r); break;
    case kSystemePageParoles: TracePageParoles(doc, score, PageN(score, pageIndex), element, offset); break;
    case kSystemeEnTete:
    case kSystemeBasDePage: {
      const MiseEnPage* setup = PageN(score, pageIndex).miseEnPage;
      if (!setup) break;
      const BlocEnteteMiseEnPage& bloc = element.type == kSystemeEnTete ? setup->enTete : setup->basDePage;
      const int16_t base = doc->misesEnPage[0].premierePageMusique;
      DoTraceElementPiedDePageEtEntete(dc, doc, &bloc, base, pageNumber, pageCount, pageNumber, pageCount, &r);
      break;
    }
    case kSystemeObjetLibre: {
      const Page& p = PageN(score, pageIndex);
      Rect page = p.rectsPlacement[2];
      OffsetRect(&page, offset.h, offset.v);
      TraceSystemeObjetLibre(dc, doc, int16_t(pageIndex), p.miseEnPage, &page, &element, offset);
      break;
    }
    default: break;
  }
}

// The layout check: every element's frame in blue, its staff entries' in red.
void TraceCadres(const Systeme& element, Point offset) {
  PenNormal();
  ForeColor(blueColor);
  Rect r = element.rectDessin;
  OffsetRect(&r, offset.h, offset.v);
  FrameRect(&r);
  const int32_t n = element.portees ? GetHandleSize(element.portees) / int32_t(sizeof(PorteeSysteme)) : 0;
  ForeColor(redColor);
  for (int32_t k = 0; k < n; k++) {
    Rect e = reinterpret_cast<const PorteeSysteme*>(*element.portees)[k].rectDessin;
    OffsetRect(&e, offset.h, offset.v);
    FrameRect(&e);
  }
  ForeColor(blackColor);
}

}  // namespace

int16_t TracePageDocument(Document* document, int16_t page, int16_t pageNumber, int16_t pageCount) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return 0;
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges | kTabEltTemps);
  const int32_t n = NbPages(score);
  const int16_t suite = page < n ? int16_t(page + 1) : int16_t(-n);
  if (page < 1 || page > n) return int16_t(-n);

  const uint8_t dessinPage = (*score)->dessinPageEnCours;
  (*score)->dessinPageEnCours = 1;
  if (IsModeImpressionPartition(score))
    for (int32_t i = 0; i < n; i++) reinterpret_cast<Page*>(*(*score)->pages)[i].imprimeeMaintenant = i == page - 1;
  document->echelleCopie = document->misesEnPage[0].echelle;
  // Nothing is recomputed while a page is drawn: a new layout would free the
  // pages and systems being drawn.
  const uint16_t masque = (*score)->masqueModifieTabElt;
  (*score)->masqueModifieTabElt = 0;
  DisableCalculTabElt(score);
  // Nor does any note move: the x of each time (ties, slurs, beam links, a
  // text's ends, a mark's place) is looked up in its bar's onsets, walked
  // once for the page.
  OnsetsMesuresRetenus onsets;
  // The page's drawing context: the port the page is recorded into, its
  // resolution and the preferences, given to every element, staff slot and
  // painter below.
  const ContexteDessin dc = ContexteDessinRequete();
  Point offset{0, 0};
  GetOffsetDebutPageSurEcran(document, int16_t(page - 1), &offset);

  // Elements are read by index: drawing may move the page's memory. A
  // request out of time draws no more of them: the driver gives up the page.
  for (int32_t i = 0;; i++) {
    const Page& p = PageN(score, page - 1);
    const int32_t nb = p.systemes ? GetHandleSize(p.systemes) / int32_t(sizeof(Systeme)) : 0;
    if (i >= nb || DelaiRequeteDepasse()) break;
    const Systeme element = reinterpret_cast<const Systeme*>(*p.systemes)[i];
    TraceElement(dc, document, page - 1, element, offset, pageNumber, pageCount);
  }
  if (CadresPageEnabled()) {
    const Page& p = PageN(score, page - 1);
    const int32_t nb = p.systemes ? GetHandleSize(p.systemes) / int32_t(sizeof(Systeme)) : 0;
    for (int32_t i = 0; i < nb; i++) TraceCadres(reinterpret_cast<const Systeme*>(*p.systemes)[i], offset);
  }

  EnableCalculTabElt(score);
  (*score)->masqueModifieTabElt = masque;
  (*score)->dessinPageEnCours = dessinPage;
  PenNormal();
  return suite;
}
