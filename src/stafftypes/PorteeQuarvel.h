#pragma once
// The standard five-line staff (type 0) and drums on a standard staff (type
// 8). The installers, the staff-line flags and the time-signature texts the
// model asks for are declared in stafftypes/ServicesTypesPortee.h.
#include <cstdint>
#include <vector>

struct ContexteDessin;

#include "system/BigRect.h"

#include "model/VecteursPortee.h"
#include "notation/BarresMesure.h"
#include "stafftypes/ServicesTypesPortee.h"

struct Clef;
struct Tonalite;

// A time signature drawn without a right limit.
constexpr int32_t kSansLimiteDroite = INT32_MIN;

// Draws a key signature at x (naturals for what `previous`, when given,
// drops, as the key's naturals mode asks); `extra` is added to each sign's
// advance. Returns the x after it, x itself when nothing was drawn.
int16_t TraceTonalite(const ContexteDessin& dc, Portee** staff, const Tonalite* previous, const Tonalite* key,
                      const Clef* clef, int16_t x, int16_t extra);
int16_t TraceTonalite(Portee** staff, const Tonalite* previous, const Tonalite* key, const Clef* clef, int16_t x,
                      int16_t extra);
// Draws the clef and/or the key at x; returns the x after them. drawClef is
// 0 for no clef, 1 for a line's clef, kCleChangement for a change within a
// line (drawn smaller).
constexpr uint8_t kCleChangement = 2;
// The size of such a clef, as a share of the staff's.
constexpr float kTailleCleChangement = 0.75f;
int16_t TraceTonaliteArmature(const ContexteDessin& dc, Portee** staff, const Tonalite* previous, const Tonalite* key,
                              const Clef* clef, int16_t x, int16_t extra, uint8_t drawClef, uint8_t drawKey);
int16_t TraceTonaliteArmature(Portee** staff, const Tonalite* previous, const Tonalite* key, const Clef* clef,
                              int16_t x, int16_t extra, uint8_t drawClef, uint8_t drawKey);
// Draws a time signature from x on the middle line y, right-aligned before
// rightLimit when x lies left of it; returns the x after it.
int16_t TraceDivisionTemps(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t y, int32_t rightLimit,
                           const DivisionTemporelle* division);
int16_t TraceDivisionTemps(Portee** staff, int16_t x, int16_t y, int32_t rightLimit,
                           const DivisionTemporelle* division);
// The standard slots that the tablature staff and record fall back on: the
// staff's metrics (slot 0), a note's y on the screen and the ribbon with the
// bar's clef (slots 3 and 4), the ribbon to a note (6), the staff lines
// (slot 1), the line-start header (2), the notes (7) and a note's ribbon
// rectangle (12).
void InitPorteeStd(Portee** staff);
int16_t VectNoteToEcrCleSol(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags);
int16_t VectNoteToRubanCleSol(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags);
int16_t VectRuban2NoteCleSol(Portee** staff, int32_t tick, int32_t y, int16_t* note);
void TraceFondPorteeQuarvel(const ContexteDessin& dc, Portee** staff, const Rect* staffRect, int16_t headerEnd,
                            const Rect* clip, int32_t tick, uint8_t startLine);
void VectTraceArmatureStd(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect* clip, int32_t tick,
                          uint8_t withTime);
int32_t VectTraceNotesStd(const ContexteDessin& dc, Portee** staff, int16_t x, uint16_t xRef, Signe* signs,
                          int32_t tick, int32_t first, int32_t count, int16_t bar, int16_t graceIndex,
                          uint8_t proportional);
int16_t VectCvtIndexNoteEnAireRubanStd(Portee** staff, int32_t index, BigRect* out);
// The pass of a bar that opens the next system, made at this staff's right
// end: only its bar line belongs here; its header opens the next system.
bool OuvreSystemeSuivant(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x);
bool OuvreSystemeSuivant(Portee** staff, int16_t bar, int16_t x);
// Which ruptures the pass of a bar at x draws: at a system's end those that
// close it, at the next system's start the others, else every one.
PassageRuptures PassageRupturesBarre(Portee** staff, int16_t bar, int16_t x);
// The bar pass of standard staves (slot 8), its lines over the staff's own
// placed ends.
int16_t TraceBarreMesureQuarvel(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, int16_t clipTop,
                                uint8_t drawLine, uint8_t option);
// The same pass with the lines over `lignes`: a tablature band's pass draws
// the notation over it this way, down to the notation's bottom line.
int16_t TraceBarreMesureNotation(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, uint8_t drawLine,
                                 uint8_t option, LignesBarre lignes);
// A clef change stands small before its bar line. The room it takes there,
// the same on every staff of the score (the bar lines of joined staves stay
// one line): the widest of the staves of this type that show a clef change
// at the bar, 0 when none does.
int32_t LargeurCleAvantBarre(const ContexteDessin& dc, Partition** score, int16_t bar);
int32_t LargeurCleAvantBarre(Partition** score, int16_t bar);
// The bar opens the next system and the courtesy signs after this staff's
// system begin with a clef: the system's closing line and repeats are drawn
// after that clef, by the courtesy pass with the option below, not at the
// system's right edge.
bool BarreApresCleRappel(Portee** staff, int16_t bar);
constexpr uint8_t kBarreApresCleRappel = 2;
// The bar slot's option for the courtesy signs after a system when the page
// setup asks for no courtesy clefs: as kBarreSignesSeuls (the bar's header
// signs alone, as a bar that opens no line: without its number, its bar
// lines, and the room its row keeps for a line's start and its header), and
// without the bar's clef changes.
constexpr uint8_t kBarreSignesSeulsSansCle = 3;
// The bar pass draws the courtesy signs after a system (with or without the
// bar's clef changes).
constexpr bool SignesSeuls(uint8_t option) { return option == kBarreSignesSeuls || option == kBarreSignesSeulsSansCle; }
// Stems that a loaded file left to the staff (notes without the `stated`
// flag bit): a chord points away from its head farthest from the middle line
// (down on a tie), a beamed run takes one direction for all its chords, and
// where merged voices share a bar the first voice stems up and the second
// down, their rests moved off the middle line and clear of the other voices'
// heads and rests (a rest with the `stated` bit keeps its place). `voixPartie`, when given, holds for each staff index
// the voice of its part that the staff carries: a voice written on another staff of its part for a bar still shares
// that bar on its home staff.
struct VoixPortee {
  int32_t voix = -1;      // the voice of the part (-1 none); equal on each staff of the part it writes on
  bool domicile = false;  // the staff where the voice writes most
  // The voice's number in its part (-1 unknown). Staves merged on one staff
  // that write one voice (a drum kit's instruments) take one side: voices
  // alternate by their numbers, not by the staves that hold them.
  int32_t numero = -1;
};
void FixeSensQueuesAutomatiques(Portee** staff, uint16_t stated, const std::vector<VoixPortee>* voixPartie = nullptr);
// The same for every staff of a score; the `stated` bit is cleared after.
void FixeSensQueuesAutomatiquesPartition(Partition** score, uint16_t stated,
                                         const std::vector<VoixPortee>* voixPartie = nullptr);
