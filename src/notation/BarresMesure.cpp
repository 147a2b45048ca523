#include "notation/BarresMesure.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesTablature.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "model/Ruptures.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "model/Tonalite.h"
#include "notation/PlacementMarks.h"
#include "notation/TextesGraf.h"
#include "platform/QuickDraw.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/BigRect.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/ResStrings.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/ExtendedTE.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/UTFText.h"

namespace {

// Graphic-mode slots of bar lines.
constexpr int kSlotEpaisse = 11;
constexpr int kSlotMince = 12;
constexpr int kSlotEcartDouble = 13;
constexpr int kSlotEcartFinEpais = 14;
constexpr int kSlotTiret = 15;
constexpr int kSlotEspaceTiret = 16;
constexpr int kSlotCrochet = 17;

constexpr uint8_t kGlypheCoda = 222;
constexpr uint8_t kGlypheSegno = 37;

int16_t Slot(int n) { return etatDonneesModeGraphique().GModeGraphique.slot[n]; }

// A thickness or gap of 1/288 inch at the destination resolution, never
// below a pixel.
int16_t Pixels288(int32_t w) {
  const int32_t v = LMulDiv(w, GetDpiDest(), 288);
  return int16_t(v < 1 ? 1 : v);
}

// A vertical line w pixels wide from top to bottom - 1, the pen put back.
void Trait(int32_t x, int16_t top, int16_t bottom, int16_t w) {
  PenSize(w, 1);
  MoveTo(int16_t(x), top);
  LineTo(int16_t(x), int16_t(bottom - 1));
  PenSize(1, 1);
}

int16_t TailleMusique(Portee** staff) {
  if (!staff || (*staff)->aspect.tailleUnite == 0) return 72;
  return int16_t((*staff)->aspect.tailleUnite);
}

int32_t Borne(int32_t v) { return v < -32000 ? -32000 : (v > 32000 ? 32000 : v); }

int32_t Arrondi(double v) { return int32_t(std::lround(v)); }

// SEAM(notation): the begin and end bars take no bracket until part-group
// brackets are drawn; the thick line stands in for it.
void DrawBracketBarre(const Rect* rect, int16_t top, int16_t bottom, bool inverse) {
  const int16_t e = Pixels288(Slot(kSlotEpaisse));
  Trait(inverse ? rect->right - e : rect->left, top, bottom, e);
}

Tablature* TablatureDe(Portee** staff) {
  Tablature** t = staff ? GetTablature(staff) : nullptr;
  return t ? *t : nullptr;
}

int16_t HauteurTablature(Portee** staff, Tablature* t) { return t ? GetHauteurUtileTablature(GetTablature(staff)) : 0; }

bool TablatureSansNotation(Portee** staff, Tablature* t) {
  return staff && (*staff)->type == 7 && t && !(t->flagsAffichage & kTablatureAfficheNotation);
}

bool MesureVisible(Portee** staff, int16_t bar) {
  int32_t n = 0;
  if (!staff || !GetEltsTabTonalite(staff, &n) || n == 0) return true;
  return CvtMesureEnFondVisible(staff, bar);
}

// ---- the text of a rupture

// The pending run of plain text: drawn or measured when flushed. A run that
// would outgrow its buffer is flushed first, between whole characters, so a
// long expansion is drawn in several runs and nothing is cut.
struct RunTexte {
  char buf[512];
  int32_t n = 0;
  bool dessine = false;
  int32_t total = 0;

  void Vide() {
    if (n > 0) {
      CGrafPtr port = CarboniseGetCurrentPort();
      if (dessine) UTFDrawText(port, buf, 0, n, 0);
      else total += UTFTextWidth(port, buf, 0, n);
    }
    n = 0;
  }
  void Octet(char c) {
    // Room for a whole character is kept before any byte that starts one.
    if ((uint8_t(c) & 0xC0) != 0x80 && n + 4 > int32_t(sizeof buf) - 1) Vide();
    if (n >= int32_t(sizeof buf) - 1) Vide();
    buf[n++] = c;
  }
  void Texte(const char* s) {
    for (; *s; s++) Octet(*s);
  }
};

// The ordinal suffix of pass number `n` in the interface language, UTF-8.
const char* SuffixeOrdinal(int32_t n) {
  switch (uint16_t(etatResStrings().Langue)) {
    case 0: return n == 1 ? "ere fois" : "eme fois";
    case 2: return "\xC2\xB0 volte";
    case 3: return ".te";
    case 4: return "o veces";
    case 5: return "";
    case 6: return "\xC2\xAA vez";
    case 7: return "e keer";
    default: break;
  }
  int32_t m = n % 100;
  if (m >= 21) m %= 10;
  switch (m) {
    case 1: return "st time";
    case 2: return "nd time";
    case 3: return "rd time";
    default: return "th time";
  }
}

// The ending numbers of the set flags, joined by `sep`, into dst (room 128).
void NumerosVolta(const Rupture* r, const char* sep, bool pointFinal, char* dst) {
  dst[0] = 0;
  size_t n = 0;
  bool premier = true;
  for (int i = 0; i < kNbPassagesVolta; i++) {
    if (!r->passagesVolta[i]) continue;
    n += size_t(std::snprintf(dst + n, 128 - n, "%s%d", premier ? "" : sep, i + 1));
    premier = false;
  }
  if (pointFinal) std::snprintf(dst + n, 128 - n, ".");
}

// A decimal number of digits and dots, read the same whatever the locale.
double LitNombre(const char* s, int32_t* lus) {
  double v = 0.0, echelle = 0.0;
  int32_t i = 0;
  for (; i < 255 && (std::isdigit(uint8_t(s[i])) || s[i] == '.'); i++) {
    if (s[i] == '.') {
      if (echelle == 0.0) echelle = 0.1;
      continue;
    }
    const int d = s[i] - '0';
    if (echelle == 0.0) {
      v = v * 10.0 + d;
    } else {
      v += d * echelle;
      echelle /= 10.0;
    }
  }
  *lus = i;
  return v;
}

// ---- areas

struct ValeursMesure {
  int32_t A = 0, M = 0, U = 0, Rp = 0, Up = 0;
};

}  // namespace

// ---------------------------------------------------------------- widths

int16_t GetBarLineWidth(const ContexteDessin& dc, bool screen, Partition** score, int32_t kind) {
  const int32_t mince = Slot(kSlotMince), epaisse = Slot(kSlotEpaisse);
  int32_t w = 0;
  switch (kind) {
    case 1:
    case 3: w = 2 * mince + Slot(kSlotEcartDouble); break;
    case 2:
    case 9: w = mince; break;
    case 4: w = epaisse + mince; break;
    case 5:
    case 7: w = Slot(kSlotEcartFinEpais) + epaisse + mince; break;
    case 6:
    case 8: w = epaisse + Slot(kSlotEcartFinEpais) + mince + 20; break;
    default: return 0;
  }
  if (w == 0) return 0;
  return int16_t((screen ? dc.Zoom(w) : ZoomRuban(score, w)) / 4);
}
int16_t GetBarLineWidth(bool screen, Partition** score, int32_t kind) {
  return GetBarLineWidth(ContexteDessinRequete(), screen, score, kind);
}

namespace {

// A rupture's bar-line width: its kind's, or that of the shape refining it.
int32_t LargeurBarreRupture(const ContexteDessin& dc, bool screen, Partition** score, const Rupture* r) {
  if (r->barre == kBarreEpaisse && r->forme == kFormeBarreDoubleEpaisse) {
    const int32_t w = 2 * Slot(kSlotEpaisse) + Slot(kSlotEcartFinEpais) + Slot(kSlotMince);
    return int16_t((screen ? dc.Zoom(w) : ZoomRuban(score, w)) / 4);
  }
  return GetBarLineWidth(dc, screen, score, int32_t(r->barre));
}

}  // namespace

int32_t CalculeTailleEcranRuptureMesure(Partition** score, int16_t bar) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!score) return 0;
  int32_t best = 0;
  for (int16_t i = RechercheRupture(score, 0, bar); i >= 0; i = RechercheRupture(score, int16_t(i + 1), bar)) {
    const Rupture* r = GetRupture(score, i);
    if (!r || r->placement != kRupturePlacementDebut) continue;
    const int32_t w = LargeurBarreRupture(dc, true, score, r);
    if (w > best) best = w;
  }
  return best;
}

// ---------------------------------------------------------------- bar lines

int16_t AfficheBarlineDebutMusique(const Rect* rect, int16_t top, int16_t bottom, bool draw) {
  if (!rect) return 0;
  const int16_t dx = Pixels288(Slot(kSlotEpaisse) + Slot(kSlotEcartFinEpais));
  if (draw) {
    if (Slot(kSlotCrochet) != 0) DrawBracketBarre(rect, top, bottom, false);
    else Trait(rect->left, top, bottom, Pixels288(Slot(kSlotEpaisse)));
    Trait(rect->left + dx, top, bottom, Pixels288(Slot(kSlotMince)));
  }
  return int16_t(dx + Pixels288(Slot(kSlotMince)));
}

int16_t AfficheBarlineFinMusique(const Rect* rect, int16_t top, int16_t bottom, bool draw) {
  if (!rect) return 0;
  const int16_t epaisse = Pixels288(Slot(kSlotEpaisse));
  const int16_t dx = Pixels288(Slot(kSlotEcartFinEpais) + Slot(kSlotMince));
  if (draw) {
    const int32_t x = rect->right - epaisse;
    Trait(x, top, bottom, epaisse);
    Trait(x - dx, top, bottom, Pixels288(Slot(kSlotMince)));
    if (Slot(kSlotCrochet) != 0) DrawBracketBarre(rect, top, bottom, true);
  }
  return int16_t(dx + epaisse);
}

void AffichePointsBarline(const Rect* rect, int16_t dx, int16_t size, int16_t gap, bool four) {
  if (!rect) return;
  const int16_t x = int16_t(rect->left + dx);
  auto point = [&](int32_t y0) {
    const Rect r{int16_t(y0), x, int16_t(y0 + size), int16_t(x + size)};
    PaintOval(&r);
  };
  const int32_t centre = (rect->top + rect->bottom) / 2;
  point(centre - gap - size);
  point(centre + gap);
  if (four) {
    const int32_t h = rect->bottom - rect->top;
    point(rect->top + h / 4 - gap - size);
    point(rect->top + 3 * h / 4 + gap);
  }
}

void AfficheBarLine(const ContexteDessin& dc, Portee** staff, const Rupture* rupture, int16_t top, int16_t bottom,
                    bool first, const Rect* rect, bool draw) {
  if (!rupture || !rect) return;
  if (top == bottom) {
    top = rect->top;
    bottom = rect->bottom;
  }
  const int16_t mince = Pixels288(Slot(kSlotMince));
  // The staff's space, or a quarter of the bar-line area (a five-line staff).
  const int32_t interligne =
      staff && (*staff)->interligne > 0 ? int32_t(std::lround((*staff)->interligne)) : (rect->bottom - rect->top) / 4;
  auto points = [&](int32_t dx) {
    if (!staff) return;
    const int16_t s = TailleMusique(staff);
    AffichePointsBarline(rect, int16_t(dx), int16_t(dc.Zoom(3 * s) / 72), int16_t(dc.Zoom(2 * s) / 72),
                         (*staff)->quatrePointsRepetition != 0);
  };
  switch (rupture->barre) {
    case kBarreAucune:
      if (!first) Trait(rect->left, top, bottom, mince);
      break;
    case kBarreGrise:
      if (first) break;
      PenSizeZoom(1, 1, 288);
      SetRGBForeColor(0xC000, 0xC000, 0xC000);
      MoveTo(rect->left, top);
      LineTo(rect->left, int16_t(bottom - 1));
      PenSize(1, 1);
      ForeColor(blackColor);
      break;
    case kBarrePointillee: {
      if (!draw) break;
      if (rupture->forme == kFormeBarrePoints) {
        // Round dots two thin lines wide, half a space apart.
        const int16_t d = Pixels288(2 * Slot(kSlotMince));
        const int32_t pas = std::max<int32_t>(d + 1, interligne / 2);
        const int16_t x0 = int16_t(rect->left + mince / 2 - d / 2);
        for (int32_t y = top; y + d <= bottom; y += pas) {
          const Rect r{int16_t(y), x0, int16_t(y + d), int16_t(x0 + d)};
          PaintOval(&r);
        }
        break;
      }
      int32_t tiret = dc.Zoom(Slot(kSlotTiret)), espace = dc.Zoom(Slot(kSlotEspaceTiret));
      if (tiret == 0 && espace == 0) tiret = espace = 1;
      const int32_t periode = tiret + espace;
      PenSize(mince, 1);
      int32_t y = top;
      if (periode > 0)
        for (; y + periode <= bottom; y += periode) {
          MoveTo(rect->left, int16_t(y));
          LineTo(rect->left, int16_t(y + tiret - 1));
        }
      if (y < bottom) {
        MoveTo(rect->left, int16_t(y));
        LineTo(rect->left, int16_t(bottom - 1));
      }
      PenSize(1, 1);
      break;
    }
    case kBarreDouble:
      if (!draw) break;
      Trait(rect->left, top, bottom, mince);
      Trait(rect->left + Pixels288(Slot(kSlotMince) + Slot(kSlotEcartDouble)), top, bottom, mince);
      break;
    case kBarreEpaisse: {
      if (!draw) break;
      const int16_t epaisse = Pixels288(Slot(kSlotEpaisse));
      Trait(rect->right - epaisse, top, bottom, epaisse);
      if (rupture->forme == kFormeBarreDoubleEpaisse)
        Trait(rect->right - 2 * epaisse - Pixels288(Slot(kSlotEcartFinEpais)), top, bottom, epaisse);
      break;
    }
    case kBarreDebutMusique: AfficheBarlineDebutMusique(rect, top, bottom, draw); break;
    case kBarreDebutRepetition: {
      const int16_t w = AfficheBarlineDebutMusique(rect, top, bottom, draw);
      points(w + dc.Zoom(2));
      break;
    }
    case kBarreFinMusique: AfficheBarlineFinMusique(rect, top, bottom, draw); break;
    case kBarreFinRepetition: {
      AfficheBarlineFinMusique(rect, top, bottom, draw);
      if (!staff) break;
      const int16_t taille = int16_t(dc.Zoom(3 * TailleMusique(staff)) / 72);
      const int32_t recul =
          Pixels288(Slot(kSlotEcartFinEpais) + Slot(kSlotMince)) + Pixels288(Slot(kSlotEpaisse)) + taille + dc.Zoom(2);
      points(rect->right - rect->left - recul);
      break;
    }
    case kBarreFine:
      if (!draw) break;
      // A tick crosses the top line by half a space each way; a short bar
      // spans the middle two spaces of a five-line staff.
      if (rupture->forme == kFormeBarreTic)
        Trait(rect->left, int16_t(top - interligne / 2), int16_t(top + interligne / 2), mince);
      else if (rupture->forme == kFormeBarreCourte)
        Trait(rect->left, int16_t(top + interligne), int16_t(top + 3 * interligne), mince);
      else Trait(rect->left, top, bottom, mince);
      break;
    default: break;
  }
  PenSize(1, 1);
}
void AfficheBarLine(Portee** staff, const Rupture* rupture, int16_t top, int16_t bottom, bool first, const Rect* rect,
                    bool draw) {
  AfficheBarLine(ContexteDessinRequete(), staff, rupture, top, bottom, first, rect, draw);
}

// ---------------------------------------------------------------- texts

int16_t AfficheTexteRupture(Partition** score, Portee** staff, const Rupture* rupture, int16_t size, bool draw,
                            bool bracketLines, int16_t* avantVolta) {
  if (!rupture) return 0;
  const int16_t dpi = GetDpiDest();
  if (score) SetDpiDest((*score)->zoom);
  // The texts of a break are measured at the score's own zoom.
  const ContexteDessin dc = ContexteDessinRequete();
  CGrafPtr ancien = nullptr;
  if (!draw) ancien = SetPortTemporaire();
  auto fin = [&](int32_t w) {
    if (!draw) RozoSetPortOffscreen(ancien);
    SetDpiDest(dpi);
    return int16_t(draw ? 0 : w);
  };
  char texte[kTailleTexteRupture + 1];
  std::memcpy(texte, rupture->texte, kTailleTexteRupture);
  texte[kTailleTexteRupture] = 0;
  if (texte[0] == 0) return fin(0);

  SetTextStyleZoom(score, &rupture->style);
  const bool crochetsAilleurs = bracketLines && etatDonneesModeGraphique().GModeGraphique.drapeau220;
  int32_t g = size;
  int32_t passage = 0;
  RunTexte run;
  run.dessine = draw;
  auto glyphe = [&](uint8_t code) {
    run.Vide();
    TextFontMusicale(staff, int16_t(g));
    if (draw) DrawCharMusical(code);
    else run.total += CharWidthCaractereMusical(code);
    SetTextStyleZoom(score, &rupture->style);
  };
  auto crochet = [&](bool debut) {
    run.Vide();
    const int32_t avance = debut ? dc.Zoom(g * 7 / 72) : dc.Zoom(12);
    if (!draw) {
      if (debut && avantVolta) *avantVolta = int16_t(dc.DeZoom(run.total));
      run.total += avance;
      return;
    }
    if (crochetsAilleurs) {
      Move(int16_t(avance), 0);
      return;
    }
    Point p;
    GetPen(&p);
    PenSizeZoom(g / 9, g / 9, 288);
    Move(int16_t(debut ? dc.Zoom(2) : dc.Zoom(10)), int16_t(dc.Zoom(g) / 30));
    Line(0, int16_t(-(dc.Zoom(g) / 4)));
    Line(int16_t(debut ? dc.Zoom(g) / 4 : -(dc.Zoom(g) / 4)), 0);
    MoveTo(int16_t(p.h + avance), p.v);
    PenSizeZoom(1, 1, 72);
  };

  for (int32_t i = 0; texte[i]; i++) {
    if (texte[i] != '$') {
      run.Octet(texte[i]);
      continue;
    }
    const char c = texte[i + 1];
    if (c == 0) break;
    i++;
    if (std::isdigit(uint8_t(c))) {
      int32_t lus = 0;
      const double v = LitNombre(texte + i, &lus);
      g = int32_t(v * size);
      i += lus - 1;
      continue;
    }
    switch (std::isalpha(uint8_t(c)) ? char(c & ~0x20) : c) {
      case '$': run.Octet('$'); break;
      case 'C': glyphe(kGlypheCoda); break;
      case 'S': glyphe(kGlypheSegno); break;
      case '#': {
        // The passes in the music font's figures, the last one with its
        // dot; between two passes a comma and a space in the ending's own
        // words font: "1, 3.", where the figures' tight dot ran "1.3." together
        // almost as "13.".
        char numeros[128];
        NumerosVolta(rupture, " ", false, numeros);
        const char* p = numeros;
        bool premier = true;
        do {
          const char* fin = std::strchr(p, ' ');
          const size_t longueur = fin ? size_t(fin - p) : std::strlen(p);
          char nombre[16];
          std::snprintf(nombre, sizeof nombre, "%.*s%s", int(std::min<size_t>(longueur, 12)), p, fin ? "" : ".");
          if (!premier) {
            // The comma as heavy as the figures it stands between: their
            // size in the music font is some four times a text's whose
            // figures are as tall.
            TextStyle virgule = rupture->style;
            virgule.size = int16_t(std::clamp<int32_t>(g / 4, 1, INT16_MAX));
            virgule.face = uint8_t(virgule.face | bold);
            SetTextStyleZoom(score, &virgule);
            run.Texte(", ");
          }
          premier = false;
          run.Vide();
          TextFontMusicale(staff, int16_t(g));
          if (draw) {
            Move(0, int16_t(-(dc.Zoom(g) / 14)));
            DrawTextMusical(nombre);
            Move(0, int16_t(dc.Zoom(g) / 14));
          } else {
            run.total += TextWidthCaractereMusical(nombre);
          }
          SetTextStyleZoom(score, &rupture->style);
          p = fin ? fin + 1 : p + longueur;
        } while (*p);
        break;
      }
      case 'P': {
        char s[128];
        s[0] = 0;
        passage = 0;
        if (rupture->modePassage == 1 || rupture->modePassage == 2) {
          passage = int32_t(rupture->nbPassages) + 1;
          std::snprintf(s, sizeof s, "%d", int(int16_t(passage)));
        } else if (rupture->modePassage == 3) {
          NumerosVolta(rupture, ", ", false, s);
        }
        run.Texte(s);
        break;
      }
      case 'T':
        if (passage != 0) run.Texte(SuffixeOrdinal(passage));
        break;
      case 'N': {
        char s[16];
        std::snprintf(s, sizeof s, "%d", int(rupture->parametre) + 1);
        run.Texte(s);
        break;
      }
      case '[': crochet(true); break;
      case ']': crochet(false); break;
      default: break;
    }
  }
  run.Vide();
  return fin(run.total);
}

bool IsPrintRupture(Partition** score, Portee** staff) {
  if (!score) return false;
  const uint16_t option = (*score)->optionRuptures;
  if (option == 0 || option > 255) return true;
  return staff && (*staff)->afficheRuptures != 0;
}

// ---------------------------------------------------------------- areas

void CalculeAiresRelativesRupture(const ContexteDessin& dc, bool screen, bool subtract, Partition** score,
                                  Portee** staff, Rupture* rupture, BigRect* barArea, BigRect* textArea) {
  BigRect barre{}, texte{};
  if (!score || !rupture) {
    if (barArea) *barArea = barre;
    if (textArea) *textArea = texte;
    return;
  }
  auto z = [&](int32_t v) { return screen ? dc.Zoom(v) : ZoomRuban(score, v); };
  // 1. Staff values.
  int32_t s = dc.Zoom(72);
  uint32_t type = 0;
  Tablature* tab = nullptr;
  float inter = 0.0f;
  if (staff) {
    s = TailleMusique(staff);
    type = (*staff)->type;
    tab = TablatureDe(staff);
    inter = screen ? (*staff)->interligne : (*staff)->interligneRuban;
  }
  const int16_t bar = rupture->mesure;
  // 2. x by placement.
  int32_t x = 0;
  if (rupture->placement == kRupturePlacementSigne || rupture->placement == kRupturePlacementDebut1) {
    x = screen ? CalculeMargeDebutMesureEcran(score, bar) : CalculeMargeDebutMesureRuban(score, bar);
    if (rupture->placement == kRupturePlacementDebut1)
      x -= screen ? CalculeMargeEcranApresCle(score, bar) : CalculeMargeRubanApresCle(score, bar);
  }
  // 3-4. Bar-line area.
  const int32_t w = LargeurBarreRupture(dc, screen, score, rupture);
  if (type == 7) {
    const int32_t h = HauteurTablature(staff, tab);
    SetBigRect(&barre, x, 0, x + w, h);
  } else {
    SetBigRect(&barre, x, -z(s / 3), x + w, 0);
  }
  if (rupture->placement == kRupturePlacementFin) OffsetBigRect(&barre, -w, 0);
  // 5. Base y.
  int32_t y0;
  if (type == 7 && TablatureSansNotation(staff, tab)) y0 = -2 * z(4);
  else y0 = int32_t(float(z(4)) - 5.0f * inter) - z(4);
  // Over a staff whose chord names stand above its lines, endings, signs and
  // jump words stand above the names: on them, "1." and "Gmi7" read as one.
  if (staff && type != 7 && (*staff)->ligneAccordsAffichee) {
    const Portee& p = **staff;
    int32_t accords = screen ? int32_t(p.lignesTexte[1].decalageHaut) - p.decalageLigneBas
                             : int32_t(p.ligneAccordRuban) - p.decalageLigneBasRuban;
    // On a page the names of a system rise together over its highest notes:
    // the marks stand over the row where the names are drawn.
    if (screen) {
      CGrafPtr ancien = SetPortTemporaire();
      accords -= RehausseNomsAccordsSysteme(dc, staff, bar);
      RozoSetPortOffscreen(ancien);
    }
    if (float(accords) < -4.0f * inter) y0 = std::min(y0, accords - z(2));
  }
  // 6. Text width.
  const int32_t tw = AfficheTexteRupture(screen ? nullptr : score, staff, rupture, int16_t(s), false, false);
  CGrafPtr ancien = SetPortTemporaire();
  int32_t X, Y;
  if (!screen) {
    // 7. Strip.
    X = x;
    if (subtract && rupture->placement == kRupturePlacementFin) X -= tw;
    X += ZoomRuban(score, rupture->decalageXTexte);
    Y = y0 + ZoomRuban(score, rupture->decalageYTexte);
    SetTextStyleZoom(score, &rupture->style);
  } else {
    // 8. Screen: the strip position mapped zone by zone onto the screen bars.
    BigRect stripBarre, stripTexte;
    CalculeAiresRelativesRupture(dc, false, false, score, staff, rupture, &stripBarre, &stripTexte);
    const int32_t T = stripTexte.left;
    const int32_t nb = (*score)->nbMesures;
    int32_t b = bar + (rupture->placement == kRupturePlacementFin ? 1 : 0);
    if (nb > 0 && b > nb - 1) b = nb - 1;
    if (b < 0) b = 0;
    Handle ecran = GetTabEltMesureEcran(score);
    const TabEltMesure* lignesE = GetLignesTabElt(ecran);
    const int32_t nbE = GetNbLignesTabElt(ecran);
    const TabEltMesure* lignesR = GetLignesTabElt(GetTabEltMesureRuban(score));
    const int32_t nbR = GetNbMesuresTabEltRuban(score);
    int32_t p = b - 1;
    while (p > 0 && p < nbE && lignesE[p].sansLargeur == 1) p--;
    ValeursMesure r, e;
    r.M = CalculeMargeDebutMesureRuban(score, b);
    r.A = r.M - CalculeMargeRubanApresCle(score, b);
    r.U = CvtMesureEnTailleUtileMesureRuban(score, b);
    e.M = CalculeMargeDebutMesureEcran(score, b);
    e.A = e.M - CalculeMargeEcranApresCle(score, b);
    e.U = CvtMesureEnTailleUtileMesureEcran(score, b);
    if (b > 0 && p >= 0) {
      r.Rp = p < nbR && lignesR ? lignesR[p].largeurMargeDroite : 0;
      r.Up = CvtMesureEnTailleUtileMesureRuban(score, p);
      e.Rp = CvtMesureEnMargeDroiteMesureEcran(score, p);
      e.Up = CvtMesureEnTailleUtileMesureEcran(score, p);
    }
    const bool fin = rupture->placement == kRupturePlacementFin;
    if (T < -r.Rp) {
      const float f = r.Up != 0 ? float(T + r.Rp + r.Up) / float(r.Up) : 1.0f;
      X = b == 0 ? 0 : int32_t(float(e.Up) * f - float(e.Up + e.Rp));
    } else if (T < 0) {
      const double d = double(r.Rp != 0 ? float(T + r.Rp) / float(r.Rp) - 1.0f : -1.0f);
      X = b == 0 ? 0 : Arrondi(double(e.Rp) * d);
    } else if (T < r.A || (fin && T == r.A)) {
      X = r.A != 0 ? int32_t(float(e.A) * float(T) / float(r.A)) : 0;
    } else if (T < r.M) {
      const float q = r.M != r.A ? float(T - r.A) / float(r.M - r.A) : 0.0f;
      X = int32_t(float(e.M - e.A) * q + float(e.A));
    } else {
      const float q = r.U != 0 ? float(T - r.M) / float(r.U) : 0.0f;
      X = int32_t(float(e.U) * q + float(e.M));
    }
    if (subtract && fin) X -= tw;
    Y = y0 + dc.Zoom(rupture->decalageYTexte);
    SetTextStyleZoom(nullptr, &rupture->style);
  }
  // 9. Text area.
  FontInfo fi{};
  GetFontMetrics(&fi);
  SetBigRect(&texte, X, Y - fi.ascent, X + tw, Y);
  // A segno or coda sign is taller than the words' letters: its glyph
  // reaches three and a half spaces over the baseline. The area's bottom
  // stays the baseline the texts are placed by.
  for (const char* p = rupture->texte; *p && p < rupture->texte + kTailleTexteRupture - 1; p++) {
    if (*p != '$') continue;
    const char c = char(p[1] & ~0x20);
    if (c == 'S' || c == 'C') texte.top = std::min<int32_t>(texte.top, Y - int32_t(std::lround(3.6f * inter)));
    if (p[1]) p++;
  }
  TextFont(0);
  TextSize(0);
  TextFace(0);
  RozoSetPortOffscreen(ancien);
  if (barArea) *barArea = barre;
  if (textArea) *textArea = texte;
}
void CalculeAiresRelativesRupture(bool screen, bool subtract, Partition** score, Portee** staff, Rupture* rupture,
                                  BigRect* barArea, BigRect* textArea) {
  CalculeAiresRelativesRupture(ContexteDessinRequete(), screen, subtract, score, staff, rupture, barArea, textArea);
}

void CalculeAiresEcranRelativesRupture(Partition** score, Portee** staff, Rupture* rupture, Rect* barRect,
                                       Rect* textRect) {
  BigRect barre, texte;
  CalculeAiresRelativesRupture(true, true, score, staff, rupture, &barre, &texte);
  if (barRect) CvtBigRectToRect(&barre, barRect);
  if (textRect) CvtBigRectToRect(&texte, textRect);
}

void CalculeAireEcranRupture(Partition** score, Portee** staff, int32_t visX, Rupture* rupture, int16_t bar,
                             Rect* rect) {
  if (!rect || !score || !staff || !rupture) return;
  BigRect texte;
  CalculeAiresRelativesRupture(true, true, score, staff, rupture, nullptr, &texte);
  const int32_t dx = CvtMesureEnPixelEcranDebutMesure(score, bar) - visX + (*staff)->rect.left;
  int32_t dy = (*staff)->yHaut + (*staff)->decalageLigneBas;
  if (TablatureSansNotation(staff, TablatureDe(staff))) dy = (*staff)->yBarreOrigine;
  auto bouge = [&](int32_t ddx, int32_t ddy) {
    texte.left = Borne(texte.left + ddx);
    texte.right = Borne(texte.right + ddx);
    texte.top = Borne(texte.top + ddy);
    texte.bottom = Borne(texte.bottom + ddy);
  };
  bouge(dx, dy);
  if (rupture->placement == kRupturePlacementFin) bouge(CvtMesureEnTaillePixelEcran(score, bar), 0);
  CvtBigRectToRect(&texte, rect);
}

// ---------------------------------------------------------------- drawing

namespace {

// The highest ink of the staff's notes that start in [t0, t1): heads, stems
// that go up and the marks over them, at the staff's current place on the
// page. With a span [gauche, droite) of page x, only the notes whose heads
// stand under it count; `xBarre` is the page x of bar `bar`'s start.
// INT32_MAX when no note counts.
int32_t HautEncreNotes(const ContexteDessin& dc, Portee** staff, int32_t t0, int32_t t1, int16_t bar, int32_t xBarre,
                       bool span, int32_t gauche, int32_t droite) {
  int32_t haut = INT32_MAX;
  if (!staff || !(*staff)->partition || !(*staff)->vecteurs.vect_Note2Ecr || t1 <= t0) return haut;
  const uint32_t type = (*staff)->type;
  if (type != kTypePorteeStandard && type != kTypePorteeBatterieStd) return haut;
  Partition** score = (*staff)->partition;
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
  const int32_t origine = span ? CvtMesureEnPixelEcranDebutMesure(score, bar) : 0;
  const int32_t largeurTete = std::max<int32_t>((*staff)->largeurTete, 1);
  int32_t n = 0;
  // From the first note at t0 (the staff's cached starts find it), not from
  // the staff's first note: a score of many endings or signs would walk its
  // notes once per mark.
  int32_t i = CvtTempsEnIndexNote(staff, t0);
  int32_t t = GetTempsLastCvtTempsEnIndxNote();
  if (i < 0) i = 0, t = 0;
  for (; t < t1; i++) {
    Signe* signes = GetSignesPortee(staff, &n);
    if (!signes || i >= n) break;
    const Signe note = signes[i];  // a copy: the slot may move the array
    const bool suite = (note.flags & kSigneAccordSuite) != 0;
    if (t >= t0 && note.kind >= 0 && note.taille != 0) {
      bool dessous = true;
      if (span) {
        const int32_t x = xBarre + CvtTempsEnPixelEcran(score, t) - origine;
        dessous = x + largeurTete > gauche && x < droite;
      }
      if (dessous) {
        uint8_t flags = 0;
        const int32_t y = (*staff)->vecteurs.vect_Note2Ecr(staff, t, i, &note, &flags);
        const bool enBas = type == kTypePorteeStandard ? (note.flags & kSigneQueueEnBas) != 0 : (flags & 128) != 0;
        float dessus = float(y) - (enBas || note.duree >= kDureeRonde ? 0.6f * il : 3.5f * il);
        if (note.indexParamEffet >= 0) {
          int16_t mh = 0, mb = 0;
          CalculeDeltaYMarks(staff, i, &mh, &mb, false);
          if (mh < 0) dessus = std::min(dessus, float(y) + float(dc.Zoom(mh)));
        }
        haut = std::min(haut, int32_t(std::floor(dessus)));
      }
    }
    if (!suite) t += note.duree;
    if (note.duree <= 0 && !suite && i + 1 >= n) break;
  }
  return haut;
}

// The bars of the ending the rupture opens or closes: from its start to its
// end record. False when the rupture is no ending's.
bool BarresVolta(Partition** score, const Rupture* r, int16_t* premiere, int16_t* derniere) {
  if (r->type != kRuptureDebutVolta && r->type != kRuptureFinVolta) return false;
  *premiere = *derniere = r->mesure;
  if (r->type == kRuptureDebutVolta) {
    // To its end record, or to the bar before the next ending opens: an
    // ending left open does not run on under every later one.
    const int32_t d = MesureFinVolta(score, r->mesure);
    if (d != INT32_MAX) *derniere = int16_t(d);
  } else {
    const int32_t d = MesureDebutVolta(score, r->mesure);
    if (d >= 0) *premiere = int16_t(d);
  }
  *derniere = std::min<int16_t>(*derniere, int16_t((*score)->nbMesures - 1));
  return true;
}

// The bars [debut, fin) of the line bar `bar` stands on, from where the
// layout starts its lines; no farther than a few lines' worth either way
// where no layout is there.
void LigneDeMesure(Partition** score, int16_t bar, int32_t* debut, int32_t* fin) {
  constexpr int32_t kMaxMesuresLigne = 256;
  const Handle h = GetTabEltMesureEcran(score);
  const TabEltMesure* rows = GetLignesTabElt(h);
  const int32_t n = std::min<int32_t>(GetNbLignesTabElt(h), (*score)->nbMesures);
  auto debutLigne = [&](int32_t b) { return rows && b < n && rows[b].debutSysteme != 0; };
  int32_t d = bar;
  while (d > 0 && bar - d < kMaxMesuresLigne && !debutLigne(d)) d--;
  int32_t f = bar + 1;
  while (f < (*score)->nbMesures && f - bar < kMaxMesuresLigne && !debutLigne(f)) f++;
  *debut = d;
  *fin = f;
}

// The bars of the endings that follow one another bar to bar on a line
// with the ending [premiere, derniere] ("1." then "2."): they stand at one
// height. Only the line's bars [debutLigne, finLigne) count, so a bracket
// that runs on to the next line rises over the notes of its own line.
void VoltasVoisines(Partition** score, int32_t debutLigne, int32_t finLigne, int16_t* premiere, int16_t* derniere) {
  const int16_t n = GetNbRuptures(score);
  const int32_t derniereMesure = (*score)->nbMesures - 1;
  // Plain walks over the list, as BarresVolta's: a score of many endings
  // would pay more for a sorted copy made at each mark.
  auto ouvreA = [&](int32_t bar) {
    for (int16_t i = 0; i < n; i++) {
      const Rupture* f = GetRupture(score, i);
      if (f && f->type == kRuptureDebutVolta && f->mesure == bar) return true;
    }
    return false;
  };
  // The last bar of the ending that opens at `q`, as BarresVolta reads it.
  auto fin = [&](int32_t q) {
    int32_t d = INT32_MAX;
    for (int16_t i = 0; i < n; i++) {
      const Rupture* f = GetRupture(score, i);
      if (!f) continue;
      if (f->type == kRuptureFinVolta && f->mesure >= q) d = std::min<int32_t>(d, f->mesure);
      if (f->type == kRuptureDebutVolta && f->mesure > q) d = std::min<int32_t>(d, f->mesure - 1);
    }
    return std::min(d == INT32_MAX ? q : d, derniereMesure);
  };
  int32_t p = std::max<int32_t>(*premiere, debutLigne), d = std::min<int32_t>(*derniere, finLigne - 1);
  while (d + 1 < finLigne && ouvreA(d + 1)) {
    const int32_t e = fin(d + 1);
    if (e <= d) break;
    d = std::min(e, finLigne - 1);
  }
  while (p > debutLigne) {
    int32_t avant = -1;
    for (int16_t i = 0; i < n; i++) {
      const Rupture* f = GetRupture(score, i);
      if (f && f->type == kRuptureDebutVolta && f->mesure < p) avant = std::max<int32_t>(avant, f->mesure);
    }
    if (avant < 0 || fin(avant) != p - 1) break;
    p = std::max(avant, debutLigne);
  }
  *premiere = int16_t(p);
  *derniere = int16_t(std::max(p, d));
}

// How far an ending's bracket line stands over the top of its text area.
int32_t HauteurCrochet(const ContexteDessin& dc, Portee** staff) {
  const float s = float(TailleMusique(staff)) * (1.0f / 72.0f);
  return dc.Zoom(int32_t(7 * s));
}

// Whether the ending brackets are drawn over the staff.
bool CrochetsTraces() { return etatDonneesModeGraphique().GModeGraphique.drapeau220 != 0; }

}  // namespace

namespace {

int32_t LeveeRuptureLigne(const ContexteDessin& dc, Partition** score, Portee** staff, const Rupture* r, int32_t xBarre,
                          const BigRect& texte, int32_t debutLigne, int32_t finLigne);

// The top of the ending brackets drawn over the bar of the sign or jump `r`
// on the line of bars [debutLigne, finLigne), as risen as they are drawn, in
// the frame of `texte` (r's text area); INT32_MAX where no ending covers it.
int32_t HautVoltaSur(const ContexteDessin& dc, Partition** score, Portee** staff, const Rupture* r,
                     const BigRect& texte, int32_t debutLigne, int32_t finLigne) {
  int32_t haut = INT32_MAX;
  if (r->type == kRuptureDebutVolta || r->type == kRuptureFinVolta) return haut;
  BigRect propre;
  CalculeAiresRelativesRupture(dc, true, true, score, staff, const_cast<Rupture*>(r), nullptr, &propre);
  // The relative areas of two marks of one staff share their reference.
  const int32_t dy = texte.bottom - propre.bottom;
  // Words keep a little air over the line; a segno's or coda's glyph hangs
  // its stem most of a space under the baseline its area ends at.
  float espaces = 0.4f;
  for (const char* p = r->texte; *p && p < r->texte + kTailleTexteRupture - 1; p++) {
    if (*p != '$') continue;
    const char c = char(p[1] & ~0x20);
    if (c == 'S' || c == 'C') espaces = 0.9f;
    if (p[1]) p++;
  }
  const int32_t pied = int32_t(std::lround(espaces * (*staff)->interligne));
  for (int16_t i = 0, n = GetNbRuptures(score); i < n; i++) {
    Rupture* v = GetRupture(score, i);
    int16_t premiere = 0, derniere = 0;
    if (!v || v->type != kRuptureDebutVolta || v->texte[0] == 0 || !BarresVolta(score, v, &premiere, &derniere) ||
        r->mesure < premiere || r->mesure > derniere || r->mesure < debutLigne || r->mesure >= finLigne)
      continue;
    BigRect aire;
    CalculeAiresRelativesRupture(dc, true, true, score, staff, v, nullptr, &aire);
    aire.top += dy;
    aire.bottom += dy;
    const int32_t levee = LeveeRuptureLigne(dc, score, staff, v, 0, aire, debutLigne, finLigne);
    // The bracket drawn with the number rises a quarter of the music size
    // over the number's baseline, which may pass the words' ascent.
    const int32_t ligne = CrochetsTraces() ? aire.top - HauteurCrochet(dc, staff)
                                           : std::min(aire.top, aire.bottom - dc.Zoom(TailleMusique(staff)) / 4);
    haut = std::min(haut, ligne - levee - pied);
  }
  return haut;
}

// LeveeRupture on the line of bars [debutLigne, finLigne).
int32_t LeveeRuptureLigne(const ContexteDessin& dc, Partition** score, Portee** staff, const Rupture* r, int32_t xBarre,
                          const BigRect& texte, int32_t debutLigne, int32_t finLigne) {
  const int16_t nb = (*score)->nbMesures;
  const bool fin = r->placement == kRupturePlacementFin;
  const int16_t barre = int16_t(r->mesure + (fin ? 1 : 0));
  int32_t haut = INT32_MAX;
  int16_t premiere = 0, derniere = 0;
  if (BarresVolta(score, r, &premiere, &derniere)) {
    if (premiere < 0 || premiere > derniere) return 0;
    VoltasVoisines(score, debutLigne, finLigne, &premiere, &derniere);
    haut = HautEncreNotes(dc, staff, CvtMesureEnTemps(score, premiere), CvtMesureEnTemps(score, derniere + 1), barre,
                          xBarre, false, 0, 0);
  } else {
    const int16_t avant = int16_t(std::max(0, barre - 1));
    const int16_t apres = int16_t(std::min<int32_t>(barre + 1, nb));
    haut = HautEncreNotes(dc, staff, CvtMesureEnTemps(score, avant), CvtMesureEnTemps(score, apres), barre, xBarre,
                          true, texte.left, texte.right);
    // A sign or jump inside an ending stands over its bracket, not on its
    // line: "To Coda" and the coda sign of a second ending read apart from it.
    haut = std::min(haut, HautVoltaSur(dc, score, staff, r, texte, debutLigne, finLigne));
  }
  if (haut == INT32_MAX) return 0;
  const int32_t clair = haut - dc.Zoom(2);
  return texte.bottom > clair ? texte.bottom - clair : 0;
}

}  // namespace

int32_t LeveeRupture(const ContexteDessin& dc, Partition** score, Portee** staff, const Rupture* r, int32_t xBarre,
                     const BigRect& texte) {
  if (!score || !staff || !r || texte.right <= texte.left) return 0;
  int32_t debutLigne = 0, finLigne = 0;
  LigneDeMesure(score, r->mesure, &debutLigne, &finLigne);
  return LeveeRuptureLigne(dc, score, staff, r, xBarre, texte, debutLigne, finLigne);
}
int32_t LeveeRupture(Partition** score, Portee** staff, const Rupture* r, int32_t xBarre, const BigRect& texte) {
  return LeveeRupture(ContexteDessinRequete(), score, staff, r, xBarre, texte);
}

BigRect EncreRupture(Partition** score, Portee** staff, Rupture* r, int16_t debutLigne, int16_t finLigne,
                     int16_t* finMesure) {
  const ContexteDessin dc = ContexteDessinRequete();
  BigRect encre{};
  if (finMesure) *finMesure = r ? int16_t(r->mesure + 1) : 0;
  if (!score || !staff || !r) return encre;
  CalculeAiresRelativesRupture(dc, true, true, score, staff, r, nullptr, &encre);
  if (encre.bottom <= encre.top) return encre;
  // Risen as drawn, over the notes measured with the staff's bottom line put
  // at 0 for the while: the frame a layout leaves may lie anywhere.
  const int16_t haut = (*staff)->rect.top;
  (*staff)->rect.top = int16_t(-(*staff)->decalageLigneBas);
  const int32_t levee = encre.right > encre.left ? LeveeRuptureLigne(dc, score, staff, r, 0, encre, debutLigne,
                                                                     std::max(finLigne, debutLigne))
                                                 : 0;
  (*staff)->rect.top = haut;
  encre.top -= levee;
  encre.bottom -= levee;
  int16_t premiere = 0, derniere = 0;
  if (CrochetsTraces() && BarresVolta(score, r, &premiere, &derniere)) {
    // The bracket's line over the ending's bars.
    encre.top -= HauteurCrochet(dc, staff);
    if (finMesure && r->type == kRuptureDebutVolta) *finMesure = int16_t(std::max(derniere, r->mesure) + 1);
  }
  return encre;
}

namespace {

// A page rectangle as the wide one the measures take.
BigRect Large(const Rect& r) { return BigRect{r.left, r.right, r.top, r.bottom}; }

// A rupture's bar-line and text areas on the page, at bar-line x and
// reference y.
void AiresRupturePage(const ContexteDessin& dc, Partition** score, Portee** staff, Rupture* rupture, int16_t x,
                      int16_t y, bool normal, Rect* rb, Rect* rt) {
  CalculeAiresEcranRelativesRupture(score, staff, rupture, rb, rt);
  if (normal) {
    int32_t dx = x;
    const uint32_t k = rupture->barre;
    // Bars that end on a line of their own stand flush with the staff's end
    // (a begin-of-music bar closes a bar only at a system's end).
    const bool affleure = k == kBarreEpaisse || k == kBarreFinMusique || k == kBarreFinRepetition ||
                          (k == kBarreDebutMusique && rupture->placement == kRupturePlacementFin);
    if (affleure) dx += Arrondi(double(dc.Zoom(Slot(kSlotMince))) * 0.25);
    else if (rupture->placement == kRupturePlacementFin) dx += Arrondi(double(dc.Zoom(Slot(kSlotMince))) * 0.125);
    OffsetRect(rt, x, y);
    OffsetRect(rb, int16_t(dx), y);
  } else {
    const int16_t dx = int16_t(x - rb->left), dy = int16_t(y - rb->bottom);
    OffsetRect(rt, dx, dy);
    OffsetRect(rb, dx, dy);
  }
}

}  // namespace

void AfficheUneRupture(const ContexteDessin& dc, Partition** score, Portee** staff, Rupture* rupture, int16_t x,
                       int16_t y, int16_t top, int16_t bottom, bool normal) {
  if (!score || !staff || !rupture) return;
  PenSize(1, 1);
  Rect rb, rt;
  AiresRupturePage(dc, score, staff, rupture, x, y, normal, &rb, &rt);
  if (normal) OffsetRect(&rt, 0, int16_t(-LeveeRupture(dc, score, staff, rupture, x, Large(rt))));
  int16_t couleur = int16_t(rupture->couleur);
  if (couleur == 0) couleur = (*staff)->couleurRupture;
  if (couleur == 0) couleur = (*staff)->couleur;
  if (couleur == 0) couleur = 1;
  SetForeColor(couleur);
  AfficheBarLine(dc, staff, rupture, top, bottom, normal, &rb, true);
  Tablature* tab = TablatureDe(staff);
  const bool sansTexte = (*staff)->type == 7 && tab && (tab->flagsAffichage & kTablatureAfficheNotation);
  if (!sansTexte) {
    MoveTo(rt.left, rt.bottom);
    AfficheTexteRupture(nullptr, staff, rupture, TailleMusique(staff), true, normal);
  }
  TextFont(0);
  TextSize(0);
  TextFace(0);
  ForeColor(blackColor);
}
void AfficheUneRupture(Partition** score, Portee** staff, Rupture* rupture, int16_t x, int16_t y, int16_t top,
                       int16_t bottom, bool normal) {
  AfficheUneRupture(ContexteDessinRequete(), score, staff, rupture, x, y, top, bottom, normal);
}

bool RuptureFermeSysteme(const Rupture* rupture) {
  if (!rupture || rupture->barre == kBarreAucune) return false;
  if (rupture->placement == kRupturePlacementFin) return true;
  return rupture->placement == kRupturePlacementDebut && rupture->barre != kBarreDebutRepetition;
}

bool AfficheRuptures(const ContexteDessin& dc, Partition** score, Portee** staff, int16_t bar, int16_t x, int16_t y,
                     bool strict, int16_t* out, PassageRuptures passage, LignesBarre lignes) {
  if (out) *out = 0;
  if (!score || !staff) return false;
  auto cherche = [&](int16_t from) {
    return strict ? RechercheRuptureStrict(score, from, bar, 0) : RechercheRupture(score, from, bar);
  };
  const bool imprimable = IsPrintRupture(score, staff);
  Tablature* tab = (*staff)->type != 7 ? TablatureDe(staff) : nullptr;
  bool uneBarre = false;
  // A backward repeat closing the bar before and a forward repeat opening
  // this one, on one line, share their heavy line (thin, heavy, thin between
  // the dots) instead of drawing two heavy lines side by side as one block.
  int16_t partage = 0;
  if (passage == kRupturesToutes) {
    Rupture* fin = nullptr;
    Rupture* debut = nullptr;
    for (int16_t i = cherche(0); i >= 0; i = cherche(int16_t(i + 1))) {
      Rupture* r = GetRupture(score, i);
      if (!r) break;
      if (r->barre == kBarreFinRepetition && r->placement == kRupturePlacementFin) fin = r;
      if (r->barre == kBarreDebutRepetition &&
          (r->placement == kRupturePlacementDebut || r->placement == kRupturePlacementDebut1))
        debut = r;
    }
    if (fin && debut) {
      Rect rbFin, rbDebut, rt;
      AiresRupturePage(dc, score, staff, fin, x, y, true, &rbFin, &rt);
      AiresRupturePage(dc, score, staff, debut, x, y, true, &rbDebut, &rt);
      partage = int16_t(Borne(rbFin.right - Pixels288(Slot(kSlotEpaisse)) - rbDebut.left));
    }
  }
  // Every rupture of the bar is drawn; the result says whether any had a bar line.
  for (int16_t i = cherche(0); i >= 0; i = cherche(int16_t(i + 1))) {
    Rupture* source = GetRupture(score, i);
    if (!source) break;
    // At a system break each rupture is drawn by one of the two passes. The
    // bar line closing the bar before stands at the system's end as an
    // end-of-bar line of its kind (right-aligned, without its text); the
    // forward repeats and every text open the next system, but a text at the
    // end of the bar before ("Fine", "D.C.") ends the system it closes.
    Rupture copie;
    Rupture* r = source;
    const bool ferme = RuptureFermeSysteme(source);
    const bool texteFin = source->placement == kRupturePlacementFin && source->barre == kBarreAucune;
    if (passage == kRupturesFinSysteme) {
      if (!ferme && !texteFin) continue;
      if (source->placement != kRupturePlacementFin) {
        copie = *source;
        copie.placement = kRupturePlacementFin;
        copie.mesure = int16_t(bar > 0 ? bar - 1 : 0);
        copie.texte[0] = 0;
        r = &copie;
      }
    } else if (passage == kRupturesDebutSysteme && texteFin) {
      continue;
    } else if (passage == kRupturesDebutSysteme && ferme) {
      if (source->placement == kRupturePlacementFin) continue;
      copie = *source;
      copie.barre = kBarreAucune;
      r = &copie;
    }
    if (source->barre != kBarreAucune) uneBarre = true;
    if (out && source->barre != kBarreAucune &&
        (source->placement == kRupturePlacementFin ||
         (source->barre != kBarreDebutMusique && source->barre != kBarreDebutRepetition)))
      *out = 1;
    if (!imprimable && r->barre == kBarreAucune) continue;
    // An end-of-bar rupture is kept by the bar it closes, bar 0 included.
    if (!MesureVisible(staff, r->mesure)) continue;
    // Over a tablature band the staff's line stops at its bottom line and the
    // band's strings get a line of their own kind, in line with it.
    const int16_t xr = r->barre == kBarreDebutRepetition && partage < 0 ? int16_t(x + partage) : x;
    int16_t bas = lignes.bas, cordes = 0;
    if (tab && CoupureBarreMesureTablature(staff, &bas, &cordes)) {
      AfficheUneRupture(dc, score, staff, r, xr, y, lignes.haut, bas, true);
      if (r->barre == kBarreAucune) continue;
      Rect rb, rt;
      AiresRupturePage(dc, score, staff, r, xr, y, true, &rb, &rt);
      rb.top = cordes;
      rb.bottom = lignes.bas;
      AfficheBarLine(dc, staff, r, rb.top, rb.bottom, true, &rb, true);
      continue;
    }
    AfficheUneRupture(dc, score, staff, r, xr, y, lignes.haut, lignes.bas, true);
    if (tab && r->barre != kBarreAucune) {
      BigRect barre;
      CalculeAiresRelativesRupture(dc, true, true, score, staff, r, &barre, nullptr);
      Rect rb;
      CvtBigRectToRect(&barre, &rb);
      rb.top = int16_t(tab->decalageHaut + (*staff)->yHaut);
      rb.bottom = int16_t(rb.top + HauteurTablature(staff, tab));
      const bool droite = r->barre == kBarreFinMusique || r->barre == kBarreFinRepetition;
      OffsetRect(&rb, int16_t(droite ? int32_t(float(x) + float(dc.Zoom(Slot(kSlotMince))) * 0.25f) : xr), 0);
      AfficheBarLine(dc, staff, r, rb.top, rb.bottom, true, &rb, false);
    }
  }
  return uneBarre;
}
bool AfficheRuptures(Partition** score, Portee** staff, int16_t bar, int16_t x, int16_t y, bool strict, int16_t* out,
                     PassageRuptures passage) {
  const LignesBarre lignes = staff ? LignesBarre{(*staff)->yBarreHaut, (*staff)->yBarreBas} : LignesBarre{};
  return AfficheRuptures(ContexteDessinRequete(), score, staff, bar, x, y, strict, out, passage, lignes);
}

void AutoPositionRupture(Partition** score, int16_t index) {
  const Rupture* ref = GetRupture(score, index);
  if (!ref) return;
  const int16_t bar = ref->mesure;
  const bool fin = ref->placement == kRupturePlacementFin;
  const int16_t n = GetNbRuptures(score);
  auto memeGroupe = [&](const Rupture* r) { return r->mesure == bar && (r->placement == kRupturePlacementFin) == fin; };
  auto aire = [&](Rupture* r) {
    BigRect t;
    CalculeAiresRelativesRupture(false, true, score, nullptr, r, nullptr, &t);
    return t;
  };
  auto vide = [](const BigRect& t) { return t.right <= t.left || t.bottom <= t.top; };
  int32_t base = 0;
  for (int16_t i = 0; i < n; i++) {
    Rupture* r = GetRupture(score, i);
    const int16_t c = GetTypeRupture(r);
    if (!memeGroupe(r) || (c != 1 && c != 4)) continue;
    const BigRect t = aire(r);
    if (!vide(t)) base = t.top;
  }
  int32_t monte = 0;
  for (int16_t i = 0; i < n; i++) {
    Rupture* r = GetRupture(score, i);
    const int16_t c = GetTypeRupture(r);
    if (!memeGroupe(r) || c == 1 || c == 4) continue;
    r->decalageYTexte = int16_t(base);
    if (c == 0 || c == 5) {
      const BigRect t = aire(r);
      if (!vide(t)) monte = t.bottom - t.top;
    }
  }
  if (monte == 0) return;
  for (int16_t i = 0; i < n; i++) {
    Rupture* r = GetRupture(score, i);
    const int16_t c = GetTypeRupture(r);
    if (memeGroupe(r) && (c == 2 || c == 3)) r->decalageYTexte = int16_t(r->decalageYTexte - monte);
  }
}

// ---------------------------------------------------------------- ending brackets

void TraceLignesPartRuptures(Partition** score, Portee** staff, int32_t visX, int32_t offset, int16_t startIndex,
                             int16_t endIndex) {
  const ContexteDessin dc = ContexteDessinRequete();
  Rupture* debut = startIndex >= 0 ? GetRupture(score, startIndex) : nullptr;
  Rupture* fin = endIndex >= 0 ? GetRupture(score, endIndex) : nullptr;
  if (!staff || (!debut && !fin)) return;
  const float s = float(TailleMusique(staff)) * (1.0f / 72.0f);
  PenSizeZoom(int32_t(6 * s), int32_t(6 * s), 288);
  const int32_t L = dc.Zoom(int32_t(10 * s)), H = HauteurCrochet(dc, staff);
  auto aire = [&](Rupture* r) {
    Rect a{};
    CalculeAireEcranRupture(score, staff, visX, r, r->mesure, &a);
    a.left = int16_t(Borne(a.left + offset));
    a.right = int16_t(Borne(a.right + offset));
    OffsetRect(&a, 0, int16_t(-LeveeRupture(dc, score, staff, r, 0, Large(a))));
    return a;
  };
  if (debut) {
    Rect a = aire(debut);
    int32_t droite;
    if (fin) {
      droite = Borne(aire(fin).right);
      RGBForeColor(&fin->style.color);
    } else {
      RGBForeColor(&debut->style.color);
      if (etatDonneesModeGraphique().GModeGraphique.drapeau221)
        droite = a.left + CvtMesureEnTailleUtileMesureEcran(score, debut->mesure) +
                 CvtMesureEnMargeDroiteMesure(score, debut->mesure) - dc.Zoom(3);
      else droite = a.left + dc.Zoom(int32_t(17 * s));
    }
    MoveTo(a.left, int16_t(a.top + L));
    LineTo(a.left, int16_t(a.top - H));
    LineTo(int16_t(droite), int16_t(a.top - H));
    if (fin && std::strstr(fin->texte, "$]")) LineTo(int16_t(droite), int16_t(a.top + L));
  } else {
    const Rect a = aire(fin);
    RGBColor c = fin->style.color;
    auto eclaircit = [](uint16_t v) { return uint16_t(0.25f * float(v) + 49151.25f); };
    c = RGBColor{eclaircit(c.red), eclaircit(c.green), eclaircit(c.blue)};
    RGBForeColor(&c);
    // The hook down only where the ending is closed, not discontinued.
    if (std::strstr(fin->texte, "$]")) {
      MoveTo(a.right, int16_t(a.top + L));
      LineTo(a.right, int16_t(a.top - H));
    } else {
      MoveTo(a.right, int16_t(a.top - H));
    }
    LineTo(int16_t(a.right - dc.Zoom(int32_t(17 * s))), int16_t(a.top - H));
  }
  PenNormal();
}

void AfficheLignesPartRuptures(Portee** staff, const Rect*, int32_t visX, int32_t offset, int32_t from, int32_t to) {
  if (!staff) return;
  Partition** owner = (*staff)->partition;
  if (!owner || GetNbRuptures(owner) == 0 || !IsPrintRupture(owner, staff) ||
      !etatDonneesModeGraphique().GModeGraphique.drapeau220)
    return;
  // The brackets belong to the document's current score.
  Partition** score = owner;
  if ((*owner)->document && (*owner)->document->partitionCourante) score = (*owner)->document->partitionCourante;
  const int16_t n = GetNbRuptures(score);
  int16_t enCours = -1;
  int32_t debutEnCours = 0;
  for (int16_t i = 0; i < n; i++) {
    const Rupture* r = GetRupture(score, i);
    if (r->type == kRuptureDebutVolta) {
      if (enCours >= 0 && debutEnCours >= from && debutEnCours <= to)
        TraceLignesPartRuptures(score, staff, visX, offset, enCours, -1);
      enCours = i;
      debutEnCours = CvtMesureEnTemps(score, r->mesure);
      RGBForeColor(&r->style.color);
    } else if (r->type == kRuptureFinVolta) {
      const int32_t t = CvtMesureEnTemps(score, r->mesure + 1);
      if (enCours >= 0) {
        if (debutEnCours >= from && debutEnCours <= to) {
          TraceLignesPartRuptures(score, staff, visX, offset, enCours, i);
          enCours = -1;
        } else if (t <= from || (debutEnCours > from && t > to)) {
          // Not on this line: it closed at the end of the line before, or
          // neither end is shown yet.
        } else {
          TraceLignesPartRuptures(score, staff, visX, offset, enCours, i);
          enCours = -1;
        }
      } else if (from < t && t <= to + 2) {
        TraceLignesPartRuptures(score, staff, visX, offset, -1, i);
      }
    }
  }
  if (enCours >= 0 && debutEnCours >= from && debutEnCours <= to)
    TraceLignesPartRuptures(score, staff, visX, offset, enCours, -1);
}

// ---------------------------------------------------------------- bar numbers

void SetLigneNumMesure(Portee** staff, int16_t y) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!staff) return;
  const int32_t v = dc.DeZoom(y);
  (*staff)->ligneNumeroMesure = int16_t(v < 0 ? 0 : v);
}

void TexteNumeroMesure(int32_t v, bool digits, uint8_t prefix, char* dst) {
  char corps[16];
  if (digits) {
    std::snprintf(corps, sizeof corps, "%d", int(v));
  } else {
    char inverse[16];
    int n = 0;
    for (int32_t r = v; r > 0 && n < 14; r = (r - 1) / 26) inverse[n++] = char('A' + (r - 1) % 26);
    for (int i = 0; i < n; i++) corps[i] = inverse[n - 1 - i];
    corps[n] = 0;
  }
  size_t k = 0;
  if (prefix) dst[k++] = char(prefix);
  std::memcpy(dst + k, corps, std::strlen(corps) + 1);
}

namespace {

// The number a bar shows (0 for none): a forced one, else from the first
// numbered bar on, every interval's or each system's first.
int32_t ValeurNumeroMesure(Portee** staff, int32_t bar, bool debutSysteme) {
  if (!staff || !(*staff)->partition) return 0;
  Partition** score = (*staff)->partition;
  const TabEltMesure* lignes = GetLignesTabElt(GetTabEltMesureRuban(score));
  const int32_t nb = GetNbMesuresTabEltRuban(score);
  if (!lignes || bar < 0 || bar >= nb || bar >= (*score)->nbMesures) return 0;
  const TabEltMesure& ligne = lignes[bar];
  int32_t n = ligne.numeroMesure;
  // A system that opens inside a bar (a part's pickup at a line's start
  // completing the bar before it) shows the number of the bar it goes on
  // with; elsewhere such a piece carries no number, nor does a first pickup.
  if (n == 0 && debutSysteme)
    for (int32_t b = bar - 1; b >= 0 && n == 0; b--) n = lignes[b].numeroMesure;
  if (n == 0) return 0;  // a bar that carries no number
  Portee& p = **staff;
  if (p.intervalleNumeroMesure < 1) p.intervalleNumeroMesure = 1;
  bool du = ligne.numeroForce != 0;
  if (!du && n >= p.premiereMesureNumerotee)
    du =
        p.switchesNumeroMesure[2] == 0 ? (n - p.premiereMesureNumerotee) % p.intervalleNumeroMesure == 0 : debutSysteme;
  if (!du) return 0;
  const int32_t v = n + p.decalageNumeroMesure;
  return v > 0 ? v : 0;
}

// The top of a bar number's box: an imported score's stands a space and a
// half over its bar line's top (over a clef's top), wherever the system sets
// the lines in the staff's frame.
int32_t HautNumeroMesure(const ContexteDessin& dc, const Portee& p, int32_t yBarreHaut, int32_t yHaut,
                         const FontInfo& fi) {
  const float il = p.interligne > 0.0f ? p.interligne : 6.0f;
  return p.ligneNumeroMesure < 0 ? yBarreHaut - int32_t(std::lround(1.5f * il)) - (fi.ascent + fi.descent)
                                 : yHaut + dc.Zoom(p.ligneNumeroMesure);
}

}  // namespace

bool NumeroMesureAffiche(Portee** staff, int32_t bar, bool debutSysteme) {
  return staff && (*staff)->flagNumeroMesure && ValeurNumeroMesure(staff, bar, debutSysteme) != 0;
}

void EtendueNumerosMesure(Portee** staff, int32_t baseLine, int32_t* haut, int32_t* bas) {
  const ContexteDessin dc = ContexteDessinRequete();
  const Portee& p = **staff;
  CGrafPtr port = SetPortTemporaire();
  SetTextStyleZoom(nullptr, &p.styleNumeroMesure);
  FontInfo fi{};
  GetFontMetrics(&fi);
  SetPort(port);
  const float il = p.interligne > 0.0f ? p.interligne : 6.0f;
  *haut = HautNumeroMesure(dc, p, -int32_t(std::lround(4.0f * il)), -baseLine, fi);
  *bas = *haut + fi.ascent + fi.descent;
}

void AfficheNumeroMesure(const ContexteDessin& dc, Portee** staff, int16_t x, int32_t bar, int16_t haut) {
  if (!staff || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  const int32_t v = ValeurNumeroMesure(staff, bar, [&] {
    Handle ecran = GetTabEltMesureEcran(score);
    return bar >= 0 && bar < GetNbLignesTabElt(ecran) && GetLignesTabElt(ecran)[bar].debutSysteme != 0;
  }());
  if (v <= 0) return;
  Portee& p = **staff;
  char texte[16];
  TexteNumeroMesure(v, p.reglageNumeroMesure == 1, p.prefixeNumeroMesure, texte);
  const int32_t longueur = int32_t(std::strlen(texte));
  ForeColor(blackColor);
  SetTextStyleZoom(nullptr, &p.styleNumeroMesure);
  FontInfo fi{};
  GetFontMetrics(&fi);
  int32_t xx = x;
  if (p.switchesNumeroMesure[1]) xx += CvtMesureEnTailleEcranClePixel(score, bar);
  xx += dc.Zoom(1);
  const int32_t top = HautNumeroMesure(dc, p, haut, p.yHaut, fi);
  CGrafPtr port = CarboniseGetCurrentPort();
  const int32_t w = UTFTextWidth(port, texte, 0, longueur);
  const Rect cadre{int16_t(top), int16_t(xx + dc.Zoom(1)), int16_t(top + fi.ascent + fi.descent),
                   int16_t(xx + w + dc.Zoom(4))};
  if (!p.switchesNumeroMesure[0]) {
    MoveTo(int16_t(xx + dc.Zoom(2)), int16_t(cadre.top + fi.ascent + dc.Zoom(1)));
    UTFDrawText(port, texte, 0, longueur, 0);
  } else {
    ForeColor(whiteColor);
    PaintRect(&cadre);
    ForeColor(blackColor);
    TextBoxSansFond(texte, longueur, &cadre, 1, 0);
    FrameRect(&cadre);
  }
}
void AfficheNumeroMesure(Portee** staff, int16_t x, int32_t bar) {
  AfficheNumeroMesure(ContexteDessinRequete(), staff, x, bar, staff ? (*staff)->yBarreHaut : int16_t(0));
}
