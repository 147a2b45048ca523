#pragma once
// The staff's chord-name line as the importers fill it: set up once, then one
// name into the cell of the column nearest the name's time.
#include <cstdint>
#include <string>

struct Portee;

// Shows the chord line at a height of y eighths of a staff space from the
// bottom line (negative above it; the names' ascent in 72-dpi points), cut in
// 16 columns a bar. A staff whose line is shown already keeps it.
void PrepareLigneAccords(Portee** staff, float y, int32_t ascent);
// The name into the chord-line cell of the column nearest the time; false
// when no cell takes it.
bool NomDansLigneAccords(Portee** staff, int32_t time, const std::string& name);
