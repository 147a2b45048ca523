#pragma once
// Areas and drawing of staff texts: the free texts with their "$" codes and
// frames, and the cells of the text lines, drawn by the lyric-line drawing.
#include "model/QrvText.h"

// Area of a text on the piano roll; a lyric cell of a hidden verse gets an
// empty area.
void CalculeAireTexteRuban(Document* document, Portee** staff, int32_t index, BigRect* out);
// Area on screen (staff offset -1: none); false when the text has none.
bool CalculeAireTexteEcran(Document* document, Portee** staff, int32_t index, int32_t staffOffset, Rect* out);
// Draws the staff's lyric cells (lyrics true) or its other texts that lie in
// from..to and meet the clip rectangle.
void AfficheTextesPortee(Portee** staff, const Rect* clip, int32_t staffOffset, int32_t from, int32_t to, bool lyrics);
// Draws one free text in its rectangle, with its "$" codes expanded.
void AfficheTexte(Portee** staff, const Rect* rect, const Texte* record);
// How far the frame of a framed free text ("$S", "$O") reaches over and
// under its words, in pixels at the destination resolution; 0 without one.
int16_t DebordCadreTexte(Portee** staff, const Texte* record);
// Draws a text holding "$(" rhythm patterns from the pen, run by run.
void DrawTextWithRhythmicPattern(const TextStyle* style, const char* text, int32_t length, const Rect* rect,
                                 float scale);
// `text` points at a "$" code whose letter may be followed by a format in
// square brackets: the date in `out` (256 bytes) by that format (the
// interface's own order without one); returns the closing ']' or `text`.
const char* ExtractDateWithFormat(const char* text, uint32_t secs, char* out);
const char* ExtractCurrentDateWithFormat(const char* text, char* out);
