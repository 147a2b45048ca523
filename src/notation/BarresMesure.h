#pragma once
// Bar lines, repeat signs, endings and jump texts, and bar numbers. The
// width a bar's ruptures take, which the model reads, is declared in
// notation/ServicesNotation.h.
#include "notation/ServicesNotation.h"
#include "platform/PlatformTypes.h"

struct ContexteDessin;
struct BigRect;
struct Partition;
struct Portee;
struct Rupture;
struct Rect;

// Width in pixels of a bar-line kind: zoomed for the screen, or for the
// score's piano roll when `screen` is false; 0 for an unknown kind.
int16_t GetBarLineWidth(const ContexteDessin& dc, bool screen, Partition** score, int32_t kind);
int16_t GetBarLineWidth(bool screen, Partition** score, int32_t kind);

// The begin-of-music (thick then thin) and end-of-music (thin then thick)
// bars in `rect`, drawn when `draw`; both return their width in pixels.
int16_t AfficheBarlineDebutMusique(const Rect* rect, int16_t top, int16_t bottom, bool draw);
int16_t AfficheBarlineFinMusique(const Rect* rect, int16_t top, int16_t bottom, bool draw);
// Repeat dots at rect.left + dx, centred in the rectangle; four dots around
// its quarter lines with `four`.
void AffichePointsBarline(const Rect* rect, int16_t dx, int16_t size, int16_t gap, bool four);
// The bar line of the rupture's kind in `rect` from top to bottom (the
// rectangle's own when they are equal). Plain kinds draw only when `first`
// is clear; the others when `draw`, repeat dots always.
void AfficheBarLine(const ContexteDessin& dc, Portee** staff, const Rupture* rupture, int16_t top, int16_t bottom,
                    bool first, const Rect* rect, bool draw);
void AfficheBarLine(Portee** staff, const Rupture* rupture, int16_t top, int16_t bottom, bool first, const Rect* rect,
                    bool draw);

// Draws the rupture's text with its '$' codes at the pen (draw) or measures
// it (returns the width in pixels; 0 when drawing). With a score the text is
// measured at the score's zoom. `bracketLines` leaves the hooks of "$[" and
// "$]" to the ending brackets when the graphic mode draws them. A measure
// gives the width of the text before "$[" (72-dpi units) in *avantVolta
// when asked.
int16_t AfficheTexteRupture(Partition** score, Portee** staff, const Rupture* rupture, int16_t size, bool draw,
                            bool bracketLines, int16_t* avantVolta = nullptr);

// Whether the score's ruptures are printed on the staff.
bool IsPrintRupture(Partition** score, Portee** staff);

// The bar-line area and the text area of a rupture relative to the start of
// its bar and to the staff's base line, in screen pixels (`screen`) or on
// the piano roll; `subtract` puts an end-of-bar text left of its bar line.
// The staff may be null.
void CalculeAiresRelativesRupture(const ContexteDessin& dc, bool screen, bool subtract, Partition** score,
                                  Portee** staff, Rupture* rupture, BigRect* barArea, BigRect* textArea);
void CalculeAiresRelativesRupture(bool screen, bool subtract, Partition** score, Portee** staff, Rupture* rupture,
                                  BigRect* barArea, BigRect* textArea);
void CalculeAiresEcranRelativesRupture(Partition** score, Portee** staff, Rupture* rupture, Rect* barRect,
                                       Rect* textRect);
// The text area of a rupture on the page: its bar's start less visX, on the
// staff's base line (or the ending origin of a tablature staff).
void CalculeAireEcranRupture(Partition** score, Portee** staff, int32_t visX, Rupture* rupture, int16_t bar,
                             Rect* rect);

// How far a rupture's text (and an ending's bracket) rises over the place
// its text area gives it, to stand clear of the notes and marks under it: an
// ending over every note of its bars, a sign or a jump over the notes under
// its text. The area and `xBarre`, the x of the bar line it belongs to, are
// in the frame the staff's notes stand in at the time. Endings that follow
// one another on a line stand at one height.
int32_t LeveeRupture(const ContexteDessin& dc, Partition** score, Portee** staff, const Rupture* r, int32_t xBarre,
                     const BigRect& texte);
int32_t LeveeRupture(Partition** score, Portee** staff, const Rupture* r, int32_t xBarre, const BigRect& texte);
// The ink of a rupture over the staff as it is drawn, relative to its bar
// line and the staff's bottom line (CalculeAiresRelativesRupture's frame):
// its text area risen clear of the notes, up to an ending's bracket line.
// `finMesure` gets the bar after the last one the ink spans (the ending's
// bracket runs to its end). The rupture stands on the line of bars
// [debutLigne, finLigne).
BigRect EncreRupture(Partition** score, Portee** staff, Rupture* r, int16_t debutLigne, int16_t finLigne,
                     int16_t* finMesure);

// Draws one rupture at bar-line x and reference y: its bar line, then its text.
void AfficheUneRupture(const ContexteDessin& dc, Partition** score, Portee** staff, Rupture* rupture, int16_t x,
                       int16_t y, int16_t top, int16_t bottom, bool normal);
void AfficheUneRupture(Partition** score, Portee** staff, Rupture* rupture, int16_t x, int16_t y, int16_t top,
                       int16_t bottom, bool normal);
// Which ruptures of a bar a pass at its bar line draws. Where a system
// breaks before the bar, the bar line that closes the bar before it (end of
// bar, or at the bar's start before its clef: a double or heavy bar, a
// begin-of-music bar) ends the system, right-aligned on its last line; the
// next system opens with the forward repeats and texts alone.
enum PassageRuptures : uint8_t {
  kRupturesToutes = 0,
  kRupturesFinSysteme = 1,    // the system's end, before the bar
  kRupturesDebutSysteme = 2,  // the next system's start
};

// Whether the rupture's bar line closes the bar before its own at a system
// break: an end-of-bar one, or one set at the bar line itself that is not a
// forward repeat.
bool RuptureFermeSysteme(const Rupture* rupture);

// Where a staff's bar lines run on the page, top to bottom: the staff's own
// placed ends, or those of a pass that draws part of the staff (the
// notation over a tablature band, which stops at its bottom line; the
// band's own lines, from its strings).
struct LignesBarre {
  int16_t haut = 0;
  int16_t bas = 0;
};

// Draws every rupture of the bar on the staff; true when any rupture found
// has a bar line. `out`, when given, says whether one has a bar line at the
// end of the bar or of a kind other than the begin bars. At a system break,
// `passage` picks the ruptures of the pass; the result and `out` then speak
// of the bar lines this pass draws at the end of a system, of every one at
// the start of the next. The bar lines run over `lignes` (the overload
// without them: the staff's own).
bool AfficheRuptures(const ContexteDessin& dc, Partition** score, Portee** staff, int16_t bar, int16_t x, int16_t y,
                     bool strict, int16_t* out, PassageRuptures passage, LignesBarre lignes);
bool AfficheRuptures(Partition** score, Portee** staff, int16_t bar, int16_t x, int16_t y, bool strict, int16_t* out,
                     PassageRuptures passage = kRupturesToutes);

// Places the texts of the ruptures at the bar and of the same end-of-bar
// class as the rupture at `index` one above the other.
void AutoPositionRupture(Partition** score, int16_t index);

// The ending brackets of a staff over the ticks from..to; every x moves by
// `offset`.
void AfficheLignesPartRuptures(Portee** staff, const Rect* area, int32_t visX, int32_t offset, int32_t from,
                               int32_t to);
// One ending bracket from the rupture at startIndex to the one at endIndex
// (-1: open at that side).
void TraceLignesPartRuptures(Partition** score, Portee** staff, int32_t visX, int32_t offset, int16_t startIndex,
                             int16_t endIndex);

// Bar numbers: the line of the numbers below the staff top (from a zoomed
// y), and the number of a bar drawn at its bar line when it is due, over
// the bar line's top `haut` (the overload without it: the staff's own).
void SetLigneNumMesure(Portee** staff, int16_t y);
void AfficheNumeroMesure(const ContexteDessin& dc, Portee** staff, int16_t x, int32_t bar, int16_t haut);
void AfficheNumeroMesure(Portee** staff, int16_t x, int32_t bar);
// Whether the staff writes a bar's number (debutSysteme: the bar opens a
// system), and where its numbers stand, in zoomed pixels from its bottom
// line (baseLine: the bottom line's height in the staff's frame).
bool NumeroMesureAffiche(Portee** staff, int32_t bar, bool debutSysteme);
void EtendueNumerosMesure(Portee** staff, int32_t baseLine, int32_t* haut, int32_t* bas);
// The text of a shown bar number v (> 0): digits, or letters A..Z, AA...
// (bijective base 26), after the prefix character when there is one. dst
// holds at least 16 bytes.
void TexteNumeroMesure(int32_t v, bool digits, uint8_t prefix, char* dst);
