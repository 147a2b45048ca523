/*
 * Draws the signs that join staves and places part groups at a system's left. Braces are filled
 * polygons built from two sampled cubic arcs per half. Brackets are a painted bar (or a curve on
 * the right side) with hooks drawn through `cspline`, and sub-brackets are pen lines.
 * `CalculeAirePartGroupEcran` turns a group's first and last staves, moved to the heads of their
 * fused groups and narrowed to the staves a system lists, into a screen rectangle.
 * `DrawPartGroupSystem` calls it for each group, draws the sign by type and then sets the name
 * left of both the sign and the staves' names. Every coordinate given to the port is saturated to
 * 16 bits.
 */
#include "notation/Accolades.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ModeAffichage.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "system/Strings.h"
#include "text/TextBox.h"

namespace {

// Curves are drawn as smooth paths here, never as the old dotted variant.
constexpr bool kCourbesBezier = true;

void Courbe(const ContexteDessin& dc, const SplinePoint* points, int32_t count) {
  // Antialiased only when the preference's `traitsAntialias` is set.
  cspline(dc.pref->traitsAntialias != 0, points, count, 6.0f);
}

float F(int32_t v) { return float(v); }

// One half of a brace as a filled outline: a centre line from the end at
// (r, y0) to the tip at (l, m), two cubic arcs meeting in the vertical middle
// of the half, with an engraved brace's weight: thin at the end and the tip,
// thickest between them. `miroir` draws it facing left.
void DemiAccolade(int32_t l, int32_t r, int32_t y0, int32_t m, float epais, bool miroir) {
  struct Pt {
    float x, y;
  };
  const float w = F(r - l), h = F(m - y0);
  auto bezier = [](Pt a, Pt b, Pt c, Pt d, float t) {
    const float u = 1.0f - t;
    const float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
    return Pt{k0 * a.x + k1 * b.x + k2 * c.x + k3 * d.x, k0 * a.y + k1 * b.y + k2 * c.y + k3 * d.y};
  };
  // The arcs in the unit square: x from the tip (0) to the end (1), y from
  // the end (0) to the tip (1).
  const Pt arcs[2][4] = {{{1.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.2f}, {0.5f, 0.5f}},
                         {{0.5f, 0.5f}, {0.5f, 0.8f}, {0.5f, 1.0f}, {0.0f, 1.0f}}};
  // Each arc is sampled at 25 values of t. The second arc skips t = 0 because it starts where the
  // first ends, at (0.5, 0.5), so the centre line holds 2 × 24 + 1 = 49 points.
  constexpr int kPas = 24;
  Pt centre[2 * kPas + 1];
  for (int a = 0, n = 0; a < 2; a++)
    for (int i = a == 0 ? 0 : 1; i <= kPas; i++)
      centre[n++] = bezier(arcs[a][0], arcs[a][1], arcs[a][2], arcs[a][3], F(i) / kPas);
  // Maps the unit square onto the half. For the lower half y0 is the bottom and h is negative, so
  // the same arcs flip vertically. `miroir` reflects x to l + r − x, about the rectangle's
  // vertical middle.
  auto versPage = [&](Pt p) {
    const float x = F(l) + p.x * w;
    return Pt{miroir ? F(l + r) - x : x, F(y0) + p.y * h};
  };
  constexpr int kN = 2 * kPas + 1;
  Pt bord[2][kN];
  for (int i = 0; i < kN; i++) {
    // The tangent comes from the two neighbouring points, or one-sided at either end. The outline
    // is offset along its normal (−dy, dx) by the half weight.
    const Pt a = versPage(centre[i > 0 ? i - 1 : 0]), b = versPage(centre[i < kN - 1 ? i + 1 : kN - 1]);
    const Pt c = versPage(centre[i]);
    float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f) dx /= len, dy /= len;
    // Thin ends, full weight around the middle of the half.
    const float s = F(i) / F(kN - 1);
    // The half weight runs from 0.06 × epais at both ends to 0.5 × epais at s = 0.5. For example,
    // epais 10 gives 0.6 at the end and tip and 5 in the middle.
    const float demi = 0.5f * epais * (0.12f + 0.88f * std::sin(3.14159265f * s));
    bord[0][i] = {c.x - dy * demi, c.y + dx * demi};
    bord[1][i] = {c.x + dy * demi, c.y - dx * demi};
  }
  PolyHandle poly = OpenPoly();
  // The outline goes forward along one edge and back along the other, then closes on its first
  // point.
  MoveTo(Sature16(std::lround(bord[0][0].x)), Sature16(std::lround(bord[0][0].y)));
  for (int i = 1; i < kN; i++) LineTo(Sature16(std::lround(bord[0][i].x)), Sature16(std::lround(bord[0][i].y)));
  for (int i = kN - 1; i >= 0; i--) LineTo(Sature16(std::lround(bord[1][i].x)), Sature16(std::lround(bord[1][i].y)));
  LineTo(Sature16(std::lround(bord[0][0].x)), Sature16(std::lround(bord[0][0].y)));
  ClosePoly();
  // Nothing is painted when no polygon was made.
  if (!poly) return;
  PaintPoly(poly);
  KillPoly(poly);
}

// A brace's weight grows with its height, as an engraved brace is one figure
// scaled to the staves it joins; `p` (the pen of a drawn brace) sets a floor.
void Accolade(const Rect* rect, int32_t p, int32_t, bool miroir) {
  if (!rect) return;
  const int32_t l = rect->left, r = rect->right, t = rect->top, b = rect->bottom;
  if (b <= t || r <= l) return;
  // Both halves end at this middle row, so their tips meet there.
  const int32_t m = (t + b) / 2;
  // For example, a rectangle 220 high with p = 8 gives max(10, 2) = 10.
  const float epais = std::max(F(b - t) / 22.0f, F(p) / 4.0f);
  DemiAccolade(l, r, t, m, epais, miroir);
  DemiAccolade(l, r, b, m, epais, miroir);
}

// The bracket's figure; `miroir` draws it for the right-hand side, reflected
// about the rectangle's right edge moved left as the left one moves right.
void Crochet(const ContexteDessin& dc, const Rect* rect, bool haut, bool bas, int32_t w, int32_t h, bool miroir) {
  if (!rect) return;
  const int32_t dx = dc.Zoom(2);
  const int32_t bord = miroir ? rect->right - dx : rect->left + dx;
  // With `miroir`, every x is reflected about `bord`: v becomes 2 × bord − v.
  auto x = [&](int32_t v) { return miroir ? 2 * bord - v : v; };
  const int32_t l = bord;
  int32_t t = rect->top, b = rect->bottom;
  // k is the hook's final width and scales with the thickness factor w. e0 lifts the hooks above
  // the top and below the bottom.
  const int32_t k = dc.Zoom(25 * w) / 10;
  const int32_t e0 = dc.Zoom(25) / 10;
  const int32_t d = kCourbesBezier ? 0 : k / 20;
  const int32_t e = kCourbesBezier ? dc.Zoom(25 * w) / 200 - k / 20 : -k / 20;
  const int32_t mince = dc.Zoom(6 * w) / 10, moyen = dc.Zoom(17 * w) / 10;
  if (haut) {
    // The hook runs from its tip, h + 4 beyond the edge and 4 above, through a medium-width point
    // to the bar's width at the bar.
    const SplinePoint pts[3] = {{F(x(l + dc.Zoom(h + 4))), F(t - e0 - dc.Zoom(4)), F(mince)},
                                {F(x(l + dc.Zoom(h + 2))), F(t - e0 - dc.Zoom(2)), F(moyen)},
                                {F(x(l + e)), F(t - e0 + k / 20), F(k)}};
    Courbe(dc, pts, 3);
  } else {
    // Without a hook, the bar stops 3 short of that end.
    t += dc.Zoom(3);
  }
  if (!bas) b -= dc.Zoom(3);
  const int32_t decale = dc.Zoom(25 * w) / 200;
  // For example, with k = 5 and decale = 0 the bar spans l to l + 2. When k reaches 10 the right
  // edge is l + 1 and the left edge moves out by k/10.
  const int32_t gauche = l - k / 10 + decale;
  const int32_t droite = l + (k < 10 ? 2 : 1) + decale;
  // The bar runs e0 past the top and bottom, less k/20, so it meets the hooks' wide ends.
  const int32_t dessus = t - e0 + k / 20 - d, dessous = b + e0 + 1 - k / 20 + d;
  if (!miroir) {
    const Rect barre{Sature16(dessus), Sature16(gauche), Sature16(dessous), Sature16(droite)};
    PaintRect(&barre);
  } else {
    // On the right the bar is a line of the bar's width drawn as a curve.
    const float milieu = F(x(gauche) + x(droite)) / 2.0f;
    const float large = F(std::max(droite - gauche, int32_t(1)));
    const SplinePoint pts[3] = {
        {milieu, F(dessus), large}, {milieu, F(dessus + dessous) / 2.0f, large}, {milieu, F(dessous), large}};
    Courbe(dc, pts, 3);
  }
  if (bas) {
    const SplinePoint pts[3] = {{F(x(l + dc.Zoom(h + 4))), F(b + e0 + dc.Zoom(4)), F(mince)},
                                {F(x(l + dc.Zoom(h + 2))), F(b + e0 + dc.Zoom(2)), F(moyen)},
                                {F(x(l + e)), F(b + e0 - k / 20), F(k)}};
    Courbe(dc, pts, 3);
  }
}

}  // namespace

// The shape value q reaches `Accolade` but not the figure.
void DrawAccolade(const Rect* rect, int32_t p, int32_t q) { Accolade(rect, p, q, false); }
void DrawAccoladeInverse(const Rect* rect, int32_t p, int32_t q) { Accolade(rect, p, q, true); }

void DrawBracket(const ContexteDessin& dc, const Rect* rect, bool topHook, bool bottomHook, int32_t thickness,
                 int32_t hook) {
  Crochet(dc, rect, topHook, bottomHook, thickness, hook, false);
}
// Without a context, the request's drawing context is used.
void DrawBracket(const Rect* rect, bool topHook, bool bottomHook, int32_t thickness, int32_t hook) {
  DrawBracket(ContexteDessinRequete(), rect, topHook, bottomHook, thickness, hook);
}

void DrawBracketInverse(const ContexteDessin& dc, const Rect* rect, bool topHook, bool bottomHook, int32_t thickness,
                        int32_t hook) {
  Crochet(dc, rect, topHook, bottomHook, thickness, hook, true);
}
void DrawBracketInverse(const Rect* rect, bool topHook, bool bottomHook, int32_t thickness, int32_t hook) {
  DrawBracketInverse(ContexteDessinRequete(), rect, topHook, bottomHook, thickness, hook);
}

void DrawSubBracket(const Rect* rect) {
  if (!rect) return;
  // The pen width is a value at 288 dpi scaled to the destination: at 144 dpi it is halved.
  const int16_t s = int16_t(LMulDiv(kMGEpaisseurSousCrochet, GetDpiDest(), 288));
  PenSize(s, s);
  // QuickDraw's pen hangs below its point, so raising both lines by half the pen centres them on
  // the top and bottom edges.
  const int16_t haut = Sature16(int32_t(rect->top) - s / 2), bas = Sature16(int32_t(rect->bottom) - s / 2);
  MoveTo(rect->right, haut);
  LineTo(rect->left, haut);
  LineTo(rect->left, bas);
  LineTo(rect->right, bas);
  PenNormal();
}

int16_t CalculeAirePartGroupEcran(Document* document, const Systeme* system, int16_t index, Rect* out) {
  if (!out) return 0;
  *out = Rect{0, 0, 0, 0};
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return 0;
  Handle groupes = (*score)->partGroups;
  if (index < 0 || index >= GetNbPartGroups(groupes)) return 0;
  const PartGroup g = reinterpret_cast<const PartGroup*>(*groupes)[index];
  // Both ends count from the first staff of their fused group.
  int16_t premiere = CvtIndexPorteeEnIndexPorteeDebutFusion(score, g.premierePortee);
  int16_t derniere = CvtIndexPorteeEnIndexPorteeDebutFusion(score, g.dernierePortee);
  int32_t droite;
  if (system) {
    droite = system->rectDessin.left;
  } else {
    droite = int32_t(document->valeurGaucheMiseEnPage) + (*score)->margeGaucheEcran +
             (Requete().pref.gouttiereLarge ? 24 : 12);
  }
  if (system && system->portees) {
    const int32_t n = int32_t(GetHandleSize(system->portees) / Size(sizeof(PorteeSysteme)));
    const PorteeSysteme* e = reinterpret_cast<const PorteeSysteme*>(*system->portees);
    int16_t vuePremiere = -1, vueDerniere = -1;
    // Only the system's staves inside the group count. The first and last of them, in the list's
    // order, become the group's ends.
    for (int32_t i = 0; i < n; i++) {
      const int16_t s = int16_t(e[i].indexPortee);
      if (s < premiere || s > derniere) continue;
      if (vuePremiere < 0) vuePremiere = s;
      vueDerniere = s;
    }
    if (vuePremiere < 0 || vuePremiere < premiere) return 0;
    premiere = vuePremiere;
    derniere = vueDerniere;
  }
  // A group of one staff is drawn only when the group allows it.
  if (derniere < premiere || (premiere == derniere && !g.uneSeulePorteePermise)) return 0;
  if (premiere < 0 || derniere >= (*score)->nbPortees) return 0;
  // The staves stand where the system's placement put them: a page's part
  // groups are drawn while it holds (layout/TracePage.cpp).
  Portee** haut = (*score)->portees[premiere];
  Portee** bas = (*score)->portees[derniere];
  const bool plusieurs = derniere > premiere;
  // A brace is 10 wide over several staves and 5 over one; other signs are 4 wide. The sign's
  // right edge is `droite`.
  int32_t largeur = g.type == kPartGroupAccolade ? (plusieurs ? Zoom(10) : Zoom(10) / 2) : Zoom(4);
  int32_t gauche = droite - largeur;
  // A tablature's strings count as its lines.
  int32_t top = CalculePosLigneEcranBarreMesure(haut, 1), bottom = CalculePosLigneEcranBarreMesure(bas, 2);
  // A sub-bracket only moves its left edge out by the indent, so it widens. Other signs shift
  // whole, and they grow vertically only over several staves.
  if (g.type != kPartGroupSousCrochet) {
    gauche -= Zoom(g.retrait);
    droite -= Zoom(g.retrait);
    if (plusieurs) {
      top -= Zoom(g.extensionHaut);
      bottom += Zoom(g.extensionBas);
    }
  } else {
    gauche -= Zoom(g.retrait);
  }
  // Clamped to ±32767 rather than wrapped, so distant staves keep the rectangle's order.
  auto borne = [](int32_t v) { return int16_t(v < -32767 ? -32767 : v > 32767 ? 32767 : v); };
  *out = Rect{borne(top), borne(gauche), borne(bottom), borne(droite)};
  return 1;
}

void DrawPartGroupSystem(const ContexteDessin& dc, Document* document, const Rect*, const Systeme* system) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return;
  const int16_t n = GetNbPartGroups((*score)->partGroups);
  for (int16_t k = 0; k < n; k++) {
    Rect aire;
    if (!CalculeAirePartGroupEcran(document, system, k, &aire)) continue;
    // A copy: drawing may move the list's memory.
    const PartGroup g = reinterpret_cast<const PartGroup*>(*(*score)->partGroups)[k];
    ForeColor(blackColor);
    switch (g.type) {
      case kPartGroupAccolade: DrawAccolade(&aire, dc.Zoom(kMGLargeurAccolade), dc.Zoom(kMGFormeAccolade)); break;
      // Types 1 to 4 are brackets: types 1 and 2 hook at the top, 1 and 3 at the bottom, and 4 has
      // no hook.
      case 1:
      case 2:
      case 3:
      case 4:
        DrawBracket(dc, &aire, g.type == 1 || g.type == 2, g.type == 1 || g.type == 3, kMGEpaisseurCrochet,
                    kMGLongueurCrochet);
        break;
      case 5:
        // The grey fill shows on screen only: never when printing, and in page mode only while the
        // document's first screen button is on.
        if (!IsModeImpressionPartition(score) && (!IsModePagePartition(score) || document->boutonsEcran[0])) {
          SetForeColor(247);
          PaintRect(&aire);
          ForeColor(blackColor);
        }
        break;
      case kPartGroupSousCrochet: DrawSubBracket(&aire); break;
      default: break;
    }
    PenNormal();
    // The full name goes on the score's first system or when there is no system; otherwise the
    // abbreviation is used.
    const bool complet = !system || system->premierSystemePartition;
    const char* texte = complet ? g.nom : g.abrege;
    const int32_t longueur = int32_t(strnlen(texte, sizeof g.nom));
    if (longueur == 0) continue;
    const TextStyle style = complet ? g.styleNom : g.styleAbrege;
    const int16_t dx = complet ? g.valeursNom[0] : g.valeursAbrege[0];
    const int16_t dy = complet ? g.valeursNom[1] : g.valeursAbrege[1];
    const int16_t angle = complet ? g.valeurNom : g.valeurAbrege;
    uint16_t largeur = 0, hauteur = 0;
    TextBoxStyleSize(texte, longueur, &style, &largeur, &hauteur, 1);
    // The group's name stands left of its staves' names, not over them.
    int32_t droite = int32_t(aire.left) + dc.Zoom(int32_t(dx) - 6);
    if (system && system->portees) {
      const int32_t nb = int32_t(GetHandleSize(system->portees) / Size(sizeof(PorteeSysteme)));
      for (int32_t i = 0; i < nb; i++) {
        const PorteeSysteme e = reinterpret_cast<const PorteeSysteme*>(*system->portees)[i];
        // Each of the group's staves with a name area pulls the text's right edge to 6 left of
        // that name. The name rectangle is moved from the staff's drawing to the system's by the
        // difference of their left edges.
        if (e.indexPortee < g.premierePortee || e.indexPortee > g.dernierePortee || EmptyRect(&e.rectNom)) continue;
        const int32_t nom = int32_t(e.rectNom.left) + system->rectDessin.left - e.rectDessin.left;
        droite = std::min(droite, nom - dc.Zoom(6));
      }
    }
    const int32_t gauche = droite - largeur;
    // The text is centred vertically on the sign, then moved by dy.
    const int32_t haut = (int32_t(aire.top) + aire.bottom) / 2 - hauteur / 2 + dc.Zoom(dy);
    const Rect boite{Sature16(haut), Sature16(gauche), Sature16(int64_t(haut) + hauteur),
                     Sature16(int64_t(gauche) + largeur)};
    TextBoxStyleZoom(texte, longueur, &boite, 0, &style, angle, 0, 1);
  }
  ForeColor(blackColor);
}
