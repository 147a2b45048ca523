/*
 * Keeps the score's part groups as a handle of PartGroup records addressed by index, and keeps
 * their staff ranges in step as staves are inserted or deleted, passing the same change on to the
 * views' lists. Groups enter the list by being appended, read from the document stream, or rebuilt
 * from the bracket and brace bits that old documents stored on each staff. The rest turns groups
 * and staff lines into layout: default indents for new groups, the y values bar lines run between,
 * and the four bar-line join codes of each row of a system.
 */
#include "model/PartGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/DonneesTablature.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/TablaturePortee.h"
#include "model/Vues.h"
#include "system/ContexteRequete.h"
#include "system/DonneesModeGraphique.h"
#include "system/Handles.h"
#include "system/Preferences.h"
#include "system/QrvFiles.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/LecturePrimitives.h"

// Reads the handle's current block on every call; the deletion loop calls it again on each pass
// because the list may be resized between passes.
static PartGroup* Groupes(Handle h) { return reinterpret_cast<PartGroup*>(*h); }

// The count comes from the byte size, so a null handle gives 0 and a partial trailing record is
// not counted.
int16_t GetNbPartGroups(Handle groups) { return groups ? int16_t(GetHandleSize(groups) / Size(sizeof(PartGroup))) : 0; }

int16_t NewPartGroup(Partition** score, uint32_t type, uint32_t barLines, int16_t first, int16_t last, int16_t indent,
                     const char* name, const char* abbreviation) {
  if (!score) return -1;
  Partition* p = *score;
  if (!p->partGroups) p->partGroups = NewHandleClear(0);
  if (!p->partGroups) return -1;
  int16_t n = GetNbPartGroups(p->partGroups);
  // The new index is returned as an int16_t, so a list already holding INT16_MAX groups cannot
  // grow; a failed resize also returns -1.
  if (n == INT16_MAX || !RetailleHandle(p->partGroups, Size(n + 1) * Size(sizeof(PartGroup)))) return -1;
  PartGroup* g = Groupes(p->partGroups) + n;
  std::memset(g, 0, sizeof *g);
  g->type = type;
  g->barresMesure = barLines;
  g->premierePortee = first;
  g->dernierePortee = last;
  g->retrait = indent < 0 ? 0 : indent;
  strnzcpy(g->nom, name ? name : "", sizeof g->nom);
  strnzcpy(g->abrege, abbreviation ? abbreviation : "", sizeof g->abrege);
  // The style starts from the zeroed record and takes preference 2; the same result serves both
  // the name and the abbreviation.
  TextStyle style = g->styleNom;
  GetStylePref(2, &style);
  g->styleNom = style;
  g->styleAbrege = style;
  return n;
}

void DisposePartGroups(Partition** score) {
  if (score) LibereHandle(&(*score)->partGroups);
}

// Indices past the deleted staff move down by one. Group 2..4: deleting staff 3 gives 2..3, and
// deleting staff 0 gives 1..3. Group 2..2: deleting staff 2 gives 2..1, which is empty.
void AjusteListePartGroupsQuandSupprimePortee(Handle groups, int16_t index, bool dropOneStaff) {
  int16_t n = GetNbPartGroups(groups);
  for (int16_t k = 0; k < n; k++) {
    PartGroup& g = Groupes(groups)[k];
    if (index < g.premierePortee) g.premierePortee--;
    if (index <= g.dernierePortee) g.dernierePortee--;
  }
  // A group left with no staff at all names staves that are gone: it is always
  // dropped; one left with a single staff only when it may not stand alone.
  for (int16_t k = int16_t(n - 1); k >= 0; k--) {
    PartGroup* g = Groupes(groups);
    bool vide = g[k].dernierePortee < g[k].premierePortee;
    bool seule = g[k].dernierePortee == g[k].premierePortee && !g[k].uneSeulePorteePermise;
    if (!vide && !(dropOneStaff && seule)) continue;
    std::memmove(g + k, g + k + 1, size_t(n - 1 - k) * sizeof(PartGroup));
    n--;
    RetailleHandle(groups, Size(n) * Size(sizeof(PartGroup)));
  }
}

// An insert at or before a group's first staff shifts the whole group. One inside the group or at
// its last staff widens it: inserting at 3 turns 2..4 into 2..5, and inserting at 2 turns it into
// 3..5. An insert after the last staff leaves it as it is.
void AjusteListePartGroupsQuandInserePortee(Handle groups, int16_t index) {
  int16_t n = GetNbPartGroups(groups);
  for (int16_t k = 0; k < n; k++) {
    PartGroup& g = Groupes(groups)[k];
    if (index <= g.premierePortee) g.premierePortee++;
    if (index <= g.dernierePortee) g.dernierePortee++;
  }
}

// Uses the staff's index while the staff is still there; the score's list drops groups left with a
// single staff unless they may stand alone.
void AjustePartGroupsQuandSupprimePortee(Portee** staff) {
  if (!staff || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  int16_t index = (*staff)->index;
  AjusteListePartGroupsQuandSupprimePortee((*score)->partGroups, index, true);
  if ((*score)->document) AjustePartGroupsVuesQuandSupprimePortee((*score)->document, index);
}

void AjustePartGroupsQuandInserePortee(Partition** score, int16_t index) {
  if (!score) return;
  AjusteListePartGroupsQuandInserePortee((*score)->partGroups, index);
  if ((*score)->document) AjustePartGroupsVuesQuandInserePortee((*score)->document, index);
}

// A stored group takes at least this many bytes: seven numbers, two empty
// strings and their four numbers, a text style and the closing bytes.
constexpr int64_t kTailleMinGroupeStocke = 40;

// Before allocating anything, refuses a count the rest of the stream cannot hold: 1000 groups need
// at least 40000 bytes. Each record is read into a zeroed local and copied in only after the
// end-of-file check, so a failed read frees the whole list and returns null.
Handle ReadPartGroups() {
  int16_t n = ReadShort();
  if (Requete().ioCustom.finFichier || n <= 0) return nullptr;
  if (int64_t(n) * kTailleMinGroupeStocke > GetStreamRemaining()) {
    Requete().ioCustom.finFichier = 1;
    return nullptr;
  }
  Handle h = NewHandleClear(Size(n) * Size(sizeof(PartGroup)));
  if (!h) {
    Requete().ioCustom.finFichier = 1;
    return nullptr;
  }
  for (int16_t k = 0; k < n; k++) {
    PartGroup g;
    std::memset(&g, 0, sizeof g);
    // The stored shorts are sign-extended, so a stored -1 becomes 0xFFFFFFFF.
    g.type = uint32_t(int32_t(ReadShort()));
    g.barresMesure = uint32_t(int32_t(ReadShort()));
    g.premierePortee = ReadShort();
    g.dernierePortee = ReadShort();
    g.retrait = ReadShort();
    if (g.retrait < 0) g.retrait = 0;
    g.extensionHaut = ReadShort();
    g.extensionBas = ReadShort();
    ReadUTFString(g.nom, sizeof g.nom);
    g.valeursNom[0] = ReadShort();
    g.valeursNom[1] = ReadShort();
    ReadUTFString(g.abrege, sizeof g.abrege);
    g.valeursAbrege[0] = ReadShort();
    g.valeursAbrege[1] = ReadShort();
    ReadTextStyle(&g.styleNom);
    // Older streams have no abbreviation style or trailing values, so those groups reuse the
    // name's style; only newer streams get their strings checked.
    if (Requete().VersionQuarvelLoad >= 0x920) {
      ReadTextStyle(&g.styleAbrege);
      g.valeurNom = ReadShort();
      g.valeurAbrege = ReadShort();
      CheckUTFString(g.nom);
      CheckUTFString(g.abrege);
    } else {
      g.styleAbrege = g.styleNom;
    }
    // Only the low byte of the read value is kept; 15 bytes follow that are skipped.
    g.uneSeulePorteePermise = uint8_t(Requete().ReadCar() & 0xFF);
    ReadGap(15);
    if (Requete().ioCustom.finFichier) {
      DisposeHandle(h);
      return nullptr;
    }
    Groupes(h)[k] = g;
  }
  return h;
}

Handle DupliquePartGroups(Partition** score) { return score ? DupHandle((*score)->partGroups) : nullptr; }

namespace {

// The group counts beside first..last: with a system that lists its staves,
// only when it may stand alone or when the system shows two staves of it.
bool CompteDansSysteme(const PartGroup& g, const Systeme* system) {
  if (!system || g.uneSeulePorteePermise || !system->portees) return !system || g.uneSeulePorteePermise;
  const int32_t n = int32_t(GetHandleSize(system->portees) / Size(sizeof(PorteeSysteme)));
  const PorteeSysteme* e = reinterpret_cast<const PorteeSysteme*>(*system->portees);
  int32_t premiere = -1;
  for (int32_t i = 0; i < n; i++) {
    const int32_t s = e[i].indexPortee;
    if (s < g.premierePortee || s > g.dernierePortee) continue;
    if (premiere < 0) premiere = s;
    else if (s != premiere) return true;
  }
  return false;
}

}  // namespace

// Takes the largest proposal among the groups that overlap first..last, with 2 as the floor,
// clamped to 32767. Example: a brace with indent 2 proposes 14 and a bracket with indent 10
// proposes 16, so the result is 16.
int16_t CalculeDeltaXDefaultPartGroup(Partition** score, const Systeme* system, int16_t first, int16_t last) {
  int16_t retrait = 2;
  if (!score) return retrait;
  Handle groupes = (*score)->partGroups;
  const int16_t n = GetNbPartGroups(groupes);
  for (int16_t k = 0; k < n; k++) {
    const PartGroup& g = Groupes(groupes)[k];
    if (g.dernierePortee < first || g.premierePortee > last) continue;
    if (!CompteDansSysteme(g, system)) continue;
    const int32_t propose = int32_t(g.retrait) + (g.type == kPartGroupAccolade ? 12 : 6);
    if (propose > retrait) retrait = int16_t(propose > 32767 ? 32767 : propose);
  }
  return retrait;
}

// Pass 0 builds brackets and pass 1 builds braces. A staff whose bit 1 is set opens a group that
// ends at the first staff, itself included, with bit 2 set; with no such staff, no group is made.
void ConvertitOldPartGroupToNewPartGroup(Partition** score) {
  if (!score) return;
  for (int passe = 0; passe < 2; passe++) {
    const bool crochets = passe == 0;
    const int16_t nb = (*score)->nbPortees;
    for (int16_t s = 0; s < nb; s++) {
      auto mot = [&](int16_t i) {
        const Portee* p = *(*score)->portees[i];
        return crochets ? p->ancienGroupeCrochet : p->ancienGroupeAccolade;
      };
      if (!(mot(s) & 1)) continue;
      int16_t fin = s;
      while (fin < nb && !(mot(fin) & 2)) fin++;
      if (fin >= nb) continue;
      const uint8_t barres = crochets ? (*score)->ancienBarresCrochets : (*score)->ancienBarresAccolades;
      // The indent is worked out against the groups made so far, so braces from the second pass
      // get indents beyond the overlapping brackets from the first.
      const int16_t retrait = CalculeDeltaXDefaultPartGroup(score, nullptr, s, fin);
      NewPartGroup(score, crochets ? kPartGroupCrochet : kPartGroupAccolade, barres, s, fin, retrait, "", "");
    }
  }
}

void CalculePosLigneDebutEtFinPortee(Portee** staff, int16_t mode, int16_t* top, int16_t* bottom) {
  if (!staff) {
    if (top) *top = 0;
    if (bottom) *bottom = 0;
    return;
  }
  const Portee* p = *staff;
  // Line position n lies n interlines above the base line (position 0).
  int32_t base;
  float interligne;
  if (mode == 0) {
    base = int32_t(p->yEcran) + p->decalageLigneBas;
    interligne = p->interligne > 0.0f ? p->interligne : 6.0f;
  } else {
    base = p->aireRuban.top + p->decalageLigneBasRuban;
    interligne = p->interligneRuban > 0.0f ? p->interligneRuban : 6.0f;
  }
  int16_t haute = 0, basse = 0;
  bool vue = false;
  for (int16_t n = kPremiereLignePortee; n <= kDerniereLignePortee; n++) {
    if (!p->aspect.afficheLigne[n - kPremiereLignePortee]) continue;
    if (!vue) basse = n;
    haute = n;
    vue = true;
  }
  auto y = [&](int16_t n) {
    const float v = float(base) - float(n) * interligne;
    // Clamped so that a far-off line cannot overflow int16_t.
    return int16_t(v < -32767.0f ? -32767 : v > 32767.0f ? 32767 : int32_t(v));
  };
  if (top) *top = y(haute);
  if (bottom) *bottom = y(basse);
}

namespace {

// Whether the staff shows exactly one line.
bool UneSeuleLigne(const Portee* p) {
  int32_t vues = 0;
  for (int16_t n = kPremiereLignePortee; n <= kDerniereLignePortee; n++)
    if (p->aspect.afficheLigne[n - kPremiereLignePortee]) vues++;
  return vues == 1;
}

// A tablature's lines: from its base line below the staff's top down by its
// useful height.
void LignesTablature(Portee** staff, int16_t* top, int16_t* bottom) {
  Tablature** t = GetTablature(staff);
  const Portee* p = *staff;
  const int32_t haut = int32_t(p->yEcran) + (t ? (*t)->ligneBaseZoom : p->decalageLigneBas);
  *top = int16_t(std::clamp<int32_t>(haut, INT16_MIN, INT16_MAX));
  *bottom = int16_t(std::clamp<int32_t>(haut + GetHauteurUtileTablature(t), INT16_MIN, INT16_MAX));
}

}  // namespace

// Cases 1 and 2 choose between the staff's own lines and the tablature band's strings, or take
// their union when the band also shows notation.
int16_t CalculePosLigneEcranBarreMesure(Portee** staff, int16_t which) {
  if (!staff) return 0;
  const Portee* p = *staff;
  switch (which) {
    case 0: return p->yHaut;
    case 3: return p->yBas;
    case 1:
    case 2: {
      int16_t haut, bas;
      CalculePosLigneDebutEtFinPortee(staff, 0, &haut, &bas);
      // A staff of one line (a percussion line): its bar lines run two
      // spaces over and under it, as engravers draw them; from the line to
      // itself they had no length.
      if (UneSeuleLigne(p)) {
        // Example: a line at y 100 with interline 6 gives bar lines from 88 to 112.
        const float il = p->interligne > 0.0f ? p->interligne : 6.0f;
        haut = int16_t(std::clamp<int32_t>(int32_t(std::lround(float(haut) - 2.0f * il)), INT16_MIN, INT16_MAX));
        bas = int16_t(std::clamp<int32_t>(int32_t(std::lround(float(bas) + 2.0f * il)), INT16_MIN, INT16_MAX));
      }
      Tablature** t = GetTablature(staff);
      if (!t) return which == 1 ? haut : bas;
      int16_t tabHaut, tabBas;
      LignesTablature(staff, &tabHaut, &tabBas);
      const bool notation = ((*t)->flagsAffichage & kTablatureAfficheNotation) != 0;
      if (which == 1) return notation ? std::min(haut, tabHaut) : tabHaut;
      return notation ? std::max(bas, tabBas) : tabBas;
    }
    case 4: {
      Partition** score = p->partition;
      if (!score) return 0;
      // Walks up from the staff above, skipping staves whose rectangle is empty, and gives 0 when
      // none is found; the upper bound also stops an index past the list.
      for (int16_t i = int16_t(p->index - 1); i >= 0 && i < (*score)->nbPortees; i--) {
        Portee** s = (*score)->portees[i];
        const Rect& r = (*s)->rect;
        if (r.right <= r.left || r.bottom <= r.top) continue;
        int16_t bas;
        CalculePosLigneDebutEtFinPortee(s, 0, nullptr, &bas);
        return bas;
      }
      return 0;
    }
    default: return 0;
  }
}

bool CoupureBarreMesureTablature(Portee** staff, int16_t* bas, int16_t* haut) {
  Tablature** t = staff ? GetTablature(staff) : nullptr;
  if (!t || !((*t)->flagsAffichage & kTablatureAfficheNotation)) return false;
  int16_t ligneBas, cordeHaut, cordeBas;
  CalculePosLigneDebutEtFinPortee(staff, 0, nullptr, &ligneBas);
  LignesTablature(staff, &cordeHaut, &cordeBas);
  // With no gap between the staff's bottom line and the band's top string, there is nothing to
  // cut, so false.
  if (cordeHaut <= ligneBas) return false;
  if (bas) *bas = ligneBas;
  if (haut) *haut = cordeHaut;
  return true;
}

// Every row first gets the codes 1, 2, 2, 1. Each group with a non-zero pattern then rewrites the
// rows of its staves.
void CalculeLignesBarreMesureSystemeSelonPartGroups(Partition** score, Systeme* system) {
  if (!score || !system || !system->portees) return;
  const int32_t n = int32_t(GetHandleSize(system->portees) / Size(sizeof(PorteeSysteme)));
  PorteeSysteme* e = reinterpret_cast<PorteeSysteme*>(*system->portees);
  for (int32_t i = 0; i < n; i++) {
    e[i].codesBarreMesure[0] = 1;
    e[i].codesBarreMesure[1] = 2;
    e[i].codesBarreMesure[2] = 2;
    e[i].codesBarreMesure[3] = 1;
  }
  Handle groupes = (*score)->partGroups;
  const int16_t ng = GetNbPartGroups(groupes);
  for (int16_t k = 0; k < ng; k++) {
    const PartGroup g = Groupes(groupes)[k];
    if (g.barresMesure == 0) continue;
    int32_t precedente = -1;
    for (int32_t i = 0; i < n; i++) {
      const int32_t s = e[i].indexPortee;
      if (s < g.premierePortee || s > g.dernierePortee) continue;
      // Pattern 2 marks the row of the group's first staff with 2, 3 and each later row of the
      // group with 4, 1, leaving the other two codes as they were.
      if (g.barresMesure == 2) {
        if (s == g.premierePortee) {
          e[i].codesBarreMesure[0] = 2;
          e[i].codesBarreMesure[1] = 3;
        } else {
          e[i].codesBarreMesure[0] = 4;
          e[i].codesBarreMesure[1] = 1;
        }
        continue;
      }
      // Any other pattern joins each row to the group's previous row shown in the system: the
      // later row loses codes 0 and 3, and the earlier row gets 3 for codes 1 and 2.
      if (s > g.premierePortee && precedente >= 0) {
        e[i].codesBarreMesure[0] = 0;
        e[i].codesBarreMesure[3] = 0;
        e[precedente].codesBarreMesure[1] = 3;
        e[precedente].codesBarreMesure[2] = 3;
      }
      // A row that is the system's last, or shows the group's last staff, never becomes the one a
      // later row joins to.
      if (i != n - 1 && s != g.dernierePortee) precedente = i;
    }
  }
}

// Compares the group's first staff directly; the next two queries map the group's last staff
// through the merged-staff conversion before comparing.
bool IsPremierePorteeAccolade(Portee** staff) {
  if (!staff || !(*staff)->partition) return false;
  Handle groupes = (*(*staff)->partition)->partGroups;
  const int16_t n = GetNbPartGroups(groupes);
  for (int16_t k = 0; k < n; k++) {
    const PartGroup& g = Groupes(groupes)[k];
    if (g.type == kPartGroupAccolade && g.premierePortee == (*staff)->index) return true;
  }
  return false;
}

bool IsDernierePorteeAccolade(Portee** staff) {
  if (!staff || !(*staff)->partition) return false;
  Partition** score = (*staff)->partition;
  const int16_t n = GetNbPartGroups((*score)->partGroups);
  for (int16_t k = 0; k < n; k++) {
    const PartGroup g = Groupes((*score)->partGroups)[k];
    if (g.type != kPartGroupAccolade) continue;
    if (CvtIndexPorteeEnIndexPorteeFinFusion(score, g.dernierePortee) == (*staff)->index) return true;
  }
  return false;
}

bool IsPorteeInAccolade(Portee** staff) {
  if (!staff || !(*staff)->partition) return false;
  Partition** score = (*staff)->partition;
  const int16_t n = GetNbPartGroups((*score)->partGroups);
  const int16_t i = (*staff)->index;
  for (int16_t k = 0; k < n; k++) {
    const PartGroup g = Groupes((*score)->partGroups)[k];
    if (g.type != kPartGroupAccolade) continue;
    if (g.premierePortee <= i && i <= CvtIndexPorteeEnIndexPorteeFinFusion(score, g.dernierePortee)) return true;
  }
  return false;
}
