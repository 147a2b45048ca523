// Bar lines of every kind, repeat dots, rupture texts with their '$' codes,
// the ruptures of a bar, ending brackets and bar numbers, as recorded into a
// picture.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "NotationFixtures.h"
#include "model/BarTableFixtures.h"
#include "model/Ruptures.h"
#include "notation/BarresMesure.h"
#include "plugin/PluginFixtures.h"
#include "support/Enregistrements.h"
#include "system/PortLayer.h"
#include "system/ResStrings.h"
#include "text/UTFText.h"

namespace {

// Lines drawn, as absolute "x1,y1-x2,y2" whatever opcode recorded them.
std::vector<std::string> Segments(const std::vector<std::string>& ops) {
  std::vector<std::string> out;
  int pv = 0, ph = 0;
  auto ajoute = [&](int h1, int v1, int h2, int v2) {
    out.push_back(std::to_string(h1) + "," + std::to_string(v1) + "-" + std::to_string(h2) + "," + std::to_string(v2));
    ph = h2;
    pv = v2;
  };
  for (const std::string& op : ops) {
    int v1, h1, v2, h2, dh, dv;
    if (std::sscanf(op.c_str(), "Line (%d,%d) (%d,%d)", &v1, &h1, &v2, &h2) == 4) {
      ajoute(h1, v1, h2, v2);
    } else if (std::sscanf(op.c_str(), "ShortLine (%d,%d) %d %d", &v1, &h1, &dh, &dv) == 4) {
      ajoute(h1, v1, h1 + dh, v1 + dv);
    } else if (std::sscanf(op.c_str(), "ShortLineFrom %d %d", &dh, &dv) == 2) {
      ajoute(ph, pv, ph + dh, pv + dv);
    } else if (std::sscanf(op.c_str(), "LineFrom (%d,%d)", &v2, &h2) == 2) {
      ajoute(ph, pv, h2, v2);
    }
  }
  return out;
}

// The pen widths recorded (the picture records a pen when it changes), in order.
std::vector<int> Plumes(const std::vector<std::string>& ops) {
  std::vector<int> out;
  for (const std::string& op : ops) {
    int v, h;
    if (std::sscanf(op.c_str(), "PnSize (%d,%d)", &v, &h) == 2) out.push_back(h);
  }
  return out;
}

// The bytes of every text operation, joined.
std::string Textes(const std::vector<std::string>& ops) {
  std::string out;
  for (int c : Glyphes(ops)) out += char(c);
  return out;
}

struct RupturesDessinTest : NotationTest {
  Document* doc = NouveauDocument();
  Partition** score = NewPartition(doc);
  Portee** staff = nullptr;

  RupturesDessinTest() {
    AddEltTabEltMesureRuban(score, 4);
    (*score)->nbMesures = 4;
    UpdateTabEltMesure(score, kTabEltTout);
    NewPortee(score, kTypePorteeStandard);
    staff = (*score)->portees[0];
    (*staff)->aspect.tailleUnite = 72;
    (*staff)->couleur = 1;
    // The score installs its own mode whenever its bar table is brought up to date.
    GetDefautModeGraphique(&(*score)->modeGraphique);
    etatDonneesModeGraphique().GModeGraphique = (*score)->modeGraphique;
    // Last: setting up a staff lays the score out at its own resolution.
    SetDpiDest(288);
  }
  ~RupturesDessinTest() override { LibereDocument(doc); }

  Rupture* Ajoute(int16_t bar, uint32_t placement, uint32_t kind, const char* text = "", uint32_t type = 0) {
    const int16_t i = NewRupture(score);
    Rupture* r = GetRupture(score, i);
    r->mesure = bar;
    r->placement = placement;
    r->barre = kind;
    r->type = type;
    r->style = TextStyle{20, 0, 12, RGBColor{0, 0, 0}};
    std::strncpy(r->texte, text, sizeof r->texte - 1);
    return r;
  }
  static Rupture Seule(uint32_t kind, const char* text = "") {
    Rupture r{};
    r.barre = kind;
    r.style = TextStyle{20, 0, 12, RGBColor{0, 0, 0}};
    std::strncpy(r.texte, text, sizeof r.texte - 1);
    return r;
  }
};

TEST_F(RupturesDessinTest, WidthOfEachKindFromTheGraphicMode) {
  // Default mode: thin 3, thick 14, double gap 9, thin-to-thick gap 8 (1/288 inch).
  const struct {
    int32_t kind;
    int16_t at288, at72;
  } cas[] = {{0, 0, 0},   {1, 15, 3}, {2, 3, 0},   {3, 15, 3}, {4, 17, 4}, {5, 25, 6},
             {6, 45, 11}, {7, 25, 6}, {8, 45, 11}, {9, 3, 0},  {10, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.kind);
    SetDpiDest(288);
    EXPECT_EQ(GetBarLineWidth(true, nullptr, c.kind), c.at288);
    SetDpiDest(72);
    EXPECT_EQ(GetBarLineWidth(true, nullptr, c.kind), c.at72);
  }
  // The room of a bar's ruptures is the widest bar line placed at its start.
  SetDpiDest(288);
  Ajoute(2, kRupturePlacementDebut, kBarreDouble);
  Ajoute(2, kRupturePlacementDebut, kBarreDebutRepetition);
  Ajoute(2, kRupturePlacementSigne, kBarreFinRepetition, "$S");
  Ajoute(1, kRupturePlacementDebut, kBarreEpaisse);
  EXPECT_EQ(CalculeTailleEcranRuptureMesure(score, 2), 45);
  EXPECT_EQ(CalculeTailleEcranRuptureMesure(score, 1), 17);
  EXPECT_EQ(CalculeTailleEcranRuptureMesure(score, 3), 0);
}

TEST_F(RupturesDessinTest, EachKindDrawsItsLinesAndDots) {
  // At 288 dpi every 1/288 inch is a pixel: thin 3, thick 14, gaps 9 and 8;
  // dots 12 across, 8 from the centre (music-font size 72); dashes 8 and 8.
  const Rect rect{0, 100, 40, 120};
  const struct {
    uint32_t kind;
    bool first, draw;
    std::vector<std::string> lines;
    std::vector<int> pens;
    std::vector<std::string> dots;
  } cas[] = {
      {kBarreAucune, false, false, {"100,0-100,39"}, {3}, {}},
      {kBarreAucune, true, true, {}, {}, {}},
      {kBarreFine, false, false, {}, {}, {}},
      {kBarreFine, true, true, {"100,0-100,39"}, {3}, {}},
      {kBarrePointillee, false, true, {"100,0-100,7", "100,16-100,23", "100,32-100,39"}, {3}, {}},
      {kBarreDouble, false, true, {"100,0-100,39", "112,0-112,39"}, {3}, {}},
      {kBarreEpaisse, false, true, {"106,0-106,39"}, {14}, {}},
      {kBarreDebutMusique, false, true, {"100,0-100,39", "122,0-122,39"}, {14, 3}, {}},
      {kBarreFinMusique, false, true, {"106,0-106,39", "95,0-95,39"}, {14, 3}, {}},
      // Repeat dots are painted even when the bars are not drawn.
      {kBarreDebutRepetition, false, false, {}, {}, {"(0,133,12,145)", "(28,133,40,145)"}},
      {kBarreFinRepetition, false, false, {}, {}, {"(0,75,12,87)", "(28,75,40,87)"}},
      {10, false, true, {}, {}, {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " first " << c.first << " draw " << c.draw);
    const Rupture r = Seule(c.kind);
    const auto ops = Enregistre([&] { AfficheBarLine(staff, &r, 0, 0, c.first, &rect, c.draw); });
    EXPECT_EQ(Segments(ops), c.lines);
    EXPECT_EQ(Plumes(ops), c.pens);
    std::vector<std::string> dots;
    for (const std::string& op : Filtre(ops, {"PaintOval"})) dots.push_back(op.substr(op.find('(')));
    EXPECT_EQ(dots, c.dots);
  }
  // The staff's four-dots value adds two dots around the quarter lines.
  (*staff)->quatrePointsRepetition = 1;
  const Rupture r = Seule(kBarreDebutRepetition);
  EXPECT_EQ(Filtre(Enregistre([&] { AfficheBarLine(staff, &r, 0, 0, true, &rect, true); }), {"PaintOval"}).size(), 4u);
  // A dash length and gap of 0 dash every other pixel.
  etatDonneesModeGraphique().GModeGraphique.slot[15] = etatDonneesModeGraphique().GModeGraphique.slot[16] = 0;
  const Rupture d = Seule(kBarrePointillee);
  const Rect court{0, 10, 5, 20};
  EXPECT_EQ(Segments(Enregistre([&] { AfficheBarLine(staff, &d, 0, 0, false, &court, true); })),
            (std::vector<std::string>{"10,0-10,0", "10,2-10,2", "10,4-10,4"}));
}

// Bar-line styles of interchange files that no kind has refine the nearest
// kind: each must read as its style, not as the kind it refines.
TEST_F(RupturesDessinTest, ShapesRefiningAKindDrawAsTheirStyle) {
  // A five-line staff 40 pixels high, spaces of 10: lines at 0, 10, .. 40.
  (*staff)->interligne = 10.0f;
  const Rect rect{0, 100, 40, 130};
  struct Trait {
    int x, haut, bas;
  };
  auto traits = [&](uint32_t kind, uint8_t forme, std::vector<int>* plumes, int* points) {
    Rupture r = Seule(kind);
    r.forme = forme;
    const auto ops = Enregistre([&] { AfficheBarLine(staff, &r, 0, 0, false, &rect, true); });
    std::vector<Trait> out;
    for (const std::string& seg : Segments(ops)) {
      int h1, v1, h2, v2;
      if (std::sscanf(seg.c_str(), "%d,%d-%d,%d", &h1, &v1, &h2, &v2) == 4 && h1 == h2)
        out.push_back({h1, std::min(v1, v2), std::max(v1, v2)});
    }
    *plumes = Plumes(ops);
    *points = int(Filtre(ops, {"PaintOval"}).size());
    return out;
  };
  std::vector<int> plumes;
  int points = 0;
  // Heavy-heavy: two heavy lines side by side, apart, across the staff.
  auto t = traits(kBarreEpaisse, kFormeBarreDoubleEpaisse, &plumes, &points);
  ASSERT_EQ(t.size(), 2u);
  ASSERT_FALSE(plumes.empty());
  for (int w : plumes) EXPECT_EQ(w, 14) << "both lines heavy";
  EXPECT_GE(std::abs(t[0].x - t[1].x), 14 + 1) << "the heavy lines overlap";
  for (const Trait& l : t) EXPECT_TRUE(l.haut == 0 && l.bas == 39);
  // Without the shape a thick bar stays one heavy line.
  EXPECT_EQ(traits(kBarreEpaisse, kFormeBarreSimple, &plumes, &points).size(), 1u);
  // Tick: one short stroke through the top line, clear of the second line.
  t = traits(kBarreFine, kFormeBarreTic, &plumes, &points);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_LT(t[0].haut, 0);
  EXPECT_GT(t[0].bas, 0);
  EXPECT_LT(t[0].bas, 10);
  // Short: over the middle of the staff, touching neither outer line.
  t = traits(kBarreFine, kFormeBarreCourte, &plumes, &points);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_GT(t[0].haut, 0);
  EXPECT_LT(t[0].bas, 39);
  EXPECT_GE(t[0].bas - t[0].haut, 10);
  // Dotted: dots down the staff, no dashes.
  t = traits(kBarrePointillee, kFormeBarrePoints, &plumes, &points);
  EXPECT_TRUE(t.empty());
  EXPECT_GE(points, 5);
  // The hairline kind stands for a bar line without drawing one: the bar's
  // plain line is not drawn either (a bar line is reported).
  SetDpiDest(72);
  (*staff)->yBarreHaut = 100;
  (*staff)->yBarreBas = 140;
  Ajoute(1, kRupturePlacementFin, kBarreGrise);
  int16_t out = 0;
  bool any = false;
  const auto ops = Enregistre([&] { any = AfficheRuptures(score, staff, 2, 300, 140, false, &out); });
  EXPECT_TRUE(any);
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(Segments(ops).empty());
}

TEST_F(RupturesDessinTest, TextCodesBecomeGlyphsNumbersAndWords) {
  SetDpiDest(72);
  const int16_t langue = etatResStrings().Langue;
  const struct {
    const char* text;
    int16_t langue;
    uint32_t mode;
    uint16_t passes;
    std::vector<int> flags;
    std::string drawn;
  } cas[] = {
      {"Dal Segno $S", 1, 0, 0, {}, "Dal Segno %"},
      {"Da $c", 1, 0, 0, {}, "Da \xDE"},
      {"a$Qb$$c$", 1, 0, 0, {}, "ab$c"},
      {"$#", 1, 0, 0, {1, 2}, "1, 2."},
      {"$#", 1, 0, 0, {}, "."},
      {"$P$T", 1, 1, 1, {}, "2nd time"},
      {"$P$T", 0, 1, 1, {}, "2eme fois"},
      {"$P$T", 0, 1, 0, {}, "1ere fois"},
      {"$P$T", -1, 2, 10, {}, "11th time"},
      {"$P$T", 1, 1, 20, {}, "21st time"},
      {"$P$T", 1, 1, 112, {}, "113th time"},
      {"$P$T", 2, 1, 1, {}, "2\xA1 volte"},
      {"$P$T", 6, 1, 1, {}, "2\xBB vez"},
      {"$P.$T", 1, 3, 0, {2, 4}, "2, 4."},
      {"to $N", 1, 0, 0, {}, "to 4"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.text);
    etatResStrings().Langue = c.langue;
    Rupture r = Seule(kBarreAucune, c.text);
    r.modePassage = c.mode;
    r.nbPassages = c.passes;
    r.parametre = 3;
    for (int f : c.flags) r.passagesVolta[f - 1] = 1;
    const auto ops = Enregistre([&] {
      MoveTo(10, 50);
      EXPECT_EQ(AfficheTexteRupture(nullptr, staff, &r, 72, true, false), 0);
    });
    EXPECT_EQ(Textes(ops), c.drawn);
  }
  // The ordinal signs are UTF-8 in the text handed to drawing (the 8-bit
  // text above is the picture's own conversion of it).
  const struct {
    int16_t langue;
    const char* dumped;  // as the picture listing escapes the bytes
  } utf[] = {{2, R"(2\xC2\xB0 volte")"}, {6, R"(2\xC2\xAA vez")"}};
  for (const auto& c : utf) {
    etatResStrings().Langue = c.langue;
    Rupture r = Seule(kBarreAucune, "$P$T");
    r.modePassage = 1;
    r.nbPassages = 1;
    const auto ops = Enregistre([&] { AfficheTexteRupture(nullptr, staff, &r, 72, true, false); });
    const auto unicode = Filtre(ops, {"LongComment 100 "});
    ASSERT_EQ(unicode.size(), 1u);
    EXPECT_NE(unicode[0].find(c.dumped), std::string::npos) << unicode[0];
  }
  etatResStrings().Langue = langue;
}

TEST_F(RupturesDessinTest, GlyphSizeCodesScaleTheFollowingGlyphs) {
  SetDpiDest(72);
  auto taille = [&](const char* text) {
    Rupture r = Seule(kBarreAucune, text);
    const auto ops = Enregistre([&] { AfficheTexteRupture(nullptr, staff, &r, 24, true, false); });
    int size = 0;
    for (const std::string& op : ops) {
      int s;
      if (std::sscanf(op.c_str(), "TxSize %d", &s) == 1) size = s;
      if (op.rfind("LongText", 0) == 0 || op.rfind("DHText", 0) == 0) break;
    }
    return size;
  };
  const int normal = taille("$C");
  EXPECT_GT(normal, 0);
  EXPECT_EQ(taille("$2$C"), 2 * normal);
  EXPECT_EQ(taille("$0.5$C"), normal / 2);
}

TEST_F(RupturesDessinTest, MeasuringGivesTheWidthBeforeTheEndingHook) {
  SetDpiDest(144);
  Rupture r = Seule(kBarreAucune, "ab$[$#");
  r.passagesVolta[0] = 1;
  int16_t avantVolta = 0;
  const int16_t w = AfficheTexteRupture(nullptr, staff, &r, 72, false, false, &avantVolta);
  CGrafPtr ancien = SetPortTemporaire();
  SetTextStyleZoom(nullptr, &r.style);
  const int16_t ab = UTFTextWidth(CarboniseGetCurrentPort(), "ab", 0, 2);
  RozoSetPortOffscreen(ancien);
  EXPECT_EQ(avantVolta, DeZoom(ab));
  EXPECT_GT(w, ab + Zoom(7));
  // Drawing with the brackets drawn apart keeps the room but draws no hook.
  const auto sans = Enregistre([&] {
    MoveTo(0, 100);
    AfficheTexteRupture(nullptr, staff, &r, 72, true, true);
  });
  EXPECT_TRUE(Segments(sans).empty());
  const auto avec = Enregistre([&] {
    MoveTo(0, 100);
    AfficheTexteRupture(nullptr, staff, &r, 72, true, false);
  });
  EXPECT_EQ(Segments(avec).size(), 2u);
}

TEST_F(RupturesDessinTest, AnExpansionLongerThanTheRunIsDrawnWhole) {
  SetDpiDest(72);
  // 63 codes of every ending number: about 3300 bytes from a 127-byte text.
  Rupture r = Seule(kBarreAucune, "");
  for (int i = 0; i < 63; i++) std::strcat(r.texte, "$P");
  r.modePassage = 3;
  for (uint8_t& f : r.passagesVolta) f = 1;
  const std::string drawn = Textes(Enregistre([&] {
    MoveTo(0, 100);
    AfficheTexteRupture(nullptr, staff, &r, 72, true, false);
  }));
  std::string un = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16", tout;
  for (int i = 0; i < 63; i++) tout += un;
  EXPECT_EQ(drawn, tout);
  EXPECT_GT(AfficheTexteRupture(nullptr, staff, &r, 72, false, false), 0);
}

TEST_F(RupturesDessinTest, PrintOptionOfTheScoreOrOfEachStaff) {
  const struct {
    uint16_t option;
    uint8_t staffByte;
    bool printed;
  } cas[] = {{0, 0, true}, {256, 0, true}, {1, 0, false}, {1, 1, true}, {255, 0, false}, {255, 3, true}};
  for (const auto& c : cas) {
    (*score)->optionRuptures = c.option;
    (*staff)->afficheRuptures = c.staffByte;
    EXPECT_EQ(IsPrintRupture(score, staff), c.printed) << c.option << " " << int(c.staffByte);
  }
}

TEST_F(RupturesDessinTest, EveryRuptureOfTheBarIsDrawnAndTheResultSaysWhetherOneHadABarLine) {
  SetDpiDest(72);
  (*staff)->yBarreHaut = 100;
  (*staff)->yBarreBas = 140;
  Ajoute(2, kRupturePlacementSigne, kBarreAucune, "Fine", kRuptureFine);
  Ajoute(2, kRupturePlacementDebut, kBarreDouble);
  Ajoute(2, kRupturePlacementSigne, kBarreAucune, "$S", kRuptureSegno);
  int16_t out = -1;
  bool any = false;
  const auto ops = Enregistre([&] { any = AfficheRuptures(score, staff, 2, 300, 140, true, &out); });
  EXPECT_TRUE(any);
  EXPECT_EQ(out, 1);
  // The texts before and after the bar line are all drawn, and the double bar.
  EXPECT_EQ(Textes(ops), "Fine%");
  EXPECT_EQ(Segments(ops).size(), 2u);

  // Texts only: drawn, and no bar line reported.
  Rupture* bis = Ajoute(3, kRupturePlacementSigne, kBarreAucune, "Coda $C", kRuptureCoda);
  (void)bis;
  const auto ops3 = Enregistre([&] { any = AfficheRuptures(score, staff, 3, 300, 140, true, &out); });
  EXPECT_FALSE(any);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Textes(ops3), "Coda \xDE");

  // A begin-repeat alone at the start does not set out; not printable texts are skipped.
  Ajoute(1, kRupturePlacementDebut, kBarreDebutRepetition);
  Ajoute(1, kRupturePlacementSigne, kBarreAucune, "Fine", kRuptureFine);
  (*score)->optionRuptures = 1;
  const auto ops1 = Enregistre([&] { any = AfficheRuptures(score, staff, 1, 300, 140, true, &out); });
  EXPECT_TRUE(any);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Textes(ops1), "");
  EXPECT_EQ(Filtre(ops1, {"PaintOval"}).size(), 2u);
}

// A backward repeat closing a bar and a forward repeat opening the next, on
// one line (:|: mid-system), share one heavy line between two thin ones,
// the dots outside: never two heavy lines side by side, read as one block.
TEST_F(RupturesDessinTest, ABackwardAndAForwardRepeatShareOneHeavyLine) {
  SetDpiDest(288);
  (*staff)->yBarreHaut = 100;
  (*staff)->yBarreBas = 140;
  (*staff)->interligne = 10;
  Ajoute(1, kRupturePlacementFin, kBarreFinRepetition);
  Ajoute(2, kRupturePlacementDebut1, kBarreDebutRepetition);
  const auto ops = Enregistre([&] { AfficheRuptures(score, staff, 2, 300, 140, false, nullptr); });
  // Each vertical line as the [left, right) span it covers, in x order.
  std::vector<std::pair<int, int>> traits;
  int plume = 1;
  size_t k = 0;
  const auto segments = Segments(ops);
  for (const std::string& op : ops) {
    int v, h;
    if (std::sscanf(op.c_str(), "PnSize (%d,%d)", &v, &h) == 2) {
      plume = h;
      continue;
    }
    if (op.rfind("Line", 0) != 0 && op.rfind("ShortLine", 0) != 0) continue;
    ASSERT_LT(k, segments.size());
    const int x = std::atoi(segments[k++].c_str());
    traits.push_back({x, x + plume});
  }
  // A line drawn twice over itself reads as one.
  std::sort(traits.begin(), traits.end());
  traits.erase(std::unique(traits.begin(), traits.end()), traits.end());
  std::vector<int> larges;
  for (const auto& t : traits) larges.push_back(t.second - t.first);
  EXPECT_EQ(std::count(larges.begin(), larges.end(), 14), 1) << "one heavy line";
  ASSERT_EQ(traits.size(), 3u);
  EXPECT_EQ(larges.front(), 3);
  EXPECT_EQ(larges.back(), 3);
  // Thin, heavy, thin, each apart from the next.
  for (size_t i = 0; i + 1 < traits.size(); i++) EXPECT_LT(traits[i].second, traits[i + 1].first);
  const auto dots = Filtre(ops, {"PaintOval"});
  ASSERT_EQ(dots.size(), 4u);
  int gauche = 0;
  for (const std::string& d : dots) {
    int top, left, bottom, right;
    ASSERT_EQ(std::sscanf(d.substr(d.find('(')).c_str(), "(%d,%d,%d,%d)", &top, &left, &bottom, &right), 4);
    gauche += right <= traits.front().first ? 1 : 0;
    EXPECT_TRUE(right <= traits.front().first || left >= traits.back().second) << d;
  }
  EXPECT_EQ(gauche, 2) << "two dots before the lines, two after";
}

TEST_F(RupturesDessinTest, EndingBracketsOpenClosedAndCutByTheShownStretch) {
  SetDpiDest(72);
  (*staff)->aspect.tailleUnite = 72;  // s = 1: hook 10, rise 7, open length 17
  Rupture* debut = Ajoute(1, kRupturePlacementDebut1, kBarreAucune, "$[$#", kRuptureDebutVolta);
  debut->passagesVolta[0] = 1;
  const int32_t t2 = CvtMesureEnTemps(score, 2), t4 = CvtMesureEnTemps(score, 4);

  // An ending start alone: open, 17 pixels or to the end of its bar.
  (*score)->modeGraphique.drapeau221 = etatDonneesModeGraphique().GModeGraphique.drapeau221 = 0;
  auto open = Segments(Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, 0, t4); }));
  ASSERT_EQ(open.size(), 2u);
  int x1, y1, x2, y2, x3, y3, x4, y4;
  ASSERT_EQ(std::sscanf(open[0].c_str(), "%d,%d-%d,%d", &x1, &y1, &x2, &y2), 4);
  ASSERT_EQ(std::sscanf(open[1].c_str(), "%d,%d-%d,%d", &x3, &y3, &x4, &y4), 4);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1 - y2, 17);
  EXPECT_EQ(x4 - x3, 17);
  (*score)->modeGraphique.drapeau221 = etatDonneesModeGraphique().GModeGraphique.drapeau221 = 1;
  open = Segments(Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, 0, t4); }));
  ASSERT_EQ(open.size(), 2u);
  ASSERT_EQ(std::sscanf(open[1].c_str(), "%d,%d-%d,%d", &x3, &y3, &x4, &y4), 4);
  EXPECT_EQ(x4 - x3, CvtMesureEnTailleUtileMesureEcran(score, 1) + CvtMesureEnMargeDroiteMesure(score, 1) - 3);

  // With its end (whose text closes with "$]") the bracket comes down again.
  Ajoute(2, kRupturePlacementFin, kBarreAucune, "$]", kRuptureFinVolta);
  const auto closed = Segments(Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, 0, t4); }));
  EXPECT_EQ(closed.size(), 3u);

  // Shown from after its start, the bracket still runs from its start.
  EXPECT_EQ(Segments(Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, t2 + 1, t4); })).size(), 3u);
  // A line that starts where the ending closed (after bar 2) shows none of it.
  const int32_t t3 = CvtMesureEnTemps(score, 3);
  EXPECT_TRUE(Segments(Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, t3, t4); })).empty());

  // An end whose start is nowhere to be seen: a light hook at the end only.
  DeleteRupture(score, 0, false);
  ASSERT_EQ(GetRupture(score, 0)->type, kRuptureFinVolta);
  const auto ops = Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, 0, t4); });
  const auto hook = Segments(ops);
  ASSERT_EQ(hook.size(), 2u);
  ASSERT_EQ(std::sscanf(hook[1].c_str(), "%d,%d-%d,%d", &x3, &y3, &x4, &y4), 4);
  EXPECT_EQ(x3 - x4, 17);
  EXPECT_EQ(Filtre(ops, {"RGBFgCol BFFF BFFF BFFF"}).size(), 1u);

  // Nothing when the graphic mode leaves brackets out.
  (*score)->modeGraphique.drapeau220 = etatDonneesModeGraphique().GModeGraphique.drapeau220 = 0;
  EXPECT_TRUE(Segments(Enregistre([&] { AfficheLignesPartRuptures(staff, nullptr, 0, 0, 0, t4); })).empty());
}

TEST_F(RupturesDessinTest, BarNumberTexts) {
  const struct {
    int32_t v;
    bool digits;
    uint8_t prefix;
    const char* text;
  } cas[] = {{1, false, 0, "A"},   {26, false, 0, "Z"},    {27, false, 0, "AA"}, {52, false, 0, "AZ"},
             {53, false, 0, "BA"}, {703, false, 0, "AAA"}, {12, true, 0, "12"},  {7, true, '#', "#7"}};
  for (const auto& c : cas) {
    char s[16];
    TexteNumeroMesure(c.v, c.digits, c.prefix, s);
    EXPECT_STREQ(s, c.text) << c.v;
  }
}

TEST_F(RupturesDessinTest, BarNumbersAreDrawnWhenDue) {
  SetDpiDest(72);
  AddEltTabEltMesureRuban(score, 8);
  (*score)->nbMesures = 12;
  UpdateTabEltMesure(score, kTabEltTout);
  Portee& p = **staff;
  p.reglageNumeroMesure = 1;
  p.styleNumeroMesure = TextStyle{20, 0, 10, RGBColor{0, 0, 0}};
  p.yHaut = 200;
  auto dessines = [&] {
    std::string out;
    for (int32_t bar = 0; bar < 12; bar++) {
      const std::string t = Textes(Enregistre([&] { AfficheNumeroMesure(staff, 100, bar); }));
      if (!t.empty()) out += t + " ";
    }
    return out;
  };
  // Every 4 bars from bar 1; the rows number bars 1 to 12.
  p.intervalleNumeroMesure = 4;
  p.premiereMesureNumerotee = 1;
  EXPECT_EQ(dessines(), "1 5 9 ");
  // An offset of -1 hides the number 1 (shown as 0).
  p.decalageNumeroMesure = -1;
  EXPECT_EQ(dessines(), "4 8 ");
  // A forced row is numbered whatever the rule; an interval of 0 counts as 1.
  p.decalageNumeroMesure = 0;
  GetLignesTabElt(GetTabEltMesureRuban(score))[2].numeroForce = 1;
  EXPECT_EQ(dessines(), "1 3 5 9 ");
  p.intervalleNumeroMesure = 0;
  p.premiereMesureNumerotee = 10;
  EXPECT_EQ(dessines(), "3 10 11 12 ");
  EXPECT_EQ(p.intervalleNumeroMesure, 1);
  // Outside the bars: nothing.
  EXPECT_TRUE(Enregistre([&] { AfficheNumeroMesure(staff, 100, 12); }).empty());
  EXPECT_TRUE(Enregistre([&] { AfficheNumeroMesure(staff, 100, -1); }).empty());
  // Framed numbers: a white frame painted, then outlined.
  p.switchesNumeroMesure[0] = 1;
  const auto ops = Enregistre([&] { AfficheNumeroMesure(staff, 100, 9); });
  EXPECT_EQ(Filtre(ops, {"PaintRect"}).size(), 1u);
  EXPECT_EQ(Filtre(ops, {"Frame"}).size(), 1u);
  // The line of the numbers never goes above the staff top.
  SetLigneNumMesure(staff, -5);
  EXPECT_EQ(p.ligneNumeroMesure, 0);
  SetLigneNumMesure(staff, 30);
  EXPECT_EQ(p.ligneNumeroMesure, 30);
}

}  // namespace

namespace {

TEST_F(RupturesDessinTest, TextAreasStandAboveTheStaffAndEndTextsLeftOfTheirBarLine) {
  SetDpiDest(72);
  (*staff)->interligne = 6.0f;
  Rupture* fine = Ajoute(1, kRupturePlacementFin, kBarreFinMusique, "Fine", kRuptureFine);
  Rect barre, texte;
  CalculeAiresEcranRelativesRupture(score, staff, fine, &barre, &texte);
  // Five interlines above the base line, the bar line's width left of the bar's end.
  EXPECT_EQ(texte.bottom, -30);
  EXPECT_EQ(barre.right - barre.left, GetBarLineWidth(true, score, kBarreFinMusique));
  EXPECT_EQ(barre.right, 0);
  EXPECT_EQ(texte.right, 0);
  EXPECT_GT(texte.right - texte.left, 0);
  // The vertical offset moves the text; the horizontal one is part of its strip x.
  fine->decalageYTexte = -10;
  CalculeAiresEcranRelativesRupture(score, staff, fine, nullptr, &texte);
  EXPECT_EQ(texte.bottom, -40);
  // A text at the start of the bar begins where the bar does.
  Rupture* segno = Ajoute(2, kRupturePlacementDebut, kBarreAucune, "$S", kRuptureSegno);
  CalculeAiresEcranRelativesRupture(score, staff, segno, nullptr, &texte);
  EXPECT_EQ(texte.left, 0);
  // Chord names above the staff: the texts stand over their row, two pixels
  // clear, and never lower than without them (lines 40 and 50 pixels above
  // the base line; the staff's top line is 24 above it).
  (*staff)->decalageLigneBas = 80;
  (*staff)->ligneAccordsAffichee = 1;
  const struct { int ligne, bas; } cas[] = {{80 - 40, -42}, {80 - 50, -52}, {80 - 26, -30}, {80 + 10, -30}};
  for (const auto& c : cas) {
    (*staff)->lignesTexte[1].decalageHaut = uint16_t(c.ligne);
    CalculeAiresEcranRelativesRupture(score, staff, segno, nullptr, &texte);
    EXPECT_EQ(texte.bottom, c.bas) << c.ligne;
  }
  (*staff)->ligneAccordsAffichee = 0;
  CalculeAiresEcranRelativesRupture(score, staff, segno, nullptr, &texte);
  EXPECT_EQ(texte.bottom, -30);
}

TEST_F(RupturesDessinTest, AutomaticPlacementStacksTextsOverTheEnding) {
  SetDpiDest(72);
  Rupture* volta = Ajoute(2, kRupturePlacementDebut1, kBarreAucune, "$[$#", kRuptureDebutVolta);
  volta->passagesVolta[0] = 1;
  volta->decalageYTexte = -12;
  Ajoute(2, kRupturePlacementSigne, kBarreAucune, "$S", kRuptureSegno);
  Ajoute(2, kRupturePlacementFin, kBarreAucune, "Fine", kRuptureFine);
  BigRect aire;  // (the list has grown: the record is looked up again)
  CalculeAiresRelativesRupture(false, true, score, nullptr, GetRupture(score, 0), nullptr, &aire);
  AutoPositionRupture(score, 1);
  // The sign takes the top of the ending's text; the end-of-bar text is of the other class.
  EXPECT_EQ(GetRupture(score, 1)->decalageYTexte, aire.top);
  EXPECT_EQ(GetRupture(score, 2)->decalageYTexte, 0);
  EXPECT_EQ(GetRupture(score, 0)->decalageYTexte, -12);
}

}  // namespace

// Signs, jump words and endings over high notes, as a MusicXML file's page
// draws them: each stands clear above the notes and marks under it.
namespace {

std::string PageMarques(const std::string& mesures) {
  return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
         "</part-name></score-part></part-list><part id=\"P1\">" +
         mesures + "</part></score-partwise>";
}

std::string NoteHaute(const char* step, int octave, const std::string& extra = "") {
  return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
         "</octave></pitch><duration>2</duration><type>quarter</type>" + extra + "</note>";
}

const char* const kAttributs =
    "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
    "<clef><sign>G</sign><line>2</line></clef></attributes>";

// A trill sign on a note, and a segno and a coda over the bar, as written.
const char* const tr = "<notations><ornaments><trill-mark/></ornaments></notations>";
const char* const segno =
    "<direction placement=\"above\"><direction-type><segno/></direction-type>"
    "<sound segno=\"1\"/></direction>";
const char* const coda =
    "<direction placement=\"above\"><direction-type><coda/></direction-type>"
    "<sound coda=\"1\"/></direction>";

}  // namespace

TEST(RupturesSurNotes, SignsAndEndingsStandClearAboveTheNotesUnderThem) {
  const struct {
    const char* nom;
    std::string musique;
    const char* signe;  // the glyph of the sign
    bool trille;        // a trill sign stands under the sign
  } cas[] = {
      {"segno over a trill",
       "<measure number=\"1\">" + std::string(kAttributs) + segno + NoteHaute("G", 5, tr) + NoteHaute("A", 5) +
           NoteHaute("C", 6) + NoteHaute("E", 5) + "</measure>",
       "%", true},
      {"coda over a ledger-line note",
       "<measure number=\"1\">" + std::string(kAttributs) + NoteHaute("C", 5) + NoteHaute("D", 5) + NoteHaute("E", 5) +
           NoteHaute("F", 5) + "</measure><measure number=\"2\">" + coda + NoteHaute("C", 6) + NoteHaute("A", 5) +
           NoteHaute("B", 5) + NoteHaute("G", 5) + "</measure>",
       "\\xDE", false},
      {"first ending over high notes",
       "<measure number=\"1\">" + std::string(kAttributs) + NoteHaute("C", 5) + NoteHaute("D", 5) + NoteHaute("E", 5) +
           NoteHaute("F", 5) +
           "</measure><measure number=\"2\"><barline location=\"left\"><ending number=\"1\" type=\"start\"/>"
           "</barline>" +
           NoteHaute("C", 6) + NoteHaute("D", 6) + NoteHaute("E", 6) + NoteHaute("B", 5) +
           "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/></barline></measure>",
       "1", false},
  };
  for (const auto& c : cas) {
    tamrel_test::DossierTemp dossier;
    const auto ops = tamrel_test::OperationsPremierePage(dossier.Ecrit("signes.musicxml", PageMarques(c.musique)));
    const auto textes = tamrel_test::TextesEnregistres(ops);
    const auto lignes = tamrel_test::LignesEnregistrees(ops);
    // The staff's top line and its space, from its five long lines.
    int longueur = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) longueur = std::max(longueur, l[2] - l[0]);
    std::vector<int> portee;
    for (const auto& l : lignes)
      if (l[1] == l[3] && l[2] - l[0] >= longueur * 9 / 10) portee.push_back(l[1]);
    std::sort(portee.begin(), portee.end());
    portee.erase(std::unique(portee.begin(), portee.end(), [](int a, int b) { return b - a < 4; }), portee.end());
    ASSERT_EQ(portee.size(), 5u) << c.nom;
    const int haut = portee.front(), espace = (portee.back() - portee.front()) / 4;
    const auto signe = std::find_if(textes.begin(), textes.end(), [&](const auto& t) { return t.texte == c.signe; });
    ASSERT_NE(signe, textes.end()) << c.nom;
    // What stands under the sign: the heads of the notes it spans (the
    // ending's whole bar, a sign's first note) and a trill sign.
    int droite = signe->h + 2 * espace;
    if (c.signe[0] == '1') {
      for (const auto& l : lignes)
        if (l[1] == l[3] && l[1] < haut && l[0] <= signe->h && l[2] > droite) droite = l[2];
      // The bracket's line stands above the heads too.
      const auto crochet = std::find_if(lignes.begin(), lignes.end(), [&](const auto& l) {
        return l[1] == l[3] && l[1] < haut && l[0] <= signe->h && l[2] > signe->h + 4 * espace;
      });
      ASSERT_NE(crochet, lignes.end()) << c.nom;
      EXPECT_LT((*crochet)[1], signe->v) << c.nom;
    }
    int dessous = 0;
    for (const auto& t : textes) {
      if (t.h + espace < signe->h || t.h > droite || t.v <= signe->v - 2 * espace) continue;
      if (t.texte == "\\xCF") {
        dessous++;
        EXPECT_LE(signe->v, t.v - espace / 2) << c.nom << ": a head under the sign meets it";
      } else if (c.trille && t.texte == "`") {
        dessous++;
        // A trill sign is about a staff space and a half high.
        EXPECT_LE(signe->v, t.v - 3 * espace / 2) << c.nom << ": the sign meets the trill";
      }
    }
    EXPECT_GE(dessous, 1) << c.nom;
  }
}

// A sign or an ending risen over the high notes of a system's first bar
// stays under the words of the system above: the lines between them keep
// the room it takes, and it meets neither the words nor their descent.
TEST(RupturesSurNotes, RisenSignsAndEndingsKeepClearOfTheWordsOfTheSystemAbove) {
  const std::string mot = "<lyric number=\"1\"><syllabic>single</syllabic><text>la</text></lyric>";
  std::string dessus = "<measure number=\"1\">" + std::string(kAttributs);
  for (const char* step : {"E", "F", "G", "A"}) dessus += NoteHaute(step, 4, mot);
  dessus += "</measure>";
  const std::string saut = "<print new-system=\"yes\"/>";
  const struct {
    const char* nom;
    std::string musique;  // the second system
    const char* signe;    // the glyph risen over its first bar
    int hauteur;          // how far the glyph reaches over its baseline, in tenths of a staff space
  } cas[] = {
      {"segno over a trill",
       "<measure number=\"2\">" + saut + segno + NoteHaute("G", 5, tr) + NoteHaute("A", 5) + NoteHaute("C", 6) +
           NoteHaute("E", 5) + "</measure>",
       "%", 35},
      {"coda over a ledger-line note",
       "<measure number=\"2\">" + saut + coda + NoteHaute("C", 6) + NoteHaute("A", 5) + NoteHaute("B", 5) +
           NoteHaute("G", 5) + "</measure>",
       "\\xDE", 35},
      {"first ending over high notes",
       "<measure number=\"2\">" + saut + "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>" +
           NoteHaute("C", 6) + NoteHaute("D", 6) + NoteHaute("E", 6) + NoteHaute("B", 5) +
           "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/></barline></measure>",
       "1", 15},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    tamrel_test::DossierTemp dossier;
    const auto ops =
        tamrel_test::OperationsPremierePage(dossier.Ecrit("systemes.musicxml", PageMarques(dessus + c.musique)));
    const auto textes = tamrel_test::TextesEnregistres(ops);
    const auto lignes = tamrel_test::LignesEnregistrees(ops);
    // The staff lines of the two systems, top to bottom: long lines of one
    // length, five by five (the last system is shorter than the first).
    int longueur = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) longueur = std::max(longueur, l[2] - l[0]);
    const auto memes = [](const auto& a, const auto& b) {
      return std::abs(a[0] - b[0]) <= 2 && std::abs(a[2] - b[2]) <= 2;
    };
    std::vector<int> portees;
    for (const auto& l : lignes) {
      if (l[1] != l[3] || l[2] - l[0] < longueur / 4) continue;
      const auto n =
          std::count_if(lignes.begin(), lignes.end(), [&](const auto& m) { return m[1] == m[3] && memes(l, m); });
      if (n >= 5) portees.push_back(l[1]);
    }
    std::sort(portees.begin(), portees.end());
    portees.erase(std::unique(portees.begin(), portees.end(), [](int a, int b) { return b - a < 4; }), portees.end());
    ASSERT_EQ(portees.size(), 10u);
    const int espace = (portees[4] - portees[0]) / 4, basDessus = portees[4], hautDessous = portees[5];
    // The words of the system above: their lowest baseline, and a half space
    // of descent under it.
    int mots = 0;
    for (const auto& t : textes)
      if (t.texte == "la") mots = std::max(mots, t.v);
    ASSERT_GT(mots, basDessus);
    const int clair = mots + espace / 2;
    const auto signe = std::find_if(textes.begin(), textes.end(), [&](const auto& t) {
      return t.texte == c.signe && t.v > basDessus && t.v < hautDessous;
    });
    ASSERT_NE(signe, textes.end());
    EXPECT_GT(signe->v - c.hauteur * espace / 10, clair) << "the sign meets the words above";
    // Every line between the two staves (an ending's bracket, the ledger
    // lines) stands under the words too.
    for (const auto& l : lignes) {
      const int y = std::min(l[1], l[3]);
      if (y > basDessus + espace && y < hautDessous) {
        EXPECT_GT(y, clair) << "a line at " << y;
      }
    }
  }
}

// Endings that follow one another on a line stand at one height, the
// highest their notes ask for: a "2." does not sit lower than the "1."
// beside it. Each line's part of an ending rises only over that line's
// notes.
TEST(RupturesSurNotes, EndingsSideBySideStandAtOneHeightEachLineOverItsOwnNotes) {
  const std::string haute = NoteHaute("G", 5, "<stem>up</stem>");
  const std::string basses = NoteHaute("E", 4) + NoteHaute("F", 4) + NoteHaute("G", 4);
  const std::string saut = "<print new-system=\"yes\"/>";
  auto ouvre = [](const char* n) {
    return std::string("<barline location=\"left\"><ending number=\"") + n + "\" type=\"start\"/></barline>";
  };
  auto ferme = [](const char* n, const char* type = "stop") {
    return std::string("<barline location=\"right\"><ending number=\"") + n + "\" type=\"" + type + "\"/></barline>";
  };
  const std::string premiere =
      "<measure number=\"1\">" + std::string(kAttributs) + NoteHaute("E", 4) + basses + "</measure>";
  const struct {
    const char* nom;
    std::string musique;
    const char* plusBas;  // the number that stands nearer its staff; "" when both stand alike
  } cas[] = {
      {"a second ending beside a first over a high stem",
       premiere + "<measure number=\"2\">" + ouvre("1") + haute + basses + ferme("1") + "</measure>" +
           "<measure number=\"3\">" + ouvre("2") + NoteHaute("E", 4) + basses + ferme("2", "discontinue") +
           "</measure>",
       ""},
      {"a second ending on the next line",
       premiere + "<measure number=\"2\">" + ouvre("1") + haute + basses + ferme("1") + "</measure>" +
           "<measure number=\"3\">" + saut + ouvre("2") + NoteHaute("E", 4) + basses + ferme("2", "discontinue") +
           "</measure>",
       "2"},
      {"a first ending running on over high notes of the next line",
       premiere + "<measure number=\"2\">" + ouvre("1") + NoteHaute("E", 4) + basses + "</measure>" +
           "<measure number=\"3\">" + saut + haute + haute + haute + haute + ferme("1") + "</measure>" +
           "<measure number=\"4\">" + ouvre("2") + NoteHaute("E", 4) + basses + ferme("2", "discontinue") +
           "</measure>",
       "1"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    tamrel_test::DossierTemp dossier;
    const auto ops = tamrel_test::OperationsPremierePage(dossier.Ecrit("fins.musicxml", PageMarques(c.musique)));
    const auto textes = tamrel_test::TextesEnregistres(ops);
    const auto lignes = tamrel_test::LignesEnregistrees(ops);
    // The staves' top lines: long lines of one length, five by five.
    int longueur = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) longueur = std::max(longueur, l[2] - l[0]);
    std::vector<int> portees;
    for (const auto& l : lignes) {
      if (l[1] != l[3] || l[2] - l[0] < longueur / 4) continue;
      const auto n = std::count_if(lignes.begin(), lignes.end(), [&](const auto& m) {
        return m[1] == m[3] && std::abs(l[0] - m[0]) <= 2 && std::abs(l[2] - m[2]) <= 2;
      });
      if (n >= 5) portees.push_back(l[1]);
    }
    std::sort(portees.begin(), portees.end());
    portees.erase(std::unique(portees.begin(), portees.end(), [](int a, int b) { return b - a < 4; }), portees.end());
    ASSERT_GE(portees.size(), 5u);
    const int espace = (portees[4] - portees[0]) / 4;
    // How far each number stands over the top line of the staff under it.
    auto hauteur = [&](const char* numero) {
      const auto t = std::find_if(textes.begin(), textes.end(), [&](const auto& x) { return x.texte == numero; });
      EXPECT_NE(t, textes.end()) << numero;
      if (t == textes.end()) return 0;
      const auto haut = std::upper_bound(portees.begin(), portees.end(), t->v);
      EXPECT_NE(haut, portees.end()) << numero;
      return haut == portees.end() ? 0 : *haut - t->v;
    };
    const int un = hauteur("1"), deux = hauteur("2");
    if (c.plusBas[0] == 0) {
      EXPECT_EQ(un, deux) << "the numbers stand at different heights";
    } else {
      const int bas = c.plusBas[0] == '1' ? un : deux, autre = c.plusBas[0] == '1' ? deux : un;
      EXPECT_LT(bas, autre - espace) << c.plusBas << " rises over notes that are not under it";
    }
  }
}

// A closed ending ends with a hook down at its last bar line; a
// discontinued one (the last ending, running on) has none.
TEST(RupturesSurNotes, ADiscontinuedEndingHasNoHookAtItsEnd) {
  const struct {
    const char* fin;
    bool crochet;
  } cas[] = {{"stop", true}, {"discontinue", false}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.fin);
    const std::string musique =
        "<measure number=\"1\">" + std::string(kAttributs) + NoteHaute("E", 4) + NoteHaute("F", 4) + NoteHaute("G", 4) +
        NoteHaute("A", 4) +
        "</measure><measure number=\"2\"><barline location=\"left\"><ending number=\"2\" type=\"start\"/>"
        "</barline>" +
        NoteHaute("E", 4) + NoteHaute("F", 4) + NoteHaute("G", 4) + NoteHaute("A", 4) +
        "<barline location=\"right\"><ending number=\"2\" type=\"" + c.fin + "\"/></barline></measure>" +
        "<measure number=\"3\">" + NoteHaute("E", 4) + NoteHaute("F", 4) + NoteHaute("G", 4) + NoteHaute("A", 4) +
        "</measure>";
    tamrel_test::DossierTemp dossier;
    const auto ops = tamrel_test::OperationsPremierePage(dossier.Ecrit("fin.musicxml", PageMarques(musique)));
    const auto textes = tamrel_test::TextesEnregistres(ops);
    const auto lignes = tamrel_test::LignesEnregistrees(ops);
    int longueur = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) longueur = std::max(longueur, l[2] - l[0]);
    int haut = INT32_MAX;
    for (const auto& l : lignes)
      if (l[1] == l[3] && l[2] - l[0] >= longueur * 9 / 10) haut = std::min(haut, l[1]);
    const auto numero = std::find_if(textes.begin(), textes.end(), [](const auto& t) { return t.texte == "2"; });
    ASSERT_NE(numero, textes.end());
    // The bracket's line: level, over the staff, from the number's left.
    const auto crochet = std::find_if(lignes.begin(), lignes.end(), [&](const auto& l) {
      return l[1] == l[3] && l[1] < haut && l[0] <= numero->h && l[2] > numero->h;
    });
    ASSERT_NE(crochet, lignes.end());
    const int droite = std::max((*crochet)[0], (*crochet)[2]), y = (*crochet)[1];
    // A line down from the bracket's right end.
    const bool descend = std::any_of(lignes.begin(), lignes.end(), [&](const auto& l) {
      return std::abs(l[0] - droite) <= 2 && std::abs(l[2] - droite) <= 2 && std::min(l[1], l[3]) <= y + 2 &&
             std::max(l[1], l[3]) > y + 4;
    });
    EXPECT_EQ(descend, c.crochet);
  }
}
