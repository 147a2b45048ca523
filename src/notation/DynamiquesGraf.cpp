#include "notation/DynamiquesGraf.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvDynamics.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/TabEltMesure.h"
#include "model/Vues.h"
#include "notation/TextesGraf.h"
#include "platform/QuickDraw.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "system/Rotations.h"
#include "system/Splines.h"
#include "system/Strings.h"
#include "text/ExtendedTE.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/TextData.h"
#include "text/UTFText.h"

namespace {

constexpr int16_t kCouleurGrisee = 247;
constexpr int16_t kCouleurNoire = 1;  // black in the palette
constexpr int32_t kPremierTypeGlyphe = 3;

// Music-font codes of types 3 to 33, the first glyph in the highest used
// byte; -1 for the types drawn otherwise.
constexpr int32_t kGlyphesDynamique[31] = {
    184,                             // 3 ppp
    185,                             // 4 pp
    112,                             // 5 p
    80,                              // 6 mp
    70,                              // 7 mf
    102,                             // 8 f
    196,                             // 9 ff
    236,                             // 10 fff
    83,                              // 11 sf
    (102 << 8) | 122,                // 12 fz
    (102 << 8) | 112,                // 13 fp
    (102 << 8) | 185,                // 14 fpp
    (83 << 8) | 122,                 // 15 sfz
    -1,                              // 16 sffz
    (83 << 8) | 185,                 // 17 sfpp
    195,                             // 18 octave line above
    215,                             // 19 octave line below
    -1,                              // 20 two octaves above
    -1,                              // 21 two octaves below
    -1,                              // 22 tempo mark
    161,                             // 23 pedal down
    42,                              // 24 pedal up
    (83 << 8) | 112,                 // 25 sfp
    (184 << 8) | 184,                // 26 pppppp
    (184 << 8) | 185,                // 27 ppppp
    (185 << 8) | 185,                // 28 pppp
    (236 << 8) | 236,                // 29 ffffff
    (236 << 8) | 196,                // 30 fffff
    (196 << 8) | 196,                // 31 ffff
    (243 << 8) | 102,                // 32 rf
    (243 << 16) | (102 << 8) | 122,  // 33 rfz
};

// The glyphs of a type, in drawing order; 0 of them for a type outside the
// table or one drawn otherwise.
int GlyphesType(int32_t type, uint8_t out[3]) {
  if (type < kPremierTypeGlyphe || type >= kPremierTypeGlyphe + 31) return 0;
  const int32_t v = kGlyphesDynamique[type - kPremierTypeGlyphe];
  if (v < 0) return 0;
  int n = 0;
  for (int decalage = 16; decalage >= 0; decalage -= 8) {
    const uint8_t c = uint8_t((v >> decalage) & 0xFF);
    if (c != 0 || n > 0) out[n++] = c;
  }
  return n;
}

int32_t TailleMusique(const Portee* const* staff) {
  return staff && (*staff)->aspect.tailleUnite != 0 ? int32_t((*staff)->aspect.tailleUnite) : 72;
}

float Echelle(const Portee* const* staff) { return staff ? float(TailleMusique(staff)) / 72.0f : 1.0f; }

int16_t TaillePourcent(const Dynamique* d) { return d->taille != 0 ? d->taille : 100; }

// The glyph font size: the size percent of the staff's music-font size.
int16_t TailleGlyphes(const Portee* const* staff, const Dynamique* d) {
  return int16_t(float(TaillePourcent(d)) * float(TailleMusique(staff)) * 0.01f);
}

// Only dynamics proper (letters and hairpins) take the grey of an object
// without a colour of its own; tempo marks, octave lines and pedal marks are
// black unless they carry a colour.
bool GriseSansCouleur(int32_t type) { return type < kDynOctavePlus1 || type > kDynPedaleRelachee; }

int16_t CouleurDynamique(const Portee* const* staff, const Dynamique* d) {
  if (staff && (*staff)->modeGrise == 1) return kCouleurGrisee;
  if (d->couleurPropre) return d->couleur;
  return GriseSansCouleur(d->type) ? kCouleurGrisee : kCouleurNoire;
}

// The scale of the glyphs against the music font's size of 72.
float EchelleGlyphes(const Portee* const* staff, const Dynamique* d) { return float(TailleGlyphes(staff, d)) / 72.0f; }

const char* TexteBrut(const Dynamique* d) {
  if (d->texte[0] == 0 && d->texte[1] == 0 && d->texte[2] == 0 && d->texte[3] == 0) return "";
  return GetTexteBrutTexteStyle(d->texte);
}

bool ATexte(const Dynamique* d) { return TexteBrut(d)[0] != 0; }

// The step back between two glyphs of a type, at the glyphs' scale s: the
// letters of "sfpp" or "fp" are one mark, their advances leave the room of
// separate letters. A fixed step left a gap at a larger staff.
int32_t ReculGlyphe(uint8_t glyphe, float s) {
  const bool large = glyphe == 102 || glyphe == 83;
  return Zoom(int32_t((large ? 9 : 4) * s));
}

// Draws the glyphs of a type at the pen, the pen moving back between them.
void TraceGlyphesType(int32_t type, float s, int16_t angle) {
  uint8_t g[3];
  const int n = GlyphesType(type, g);
  if (n == 0) return;
  for (int i = 0; i < n; i++) {
    DrawCharMusicalRotate(g[i], angle);
    if (i == n - 1) break;
    MoveRotate(int16_t(-ReculGlyphe(g[i], s)), 0, angle);
  }
}

// Pen to the rectangle's point turned by the angle about its centre.
// (A turn of 0 is no turn: the float round trip could move a point by a pixel.)
void MoveToR(int32_t h, int32_t v, const Rect* r, int16_t angle) {
  if (angle == 0) MoveTo(int16_t(h), int16_t(v));
  else MoveToRotate(int16_t(h), int16_t(v), r, angle);
}

void Ligne(Point a, Point b, float largeur) {
  if (Requete().pref.traitsAntialias) {
    AntialiasedLine(true, a.h, a.v, b.h, b.v, largeur, largeur);
  } else {
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
  }
}

void Soufflet(const Rect* rect, int16_t opening, int16_t colour, int16_t angle, bool crescendo) {
  if (!rect) return;
  FixeEpaisseurCouleur(kMGEpaisseurSoufflet, kMGEpaisseurSoufflet, 300, colour);
  const int32_t demi = opening / 2;
  const int32_t mid = (rect->top + rect->bottom) / 2;
  const int32_t x2 = rect->right - Zoom(2);
  Point p[4];
  if (crescendo) {
    p[0] = Point{int16_t(mid - demi), rect->left};
    p[1] = Point{int16_t(rect->top + Zoom(2)), int16_t(x2)};
    p[2] = Point{int16_t(mid + demi), rect->left};
    p[3] = Point{int16_t(rect->bottom - Zoom(2)), int16_t(x2)};
  } else {
    p[0] = Point{int16_t(rect->top + Zoom(2)), rect->left};
    p[1] = Point{int16_t(mid - demi), int16_t(x2)};
    p[2] = Point{int16_t(rect->bottom - Zoom(2)), rect->left};
    p[3] = Point{int16_t(mid + demi), int16_t(x2)};
  }
  if (angle != 0)
    for (Point& q : p) RotateTransformPoint(angle, rect, &q);
  const float largeur = std::max(float(GetDpiDest()) * float(kMGEpaisseurSoufflet) / 300.0f, 1.0f);
  Ligne(p[0], p[1], largeur);
  Ligne(p[2], p[3], largeur);
  PenSize(1, 1);
}

void OctaveLine(const Portee* const* staff, const Dynamique* d, const Rect* r) {
  const int16_t angle = d->angle;
  TextFontMusicale(staff, TailleGlyphes(staff, d));
  MoveToR(r->left, r->bottom - Zoom(4), r, angle);
  if (d->type == kDynOctavePlus1 || d->type == kDynOctaveMoins1) {
    TraceGlyphesType(d->type, EchelleGlyphes(staff, d), angle);
  } else {
    if (d->valeur2 == kValeurTroisOctaves) {
      // The glyph set has no italic 2: the figures in bold italic letters.
      TextFont(20);
      TextFace(bold | italic);
      TextSize(int16_t(float(Zoom(15)) * float(TaillePourcent(d)) * 0.01f));
      DrawCharRotate('2', angle);
      DrawCharRotate('2', angle);
    } else {
      DrawCharMusicalRotate(193, angle);
      DrawCharMusicalRotate(176, angle);
    }
    TextFont(20);
    TextFace(italic);
    TextSize(int16_t(float(Zoom(10)) * float(TaillePourcent(d)) * 0.01f));
    MoveRotate(0, int16_t(-Zoom(2)), angle);
    DrawCharRotate('m', angle);
    DrawCharRotate(d->type == kDynOctavePlus2 ? 'a' : 'b', angle);
    MoveRotate(0, int16_t(Zoom(2)), angle);
  }
  // Dashes from the pen, taken back into the unturned frame.
  Point pen;
  if (angle != 0) GetPenRotate(&pen, r, angle);
  else GetPen(&pen);
  const int32_t pas = Zoom(4);
  const int32_t y = pen.v - pas;
  int32_t x = pen.h;
  for (; x < r->right - 2 * pas; x += 2 * pas) {
    MoveToR(x, y, r, angle);
    LineRotate(int16_t(pas), 0, angle);
  }
  MoveToR(x, y, r, angle);
  const bool dessus = d->type == kDynOctavePlus1 || d->type == kDynOctavePlus2;
  LineRotate(0, int16_t(dessus ? pas : -pas), angle);
}

// A pedal line: a bracket from the press to the release, a space's hook up
// at each end, on the base line the "Ped." sign would stand on.
void LignePedale(const Portee* const* staff, const Rect* r) {
  const float s = Echelle(staff);
  const int16_t y = Sature16(r->bottom - Zoom(int32_t(6 * s)));
  const int16_t crochet = Sature16(int32_t(y) - Zoom(int32_t(6 * s)));
  const float largeur = std::max(float(GetDpiDest()) * float(kMGEpaisseurSoufflet) / 300.0f, 1.0f);
  const int16_t gauche = r->left, droite = Sature16(std::max<int32_t>(r->right, r->left + Zoom(4)));
  Ligne(Point{crochet, gauche}, Point{y, gauche}, largeur);
  Ligne(Point{y, gauche}, Point{y, droite}, largeur);
  Ligne(Point{y, droite}, Point{crochet, droite}, largeur);
}

// Width of the glyphs of a type as TraceGlyphesType draws them.
int32_t LargeurGlyphesType(int32_t type, float s) {
  uint8_t g[3];
  const int n = GlyphesType(type, g);
  int32_t w = 0;
  for (int i = 0; i < n; i++) {
    w += CharWidthCaractereMusical(g[i]);
    if (i < n - 1) w -= ReculGlyphe(g[i], s);
  }
  return w;
}

// Width of a typed dynamic's longest line.
int32_t LargeurTexteDynamique(const Portee* const* staff, const Dynamique* d) {
  if (!d) return 0;
  const char* t = TexteBrut(d);
  TextStyle style = d->style;
  if (IsStyledString(d->texte)) ExtraitStyleChaine(d->texte, 0, &style);
  style.face &= 0x7F;
  const int16_t taille = int16_t(float(TaillePourcent(d)) * float(style.size == 0 ? 12 : style.size) * 0.01f);
  CGrafPtr ancien = SetPortTemporaire();
  CGrafPtr port = CarboniseGetCurrentPort();
  SetTextStyleHauteurZoom(&style, taille);
  // Walked as TexteType draws it: plain runs, glyph codes, line breaks.
  int32_t x = Zoom(2), large = 0;
  const int32_t n = int32_t(std::strlen(t));
  int32_t debut = 0;
  auto vide = [&](int32_t fin) {
    if (fin > debut) x += UTFTextWidth(port, t, debut, fin - debut);
  };
  for (int32_t i = 0; i < n; i++) {
    const char c = t[i];
    if (c == 13) {
      vide(i);
      large = std::max(large, x);
      x = Zoom(2);
      debut = i + 1;
    } else if (c == '$') {
      vide(i);
      debut = i + 1;
      if (i + 1 >= n) break;
      const char code = char(std::toupper(uint8_t(t[i + 1])));
      if (!std::isalpha(uint8_t(code))) continue;
      i++;
      debut = i + 1;
      const uint8_t g = code == 'F' ? 102 : code == 'M' ? 189 : code == 'P' ? 112 : code == 'Z' ? 122 : 0;
      if (!g && code != 'X') continue;
      TextFontMusicale(staff, TailleGlyphes(staff, d));
      x += g ? CharWidthCaractereMusical(g) : LargeurGlyphesType(d->type, EchelleGlyphes(staff, d));
      SetTextStyleHauteurZoom(&style, taille);
    }
  }
  vide(n);
  RozoSetPortOffscreen(ancien);
  return std::max(large, x);
}

// Typed text: plain runs in the object's style, '$' codes as music glyphs.
void TexteType(const Portee* const* staff, const Dynamique* d, const Rect* r, int16_t colour) {
  const char* t = TexteBrut(d);
  TextStyle style = d->style;
  if (IsStyledString(d->texte)) ExtraitStyleChaine(d->texte, 0, &style);
  style.face &= 0x7F;
  const int16_t taille = int16_t(float(TaillePourcent(d)) * float(style.size == 0 ? 12 : style.size) * 0.01f);
  SetTextStyleHauteurZoom(&style, taille);
  SetForeColor(colour);
  FontInfo fi{};
  GetFontMetrics(&fi);
  const int32_t hauteurLigne = fi.ascent + fi.descent + fi.leading;
  int32_t base = r->bottom - fi.descent - fi.leading - Zoom(2);
  int32_t descente = 0;
  MoveTo(int16_t(r->left + Zoom(2)), int16_t(base));
  CGrafPtr port = CarboniseGetCurrentPort();
  bool ligneEnPointilles = false;
  int32_t finTexte = r->left + Zoom(2), hauteurTexte = base;
  const int32_t n = int32_t(std::strlen(t));
  int32_t debut = 0;
  auto vide = [&](int32_t fin) {
    if (fin > debut) UTFDrawText(port, t, debut, fin - debut, 0);
    Point p;
    GetPen(&p);
    finTexte = p.h;
  };
  auto glyphes = [&](char c) {
    Point p;
    GetPen(&p);
    TextFontMusicale(staff, TailleGlyphes(staff, d));
    MoveTo(p.h, int16_t(r->bottom - Zoom(6) + descente));
    switch (c) {
      case 'F': DrawCharMusical(102); break;
      case 'M': DrawCharMusical(189); break;
      case 'P': DrawCharMusical(112); break;
      case 'Z': DrawCharMusical(122); break;
      case 'X': TraceGlyphesType(d->type, EchelleGlyphes(staff, d), 0); break;
      default: break;
    }
    GetPen(&p);
    finTexte = p.h;
    SetTextStyleHauteurZoom(&style, taille);
    MoveTo(p.h, int16_t(base));
  };
  for (int32_t i = 0; i < n; i++) {
    const char c = t[i];
    if (c == 13) {
      vide(i);
      base += hauteurLigne;
      descente += hauteurLigne;
      MoveTo(int16_t(r->left + Zoom(2)), int16_t(base));
      debut = i + 1;
    } else if (c == '$') {
      vide(i);
      debut = i + 1;
      if (i + 1 >= n) break;
      const char code = char(std::toupper(uint8_t(t[i + 1])));
      if (std::isalpha(uint8_t(code))) {
        i++;
        debut = i + 1;
        if (code == 'L') {
          ligneEnPointilles = true;
          hauteurTexte = base;
        } else {
          glyphes(code);
        }
      }
    }
  }
  vide(n);
  if (ligneEnPointilles) {
    // The text's height: the middle of its x-height, at the music-font dot.
    TraceLigneDotted(int16_t(finTexte + Zoom(2)), int16_t(hauteurTexte), r->right, int16_t(hauteurTexte),
                     int16_t(Zoom(4)));
  }
}

// A mark `largeur` wide from the rectangle's left that would run past the
// staff's end, where the clip cuts it, moves left to end there (never left of
// the staff's start).
void RentreDansPortee(const Portee* const* staff, int32_t largeur, Rect* r) {
  if (!staff || (*staff)->rect.right <= (*staff)->rect.left) return;
  const int32_t depasse = int32_t(r->left) + largeur - (*staff)->rect.right;
  const int32_t marge = int32_t(r->left) - (*staff)->rect.left;
  if (depasse > 0 && marge > 0) OffsetRect(r, int16_t(-std::min(depasse, marge)), 0);
}

// The scale of rhythm figures in a tempo's words: the reference note's size,
// half the mark's music-font size.
float EchelleFigureTempo(const Portee* const* staff, const Dynamique* d) {
  return staff ? float(TailleGlyphes(staff, d)) / 2.0f / 72.0f : 0.5f;
}

int32_t LargeurNoteReferenceTempo(const Portee* const* staff, const Dynamique* tempo);

// The width of a tempo mark as MarqueTempo draws it: words alone ("rit."),
// words with the reference note and its number ("Tempo di Marcia ♩ = 112"),
// or the note and number alone; -1 for a text with other codes, not
// measured. The port's font is left as the words'.
int32_t LargeurMarqueTempo(const Portee* const* staff, const Dynamique* d) {
  SetTextStyleZoom(nullptr, &d->style);
  CGrafPtr port = CarboniseGetCurrentPort();
  const auto largeur = [port](const char* t, size_t n) { return UTFTextWidth(port, t, 0, int32_t(n)); };
  const char* brut = TexteBrut(d);
  const char* code = IsStyledString(d->texte) ? nullptr : std::strstr(d->texte, "$T");
  if (code && !std::strchr(code + 2, '$') && std::find(d->texte, code, '$') == code) {
    const size_t n = size_t(code - d->texte);
    int32_t w = largeur(d->texte, n) + LargeurNoteReferenceTempo(staff, d);
    SetTextStyleZoom(nullptr, &d->style);
    if (code[2]) w += largeur(code + 2, std::strlen(code + 2));
    return w;
  }
  if (!code && !std::strchr(brut, '$')) {
    int32_t w = largeur(brut, std::strlen(brut));
    if (d->tempoAffiche) w += LargeurNoteReferenceTempo(staff, d);
    SetTextStyleZoom(nullptr, &d->style);
    return w;
  }
  return -1;
}

void MarqueTempo(const Portee* const* staff, const Dynamique* d, const Rect* rect, int16_t colour) {
  SetTextStyleZoom(nullptr, &d->style);
  SetForeColor(colour);
  FontInfo fi{};
  GetFontMetrics(&fi);
  // A mark at a system's last beat that would run past the staff's end, where
  // the clip cuts it, ends at it instead.
  Rect decale = *rect;
  if (staff && d->alignementTempo != 2 && !d->progressif) {
    const int32_t w = LargeurMarqueTempo(staff, d);
    if (w >= 0) RentreDansPortee(staff, w, &decale);
  }
  const Rect* r = &decale;
  MoveTo(r->left, r->top);
  // "$T" in a plain text stands for the reference note and its number: the
  // text before it, the note, then the text after it.
  const char* code = IsStyledString(d->texte) ? nullptr : std::strstr(d->texte, "$T");
  if (code) {
    char avant[sizeof d->texte];
    const size_t n = size_t(code - d->texte);
    std::memcpy(avant, d->texte, n);
    avant[n] = 0;
    if (n > 0) DrawTextWithRhythmicPattern(&d->style, avant, int32_t(n), r, EchelleFigureTempo(staff, d));
    Point pen;
    GetPen(&pen);
    const int16_t x = DrawNoteReferenceDansTempo(staff, d, r, n > 0 ? pen.h : r->left);
    const char* apres = code + 2;
    if (*apres) {
      SetTextStyleZoom(nullptr, &d->style);
      SetForeColor(colour);
      // The group ends with a word's space after its number: a closing
      // bracket or stop hugs the number instead, as "(♩ = 120)".
      const bool colle = d->alignementTempo != 2 && std::strchr(")],.;:", *apres) != nullptr;
      MoveTo(int16_t(colle ? x - Zoom(8) : x), int16_t(r->top + Zoom(d->style.size == 0 ? 12 : d->style.size)));
      UTFDrawText(CarboniseGetCurrentPort(), apres, 0, int32_t(std::strlen(apres)), 0);
    }
    return;
  }
  if (TexteBrut(d)[0] != 0) {
    // SEAM(model): the pattern drawer takes no reference-note callback yet;
    // VectDrawNoteReferenceDansTempo is its form for one.
    DrawTextWithRhythmicPattern(&d->style, d->texte, int32_t(std::strlen(d->texte)), r, EchelleFigureTempo(staff, d));
  }
  Point pen;
  GetPen(&pen);
  if (d->tempoAffiche) {
    DrawNoteReferenceDansTempo(staff, d, r, pen.h);
  } else if (d->progressif) {
    MoveTo(pen.h, pen.v);
    LineTo(r->right, pen.v);
  }
}

}  // namespace

// ---------------------------------------------------------------- hairpins

void AfficheDynamiqueCrescendo(const Rect* rect, int16_t opening, int16_t colour, int16_t angle) {
  Soufflet(rect, opening, colour, angle, true);
}

void AfficheDynamiqueDecrescendo(const Rect* rect, int16_t opening, int16_t colour, int16_t angle) {
  Soufflet(rect, opening, colour, angle, false);
}

bool AfficheDynamiqueSplite(const Portee* const* staff, const Dynamique* record, const Rect* rect, int32_t xOffset) {
  if (!staff || !record || !rect || ATexte(record)) return false;
  if (record->type != kDynCrescendo && record->type != kDynDecrescendo) return false;
  Partition** score = (*staff)->partition;
  if (!score) return false;
  const int16_t colour = CouleurDynamique(staff, record);
  const int32_t W = rect->right - rect->left, H = rect->bottom - rect->top;
  const int32_t mid = (rect->top + rect->bottom) / 2;
  Handle table = GetTabEltMesureEcran(score);
  const TabEltMesure* lignes = GetLignesTabElt(table);
  const int32_t nb = std::min<int32_t>(GetNbLignesTabElt(table), (*score)->nbMesures);
  const int32_t premiere = CvtTempsEnMesure(score, record->debut);
  const int32_t derniere = std::min<int32_t>(CvtTempsEnMesure(score, record->fin), nb - 1);
  // A bar that starts a line: its x (where its music starts, after its
  // clef and key), and the end of the line before, the bar's header taken
  // off its x. The x is the bar's screen x brought into the rectangle's
  // frame as the staff's objects are: on a page, from the x the line being
  // drawn starts at (xOffset) to the staff's left; so a piece that belongs to
  // another line falls outside this one and its clip.
  auto debutLigne = [&](int32_t bar) { return lignes && bar < nb && lignes[bar].debutSysteme != 0; };
  const bool page = (*score)->modeEcran >= 1 && (*score)->modeEcran <= 3;  // the page or a print mode
  const int64_t origine = int64_t((*staff)->rect.left) - xOffset + (page ? 0 : (*score)->margeGaucheEcran);
  auto xMesure = [&](int32_t bar) { return Sature32(origine + CvtMesureEnPixelEcran(score, bar)); };
  auto finLignePrecedente = [&](int32_t bar) { return xMesure(bar) - lignes[bar].largeurEntete; };
  auto piece = [&](int32_t gauche, int32_t droite, int16_t opening, bool crescendo) {
    const int32_t largeur = droite - gauche;
    int32_t h = W != 0 ? largeur * H / W : H;
    if (h < Zoom(10)) h = Zoom(10);
    const int32_t top = int32_t(float(mid) - float(h) / 2.0f);
    // Pieces of lines far from this one are held at the edges of the frame.
    const Rect r{Sature16(top), Sature16(gauche), Sature16(int64_t(top) + h), Sature16(droite)};
    if (largeur <= Zoom(4)) return int16_t(0);
    Soufflet(&r, opening, colour, 0, crescendo);
    return int16_t(std::max<int32_t>(Zoom(4), int32_t(float(h - Zoom(4)) * 0.75f)));
  };
  // A stop on the downbeat of a line's first bar ends the hairpin with the
  // line before, at its end: the next line shows nothing of it.
  const bool finAuTemps =
      derniere > premiere && debutLigne(derniere) && record->fin <= CvtMesureEnTemps(score, derniere);
  const int32_t fin = finAuTemps ? finLignePrecedente(derniere) : rect->right;
  const int32_t derniereCoupe = finAuTemps ? derniere - 1 : derniere;
  int16_t opening = 0;
  if (record->type == kDynCrescendo) {
    int32_t gauche = rect->left;
    for (int32_t bar = premiere + 1; bar <= derniereCoupe; bar++) {
      if (!debutLigne(bar)) continue;
      opening = piece(gauche, finLignePrecedente(bar), opening, true);
      gauche = xMesure(bar) + Zoom(2);
    }
    // A last piece no wider than Zoom(4) (a width of 0 among them) is skipped.
    if (fin - gauche > Zoom(4)) {
      const Rect r{rect->top, Sature16(gauche), rect->bottom, Sature16(fin)};
      Soufflet(&r, opening, colour, 0, true);
    }
  } else {
    int32_t droite = fin;
    for (int32_t bar = derniereCoupe; bar > premiere; bar--) {
      if (!debutLigne(bar)) continue;
      opening = piece(xMesure(bar) + Zoom(2), droite, opening, false);
      droite = finLignePrecedente(bar);
    }
    if (droite - rect->left > Zoom(4)) {
      const Rect r{rect->top, rect->left, rect->bottom, Sature16(droite)};
      Soufflet(&r, opening, colour, 0, false);
    }
  }
  ForeColor(blackColor);
  return true;
}

// ---------------------------------------------------------------- one object

void AfficheDynamique(const Portee* const* staff, const Dynamique* record, const Rect* rect) {
  if (!record || !rect) return;
  const int16_t colour = CouleurDynamique(staff, record);
  const float s = Echelle(staff);
  Rect r = *rect;
  const int32_t type = record->type;
  if (type == kDynTempo) {
    MarqueTempo(staff, record, &r, colour);
  } else if (ATexte(record)) {
    // Words without a dotted line that would run past the staff's end end at it.
    if (!std::strstr(TexteBrut(record), "$L")) RentreDansPortee(staff, LargeurTexteDynamique(staff, record), &r);
    TexteType(staff, record, &r, colour);
  } else if (type == kDynCrescendo || type == kDynDecrescendo) {
    Soufflet(&r, 0, colour, record->angle, type == kDynCrescendo);
  } else if (type >= kDynOctavePlus1 && type <= kDynOctaveMoins2) {
    SetForeColor(colour);
    OctaveLine(staff, record, &r);
  } else if (type == kDynPedaleEnfoncee && record->progressif) {
    SetForeColor(colour);
    LignePedale(staff, &r);
  } else {
    // Glyphs: a turned object first moves by the turn of its centre.
    const int16_t angle = record->angle;
    if (angle != 0) {
      Point c{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
      const Point avant = c;
      RotateTransformPoint(angle, &r, &c);
      OffsetRect(&r, int16_t(c.h - avant.h), int16_t(c.v - avant.v));
    }
    TextFontMusicale(staff, TailleGlyphes(staff, record));
    const float g = EchelleGlyphes(staff, record);
    // A mark at a system's last note ends at the staff's end, not past it.
    if (angle == 0) {
      const int32_t largeur = type == 16 ? CharWidthCaractereMusical(83) - Zoom(int32_t(7 * g)) +
                                               CharWidthCaractereMusical(102) - ReculGlyphe(102, g) +
                                               CharWidthCaractereMusical(122)
                                         : LargeurGlyphesType(type, g);
      RentreDansPortee(staff, Zoom(int32_t(2 * s)) + largeur, &r);
    }
    MoveToR(r.left + Zoom(int32_t(2 * s)), r.bottom - Zoom(int32_t(6 * s)), &r, angle);
    SetForeColor(colour);
    if (type == 16) {
      DrawCharMusicalRotate(83, angle);
      MoveRotate(int16_t(-Zoom(int32_t(7 * g))), 0, angle);
      DrawCharMusicalRotate(102, angle);
      MoveRotate(int16_t(-ReculGlyphe(102, g)), 0, angle);
      DrawCharMusicalRotate(122, angle);
    } else {
      uint8_t codes[3];
      if (GlyphesType(type, codes) == 0) DrawCharMusicalRotate(255, angle);  // a type outside the table
      else TraceGlyphesType(type, g, angle);
    }
  }
  PenSize(1, 1);
  ForeColor(blackColor);
}

void EtendueVerticaleDynamique(const Portee* const* staff, const Dynamique* record, int32_t* haut, int32_t* bas) {
  if (!record) return;
  int32_t h = record->haut, b = record->bas;
  const int32_t type = record->type;
  if ((type == kDynPedaleEnfoncee || type == kDynPedaleRelachee) && !ATexte(record)) {
    // As AfficheDynamique draws it: the base line a space (6 units at the
    // staff's scale) over the bottom, the glyph rising from it by its height
    // at its size ("Ped." all of the standard box's 14 units over the line,
    // the release star about two thirds of them).
    const float s = Echelle(staff), g = float(TaillePourcent(record)) / 100.0f;
    const float glyphe = record->progressif ? 6.0f : type == kDynPedaleEnfoncee ? 14.0f : 9.0f;
    const int32_t ligne = b - int32_t(6.0f * s);
    h = std::min<int32_t>(h, ligne - int32_t(std::ceil(glyphe * s * g)));
  }
  if (haut) *haut = h;
  if (bas) *bas = b;
}

// ---------------------------------------------------------------- standard size

int16_t GetRectStdDynamique(const Portee* const* staff, const Dynamique* record, Rect* out) {
  if (!out) return 1;
  *out = Rect{};
  if (!record) return 1;
  if (record->type == kDynCrescendo || record->type == kDynDecrescendo) {
    out->right = 50;
    out->bottom = 12;
    return 1;
  }
  if (record->type == kDynTempo) {
    uint16_t w = 0, h = 0;
    TextBoxStyleSize(record->texte, int32_t(std::strlen(record->texte)), &record->style, &w, &h, 1);
    out->right = int16_t(w);
    out->bottom = int16_t(h);
    // As drawn: "$T" stands for the reference note and its number ("♩ =
    // 60"), measured as two letters it let marks in a row overprint.
    if (staff) {
      CGrafPtr ancien = SetPortTemporaire();
      const int32_t dessinee = LargeurMarqueTempo(staff, record);
      RozoSetPortOffscreen(ancien);
      if (dessinee >= 0) out->right = int16_t(std::min<int32_t>(dessinee, INT16_MAX));
    }
    return 1;
  }
  const float s = Echelle(staff);
  if (ATexte(record)) {
    // Words and letters of a typed dynamic, measured as they are drawn.
    out->bottom = int16_t(20.0f * s);
    out->right = int16_t(12.0f * s + float(LargeurTexteDynamique(staff, record)));
    return 1;
  }
  CGrafPtr ancien = SetPortTemporaire();
  TextFontMusicale(staff, int16_t(TailleMusique(staff)));
  TextFace(0);
  int32_t w = 0;
  const int32_t type = record->type;
  if (type == kDynOctavePlus2 || type == kDynOctaveMoins2) {
    w = CharWidthCaractereMusical(193) + CharWidthCaractereMusical(176) + Zoom(16);
  } else if (type == 16) {
    w = CharWidthCaractereMusical(83) + CharWidthCaractereMusical(102) + CharWidthCaractereMusical(122);
  } else {
    uint8_t g[3];
    const int n = GlyphesType(type, g);
    for (int i = 0; i < n; i++) w += CharWidthCaractereMusical(g[i]);
    if (n == 0) w = CharWidthCaractereMusical(255);
    if (type == kDynOctavePlus1 || type == kDynOctaveMoins1) w += Zoom(16);
  }
  RozoSetPortOffscreen(ancien);
  out->bottom = int16_t(20.0f * s);
  out->right = int16_t(12.0f * s + float(w));
  return 1;
}

// ---------------------------------------------------------------- tempo reference note

namespace {
constexpr int32_t kDureeNoteRefTempo[14] = {241920, 161280, 120960, 80640, 60480, 40320, 30240,
                                            20160,  15120,  10080,  7560,  5040,  3780,  2520};
constexpr uint8_t kFormeNoteRefTempo[7] = {'w', 'h', 'q', 'e', 'x', 'r', 0xC6};
}  // namespace

namespace {

// A tempo mark's reference note: its size, glyph, dot and the number after
// it, as both its drawing and its width read them.
struct NoteReferenceTempo {
  int16_t taille;
  uint8_t glyphe = ';';
  bool pointe = false;
  char nombre[16];
};

NoteReferenceTempo NoteReferenceDe(const Portee* const* staff, const Dynamique* tempo) {
  NoteReferenceTempo n;
  n.taille = staff ? int16_t((TailleMusique(staff) * TaillePourcent(tempo) / 100) / 2) : int16_t(36);
  for (int i = 0; i < 14; i++)
    if (kDureeNoteRefTempo[i] <= tempo->uniteTempo) {
      n.glyphe = kFormeNoteRefTempo[i / 2];
      n.pointe = i % 2 == 0;
      break;
    }
  const int16_t valeur = int16_t(tempo->valeur1);
  if (valeur == 0) std::snprintf(n.nombre, sizeof n.nombre, "= ?");
  else std::snprintf(n.nombre, sizeof n.nombre, " = %d", int(valeur));
  return n;
}

// The width the reference note and its number take after the words, as
// DrawNoteReferenceDansTempo draws them (its trailing air included); the
// port's font is left as the number's.
int32_t LargeurNoteReferenceTempo(const Portee* const* staff, const Dynamique* tempo) {
  const NoteReferenceTempo n = NoteReferenceDe(staff, tempo);
  TextStyle style = tempo->style;
  if (IsStyledString(tempo->texte)) ExtraitStyleChaine(tempo->texte, GetStrlenBrutTexteStyle(tempo->texte), &style);
  TextFontMusicale(staff, n.taille);
  int32_t w = CharWidthCaractereMusical(n.glyphe);
  if (n.pointe) w += Zoom(etatDonneesModeGraphique().GModeGraphique.slot[5]) / 12 + CharWidthCaractereMusical('.');
  SetTextStyleZoom(nullptr, &style);
  return w + UTFTextWidth(CarboniseGetCurrentPort(), n.nombre, 0, int32_t(std::strlen(n.nombre)));
}

}  // namespace

int16_t DrawNoteReferenceDansTempo(const Portee* const* staff, const Dynamique* tempo, const Rect* rect, int16_t x) {
  if (!tempo || !rect) return x;
  // 1-3. Size, glyph and number.
  const NoteReferenceTempo ref = NoteReferenceDe(staff, tempo);
  const int16_t taille = ref.taille;
  const uint8_t glyphe = ref.glyphe;
  const bool pointe = ref.pointe;
  const char* nombre = ref.nombre;
  // 5. Baseline from the font current on entry.
  FontInfo fi{};
  GetFontMetrics(&fi);
  const int16_t base = int16_t(rect->top + fi.ascent);
  const int32_t ecart = pointe ? Zoom(etatDonneesModeGraphique().GModeGraphique.slot[5]) / 12 : 0;
  // 4. Style and colour of the number: the style at the end of the text.
  TextStyle style = tempo->style;
  if (IsStyledString(tempo->texte)) ExtraitStyleChaine(tempo->texte, GetStrlenBrutTexteStyle(tempo->texte), &style);
  const int16_t colour = CouleurDynamique(staff, tempo);
  auto styleTexte = [&] {
    SetTextStyleZoom(nullptr, &style);
    SetForeColor(colour);
  };
  styleTexte();
  CGrafPtr port = CarboniseGetCurrentPort();
  const int32_t longueur = int32_t(std::strlen(nombre));
  const int32_t largeurTexte = UTFTextWidth(port, nombre, 0, longueur);
  TextFontMusicale(staff, taille);
  const int32_t largeurGlyphe = CharWidthCaractereMusical(glyphe);
  const int32_t largeurPoint = CharWidthCaractereMusical('.');
  if (tempo->alignementTempo == 2) {
    const int32_t limite = rect->right - Zoom(1);
    styleTexte();
    MoveTo(int16_t(rect->right + ecart - largeurTexte), base);
    UTFDrawText(port, nombre, 0, longueur, 0);
    int32_t gx = limite - largeurTexte - largeurGlyphe;
    if (pointe) gx += ecart - largeurPoint;
    TextFontMusicale(staff, taille);
    MoveTo(int16_t(gx), base);
    DrawCharMusical(glyphe);
    if (pointe) {
      Move(int16_t(ecart), 0);
      DrawCharMusical('.');
    }
    if (tempo->progressif) {
      MoveTo(x, base);
      LineTo(int16_t(gx - Zoom(8)), base);
    }
    return x;
  }
  int32_t xx = x;
  MoveTo(int16_t(xx), base);
  DrawCharMusical(glyphe);
  xx += largeurGlyphe;
  if (pointe) {
    MoveTo(int16_t(xx + ecart), base);
    DrawCharMusical('.');
    xx += ecart + largeurPoint;
  }
  styleTexte();
  MoveTo(int16_t(xx), base);
  UTFDrawText(port, nombre, 0, longueur, 0);
  xx += largeurTexte + Zoom(8);
  if (tempo->progressif) {
    MoveTo(int16_t(xx), base);
    LineTo(int16_t(rect->right - Zoom(1)), base);
  }
  return int16_t(xx);
}

int16_t VectDrawNoteReferenceDansTempo(void* args) {
  if (!args) return 0;
  const intptr_t* mots = static_cast<const intptr_t*>(args);
  const Portee* const* staff = reinterpret_cast<Portee**>(mots[0]);
  const Dynamique* tempo = reinterpret_cast<const Dynamique*>(mots[1]);
  Rect rect;
  std::memcpy(&rect, &mots[2], sizeof rect);
  Point pen;
  GetPen(&pen);
  return DrawNoteReferenceDansTempo(staff, tempo, &rect, pen.h);
}

namespace {

// Whether a dynamic is drawn at its start alone, without a line or hairpin
// to its end.
bool MarqueEnUnPoint(const Dynamique& d) {
  if (d.type == kDynCrescendo || d.type == kDynDecrescendo) return false;
  if (d.type >= kDynOctavePlus1 && d.type <= kDynOctaveMoins2) return false;
  if (d.progressif) return false;
  const char* fin = static_cast<const char*>(std::memchr(d.texte, 0, sizeof d.texte));
  if (!fin) fin = d.texte + sizeof d.texte;
  const char code[] = "$L";
  return std::search(d.texte, fin, code, code + 2) == fin;
}

// A hairpin whose start lies on a letter dynamic at or before its time
// starts a space after the letters, and stays at least three spaces long.
void ApresLettres(const std::vector<std::pair<int32_t, Rect>>& lettres, int32_t debut, float interligne, Rect* r) {
  const int32_t espace = std::max<int32_t>(1, int32_t(interligne + 0.5f));
  for (const auto& [t, l] : lettres) {
    if (t > debut || r->left < l.left || r->left >= l.right || r->top >= l.bottom || l.top >= r->bottom) continue;
    const int32_t largeur = std::max<int32_t>(r->right - r->left, 0);
    r->left = Sature16(int32_t(l.right) + espace);
    r->right = Sature16(int32_t(r->left) + std::max<int32_t>(largeur, 3 * espace));
  }
}

// A run of pedal lines (each next one starting where the one before ends, a
// change of pedal) stands at one height across a system, the lowest any of
// its pieces needs to clear its notes (the highest over the staff), with the
// signs along it: pieces each at their own notes' depth made a staircase.
// The systems are only known here, so is the run's reach. rects[i] is mark
// i's rectangle on the page; the pieces of a run move to one bottom (top).
void AligneLesPedales(const Portee* const* staff, int32_t t0, int32_t t1, std::vector<Rect>& rects) {
  const int32_t n = int32_t(rects.size());
  const Dynamique* list = GetDynamiquesPortee(staff, nullptr);
  if (!list) return;
  const auto pedale = [](const Dynamique& d) {
    return (d.type == kDynPedaleEnfoncee || d.type == kDynPedaleRelachee) && !ATexte(&d) && !d.cache;
  };
  // Under the staff: its marks lie past the middle line (at -16 eighths of a
  // space from the bottom line).
  const auto dessous = [](const Dynamique& d) { return d.bas > -16; };
  std::vector<int32_t> lignes;
  for (int32_t i = 0; i < n; i++) {
    const Dynamique& d = list[i];
    if (pedale(d) && d.progressif && IsSectDynamique((*staff)->partition, &d, t0, t1)) lignes.push_back(i);
  }
  std::sort(lignes.begin(), lignes.end(), [&](int32_t a, int32_t b) { return list[a].debut < list[b].debut; });
  // The signs of the system's pedal, by time and side: each side's runs
  // start in time order, so a cursor a side skips the signs before them.
  std::vector<int32_t> signes[2];
  for (int32_t i = 0; i < n; i++) {
    const Dynamique& d = list[i];
    if (pedale(d) && !d.progressif && d.debut >= t0 && d.debut <= t1) signes[dessous(d) ? 1 : 0].push_back(i);
  }
  for (std::vector<int32_t>& v : signes)
    std::sort(v.begin(), v.end(), [&](int32_t a, int32_t b) { return list[a].debut < list[b].debut; });
  size_t curseur[2] = {0, 0};
  for (size_t g = 0; g < lignes.size();) {
    const bool bas = dessous(list[lignes[g]]);
    int32_t debut = list[lignes[g]].debut, fin = list[lignes[g]].fin;
    size_t f = g + 1;
    while (f < lignes.size() && list[lignes[f]].debut <= fin && dessous(list[lignes[f]]) == bas) {
      fin = std::max(fin, list[lignes[f]].fin);
      f++;
    }
    std::vector<int32_t> run(lignes.begin() + std::ptrdiff_t(g), lignes.begin() + std::ptrdiff_t(f));
    // The signs at the run's presses, changes and release go with it.
    const std::vector<int32_t>& cote = signes[bas ? 1 : 0];
    size_t& c = curseur[bas ? 1 : 0];
    while (c < cote.size() && list[cote[c]].debut < debut) c++;
    for (size_t k = c; k < cote.size() && list[cote[k]].debut <= fin; k++) run.push_back(cote[k]);
    int32_t cible = bas ? INT32_MIN : INT32_MAX;
    for (int32_t i : run)
      cible = bas ? std::max<int32_t>(cible, rects[size_t(i)].bottom) : std::min<int32_t>(cible, rects[size_t(i)].top);
    for (int32_t i : run) {
      Rect& r = rects[size_t(i)];
      const int32_t dy = bas ? cible - r.bottom : cible - r.top;
      r.top = Sature16(int32_t(r.top) + dy);
      r.bottom = Sature16(int32_t(r.bottom) + dy);
    }
    g = f;
  }
}

bool IsTempoDansVueCourante(Document* document) {
  if (!document) return true;
  int16_t v = GetIndexVueCourante(document);
  if (v < 0 || v >= GetNbVuesDocument(document)) return true;
  return GetVueDocument(document, v)->flags[kVueFlagTempo] != 0;
}

}  // namespace

int16_t AfficheDynamiquesPortee(const Portee* const* staff, const Rect* clip, int32_t xOffset, int32_t t0, int32_t t1) {
  int32_t n = 0;
  GetDynamiquesPortee(staff, &n);
  if (n == 0) return 1;
  Partition** score = (*staff)->partition;
  Document* document = score ? (*score)->document : nullptr;
  // A mark's offsets (a hairpin clear of the letters at its ends, "p <"; an
  // "f" set before the bar line it stands at) are points of the page, added
  // once the mark's times stand on it, as a text's are: taken on the piano
  // roll they stretched with the bars of a wide system, and a hairpin started
  // a beat after its "p".
  const auto aireEcran = [&](int32_t i) {
    const Dynamique& d = GetDynamiquesPortee(staff, nullptr)[i];
    BigRect aire;
    CalculeAireDynamiqueRuban(document, staff, i, &aire);
    const int32_t decalageDroite = d.decalageDroite;
    aire.right = Sature32(int64_t(aire.right) - ZoomRuban(score, decalageDroite));
    aire.left = CvtTempsEnPixelRuban(score, d.debut);
    if (int64_t(aire.right) < int64_t(aire.left) + 2) aire.right = Sature32(int64_t(aire.left) + 2);
    Rect r{};
    if (xOffset < 0) CvtAireRubanEnAireEcran(document, &aire, &r);
    else CvtAireRubanEnAireEcranDansPorteeOffset(document, staff, xOffset, &aire, &r);
    r.left = Sature16(int64_t(r.left) + Zoom(d.decalageGauche));
    r.right = Sature16(std::max<int64_t>(int64_t(r.right) + Zoom(decalageDroite), int64_t(r.left) + 2));
    return r;
  };
  // The letter dynamics drawn: a hairpin that starts on one of them (bars
  // drawn as one multi-bar rest bring them together) starts after it.
  std::vector<std::pair<int32_t, Rect>> lettres;
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, nullptr)[i];
    if (d.cache || d.type == kDynTempo || !MarqueEnUnPoint(d) || !IsSectDynamique(score, &d, t0, t1)) continue;
    // The letters keep their size where the bars under them close up or
    // widen: the width is the mark's own, not the span of times it covers.
    BigRect aire;
    CalculeAireDynamiqueRuban(document, staff, i, &aire);
    Rect l = aireEcran(i);
    const int64_t propre = Zoom(DeZoomRuban(score, Sature32(int64_t(aire.right) - aire.left)));
    l.right = Sature16(int64_t(l.left) + propre);
    if (lettres.size() < 4096) lettres.emplace_back(d.debut, l);
  }
  std::vector<Rect> rects(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) rects[size_t(i)] = aireEcran(i);
  AligneLesPedales(staff, t0, t1, rects);
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, nullptr)[i];
    if (!IsSectDynamique(score, &d, t0, t1)) continue;
    // A mark at one time (a letter dynamic, words, a tempo without a line)
    // belongs to the line it starts in: the line after would show the part
    // of it that stands past the first one's end at its own start.
    if (d.debut < t0 && MarqueEnUnPoint(d)) continue;
    Rect r = rects[size_t(i)];
    if (d.type == kDynCrescendo || d.type == kDynDecrescendo)
      ApresLettres(lettres, d.debut, (*staff)->interligne > 0.0f ? (*staff)->interligne : float(Zoom(6)), &r);
    if (d.cache) continue;
    Rect commun;
    if (clip && !SectRect(&r, clip, &commun)) continue;
    if (!d.visible && !IsTraceReperes(score)) continue;
    if (d.type == kDynTempo && !IsTempoDansVueCourante(document)) continue;
    if (AfficheDynamiqueSplite(staff, &d, &r, xOffset)) continue;
    AfficheDynamique(staff, &d, &r);
  }
  return 1;
}
