/*
 * Keeps a staff's chord diagrams as a handle of DiagrammeAccord records that grows one record at a
 * time, so the count is the handle size divided by the record size. Sealing feeds a diagram's
 * defining fields, byte by byte, between BeginScellement and EndScellement and returns what
 * EndScellement gives. The edited record and the stored definition seal the same chord fields and
 * dot list, but differ in how their string marks are sealed and in how many dots they hold.
 * Lookups return indexes, or -1 when nothing matches. Adding a diagram makes its name unique
 * against the staff's list first.
 */
#include "model/DiagrammesAccord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/Necks.h"
#include "model/Portee.h"
#include "system/Handles.h"
#include "system/Scellement.h"
#include "system/Strings.h"

namespace {

DiagrammeAccord* Diagrammes(Handle h) { return reinterpret_cast<DiagrammeAccord*>(*h); }

// 16-bit values are sealed low byte first, the order of the hosts on which
// the stored ids were computed, so that ids read from documents are found.
void Scelle16(int32_t v) {
  const uint8_t b[2] = {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)};
  AddScellement(b, 2);
}
void Scelle8(int32_t v) {
  const uint8_t b = uint8_t(v & 0xFF);
  AddScellement(&b, 1);
}

// The sealed values the two kinds of diagram share, up to the string marks.
void ScelleDefinition(const DefAccord& d) {
  // Only the low 16 bits of the neck are sealed, so a neck of -1 seals as 0xFFFF.
  Scelle16(d.neck & 0xFFFF);
  Scelle8(d.fondamentale);
  Scelle8(d.alterationFondamentale);
  Scelle16(d.tierce);
  Scelle16(d.septieme);
  Scelle16(d.quinte);
  Scelle16(d.neuvieme);
  Scelle8(d.nomPropre);
}

// The base fret and the raw count are sealed even when the count is out of range, so a count of 20
// seals differently from the clamped count of dots that follow.
void ScellePoints(uint8_t baseFret, int8_t count, const PointDiagramme* points, int max) {
  Scelle8(baseFret);
  Scelle8(count);
  // A count beyond the record's room seals only the dots it holds.
  const int n = count < 0 ? 0 : count > max ? max : count;
  for (int i = 0; i < n; i++) {
    Scelle8(points[i].caseManche);
    Scelle8(points[i].premiereCorde);
    Scelle8(points[i].derniereCorde);
  }
}

}  // namespace

int32_t GetNbDiagrammesAccords(Handle diagrams) {
  return diagrams ? int32_t(GetHandleSize(diagrams) / Size(sizeof(DiagrammeAccord))) : 0;
}

int32_t CreeAccord(Handle* diagrams) {
  if (!diagrams) return -1;
  // The list is created empty on first use.
  if (!*diagrams) *diagrams = NewHandleClear(0);
  if (!*diagrams) return -1;
  const int32_t n = GetNbDiagrammesAccords(*diagrams);
  if (!RetailleHandle(*diagrams, Size(n + 1) * Size(sizeof(DiagrammeAccord)))) return -1;
  DiagrammeAccord& d = Diagrammes(*diagrams)[n];
  // A new record is zero-filled, then given its non-zero defaults: 2 for the seventh and ninth,
  // and base fret 1.
  std::memset(&d, 0, sizeof d);
  d.accord.septieme = 2;
  d.accord.neuvieme = 2;
  d.caseBase = 1;
  return n;
}

void DisposeAccords(Handle* diagrams) {
  if (diagrams) LibereHandle(diagrams);
}

int16_t GetNbCordesDiagrammeAccord(const DiagrammeAccord* diagram) {
  if (!diagram) return 6;
  const int16_t n = GetNbCordesNeck(diagram->accord.neck);
  return n < 0 ? 6 : n;
}

uint32_t ScelleDiagrammeEditeAccord(const DiagrammeAccord* diagram) {
  BeginScellement();
  if (diagram) {
    ScelleDefinition(diagram->accord);
    // The whole string-mark array is sealed, including bytes after a terminator, while a
    // definition seals only up to its first NUL.
    AddScellement(diagram->cordes, sizeof diagram->cordes);
    ScellePoints(diagram->caseBase, diagram->nbPoints, diagram->points, kNbPointsDiagramme);
  }
  return EndScellement();
}

uint32_t ScelleDiagrammeAccord(const DefDiagrammeAccord* definition) {
  BeginScellement();
  if (definition) {
    ScelleDefinition(definition->accord);
    AddScellement(definition->cordes, uint32_t(strnlen(definition->cordes, sizeof definition->cordes)));
    ScellePoints(definition->caseBase, definition->nbPoints, definition->points, kNbPointsDefDiagramme);
  }
  return EndScellement();
}

int32_t RechercheDiagrammeAccordParIdUnique(Handle diagrams, uint32_t id) {
  const int32_t n = GetNbDiagrammesAccords(diagrams);
  for (int32_t i = 0; i < n; i++)
    if (Diagrammes(diagrams)[i].idUnique == id) return i;
  return -1;
}

int32_t CvtNomAccordEnIndexDiagrammePortee(Portee** staff, const DefAccord* chord) {
  if (!staff || !chord) return -1;
  Handle h = (*staff)->diagrammesCustoms;
  const int32_t n = GetNbDiagrammesAccords(h);
  for (int32_t i = 0; i < n; i++) {
    const DiagrammeAccord& d = reinterpret_cast<const DiagrammeAccord*>(*h)[i];
    // The comparison is bounded by the field size, so a name filling the whole field with no NUL
    // still compares.
    if (std::strncmp(d.accord.nom, chord->nom, sizeof d.accord.nom) != 0) continue;
    // A definition neck of -1 matches any neck, and the first diagram with the same name wins.
    if (chord->neck == -1 || d.accord.neck == chord->neck) return i;
  }
  return -1;
}

int32_t AjouteDiagrammeAccordPortee(Portee** staff, const DiagrammeAccord* diagram) {
  if (!staff || !diagram) return -1;
  DiagrammeAccord d = *diagram;
  if (CvtNomAccordEnIndexDiagrammePortee(staff, &d.accord) >= 0) {
    char base[sizeof d.accord.nom];
    strnzcpy(base, diagram->accord.nom, sizeof base);
    // Suffixes "(1)", "(2)", ... are tried until a name is free; if none is free, the last name
    // tried is kept.
    for (int32_t n = 1; n < 100000; n++) {
      char suffixe[16];
      const int lg = std::snprintf(suffixe, sizeof suffixe, "(%d)", int(n));
      // The number always fits: the name gives way to it.
      const size_t garde = std::min(std::strlen(base), sizeof d.accord.nom - 1 - size_t(lg));
      std::snprintf(d.accord.nom, sizeof d.accord.nom, "%.*s%s", int(garde), base, suffixe);
      if (CvtNomAccordEnIndexDiagrammePortee(staff, &d.accord) < 0) break;
    }
  }
  // The name is settled before the list grows, and the copy is written into the new slot only
  // after the handle has been resized.
  const int32_t index = CreeAccord(&(*staff)->diagrammesCustoms);
  if (index < 0) return -1;
  Diagrammes((*staff)->diagrammesCustoms)[index] = d;
  return index;
}

// Diagrams are not derived from played notes: no fingering makes one.
DiagrammeAccord* AjouteDiagrammeParDoigte(Portee**, const NoteAnalyse*, int16_t) { return nullptr; }

DiagrammeAccord* RechercheDiagrammeParDoigte(Portee** staff, const NoteAnalyse* notes, bool enabled, int16_t option) {
  // The result is always null, whether or not the search is enabled.
  return enabled ? AjouteDiagrammeParDoigte(staff, notes, option) : nullptr;
}

int16_t RecherchePremiereCaseDiagrammeAccord(const DiagrammeAccord* diagram, int16_t string) {
  if (!diagram) return 0;
  // A string marked X or x is muted and returns -1 before any dot is looked at.
  if (string >= 0 && string < int16_t(sizeof diagram->cordes) &&
      (diagram->cordes[string] == 'X' || diagram->cordes[string] == 'x'))
    return -1;
  const int n = diagram->nbPoints < 0                    ? 0
                : diagram->nbPoints > kNbPointsDiagramme ? kNbPointsDiagramme
                                                         : diagram->nbPoints;
  bool trouve = false;
  int16_t haute = 0;
  for (int i = 0; i < n; i++) {
    const PointDiagramme& p = diagram->points[i];
    if (string < p.premiereCorde || string > p.derniereCorde) continue;
    // A barre covers every string from premiereCorde to derniereCorde. The highest fret among the
    // dots covering the string wins.
    if (!trouve || p.caseManche > haute) haute = p.caseManche;
    trouve = true;
  }
  // The fret is offset by the base fret: caseBase 5 with a dot at caseManche 2 gives 7.
  return trouve ? int16_t(haute + diagram->caseBase) : 0;
}
