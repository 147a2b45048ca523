#pragma once
// Drawing the text lines of a staff: the cells' syllables on their columns
// with the hyphens and extender lines between them and the in-text markers,
// the lines' background (guide lines and labels) and their bar lines. The
// calls of the layers below are declared in stafftypes/ServicesTypesPortee.h.
#include <cstdint>

#include "model/DonneesLigneTexte.h"
#include "platform/PlatformTypes.h"
#include "stafftypes/ServicesTypesPortee.h"

struct ContexteDessin;
struct Portee;

// TraceTiret flags.
enum : int16_t { kTiretTirets = 1, kTiretProlongation = 2, kTiretUnique = 4 };
// Hyphens between x1 and x2 (one dash per hyphen spacing of room, each
// centred in its share, or a single one at x1), or an extender line on the
// baseline from x1 to endX; nothing when the room x2 - x1 is below minRoom.
// The pen is kept.
void TraceTiret(const ContexteDessin& dc, int16_t x1, int16_t x2, int16_t endX, int16_t baseline, int16_t flags,
                int16_t dashHeight, int16_t minRoom, int16_t margin);
void TraceTiret(int16_t x1, int16_t x2, int16_t endX, int16_t baseline, int16_t flags, int16_t dashHeight,
                int16_t minRoom, int16_t margin);
// Draws the characters collected for drawing at the pen and empties them;
// the pen after them is kept as the end of the last syllable.
void DrawBuffCar(uint8_t utf8);
// A line's label at the start of a system (x, y the staff's top left); its
// rectangle is kept in the line record.
void TraceArmatureLigneTexte(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t y, int16_t line);
void TraceArmatureLigneTexte(Portee** staff, int16_t x, int16_t y, int16_t line);

// A chord name of a bar's chord-line cell and how far it rises over its row
// to stand clear of the notes under it (stems, beams, heads over the staff
// with their ledger lines, the marks over them).
struct NomAccordPlace {
  int32_t temps = 0, x = 0;        // its column's time and x from the bar's start
  int32_t gauche = 0, droite = 0;  // pixels from the bar's start; droite <= gauche: no name
  int32_t rehausse = 0;            // pixels up from the row's baseline
  int32_t haut = 0, bas = 0;       // the risen name's box, pixels from the bottom line (y down)
};
// The names of a bar's chord-line cell, one per column (at most
// kMaxTaquetsMesure), their row's baseline `base` pixels from the staff's
// bottom line (y down). Returns the column count, 0 for none. The port keeps
// the cell's text style. The names of a system share one row, as high as the
// one that rises most over its notes, in the system the pages put the bar in.
int16_t PlaceNomsAccordsMesure(const ContexteDessin& dc, Portee** staff, int16_t bar, int32_t base,
                               NomAccordPlace* noms);
int16_t PlaceNomsAccordsMesure(Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms);
// The same names, each risen over the notes under it alone.
int16_t NomsAccordsMesure(const ContexteDessin& dc, Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms);
int16_t NomsAccordsMesure(Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms);
// The rise of the highest of nc names (0 for none), and the names lifted to
// a row `rehausse` over their baseline.
int32_t RehausseNomsAccords(const NomAccordPlace* noms, int32_t nc);
void AligneNomsAccords(NomAccordPlace* noms, int32_t nc, int32_t rehausse);
