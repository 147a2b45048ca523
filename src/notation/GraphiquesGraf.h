#pragma once
// Drawing of a staff's graphic objects: pictures, images and line objects.
#include "model/SGraphix.h"

struct ContexteDessin;

// Draws the graphic in the Rect (its cached image may be made).
void AfficheGraphique(const Rect* r, Graphique* graphic);
// Draws the staff's graphics without an id whose span meets [t0, t1] and
// whose Rect meets the clip. Always 1.
int16_t AfficheGraphiquesPortee(Portee** staff, const Rect* clip, int32_t xOffset, int32_t t0, int32_t t1);
// Draws one end of a line object at the point (end 0 the start, 1 the end)
// for a line along (dx, dy); an arrowhead moves the point to its base.
void DisplayExtremite(const ContexteDessin& dc, int16_t end, int16_t kind, Point* point, int32_t dx, int32_t dy,
                      int32_t pen, int32_t size);
void DisplayExtremite(int16_t end, int16_t kind, Point* point, int32_t dx, int32_t dy, int32_t pen, int32_t size);
