#pragma once
// The staff drawing driver.
#include "notation/ServicesNotation.h"

struct ContexteDessin;

struct Partition;
struct Portee;
struct Rect;
// Beam groups of a bar: the group of a tick, numbered bar x 128 + group (a
// group starts at each beat whose boundary bit is set in the bar's grouping
// mask), and the first tick of a group (a group past the bar's last is the
// bar's end).
int32_t CvtTempsEnNumGroupeAccroche(Partition** score, int32_t tick);
int32_t CvtNumGroupeAccrocheEnTemps(Partition** score, int32_t number);

// Places the staff for drawing the bar and gives the bar's x offset; false
// when no page system holds the bar.
bool PrepareDraw(Portee** staff, int32_t bar, bool clip, int32_t* xOffset);

// What a staff's painting reads that is worked out on first need: the
// fingering of a tablature under the staff and the chord names the staff
// finds from its own notes. Called as the staff is placed, before any of it
// is painted.
void CalculePorteeAvantTrace(Portee** staff);

// Draws one staff of a system between two ticks into the current port, layer
// after layer (background and header through the staff type's slots, then
// objects, bar passes and notes, then texts). area null: the staff's own
// rectangle. plainBar gets no bar line of its own (the system's first bar);
// armatureFlag goes to the line-start slot, firstBarFlag is the first bar
// pass's draw-line flag; withHeader: the line starts with the score's header
// width; notesOnly draws no background, header or bar passes; barOption goes
// to every bar pass. Returns the staff's height on screen.
int16_t AffichePorteeBrut(const ContexteDessin& dc, Portee** staff, const Rect* area, int32_t startTick,
                          int32_t endTick, uint16_t plainBar, uint8_t armatureFlag, uint8_t firstBarFlag,
                          uint8_t withHeader, uint8_t notesOnly, uint8_t barOption);
// Only the notes (merged staves' second pass).
int16_t AfficheNotesPortee(const ContexteDessin& dc, Portee** staff, const Rect* area, int32_t startTick,
                           int32_t endTick, uint16_t plainBar, uint8_t armatureFlag, uint8_t firstBarFlag,
                           uint8_t withHeader);
// Everything but the notes: the note slot is stubbed for the call.
int16_t AffichePorteeSansNotes(const ContexteDessin& dc, Portee** staff, const Rect* area, int32_t startTick,
                               int32_t endTick, uint16_t plainBar, uint8_t armatureFlag, uint8_t firstBarFlag,
                               uint8_t withHeader, uint8_t barOption);
