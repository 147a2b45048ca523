#pragma once
// Ruptures: bar lines, repeat signs, endings, segno and coda signs and the
// jump instructions of a score, kept in one list sorted by bar.
#include "platform/PlatformTypes.h"
#include "text/TextStyle.h"

struct Partition;

// Where a record sits in its bar.
enum : uint32_t {
  kRupturePlacementDebut = 0,  // 0 and 1: at the start of the bar
  kRupturePlacementDebut1 = 1,
  kRupturePlacementSigne = 2,  // a sign above the bar
  kRupturePlacementFin = 3,    // at the end of the bar
};

// Bar-line kinds.
enum : uint32_t {
  kBarreAucune = 0,
  kBarreGrise = 1,  // grey hairline
  kBarrePointillee = 2,
  kBarreDouble = 3,
  kBarreEpaisse = 4,
  kBarreDebutMusique = 5,
  kBarreDebutRepetition = 6,
  kBarreFinMusique = 7,
  kBarreFinRepetition = 8,
  kBarreFine = 9,
};

// Shapes a bar line read from an interchange file can take that no kind
// above has; the shape refines the nearest kind, which spacing and every
// reader of the kind keep using. Native documents always hold the plain
// shape (the field is not stored).
enum : uint8_t {
  kFormeBarreSimple = 0,
  kFormeBarreDoubleEpaisse = 1,  // on a thick bar: two heavy lines
  kFormeBarreTic = 2,            // on a thin bar: a short stroke through the top line
  kFormeBarreCourte = 3,         // on a thin bar: over the middle of the staff only
  kFormeBarrePoints = 4,         // on a dashed bar: dots
};

// Types of record.
enum : uint32_t {
  kRuptureAucune = 0,
  kRuptureFine = 1,
  kRuptureAllerMesure = 2,  // go to the bar in the parameter
  kRuptureDaCapo = 3,
  kRuptureMesureCourante = 4,  // back to the bar where the walk started
  kRuptureDalSegno = 5,
  kRuptureToCoda = 6,
  kRuptureSegno = 7,
  kRuptureCoda = 8,
  kRuptureDebutMusique = 9,
  kRuptureFinMusique = 10,
  kRuptureDebutVolta = 11,  // ending start
  kRuptureFinVolta = 12,    // ending end
  kRuptureDebutRepetition = 13,
  kRuptureFinRepetition = 14,
};

constexpr int kNbPassagesVolta = 16;
constexpr int kTailleTexteRupture = 128;
constexpr int kNbPredefRupture = 22;

struct Rupture {
  int16_t mesure;  // bar index, not below 0
  uint32_t placement;
  uint32_t barre;                   // bar-line kind
  char texte[kTailleTexteRupture];  // UTF-8 with '$' escapes, NUL-terminated
  TextStyle style;
  int16_t decalageYTexte;  // vertical text offset, 72-dpi units
  int16_t decalageXTexte;  // horizontal text offset, 72-dpi units (-2 in the ending-end preset)
  uint16_t couleur;        // colour index; 0: the staff's colours
  uint32_t type;
  int16_t parametre;                        // label of a sign, label to jump to, or a bar
  uint32_t al;                              // 1 al Coda, 2 al Fine
  uint32_t modePassage;                     // how the pass count shows and acts
  uint16_t nbPassages;                      // passes of a repeat end
  uint8_t passagesVolta[kNbPassagesVolta];  // flag i: played on pass i + 1
  int16_t compteurPassage;                  // working counter of the played-bar walk
  uint16_t derniersMots[2];                 // kept with the record
  uint8_t forme;                            // kFormeBarre*: refines the bar-line kind (imports only)
};

// The constant records offered to the user, by preset number.
extern const Rupture TabPredefRupture[kNbPredefRupture];

int16_t GetNbRuptures(Partition** score);
// Record at an index; null out of range. Not kept across list changes.
// The searches bisect the list by bar: a record's bar, placement, bar line
// or type written through this pointer outside a new record is followed by
// ClasseRuptures before the next search.
Rupture* GetRupture(Partition** score, int16_t index);

// Appends a zeroed record; its index, -1 when memory runs out.
int16_t NewRupture(Partition** score);
// Class used for sorting and for records of the same kind at a bar.
int16_t GetTypeRupture(const Rupture* rupture);
// Sorts by bar then class; where the record that was at `index` now is.
int16_t ClasseRuptures(Partition** score, int16_t index);
// Recomputes the highest bar of any record (0 without records).
void RecalculeMesureMaxRupture(Partition** score);
int16_t AjouteRupture(Partition** score, int16_t preset, int32_t time, bool snap);
int16_t AjouteRuptureEnMesure(Partition** score, int16_t preset, int16_t bar, bool atStart, bool snap);
void DeleteRupture(Partition** score, int16_t index, bool adjustMargins);
// Bars atBar .. atBar + count - 1 were deleted: their records go with the
// margins their bar lines took, later ones (and the bars that go-to-bar jumps
// name) move down; then the list is put back in shape.
void DeleteMesuresRuptures(Partition** score, int16_t atBar, int16_t count);
void ReporteRuptureFinMesureSurMesureSuivante(Partition** score, int16_t bar);
int16_t GetIndexTypeRupturePresent(Partition** score, int16_t classe, int16_t bar);
int16_t RechercheRupture(Partition** score, int16_t from, int16_t bar);
int16_t RechercheRuptureVisible(Partition** score, int16_t bar);
int16_t RechercheRuptureStrict(Partition** score, int16_t from, int16_t bar, int16_t which);
// First index >= from of a record whose own bar lies in [first, last]; -1 when none.
int16_t RechercheRuptureDesMesures(Partition** score, int16_t from, int16_t first, int16_t last);
// The bar an ending opening at `bar` runs to: the nearest ending end at or
// after it, or the bar before the next ending start, whichever comes first;
// INT32_MAX when there is neither.
int32_t MesureFinVolta(Partition** score, int16_t bar);
// The bar of the ending start nearest at or before `bar`, -1 when none.
int32_t MesureDebutVolta(Partition** score, int16_t bar);
void SetNbPassageRupture(Rupture* rupture, uint16_t n);
void SetActionParamRupture(Rupture* rupture, int16_t param);
// After any change of the list: sorts it, rebuilds the played-bar table and
// re-lays the lyrics lines; true.
bool RemetRupturesEnForme(Partition** score);
