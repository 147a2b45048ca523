#pragma once
// Drawing of sound-effect objects.
#include "notation/ServicesNotation.h"

// Draws one sound-effect object in its page Rect: its icon, its name right of
// it, clipped to the Rect; a hidden object only with the guide marks.
void AfficheFX(const Portee* const* staff, const FX* record, const Rect* area);

// Draws the objects that are not hidden and whose span meets [t0, t1], on
// the page (x offset 0 or more: within the staff at that offset). Always 1.
int16_t AfficheFXsPortee(const Portee* const* staff, const Rect* clip, int32_t xOffset, int32_t t0, int32_t t1);
