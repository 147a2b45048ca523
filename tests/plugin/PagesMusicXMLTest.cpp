// MusicXML files' own page and staff sizes, read back from what the request
// path draws: the staff lines measured on the first page's picture.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PluginFixtures.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/TabEltMesure.h"
#include "platform/Memory.h"
#include "platform/QLRequest.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/DataFiles.h"
#include "support/TestPaths.h"

using namespace tamrel_test;

namespace {

// `parts` parts of `bars` bars of quarter notes on a page of `pageW` x `pageH`
// tenths, with the scaling and an optional staff size (per cent) of the file.
std::string Fichier(double mm, double tenths, int pageW, int pageH, int staffSize, int bars,
                    const std::string& firstPrint = "", int parts = 1) {
  std::string details =
      staffSize > 0 ? "<staff-details><staff-size>" + std::to_string(staffSize) + "</staff-size></staff-details>" : "";
  std::string mesures;
  for (int b = 0; b < bars; b++) {
    mesures += "<measure number=\"" + std::to_string(b + 1) + "\">";
    if (b == 0)
      mesures += firstPrint +
                 "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                 "<clef><sign>G</sign><line>2</line></clef>" +
                 details + "</attributes>";
    for (int n = 0; n < 4; n++)
      mesures +=
          "<note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
    mesures += "</measure>";
  }
  std::string liste, corps;
  for (int p = 1; p <= parts; p++) {
    const std::string id = "P" + std::to_string(p);
    liste += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name></score-part>";
    corps += "<part id=\"" + id + "\">" + mesures + "</part>";
  }
  return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><defaults><scaling><millimeters>" +
         std::to_string(mm) + "</millimeters><tenths>" + std::to_string(tenths) +
         "</tenths></scaling><page-layout><page-height>" + std::to_string(pageH) + "</page-height><page-width>" +
         std::to_string(pageW) +
         "</page-width><page-margins type=\"both\"><left-margin>80</left-margin><right-margin>80</right-margin>"
         "<top-margin>80</top-margin><bottom-margin>80</bottom-margin></page-margins></page-layout></defaults>"
         "<part-list>" +
         liste + "</part-list>" + corps + "</score-partwise>";
}

// A file of `parties` unnamed parts P1, P2... on an A4-like page of 1683 x
// 1190 tenths (7.05 mm for 40) with margins of 80; `corps` holds the parts.
std::string FichierA4(int parties, const std::string& corps) {
  std::string liste;
  for (int p = 1; p <= parties; p++)
    liste += "<score-part id=\"P" + std::to_string(p) + "\"><part-name></part-name></score-part>";
  return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><defaults><scaling><millimeters>7.05</millimeters>"
         "<tenths>40</tenths></scaling><page-layout><page-height>1683</page-height><page-width>1190</page-width>"
         "<page-margins type=\"both\"><left-margin>80</left-margin><right-margin>80</right-margin><top-margin>80"
         "</top-margin><bottom-margin>80</bottom-margin></page-margins></page-layout></defaults><part-list>" +
         liste + "</part-list>" + corps + "</score-partwise>";
}

const std::string kNoteSi =
    "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";

// Ten one-bar systems of one part on an A4-like page of 1683 x 1190 tenths
// (7.05 mm for 40), the first `haut` tenths under the top margin, each next
// one `distance` under the one before; mesure(b) is bar b's music.
std::string DixSystemes(int haut, int distance, const std::function<std::string(int b)>& mesure) {
  std::string mesures;
  for (int b = 1; b <= 10; b++) {
    mesures += "<measure number=\"" + std::to_string(b) + "\">";
    mesures += b == 1 ? "<print><system-layout><top-system-distance>" + std::to_string(haut) +
                            "</top-system-distance></system-layout></print><attributes><divisions>1</divisions>"
                            "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>"
                            "</clef></attributes>"
                      : "<print new-system=\"yes\"><system-layout><system-distance>" + std::to_string(distance) +
                            "</system-distance></system-layout></print>";
    mesures += mesure(b) + "</measure>";
  }
  return FichierA4(1, "<part id=\"P1\">" + mesures + "</part>");
}

// Centres (pixel rows, weighted by ink) of the long horizontal lines of a
// picture: rows where at least a quarter of the width is dark (`part`: that
// part of the width), in one run when `dUnTrait` (beams side by side are not
// a line).
std::vector<double> LignesLongues(cairo_surface_t* s, double part = 0.25, bool dUnTrait = false) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  std::vector<double> encre(size_t(h), 0.0);
  std::vector<bool> longue(size_t(h), false);
  for (int y = 0; y < h; y++) {
    int sombres = 0, suite = 0;
    double total = 0;
    for (int x = 0; x < w; x++) {
      const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const int a = int(v >> 24), g = int((v >> 8) & 0xFF);
      // Premultiplied: ink is alpha less the light that it carries.
      const double d = double(a - g) / 255.0;
      total += d;
      suite = d > 0.5 ? suite + 1 : 0;
      if (d > 0.5 && (!dUnTrait || suite > sombres)) sombres = dUnTrait ? suite : sombres + 1;
    }
    encre[size_t(y)] = total;
    longue[size_t(y)] = sombres > int(w * part);
  }
  std::vector<double> centres;
  for (int y = 0; y < h;) {
    if (!longue[size_t(y)]) {
      y++;
      continue;
    }
    // The line with its anti-aliased neighbours.
    int a = y > 0 ? y - 1 : y, b = y;
    while (b + 1 < h && longue[size_t(b + 1)]) b++;
    if (b + 1 < h) b++;
    double m = 0, p = 0;
    for (int k = a; k <= b; k++) {
      m += encre[size_t(k)] * k;
      p += encre[size_t(k)];
    }
    centres.push_back(p > 0 ? m / p : y);
    y = b + 1;
  }
  return centres;
}

// Ink of a picture's pixels, for following drawn lines column by column.
struct Encre {
  explicit Encre(cairo_surface_t* s)
      : w(cairo_image_surface_get_width(s)),
        stride(cairo_image_surface_get_stride(s)),
        data(cairo_image_surface_get_data(s)) {}
  double Niveau(int x, int y) const {
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return double(int(v >> 24) - int((v >> 8) & 0xFF)) / 255.0;
  }
  // A thin line may share its ink between two columns.
  bool Sombre(int x, int y) const { return std::max(Niveau(x, y), x + 1 < w ? Niveau(x + 1, y) : 0.0) > 0.3; }
  // Inked from just below one line's centre to just above another's.
  bool Plein(int x, double haut, double bas) const {
    for (int y = int(std::ceil(haut)) + 1; y < int(bas); y++)
      if (!Sombre(x, y)) return false;
    return true;
  }
  int w, stride;
  const uint8_t* data;
};

class PagesMusicXML : public ::testing::Test {
 protected:
  DossierTemp dossier;
  void SetUp() override { SetChargeurDocumentTest(nullptr); }

  // The first page's picture at `taille` pixels high, and the width in
  // points of the preview's first page (the picture shows the same sheet).
  cairo_surface_t* Vignette(const std::string& xml, int taille, double* largeurPoints) {
    const std::string in = dossier.Ecrit("f.musicxml", xml), out = dossier.Chemin("f.png");
    const std::string pdf = dossier.Chemin("f.pdf");
    QLRequest p;
    QLRequestInit(&p, kQLRequestPreview, BundlePath().c_str(), pdf.c_str(), 0);
    EXPECT_EQ(GeneratePreviewForURL(nullptr, &p, ("file://" + in).c_str(), nullptr, nullptr), 0);
    QLRequestEnd(&p);
    const std::vector<BoitePDF> boites = BoitesPDF(LitFichier(pdf));
    *largeurPoints = boites.empty() ? 0.0 : boites[0].w;
    QLRequest r;
    QLRequestInit(&r, kQLRequestThumbnail, BundlePath().c_str(), out.c_str(), taille);
    EXPECT_EQ(GenerateThumbnailForURL(nullptr, &r, ("file://" + in).c_str(), nullptr, nullptr,
                                      QLSize{double(taille), double(taille)}),
              0);
    QLRequestEnd(&r);
    return cairo_image_surface_create_from_png(out.c_str());
  }

  // The page count of the file's preview; -1 when it cannot be loaded.
  int PagesDuFichier(const std::string& in) {
    Rect cadre{};
    uint16_t pages = 0;
    Document* doc = LoadDocument(("file://" + in).c_str(), &cadre, &pages, nullptr);
    if (!doc) return -1;
    DisposeDocument(doc);
    return pages;
  }

  // The long lines of the first page's picture at 2400 pixels, and the
  // picture's pixels per millimetre of the sheet; no lines without a picture.
  std::vector<double> LignesPage(const std::string& xml, double* pixelsParMm = nullptr) {
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    std::vector<double> l;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
      if (pixelsParMm) *pixelsParMm = double(cairo_image_surface_get_width(png)) / (points * 25.4 / 72.0);
      l = LignesLongues(png);
    } else {
      ADD_FAILURE() << "no thumbnail";
    }
    cairo_surface_destroy(png);
    return l;
  }

  // Two parts in 4/4, 7.05 mm for 40 tenths, the lower part's staff
  // `distance` tenths under the upper one; musique(basse) is each part's
  // music after its first bar's attributes. The long lines of the first page
  // at 2400 pixels, and the pixels a millimetre takes there.
  std::vector<double> LignesDeuxParties(int divisions, double distance,
                                        const std::function<std::string(bool basse)>& musique, double* pixelsParMm) {
    auto partie = [&](const std::string& id, bool basse) {
      return "<part id=\"" + id +
             "\"><measure number=\"1\"><print><system-layout><top-system-distance>150"
             "</top-system-distance></system-layout>" +
             (basse ? "<staff-layout><staff-distance>" + std::to_string(int(distance)) +
                          "</staff-distance></staff-layout>"
                    : "") +
             "</print><attributes><divisions>" + std::to_string(divisions) +
             "</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>"
             "</clef></attributes>" +
             musique(basse) + "</measure></part>";
    };
    const std::string xml = FichierA4(2, partie("P1", false) + partie("P2", true));
    return LignesPage(xml, pixelsParMm);
  }
};

// The first and end bar of every music system, page after page.
std::vector<std::pair<int, int>> SystemesMusique(Partition** score) {
  std::vector<std::pair<int, int>> systemes;
  for (int32_t p = 0, np = GetHandleSize((*score)->pages) / int32_t(sizeof(Page)); p < np; p++) {
    const Page& page = reinterpret_cast<const Page*>(*(*score)->pages)[p];
    for (int32_t i = 0, n = GetHandleSize(page.systemes) / int32_t(sizeof(Systeme)); i < n; i++) {
      const Systeme& s = reinterpret_cast<const Systeme*>(*page.systemes)[i];
      if (s.type == kSystemeMusique) systemes.emplace_back(s.premiereMesure, s.finMesure);
    }
  }
  return systemes;
}

}  // namespace

// The staff space drawn is the file's: 10 tenths of its scaling times its
// staff size, whether the file gives systems of its own or not, and the
// lines and the clef agree; a file whose music runs past the pages it asks
// for keeps it too.
TEST_F(PagesMusicXML, StaffSpaceOfTheDrawnPageIsTheFilesStaffSize) {
  struct Cas {
    double mm, tenths;
    int staffSize;
    bool systemes;
    bool saut;  // also with a new page at bar 2 and more music than two pages hold
  } cas[] = {
      {7.05, 40, 0, false, false},  {7.05, 40, 0, true, false},  {2.1167, 10, 0, false, false},
      {2.1167, 10, 0, true, false}, {6.35, 40, 0, false, false}, {7.05, 40, 60, false, false},
      {7.05, 40, 60, true, false},  {7.05, 40, 0, true, true},
  };
  for (const Cas& c : cas) {
    const double mmParDixieme = c.mm / c.tenths;
    // A4 in the file's tenths.
    const int w = int(std::lround(210.0 / mmParDixieme)), h = int(std::lround(297.0 / mmParDixieme));
    const std::string print = c.systemes ? "<print><system-layout><top-system-distance>100</top-system-distance>"
                                           "</system-layout></print>"
                                         : "";
    double pixelsParMm = 0;
    const std::vector<double> l = LignesPage(Fichier(c.mm, c.tenths, w, h, c.staffSize, 4, print), &pixelsParMm);
    ASSERT_GE(l.size(), 5u) << c.mm << "/" << c.tenths;
    const double espace = (l[4] - l[0]) / 4.0 / pixelsParMm;
    const double attendu = 10.0 * mmParDixieme * (c.staffSize > 0 ? c.staffSize / 100.0 : 1.0);
    EXPECT_NEAR(espace / attendu, 1.0, 0.02)
        << c.mm << "/" << c.tenths << " size " << c.staffSize << " systems " << c.systemes;
    if (!c.saut) continue;
    // The same paper with a new page at bar 2 and three parts of far more
    // bars than two pages hold: its first page's thumbnail has the same
    // pixels to the millimetre, and the same staff space.
    std::string xml = Fichier(c.mm, c.tenths, w, h, c.staffSize, 60, print, 3);
    for (size_t k = xml.find("<measure number=\"2\">"); k != std::string::npos;
         k = xml.find("<measure number=\"2\">", k + 1))
      xml.insert(k + std::strlen("<measure number=\"2\">"), "<print new-page=\"yes\"/>");
    const std::vector<double> m = LignesPage(xml);
    ASSERT_GE(m.size(), 5u);
    EXPECT_NEAR((m[4] - m[0]) / (l[4] - l[0]), 1.0, 0.02) << c.mm << "/" << c.tenths << " with a page break";
  }
}

// A preview of several pages has the file's own page size, to half a point,
// on every page: portrait and landscape, letter and A4, whatever the scaling.
TEST_F(PagesMusicXML, PagesHaveTheFilesPageSize) {
  struct Cas {
    double mm, tenths;
    int largeur, hauteur;  // tenths
  } cas[] = {{7.4, 40, 1167, 1510}, {7.05556, 40, 1191, 1683}, {7.056, 40, 1584, 1224}, {2.1167, 10, 1020, 1320}};
  for (const Cas& c : cas) {
    const std::string saut = "<print new-page=\"yes\"/>";
    std::string xml = Fichier(c.mm, c.tenths, c.largeur, c.hauteur, 0, 2);
    // A second page: the second bar starts it.
    const size_t deux = xml.find("<measure number=\"2\">");
    ASSERT_NE(deux, std::string::npos);
    xml.insert(deux + std::strlen("<measure number=\"2\">"), saut);
    const std::string in = dossier.Ecrit("s.musicxml", xml), out = dossier.Chemin("s.pdf");
    QLRequest r;
    QLRequestInit(&r, kQLRequestPreview, BundlePath().c_str(), out.c_str(), 0);
    EXPECT_EQ(GeneratePreviewForURL(nullptr, &r, ("file://" + in).c_str(), nullptr, nullptr), 0);
    QLRequestEnd(&r);
    const std::vector<BoitePDF> boites = BoitesPDF(LitFichier(out));
    ASSERT_EQ(boites.size(), 2u) << c.largeur << " x " << c.hauteur;
    const double points = c.mm / c.tenths * 72.0 / 25.4;
    for (const BoitePDF& b : boites) {
      EXPECT_NEAR(b.w, c.largeur * points, 0.5) << c.largeur << " x " << c.hauteur;
      EXPECT_NEAR(b.h, c.hauteur * points, 0.5) << c.largeur << " x " << c.hauteur;
    }
  }
}

// A system taller than the page is never split over two pages: the page's
// content shrinks until it fits, so one bar of many parts is one page, with
// every part on it.
TEST_F(PagesMusicXML, ASystemOfManyPartsStaysOnOnePage) {
  for (int parts : {20, 24}) {
    const std::string in = dossier.Ecrit("p.musicxml", Fichier(7.05, 40, 1190, 1683, 0, 1, "", parts));
    const std::string out = dossier.Chemin("p.pdf");
    QLRequest r;
    QLRequestInit(&r, kQLRequestPreview, BundlePath().c_str(), out.c_str(), 0);
    EXPECT_EQ(GeneratePreviewForURL(nullptr, &r, ("file://" + in).c_str(), nullptr, nullptr), 0);
    QLRequestEnd(&r);
    EXPECT_EQ(r.pagesDrawn, 1) << parts;
    EXPECT_EQ(PagesPDF(LitFichier(out)), 1) << parts;
  }
}

// Bars take the room of what they hold: twelve bars of one whole note each
// share one system, as a musician would write them, and so do four bars that
// run from a half note down to thirty-seconds (the short notes keep room for
// their heads, the bar does not spread over a whole line); twelve bars of
// eighths need more than one system.
TEST_F(PagesMusicXML, BarsOfLongNotesShareOneSystem) {
  using Notes = std::vector<std::pair<int, const char*>>;  // durations in 32nds of a whole, types
  const Notes degres = {{16, "half"}, {8, "quarter"}, {4, "eighth"}, {2, "16th"}, {1, "32nd"}};
  struct Cas {
    const char* nom;
    int mesures;
    Notes notes;
    size_t systemes;
  } cas[] = {{"whole notes", 12, {{32, "whole"}}, 1},
             {"half down to 32nds", 4, degres, 1},
             {"eighths", 12, Notes(8, {4, "eighth"}), 2}};
  for (const Cas& c : cas) {
    std::string mesures;
    for (int b = 0; b < c.mesures; b++) {
      mesures += "<measure number=\"" + std::to_string(b + 1) + "\">";
      if (b == 0)
        mesures +=
            "<attributes><divisions>8</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
            "<clef><sign>G</sign><line>2</line></clef></attributes>";
      int reste = 32;
      for (size_t n = 0; n < c.notes.size() || reste > 0; n++) {
        const auto& [duree, type] = n < c.notes.size() ? c.notes[n] : c.notes.back();
        mesures += "<note><pitch><step>" + std::string(1, "CDEFGAB"[(b + int(n)) % 7]) +
                   "</step><octave>5</octave></pitch><duration>" + std::to_string(duree) + "</duration><type>" + type +
                   "</type></note>";
        reste -= duree;
        if (reste <= 0) break;
      }
      mesures += "</measure>";
    }
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
        "</part-name></score-part></part-list><part id=\"P1\">" +
        mesures + "</part></score-partwise>";
    const std::vector<double> l = LignesPage(xml);
    if (c.systemes == 1) EXPECT_EQ(l.size(), 5u) << c.nom;
    else EXPECT_GE(l.size(), 5 * c.systemes) << c.nom;
  }
}

// Notes far below one system and far above the next never meet: the
// lowest ink of the first system stays above the highest ink of the second,
// with a blank band between them. Systems of plain notes before them change
// nothing.
TEST_F(PagesMusicXML, LedgerNotesOfOneSystemDoNotReachTheNext) {
  struct Cas {
    const char *clef, *bas, *haut;  // clef sign and line, low and high pitch
    int octaveBas, octaveHaut;
    int avant;  // systems of middle-line notes before the low one
    const char* milieu;
    int octaveMilieu;
  } cas[] = {{"<sign>G</sign><line>2</line>", "C", "C", 3, 7, 0, "B", 4},
             {"<sign>F</sign><line>4</line>", "C", "C", 1, 5, 0, "D", 3},
             {"<sign>G</sign><line>2</line>", "C", "C", 3, 7, 3, "B", 4},
             {"<sign>F</sign><line>4</line>", "C", "C", 1, 5, 2, "D", 3}};
  for (const Cas& c : cas) {
    auto mesure = [&](int n, const char* step, int octave, const std::string& debut) {
      std::string m = "<measure number=\"" + std::to_string(n) + "\">" + debut;
      for (int k = 0; k < 4; k++)
        m += std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
             "</octave></pitch><duration>1</duration><type>quarter</type></note>";
      return m + "</measure>";
    };
    const std::string attributs =
        std::string("<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef>") +
        c.clef + "</clef></attributes>";
    std::string mesures;
    for (int k = 0; k < c.avant; k++)
      mesures += mesure(k + 1, c.milieu, c.octaveMilieu, k == 0 ? attributs : "<print new-system=\"yes\"/>");
    mesures += mesure(c.avant + 1, c.bas, c.octaveBas, c.avant == 0 ? attributs : "<print new-system=\"yes\"/>");
    mesures += mesure(c.avant + 2, c.haut, c.octaveHaut, "<print new-system=\"yes\"/>");
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
        "</part-name></score-part></part-list><part id=\"P1\">" +
        mesures + "</part></score-partwise>";
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png);
    SCOPED_TRACE(std::string(c.clef) + ", " + std::to_string(c.avant) + " systems before");
    const size_t b = 5 * size_t(c.avant);  // first line of the low system
    ASSERT_GE(l.size(), b + 10u);
    const double espace = (l[b + 4] - l[b]) / 4.0;
    // Rows with any ink between the two staves.
    const int w = cairo_image_surface_get_width(png);
    const int stride = cairo_image_surface_get_stride(png);
    const uint8_t* data = cairo_image_surface_get_data(png);
    auto encre = [&](int y) {
      for (int x = 0; x < w; x++) {
        const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        if (double(int(v >> 24) - int((v >> 8) & 0xFF)) / 255.0 > 0.5) return true;
      }
      return false;
    };
    // The ink hanging from the first staff and the ink standing on the second.
    int basPremier = int(l[b + 4]) + 1;
    while (basPremier < int(l[b + 5]) && encre(basPremier + 1)) basPremier++;
    int hautSecond = int(l[b + 5]) - 1;
    while (hautSecond > basPremier && encre(hautSecond - 1)) hautSecond--;
    cairo_surface_destroy(png);
    // The low notes are drawn where they belong (four spaces and more below
    // the lines), and a blank band of at least a space parts the systems.
    EXPECT_GT(basPremier - l[b + 4], 4.0 * espace);
    EXPECT_GT(l[b + 5] - hautSecond, 4.0 * espace);
    EXPECT_GE(hautSecond - basPremier, espace);
  }
}

// A piano piece whose file sets its systems 90 tenths apart, each system's
// bass reaching down to E1 and its treble up to C7: along the line, the ink
// hanging from one system stays a quarter space above the ink standing on
// the next wherever they stand one over the other. Where the low note and
// the high one stand at opposite ends of the bar they pass beside each
// other (the systems stand closer than whole bands of ink would); on the
// same beat they stand a blank band apart. The systems that no longer fit
// go on to a second page, none running past the first.
TEST_F(PagesMusicXML, TheInkOfOneSystemStaysAboveTheInkOfTheNext) {
  const auto note = [](const char* step, int octave, int staff) {
    return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>1</duration><type>quarter</type><staff>" + std::to_string(staff) +
           "</staff></note>";
  };
  const std::string e1 = note("E", 1, 2), c7 = note("C", 7, 1), si = note("B", 4, 1), re = note("D", 3, 2);
  const struct {
    const char* nom;
    std::string dessus, dessous;  // each bar's treble and bass
    bool cote;                    // the low and the high note stand apart along the line
  } kCas[] = {
      {"E1 under the first beat, C7 over the last", si + si + si + c7, e1 + re + re + re, true},
      {"E1 and C7 on the same beat", c7 + si + si + si, e1 + re + re + re, false},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    std::string mesures;
    for (int b = 1; b <= 6; b++) {
      mesures += "<measure number=\"" + std::to_string(b) + "\">";
      mesures += b == 1
                     ? "<print><system-layout><top-system-distance>170</top-system-distance></system-layout>"
                       "<staff-layout number=\"2\"><staff-distance>65</staff-distance></staff-layout></print>"
                       "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                       "</time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                       "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>"
                     : "<print new-system=\"yes\"><system-layout><system-distance>90</system-distance></system-layout>"
                       "<staff-layout number=\"2\"><staff-distance>65</staff-distance></staff-layout></print>";
      mesures += c.dessus + "<backup><duration>4</duration></backup>" + c.dessous + "</measure>";
    }
    const std::string xml = FichierA4(1, "<part id=\"P1\">" + mesures + "</part>");
    EXPECT_EQ(PagesDuFichier(dossier.Ecrit("e.musicxml", xml)), 2);
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png, 0.5);
    const Encre encre(png);
    const int h = cairo_image_surface_get_height(png);
    const auto encree = [&](int y) {
      for (int x = 0; x < encre.w; x++)
        if (encre.Niveau(x, y) > 0.5) return true;
      return false;
    };
    ASSERT_GE(l.size(), 20u);
    ASSERT_EQ(l.size() % 10, 0u);
    // The last system's low notes are on the page too.
    const double espace = (l[4] - l[0]) / 4.0;
    EXPECT_LT(l.back() + 6.0 * espace, h);
    // A note's ink is one along a space on each side (its head, the
    // ledger lines and the stem between them).
    const int large = int(espace) + 1;
    for (size_t s = 0; s + 10 < l.size(); s += 10) {
      // The ink hanging from one system and the ink standing on the next,
      // anywhere along the line.
      int basPremier = int(l[s + 9]) + 1;
      while (basPremier < int(l[s + 10]) && encree(basPremier + 1)) basPremier++;
      int hautSecond = int(l[s + 10]) - 1;
      while (hautSecond > basPremier && encree(hautSecond - 1)) hautSecond--;
      EXPECT_GT(basPremier - l[s + 9], 4.0 * espace) << "under system " << s / 10 + 1;
      if (c.cote) EXPECT_LT(hautSecond - basPremier, espace / 4.0) << "under system " << s / 10 + 1;
      else EXPECT_GE(hautSecond - basPremier, espace / 4.0) << "under system " << s / 10 + 1;
      // The same column by column: inked rows per window of the line.
      const int y0 = int(l[s + 9]), y1 = int(l[s + 10]);
      std::vector<std::vector<int>> cumul(size_t(y1 - y0 + 1), std::vector<int>(size_t(encre.w) + 1, 0));
      for (int y = y0; y <= y1; y++)
        for (int x = 0; x < encre.w; x++)
          cumul[size_t(y - y0)][size_t(x) + 1] = cumul[size_t(y - y0)][size_t(x)] + (encre.Niveau(x, y) > 0.5);
      const auto encreeVers = [&](int y, int x) {
        const int a = std::max(0, x - large), b = std::min(encre.w, x + large + 1);
        return cumul[size_t(y - y0)][size_t(b)] - cumul[size_t(y - y0)][size_t(a)] > 0;
      };
      int pire = INT32_MAX;
      for (int x = 0; x < encre.w; x += 2) {
        int bas = int(l[s + 9]) + 1;
        while (bas < int(l[s + 10]) && encreeVers(bas + 1, x)) bas++;
        int haut = int(l[s + 10]) - 1;
        while (haut > bas && encreeVers(haut - 1, x)) haut--;
        pire = std::min(pire, haut - bas);
      }
      EXPECT_GE(pire, espace / 4.0) << "under system " << s / 10 + 1 << ": inks meet along the line";
    }
    cairo_surface_destroy(png);
  }
}

// Marks drawn beyond the notes' own ink keep clear of the system above:
// under a system of C3 eighths (their heads' lowest ink five spaces under
// its bottom line), a fermata and an accent raised over the beam of a run,
// or pedal marks over the staff (the glyph rises above the box it is stored
// with), leave the rows of the next half space and more blank.
TEST_F(PagesMusicXML, MarksOverASystemKeepClearOfTheNotesAbove) {
  auto note = [](const char* step, int octave, const std::string& inside) {
    return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>1</duration><type>eighth</type>" + inside + "</note>";
  };
  std::string basses, poutres, pedale;
  for (int k = 0; k < 8; k++) {
    basses += note("C", 3, "<stem>up</stem>");
    poutres += note("E", 5,
                    std::string("<stem>up</stem><beam number=\"1\">") + (k % 2 ? "end" : "begin") +
                        "</beam><notations><articulations><accent placement=\"above\"/></articulations>"
                        "<fermata type=\"upright\"/></notations>");
    pedale += (k % 4 == 0 ? "<direction placement=\"above\"><direction-type><pedal type=\"" +
                                std::string(k == 0 ? "start" : "change") + "\"/></direction-type></direction>"
                          : std::string()) +
              note("B", 4, "");
  }
  const struct {
    const char* nom;
    std::string bas;  // the lower system's bar
  } kCas[] = {{"a fermata and an accent over a beam", poutres}, {"pedal marks", pedale}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
        "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>2"
        "</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
        "</attributes>" +
        basses + "</measure><measure number=\"2\"><print new-system=\"yes\"/>" + c.bas +
        "</measure></part></score-partwise>";
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Staff lines, not the beams: one run over an eighth of the width (the
    // last system stands at about its own width).
    const std::vector<double> l = LignesLongues(png, 0.125, true);
    ASSERT_EQ(l.size(), 10u);
    const double espace = (l[4] - l[0]) / 4.0;
    const Encre encre(png);
    int encrees = 0;
    for (int y = int(std::ceil(l[4] + 5.2 * espace)); y < int(l[4] + 5.8 * espace); y++)
      for (int x = 0; x < encre.w; x++)
        if (encre.Niveau(x, y) > 0.3) {
          encrees++;
          break;
        }
    cairo_surface_destroy(png);
    EXPECT_EQ(encrees, 0);
    EXPECT_GT(l[5] - l[4], 6.0 * espace);
  }
}

// Bar lines join across the staves of a group that asks for it (a piano's
// two staves, parts bracketed with group-barline yes, or saying nothing of
// their bar lines unless they are sung) and stop at each staff otherwise: a
// bar line inside the system runs from the first staff's top line to the
// second staff's bottom line only when joined.
TEST_F(PagesMusicXML, GroupBarLinesJoinTheStavesOfTheirGroup) {
  std::string notes;
  for (int n = 0; n < 4; n++)
    notes += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>";
  auto mesures = [&](const std::string& attrs) {
    return "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
           "</time>" +
           attrs + "</attributes>" + notes + "</measure><measure number=\"2\">" + notes +
           "</measure><measure number=\"3\">" + notes + "</measure>";
  };
  // Every note sung to "la".
  auto chante = [](std::string m) {
    const std::string fin = "<type>quarter</type>";
    for (size_t k = m.find(fin); k != std::string::npos; k = m.find(fin, k + 1))
      m.insert(k + fin.size(), "<lyric><syllable>la</syllable></lyric>");
    return m;
  };
  struct Cas {
    const char* nom;
    std::string liste, parties;
    bool jointes;
  } cas[] = {
      {"piano", "<score-part id=\"P1\"><part-name></part-name></score-part>",
       "<part id=\"P1\">" + mesures("<staves>2</staves>") + "</part>", true},
      {"group yes",
       "<part-group number=\"1\" type=\"start\"><group-symbol>bracket</group-symbol><group-barline>yes"
       "</group-barline></part-group><score-part id=\"P1\"><part-name></part-name></score-part>"
       "<score-part id=\"P2\"><part-name></part-name></score-part><part-group number=\"1\" type=\"stop\"/>",
       "<part id=\"P1\">" + mesures("") + "</part><part id=\"P2\">" + mesures("") + "</part>", true},
      {"group no",
       "<part-group number=\"1\" type=\"start\"><group-symbol>bracket</group-symbol><group-barline>no"
       "</group-barline></part-group><score-part id=\"P1\"><part-name></part-name></score-part>"
       "<score-part id=\"P2\"><part-name></part-name></score-part><part-group number=\"1\" type=\"stop\"/>",
       "<part id=\"P1\">" + mesures("") + "</part><part id=\"P2\">" + mesures("") + "</part>", false},
      // A bracketed section that says nothing of its bar lines (as some
      // writers leave it) is engraved with them joined.
      {"group silent",
       "<part-group number=\"1\" type=\"start\"><group-symbol>bracket</group-symbol></part-group>"
       "<score-part id=\"P1\"><part-name></part-name></score-part>"
       "<score-part id=\"P2\"><part-name></part-name></score-part><part-group number=\"1\" type=\"stop\"/>",
       "<part id=\"P1\">" + mesures("") + "</part><part id=\"P2\">" + mesures("") + "</part>", true},
      // Unless its staves are sung: the words run between them.
      {"group silent, sung",
       "<part-group number=\"1\" type=\"start\"><group-symbol>bracket</group-symbol></part-group>"
       "<score-part id=\"P1\"><part-name></part-name></score-part>"
       "<score-part id=\"P2\"><part-name></part-name></score-part><part-group number=\"1\" type=\"stop\"/>",
       "<part id=\"P1\">" + chante(mesures("")) + "</part><part id=\"P2\">" + chante(mesures("")) + "</part>", false},
  };
  for (const Cas& c : cas) {
    const std::string xml = "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>" + c.liste +
                            "</part-list>" + c.parties + "</score-partwise>";
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png);
    ASSERT_GE(l.size(), 10u) << c.nom;
    const Encre encre(png);
    const int w = encre.w;
    // Columns that cross the whole first staff: the system's left line and
    // group sign, its bar lines, its closing line. The bar lines between
    // the bars stand well inside.
    std::vector<int> traits;
    for (int x = 0; x < w; x++)
      if (encre.Plein(x, l[0], l[4])) traits.push_back(x);
    ASSERT_GE(traits.size(), 3u) << c.nom;
    const int gauche = traits.front(), droite = traits.back(), marge = (droite - gauche) / 6;
    int milieu = 0, jointes = 0;
    for (int x : traits) {
      if (x <= gauche + marge || x >= droite - marge) continue;
      milieu++;
      if (encre.Plein(x, l[0], l[9])) jointes++;
    }
    EXPECT_GE(milieu, 1) << c.nom;  // the bar lines inside
    if (c.jointes) {
      EXPECT_GE(jointes, 1) << c.nom;
    } else {
      EXPECT_EQ(jointes, 0) << c.nom;
    }
    cairo_surface_destroy(png);
  }
}

// Bar numbers: over the top line where each system after the first begins
// (bar 1 carries none), above the clef, in the room a space and more over the
// top line, where nothing else of these plain bars stands; a file whose
// first print asks for no numbering shows none.
TEST_F(PagesMusicXML, BarNumbersStandOverTheStartOfEachSystemButTheFirst) {
  for (const bool aucun : {false, true}) {
    std::string xml = DixSystemes(163, 140, [&](int) { return kNoteSi + kNoteSi + kNoteSi + kNoteSi; });
    if (aucun) {
      const std::string fin = "</system-layout></print>";
      xml.replace(xml.find(fin), fin.size(), "</system-layout><measure-numbering>none</measure-numbering></print>");
    }
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png);
    ASSERT_GE(l.size(), 15u);
    const Encre encre(png);
    for (size_t s = 0; s + 5 <= l.size() && s < 15; s += 5) {
      const double haut = l[s], espace = (l[s + 4] - l[s]) / 4.0;
      // The system's left line: the first column inked over the staff.
      int gauche = 0;
      while (gauche < encre.w && !encre.Plein(gauche, l[s], l[s + 4])) gauche++;
      ASSERT_LT(gauche, encre.w);
      int encrees = 0;
      for (int y = int(haut - 4.0 * espace); y < int(haut - 1.8 * espace); y++)
        for (int x = gauche; x < gauche + int(3.0 * espace); x++)
          if (encre.Niveau(x, y) > 0.3) encrees++;
      const bool numero = !aucun && s > 0;
      if (numero) {
        EXPECT_GT(encrees, int(espace)) << "system " << s / 5 + 1;
      } else {
        EXPECT_EQ(encrees, 0) << "system " << s / 5 + 1 << (aucun ? " (none asked)" : "");
      }
    }
    cairo_surface_destroy(png);
  }
}

// A guitar part of a notation staff over a six-string TAB staff, on two
// systems: on each system the TAB's strings stand a space and a half apart
// and lie right under the notation staff (not a staff's height lower), the system's left line and the part's brace
// reach down to its last string, and the bar lines run from the notation staff through the strings.
TEST_F(PagesMusicXML, ATabStaffLiesUnderItsNotationStaffInsideItsBrace) {
  std::string tuning;
  const char* steps[] = {"E", "A", "D", "G", "B", "E"};
  const int octaves[] = {2, 2, 3, 3, 3, 4};
  for (int i = 0; i < 6; i++)
    tuning += "<staff-tuning line=\"" + std::to_string(i + 1) + "\"><tuning-step>" + steps[i] +
              "</tuning-step><tuning-octave>" + std::to_string(octaves[i]) + "</tuning-octave></staff-tuning>";
  // One whole E3 a bar: the D string at the second fret.
  auto mesure = [](int n, const std::string& debut) {
    return "<measure number=\"" + std::to_string(n) + "\">" + debut +
           "<note><pitch><step>E</step><octave>3</octave></pitch><duration>4</duration><voice>1</voice>"
           "<type>whole</type><staff>1</staff></note><backup><duration>4</duration></backup>"
           "<note><pitch><step>E</step><octave>3</octave></pitch><duration>4</duration><voice>2</voice>"
           "<type>whole</type><staff>2</staff><notations><technical><string>4</string><fret>2</fret>"
           "</technical></notations></note></measure>";
  };
  std::string mesures =
      mesure(1,
             "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
             "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line><clef-octave-change>-1"
             "</clef-octave-change></clef><clef number=\"2\"><sign>TAB</sign><line>5</line></clef>"
             "<staff-details number=\"2\"><staff-lines>6</staff-lines>" +
                 tuning + "</staff-details></attributes>");
  for (int b = 2; b <= 6; b++) mesures += mesure(b, b == 4 ? "<print new-system=\"yes\"/>" : "");
  // Without a scaling, and with the larger staff most writers give.
  for (const std::string& defaults :
       {std::string(), std::string("<defaults><scaling><millimeters>7.05556</millimeters><tenths>40</tenths>"
                                   "</scaling></defaults>")}) {
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\">" + defaults +
        "<part-list><score-part id=\"P1\"><part-name></part-name></score-part></part-list><part id=\"P1\">" + mesures +
        "</part></score-partwise>";
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Each system: five staff lines, then six strings.
    const std::vector<double> l = LignesLongues(png);
    ASSERT_EQ(l.size(), 22u);
    const Encre encre(png);
    const int w = encre.w;
    for (int s = 0; s < 2; s++) {
      const double* p = &l[size_t(s) * 11];
      const double espace = (p[4] - p[0]) / 4.0;
      EXPECT_LT(p[5] - p[4], 8.0 * espace) << "system " << s + 1;
      // The strings are evenly spaced: none of them is another staff's line.
      EXPECT_NEAR(p[10] - p[5], 5.0 * (p[6] - p[5]), 2.0) << "system " << s + 1;
      // As engraved, a space and a half apart: wider than the notation's lines.
      EXPECT_NEAR((p[10] - p[5]) / 5.0 / espace, 1.5, 0.1) << "system " << s + 1;
      // Columns inked from the notation staff's top line to the last string:
      // the system's left line, the bar lines; the brace stands left of them.
      std::vector<int> traits;
      for (int x = 0; x < w; x++)
        if (encre.Plein(x, p[0], p[10])) traits.push_back(x);
      ASSERT_GE(traits.size(), 2u) << "system " << s + 1;
      const int gauche = traits.front(), droite = traits.back();
      EXPECT_GT(droite - gauche, w / 4) << "system " << s + 1;  // a bar line well inside the system
      int brace = 0;
      for (int x = std::max(0, gauche - int(3 * espace)); x < gauche - 1; x++)
        for (int y = int(p[9]); y < int(p[10]) && !brace; y++)
          if (encre.Sombre(x, y)) brace = 1;
      EXPECT_EQ(brace, 1) << "system " << s + 1 << ": the brace reaches the strings";
    }
    cairo_surface_destroy(png);
  }
}

// The distances a file gives between its systems and between its staves are
// the distances drawn: from the bottom line of one system to the top line of
// the next, and from one part's bottom line to the next part's top line,
// measured on the page in millimetres, whether the systems are close or far
// apart. A staff the file's prints do not name stands at 60 tenths. Notes in
// the middle of the staff reach no neighbour.
TEST_F(PagesMusicXML, SystemsAndStavesStandAtTheFilesDistances) {
  struct Cas {
    int parties;
    double distanceSystemes, distancePortees;  // tenths; staves: 0 when not given
  } cas[] = {{1, 60, 0}, {1, 150, 0}, {2, 100, 80}, {2, 200, 50}, {2, 120, 0}};
  const double mmParDixieme = 7.05 / 40.0;
  for (const Cas& c : cas) {
    const std::string staffLayout =
        c.distancePortees > 0
            ? "<staff-layout><staff-distance>" + std::to_string(c.distancePortees) + "</staff-distance></staff-layout>"
            : "";
    const double distancePortees = c.distancePortees > 0 ? c.distancePortees : 60.0;
    auto mesure = [&](int n, int partie) {
      std::string m = "<measure number=\"" + std::to_string(n) + "\">";
      if (n == 1)
        m += "<print><system-layout><top-system-distance>150</top-system-distance></system-layout>" +
             (partie > 0 ? staffLayout : "") +
             "</print><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
             "<clef><sign>G</sign><line>2</line></clef></attributes>";
      else if (n % 2 == 1)
        m += "<print new-system=\"yes\"><system-layout><system-distance>" + std::to_string(c.distanceSystemes) +
             "</system-distance></system-layout>" + (partie > 0 ? staffLayout : "") + "</print>";
      for (int k = 0; k < 4; k++)
        m += "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
      return m + "</measure>";
    };
    std::string liste, corps;
    for (int p = 0; p < c.parties; p++) {
      const std::string id = "P" + std::to_string(p + 1);
      liste += "<score-part id=\"" + id + "\"><part-name></part-name></score-part>";
      corps += "<part id=\"" + id + "\">";
      for (int n = 1; n <= 6; n++) corps += mesure(n, p);
      corps += "</part>";
    }
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><defaults><scaling><millimeters>7.05</millimeters>"
        "<tenths>40</tenths></scaling><page-layout><page-height>1683</page-height><page-width>1190</page-width>"
        "<page-margins type=\"both\"><left-margin>80</left-margin><right-margin>80</right-margin><top-margin>80"
        "</top-margin><bottom-margin>80</bottom-margin></page-margins></page-layout></defaults><part-list>" +
        liste + "</part-list>" + corps + "</score-partwise>";
    SCOPED_TRACE(std::to_string(c.parties) + " parts, systems " + std::to_string(int(c.distanceSystemes)) +
                 ", staves " + std::to_string(int(c.distancePortees)));
    double pixelsParMm = 0;
    const std::vector<double> l = LignesPage(xml, &pixelsParMm);
    // Three systems of five lines a staff.
    const size_t parSysteme = 5 * size_t(c.parties);
    ASSERT_EQ(l.size(), 3 * parSysteme);
    auto mm = [&](size_t haut, size_t bas) { return (l[bas] - l[haut]) / pixelsParMm; };
    for (size_t s = 0; s + 1 < 3; s++)
      EXPECT_NEAR(mm(s * parSysteme + parSysteme - 1, (s + 1) * parSysteme), c.distanceSystemes * mmParDixieme, 0.4)
          << "after system " << s + 1;
    if (c.parties > 1) {
      for (size_t s = 0; s < 3; s++)
        EXPECT_NEAR(mm(s * parSysteme + 4, s * parSysteme + 5), distancePortees * mmParDixieme, 0.4)
            << "system " << s + 1;
    }
  }
}

// A mark the file puts on the lower staff but high over the staff above (an
// octave line or words at their own default-y, as exporters write them for a
// run that crosses to the upper staff) stands there: the two staves keep the
// file's distance, whatever the mark.
TEST_F(PagesMusicXML, AMarkPlacedOverTheStaffAboveKeepsTheFilesStaffDistance) {
  const struct {
    const char* nom;
    std::string debut, fin;  // directions before the lower staff's first and second notes
  } kCas[] = {
      {"octave line", "<octave-shift type=\"down\" size=\"8\" number=\"1\" default-y=\"140\"/>",
       "<octave-shift type=\"stop\" size=\"8\" number=\"1\"/>"},
      {"words", "<words default-y=\"140\">Alto</words>", ""},
  };
  const double mmParDixieme = 7.05 / 40.0, distance = 80;
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    auto direction = [](const std::string& d) {
      return d.empty() ? d : "<direction placement=\"above\"><direction-type>" + d + "</direction-type></direction>";
    };
    const std::string note =
        "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
    auto musique = [&](bool basse) {
      // A second bar, then a third on a system of its own: the first system
      // is justified, its lines run across the page.
      return (basse ? direction(c.debut) : "") + note + (basse ? direction(c.fin) : "") + note + note + note +
             "</measure><measure number=\"2\">" + note + note + note + note +
             "</measure><measure number=\"3\"><print new-system=\"yes\"/>" + note + note + note + note;
    };
    double pixelsParMm = 0;
    const std::vector<double> l = LignesDeuxParties(1, distance, musique, &pixelsParMm);
    ASSERT_GE(l.size(), 10u);
    EXPECT_NEAR((l[5] - l[4]) / pixelsParMm, distance * mmParDixieme, 0.4);
  }
}

// Two staves of a system eight spaces apart keep the file's distance when
// the upper one's low note (its stem six spaces under the staff) and the
// lower one's high note (its stem four and a half over) stand at different
// beats: their inks never meet. Where they stand one over the other, or the
// beam of the low note runs over the high one, the staves move apart until
// blank room parts the low stem from the high one.
TEST_F(PagesMusicXML, StavesMoveApartOnlyWhereTheirNotesStandOverEachOther) {
  // Notes of the first bar: L a low G3 (stem down), H a high A5 (stem up), M
  // a middle B4; an upper case letter is a quarter, a lower case one an
  // eighth, '=' beams an eighth to the next (stems down).
  const struct {
    const char *nom, *haut, *bas;  // the upper and the lower staff's bar
    bool ecartees;
  } kCas[] = {{"the low note first, the high one two beats later", "LMMM", "MMHM", false},
              {"the high note first, the low one on the last beat", "MMML", "HMMM", false},
              {"both on the first beat", "LMMM", "HMMM", true},
              {"under the beam of the low note", "l=mMMM", "mhMMM", true}};
  const double mmParDixieme = 7.05 / 40.0, distance = 80;
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    auto notes = [](const char* motif) {
      std::string m;
      for (const char* p = motif; *p; p++) {
        if (*p == '=') continue;
        const char n = char(*p | 0x20);
        const bool croche = *p == n, debutPoutre = p[1] == '=', finPoutre = p > motif + 1 && p[-1] == '=';
        m += std::string("<note><pitch><step>") +
             (n == 'l'   ? "G"
              : n == 'h' ? "A"
                         : "B") +
             "</step><octave>" +
             (n == 'l'   ? "3"
              : n == 'h' ? "5"
                         : "4") +
             "</octave></pitch><duration>" + (croche ? "1" : "2") + "</duration><type>" +
             (croche ? "eighth" : "quarter") + "</type>" +
             (n == 'l' || finPoutre ? "<stem>down</stem>"
              : n == 'h'            ? "<stem>up</stem>"
                                    : "") +
             (debutPoutre ? "<beam number=\"1\">begin</beam>"
              : finPoutre ? "<beam number=\"1\">end</beam>"
                          : "") +
             "</note>";
      }
      return m;
    };
    auto musique = [&](bool basse) {
      return notes(basse ? c.bas : c.haut) + "</measure><measure number=\"2\">" + notes("MMMM");
    };
    double pixelsParMm = 0;
    const std::vector<double> l = LignesDeuxParties(2, distance, musique, &pixelsParMm);
    ASSERT_EQ(l.size(), 10u);
    const double espace = (l[4] - l[0]) / 4.0, ecart = l[5] - l[4];
    if (!c.ecartees) EXPECT_NEAR(ecart / pixelsParMm, distance * mmParDixieme, 0.4);
    else EXPECT_GT(ecart, 10.5 * espace);  // where the stems would meet
  }
}

// A piano's two staves on two systems, the staves and the systems five
// spaces apart in the file: too close for a dynamic the file sets under the
// upper staff on the lower staff's top line, and for words it sets over the
// second system across the first one's bottom line. The staves and systems
// move apart until each mark stands clear between the lines, a quarter space
// and more from both; where the file's distances leave room (eleven spaces
// between the staves, sixteen between the systems), the lines stand exactly
// where the file puts them.
TEST_F(PagesMusicXML, MarksBetweenStavesTheFileSetsTooCloseStandClearOfTheirLines) {
  std::string serre;
  ASSERT_TRUE(ReadData("musicxml/tight-distances.musicxml", &serre));
  const auto remplace = [](std::string xml, const std::string& de, const std::string& par) {
    for (size_t k = xml.find(de); k != std::string::npos; k = xml.find(de, k + par.size()))
      xml.replace(k, de.size(), par);
    return xml;
  };
  const std::string large = remplace(remplace(serre, "<staff-distance>50<", "<staff-distance>110<"),
                                     "<system-distance>50<", "<system-distance>160<");
  // The same two systems, then three more 215 tenths apart that fill the
  // page at the file's distances, and a bar on a page of its own: the room
  // the two tight places need is found in the wide gaps below them.
  std::string plein = serre;
  {
    const size_t debut = serre.find("<measure number=\"3\">"), fin = serre.find("</part>");
    ASSERT_NE(debut, std::string::npos);
    ASSERT_NE(fin, std::string::npos);
    std::string suite;
    for (int s = 0; s < 3; s++)
      suite += remplace(remplace(remplace(serre.substr(debut, fin - debut), "<measure number=\"3\">",
                                          "<measure number=\"" + std::to_string(5 + 2 * s) + "\">"),
                                 "<measure number=\"4\">", "<measure number=\"" + std::to_string(6 + 2 * s) + "\">"),
                        "<system-distance>50<", "<system-distance>215<");
    suite +=
        "<measure number=\"11\"><print new-page=\"yes\"/><note><pitch><step>B</step><octave>4</octave></pitch>"
        "<duration>4</duration><type>whole</type><staff>1</staff></note></measure>";
    plein.insert(fin, suite);
  }
  // Seven systems at five spaces under a first one set low, each with the
  // dynamic between its staves and the words over the next: at the file's
  // distances they just fill the page, and the marks need more room than
  // the air over them gives back; the last system goes on to a page of its
  // own rather than every mark sitting on the line under it, and the file's
  // page break after it stays.
  std::string comble = serre;
  {
    const size_t debut = serre.find("<measure number=\"3\">"), fin = serre.find("</part>");
    const std::string ff =
        serre.substr(serre.find("<direction placement=\"below\">"),
                     serre.find("</direction>") + 12 - serre.find("<direction placement=\"below\">"));
    std::string suite;
    for (int s = 0; s < 5; s++)
      suite += remplace(remplace(serre.substr(debut, fin - debut), "<measure number=\"3\">",
                                 "<measure number=\"" + std::to_string(5 + 2 * s) + "\">"),
                        "<measure number=\"4\">", "<measure number=\"" + std::to_string(6 + 2 * s) + "\">" + ff);
    suite +=
        "<measure number=\"15\"><print new-page=\"yes\"/><note><pitch><step>B</step><octave>4</octave></pitch>"
        "<duration>4</duration><type>whole</type><staff>1</staff></note></measure>";
    comble.insert(fin, suite);
    comble = remplace(comble, "<top-system-distance>170<", "<top-system-distance>300<");
  }
  const double mmParDixieme = 7.05 / 40.0;
  const struct {
    const char* nom;
    std::string xml;
    double staves, systemes;  // the file's distances where they hold, in tenths; 0 where they do not
    int pages;
    size_t lignes;         // staff lines across the first page
    bool dynamiquesSuite;  // every system after the second has the dynamic too
  } kCas[] = {{"distances too small", serre, 0, 0, 1, 20, false},
              {"distances with room", large, 110, 160, 1, 20, false},
              {"distances too small on a full page", plein, 0, 0, 2, 50, false},
              {"distances too small on a page the marks overfill", comble, 0, 0, 3, 60, true}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(PagesDuFichier(dossier.Ecrit("t.musicxml", c.xml)), c.pages);
    double points = 0;
    cairo_surface_t* png = Vignette(c.xml, 2400, &points);
    // The picture lives as long as its ink is read.
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> garde(png, cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const double pixelsParMm = double(cairo_image_surface_get_width(png)) / (points * 25.4 / 72.0);
    // The second system stands at about a third of the width.
    const std::vector<double> l = LignesLongues(png, 0.25, true);
    const Encre encre(png);
    ASSERT_EQ(l.size(), c.lignes);
    const double espace = (l[4] - l[0]) / 4.0;
    // The ink between a bottom line and the next top line, right of the
    // clefs and time signatures (whose ends pass the lines) and aside from the bar lines (inked
    // all the way) and the edges of the lines (rows inked across an eighth of
    // the width and more): there is some, and every row of it stands a
    // quarter space and more from both lines.
    const auto entre = [&](double haut, double bas) {
      const int ligne = int(std::lround(bas));
      int debut = 0;
      while (debut < encre.w && encre.Niveau(debut, ligne) <= 0.5) debut++;
      debut += int(6.0 * espace);
      int premiere = -1, derniere = -1;
      for (int y = int(std::ceil(haut)) + 1; y < int(bas); y++) {
        int n = 0;
        for (int x = debut; x < encre.w; x++)
          if (encre.Niveau(x, y) > 0.2 && !encre.Plein(x, haut, bas)) n++;
        if (n == 0 || n > encre.w / 8) continue;
        if (premiere < 0) premiere = y;
        derniere = y;
      }
      ASSERT_GE(premiere, 0) << "no mark between the lines";
      EXPECT_GE(premiere - haut, espace / 4.0);
      EXPECT_GE(bas - derniere, espace / 4.0);
    };
    {
      SCOPED_TRACE("the dynamic between the staves");
      entre(l[4], l[5]);
    }
    {
      SCOPED_TRACE("the words between the systems");
      entre(l[9], l[10]);
    }
    for (size_t s = 2; c.dynamiquesSuite && s < l.size() / 10; s++) {
      SCOPED_TRACE("system " + std::to_string(s + 1));
      entre(l[10 * s + 4], l[10 * s + 5]);
      if (10 * s + 10 < l.size()) entre(l[10 * s + 9], l[10 * s + 10]);
    }
    if (c.staves > 0) {
      EXPECT_NEAR((l[5] - l[4]) / pixelsParMm, c.staves * mmParDixieme, 0.4);
      EXPECT_NEAR((l[15] - l[14]) / pixelsParMm, c.staves * mmParDixieme, 0.4);
      // The systems' frames are whole layout units, rounded once a system:
      // within a third of a space.
      EXPECT_NEAR((l[10] - l[9]) / pixelsParMm, c.systemes * mmParDixieme, 0.7);
    } else {
      EXPECT_GT(l[5] - l[4], 5.0 * espace);
      EXPECT_GT(l[10] - l[9], 5.0 * espace);
    }
  }
}

// A credit the file sets low on the page, inside its margins (a copyright
// line), is never drawn over the music: a system that would reach it goes to
// the next page, and the first page's last staff stands clear above it.
TEST_F(PagesMusicXML, MusicKeepsClearOfACreditAtThePagesFoot) {
  // Systems 140 tenths apart fill the page down to about 200 tenths above its
  // foot, where the credit stands.
  std::string mesures;
  for (int b = 1; b <= 12; b++) {
    mesures += "<measure number=\"" + std::to_string(b) + "\">";
    mesures += b == 1 ? "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                        "<clef><sign>G</sign><line>2</line></clef></attributes>"
                      : "<print new-system=\"yes\"/>";
    for (int k = 0; k < 4; k++)
      mesures +=
          "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
    mesures += "</measure>";
  }
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><defaults><scaling><millimeters>7.05</millimeters>"
      "<tenths>40</tenths></scaling><page-layout><page-height>1683</page-height><page-width>1190</page-width>"
      "<page-margins type=\"both\"><left-margin>80</left-margin><right-margin>80</right-margin><top-margin>80"
      "</top-margin><bottom-margin>80</bottom-margin></page-margins></page-layout><system-layout>"
      "<top-system-distance>100</top-system-distance><system-distance>100</system-distance></system-layout>"
      "</defaults><credit page=\"1\"><credit-words default-x=\"595\" default-y=\"190\" justify=\"center\" "
      "valign=\"bottom\" "
      "font-size=\"14\">Copyright line</credit-words></credit><part-list><score-part id=\"P1\"><part-name>"
      "</part-name></score-part></part-list><part id=\"P1\">" +
      mesures + "</part></score-partwise>";
  double points = 0;
  cairo_surface_t* png = Vignette(xml, 2400, &points);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const std::vector<double> l = LignesLongues(png);
  const Encre encre(png);
  const int h = cairo_image_surface_get_height(png);
  auto ligneEncree = [&](int y) {
    for (int x = 0; x < encre.w; x++)
      if (encre.Niveau(x, y) > 0.5) return true;
    return false;
  };
  // The credit: the lowest run of inked rows of the page.
  int y = h - 1;
  while (y > 0 && !ligneEncree(y)) y--;
  const int basCredit = y;
  while (y > 0 && ligneEncree(y)) y--;
  const int hautCredit = y + 1;
  cairo_surface_destroy(png);
  ASSERT_FALSE(l.empty());
  EXPECT_GT(basCredit - hautCredit, 5);  // the words, not a stray row
  EXPECT_LT(basCredit - hautCredit, 60);
  // Staff lines stand above the credit, with blank rows between.
  EXPECT_LT(l.back(), hautCredit - 2);
  EXPECT_EQ(l.size() % 5, 0u);
  EXPECT_LT(l.size() / 5, 12u);  // the systems that would reach it went on
}

// Ten one-bar systems the file spaces itself fill its one page, with less
// room under the last than half a system distance: the preview keeps them on
// that page, each system at the file's distance from the one above.
TEST_F(PagesMusicXML, SystemsTheFileFitsOnItsPageStayThereAtItsDistances) {
  const double mmParDixieme = 7.05 / 40.0, distance = 100;
  // 163 + 10 x 40 + 9 x 100 tenths of the 1523 inside the margins: 60 left.
  const std::string xml = DixSystemes(163, int(distance), [&](int) { return kNoteSi + kNoteSi + kNoteSi + kNoteSi; });
  const std::string in = dossier.Ecrit("d.musicxml", xml);
  EXPECT_EQ(PagesDuFichier(in), 1);
  double pixelsParMm = 0;
  const std::vector<double> l = LignesPage(xml, &pixelsParMm);
  ASSERT_EQ(l.size(), 50u);
  for (size_t s = 0; s + 1 < 10; s++)
    EXPECT_NEAR((l[5 * s + 5] - l[5 * s + 4]) / pixelsParMm, distance * mmParDixieme, 0.4) << "after system " << s + 1;
}

// The file fills its one page with ten one-bar systems, but what stands over
// the tenth would meet what hangs under the ninth at the file's distance and
// pushes the tenth down past the page's foot: words over the end of the
// tenth over a low note ending the ninth or starting it, or a coda sign and a chord name
// over the start of the tenth beside words hanging low under the end of the
// ninth (the lower system's ink stays under the upper's all along). The
// other gaps, plain notes under plain notes, give up a little of what they
// hold over their notes' needs, each alike, so the tenth stays on the page
// the file put it on; the pushed gap keeps its ink clear of the ink above.
TEST_F(PagesMusicXML, ASystemPushedDownByItsWordsStaysOnThePageTheFileFills) {
  const double mmParDixieme = 7.05 / 40.0, distance = 100;
  const std::string basse =
      "<note><pitch><step>A</step><octave>3</octave></pitch><duration>1</duration><type>quarter</type>"
      "<stem>down</stem></note>";
  const std::string mots =
      "<direction placement=\"above\"><direction-type><words default-y=\"50\" font-size=\"10\">poco rit."
      "</words></direction-type></direction>";
  const std::string solo =
      "<direction placement=\"below\"><direction-type><words default-y=\"-110\" font-size=\"10\">Solo over form"
      "</words></direction-type></direction>";
  const std::string coda =
      "<direction placement=\"above\"><direction-type><coda default-y=\"30\"/></direction-type></direction>"
      "<harmony><root><root-step>F</root-step></root><kind>dominant</kind></harmony>";
  const struct {
    const char* nom;
    int haut;  // tenths over the first system: 1523 - 10 x 40 - 9 x 100 left under the last
    std::function<std::string(int b)> mesure;
  } kCas[] = {
      {"words over a low note", 183,
       [&](int b) {
         return kNoteSi + kNoteSi + kNoteSi + (b == 9 ? basse : b == 10 ? mots + kNoteSi : kNoteSi);
       }},
      {"words over the end of the bar, a low note at its start", 163,
       [&](int b) { return (b == 9 ? basse : kNoteSi) + kNoteSi + kNoteSi + (b == 10 ? mots : "") + kNoteSi; }},
      {"a coda and a chord name beside low words", 163,
       [&](int b) { return (b == 10 ? coda : "") + kNoteSi + kNoteSi + kNoteSi + (b == 9 ? solo : "") + kNoteSi; }},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    const std::string xml = DixSystemes(c.haut, int(distance), c.mesure);
    const std::string in = dossier.Ecrit("p.musicxml", xml);
    EXPECT_EQ(PagesDuFichier(in), 1);
    double pixelsParMm = 0;
    const std::vector<double> l = LignesPage(xml, &pixelsParMm);
    ASSERT_EQ(l.size(), 50u);
    const auto ecart = [&](size_t s) { return (l[5 * s + 5] - l[5 * s + 4]) / pixelsParMm / mmParDixieme; };
    EXPECT_GT(ecart(8), distance) << "what stands over the tenth system keeps clear of what hangs under the ninth";
    for (size_t s = 0; s + 1 < 9; s++) {
      EXPECT_LE(ecart(s), distance + 2) << "after system " << s + 1;
      EXPECT_GT(ecart(s), distance * 0.85) << "after system " << s + 1;
    }
  }
}

// Five systems of two staves; the file sets the last one's staves 400
// tenths apart, so that it overruns the page by more than the gaps above
// should give: it goes on to the next page whole, and the four it leaves
// keep the file's distances. Lower on the page its first staff would fit
// only with the gaps' help; higher, the gaps' notes would let the whole
// system in, but only with the systems nearer each other than their own
// staves (a gap gives at most a quarter of itself).
TEST_F(PagesMusicXML, ASystemTheGapsCannotMakeRoomForLeavesThemAsTheFileSetThem) {
  const double mmParDixieme = 7.05 / 40.0, distance = 100;
  for (const int haut : {213, 150}) {
    SCOPED_TRACE("top-system distance " + std::to_string(haut));
    auto partie = [&](const std::string& id, bool basse) {
      std::string m;
      for (int b = 1; b <= 5; b++) {
        const std::string portees = basse ? "<staff-layout><staff-distance>" + std::to_string(b == 5 ? 400 : 100) +
                                                "</staff-distance></staff-layout>"
                                          : "";
        m += "<measure number=\"" + std::to_string(b) + "\">" +
             (b == 1 ? "<print><system-layout><top-system-distance>" + std::to_string(haut) +
                           "</top-system-distance></system-layout>" + portees +
                           "</print><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4"
                           "</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
                     : "<print new-system=\"yes\"><system-layout><system-distance>100</system-distance>"
                       "</system-layout>" +
                           portees + "</print>") +
             kNoteSi + kNoteSi + kNoteSi + kNoteSi + "</measure>";
      }
      return "<part id=\"" + id + "\">" + m + "</part>";
    };
    const std::string xml = FichierA4(2, partie("P1", false) + partie("P2", true));
    const std::string in = dossier.Ecrit("g.musicxml", xml);
    EXPECT_EQ(PagesDuFichier(in), 2);
    double pixelsParMm = 0;
    const std::vector<double> l = LignesPage(xml, &pixelsParMm);
    ASSERT_EQ(l.size(), 40u);
    // Squeezed, a gap would lose some 2.5 mm; the frames' whole points of the
    // stacking leave it half a millimetre.
    for (size_t s = 0; s + 1 < 4; s++)
      EXPECT_NEAR((l[10 * s + 10] - l[10 * s + 9]) / pixelsParMm, distance * mmParDixieme, 0.6)
          << "after system " << s + 1;
  }
}

// A file laid out for a larger sheet gives each bar of sixteen sixteenths a
// width of 300 tenths and puts eight of them in each of its two systems, but
// its own page is a card of 63 x 89 mm: the bars its systems cannot hold go
// on to further lines, each bar keeping at least a staff space for each of
// its notes, rather than the file's eight bars squeezed onto the card's line
// with their notes on top of each other.
TEST_F(PagesMusicXML, BarsOfASystemWiderThanTheFilesPageKeepRoomForTheirNotes) {
  std::string seize;
  for (int k = 0; k < 16; k++)
    seize += std::string("<note><pitch><step>") + "CEGB"[k % 4] +
             "</step><octave>5</octave></pitch><duration>1</duration><type>16th</type></note>";
  std::string mesures;
  for (int b = 1; b <= 16; b++) {
    mesures += "<measure number=\"" + std::to_string(b) + "\" width=\"300\">";
    if (b == 1)
      mesures +=
          "<print><system-layout><top-system-distance>70</top-system-distance></system-layout></print>"
          "<attributes><divisions>4</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef>"
          "<sign>G</sign><line>2</line></clef></attributes>";
    if (b == 9)
      mesures +=
          "<print new-system=\"yes\"><system-layout><system-distance>90</system-distance></system-layout></print>";
    mesures += seize + "</measure>";
  }
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><defaults><scaling><millimeters>7.05</millimeters>"
      "<tenths>40</tenths></scaling><page-layout><page-height>505</page-height><page-width>357</page-width>"
      "<page-margins type=\"both\"><left-margin>20</left-margin><right-margin>20</right-margin><top-margin>20"
      "</top-margin><bottom-margin>20</bottom-margin></page-margins></page-layout></defaults><part-list>"
      "<score-part id=\"P1\"><part-name></part-name></score-part></part-list><part id=\"P1\">" +
      mesures + "</part></score-partwise>";
  const std::string in = dossier.Ecrit("c.musicxml", xml);
  Rect cadre{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(("file://" + in).c_str(), &cadre, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  Partition** score = doc->partitionCourante;
  ASSERT_TRUE(score && (*score)->pages && (*score)->portees[0]);
  const double espace = (*(*score)->portees[0])->aspect.tailleUnite / 12.0;
  int systemes = 0;
  for (int32_t p = 0, np = GetHandleSize((*score)->pages) / int32_t(sizeof(Page)); p < np; p++) {
    const Page& page = reinterpret_cast<const Page*>(*(*score)->pages)[p];
    for (int32_t i = 0, n = GetHandleSize(page.systemes) / int32_t(sizeof(Systeme)); i < n; i++) {
      const Systeme& s = reinterpret_cast<const Systeme*>(*page.systemes)[i];
      if (s.type != kSystemeMusique || s.finMesure <= s.premiereMesure) continue;
      systemes++;
      const double parMesure =
          double(s.rectMiseEnPage.right - s.rectMiseEnPage.left) / double(s.finMesure - s.premiereMesure);
      EXPECT_GE(parMesure, 16.0 * espace) << "bars " << s.premiereMesure + 1 << " to " << s.finMesure;
    }
  }
  EXPECT_GT(systemes, 2);
  DisposeDocument(doc);
}

// The first system's top line stands at the file's top-system distance below
// the top margin, with or without a title above it, as the page records it
// (the staff's line spacing is a twelfth of its music-font size).
TEST_F(PagesMusicXML, TheFirstSystemStandsAtTheFilesTopSystemDistance) {
  struct Cas {
    int distance;  // tenths
    bool titre;
  } cas[] = {{150, false}, {150, true}, {300, true}, {400, false}};
  const double mmParDixieme = 7.05 / 40.0;
  for (const Cas& c : cas) {
    const std::string credit =
        c.titre ? "<credit page=\"1\"><credit-words default-x=\"595\" default-y=\"1590\" justify=\"center\" "
                  "valign=\"top\" font-size=\"24\">A Title</credit-words></credit>"
                : "";
    std::string xml = Fichier(7.05, 40, 1190, 1683, 0, 4,
                              "<print><system-layout><top-system-distance>" + std::to_string(c.distance) +
                                  "</top-system-distance></system-layout></print>");
    const size_t liste = xml.find("<part-list>");
    ASSERT_NE(liste, std::string::npos);
    xml.insert(liste, credit);
    SCOPED_TRACE(std::to_string(c.distance) + (c.titre ? " tenths, titled" : " tenths"));
    const std::string in = dossier.Ecrit("t.musicxml", xml);
    Rect cadre{};
    uint16_t pages = 0;
    Document* doc = LoadDocument(("file://" + in).c_str(), &cadre, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    Partition** score = doc->partitionCourante;
    ASSERT_TRUE(score && (*score)->pages);
    const Page& page = reinterpret_cast<const Page*>(*(*score)->pages)[0];
    const Systeme* premier = nullptr;
    for (int32_t i = 0, n = GetHandleSize(page.systemes) / int32_t(sizeof(Systeme)); i < n && !premier; i++)
      if (reinterpret_cast<const Systeme*>(*page.systemes)[i].type == kSystemeMusique)
        premier = &reinterpret_cast<const Systeme*>(*page.systemes)[i];
    ASSERT_NE(premier, nullptr);
    const PorteeSysteme& e = *reinterpret_cast<const PorteeSysteme*>(*premier->portees);
    Portee** staff = (*score)->portees[e.indexPortee];
    const double ligneHaut = double(e.rectMiseEnPage.top) + e.espaceB - 4.0 * (*staff)->aspect.tailleUnite / 12.0;
    // Page lengths are 72-dpi units of the paper enlarged by the page scale.
    const double mm = (ligneHaut - double(page.rectPage.top)) * doc->misesEnPage[0].echelle * 25.4 / 72.0;
    EXPECT_NEAR(mm, c.distance * mmParDixieme, 0.5);
    DisposeDocument(doc);
  }
}

// A file that sizes its bars and breaks its systems gives the first bar of
// each system the room of that system's clef and key (and the first one's
// meter) on top of its notes, the bars of a system filling the line. Laid
// out, the file's two systems stay two (the last one too, however little our
// widths run past the file's), and the bar that opens a system holds the
// same notes in about the room of the bar after it: our clef and key take
// the room the file kept for its own, never a second header's room.
TEST_F(PagesMusicXML, TheFirstBarOfASystemHoldsOneHeaderInTheFilesWidth) {
  struct Cas {
    int quintes;    // the key's sharps (flats below 0)
    int cleArmure;  // the file's room for the clef and key, tenths
  } cas[] = {{0, 50}, {4, 95}, {-6, 115}};
  const int ligne = 1190 - 80 - 80, metrique = 30;
  std::string quatre;
  for (int n = 0; n < 4; n++) quatre += kNoteSi;
  // The music font active, as for every preview, whatever test ran before.
  QLRequest requete;
  QLRequestInit(&requete, kQLRequestPreview, BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&requete, nullptr);
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::to_string(c.quintes) + " fifths");
    const int entete1 = c.cleArmure + metrique, entete2 = c.cleArmure;
    const double musique1 = (ligne - entete1) / 4.0, musique2 = (ligne - entete2) / 4.0;
    std::string mesures;
    for (int b = 1; b <= 8; b++) {
      const double w = b == 1 ? musique1 + entete1 : b == 5 ? musique2 + entete2 : b < 5 ? musique1 : musique2;
      mesures += "<measure number=\"" + std::to_string(b) + "\" width=\"" + std::to_string(w) + "\">";
      if (b == 1)
        mesures +=
            "<print><system-layout><system-margins><left-margin>0</left-margin><right-margin>0</right-margin>"
            "</system-margins><top-system-distance>150</top-system-distance></system-layout></print>"
            "<attributes><divisions>1</divisions><key><fifths>" +
            std::to_string(c.quintes) +
            "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2"
            "</line></clef></attributes>";
      if (b == 5)
        mesures +=
            "<print new-system=\"yes\"><system-layout><system-margins><left-margin>0</left-margin><right-margin>0"
            "</right-margin></system-margins><system-distance>120</system-distance></system-layout></print>";
      mesures += quatre + "</measure>";
    }
    const std::string in = dossier.Ecrit("h.musicxml", FichierA4(1, "<part id=\"P1\">" + mesures + "</part>"));
    Rect cadre{};
    uint16_t pages = 0;
    Document* doc = LoadDocument(("file://" + in).c_str(), &cadre, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    Partition** score = doc->partitionCourante;
    ASSERT_TRUE(score && (*score)->pages);
    const std::vector<std::pair<int, int>> systemes = SystemesMusique(score);
    EXPECT_EQ(systemes, (std::vector<std::pair<int, int>>{{0, 4}, {4, 8}}));
    // The bars as the pages lay them out.
    const Handle table = (*score)->tabEltMesure[3];
    ASSERT_GE(GetNbLignesTabElt(table), 8);
    const TabEltMesure* t = GetLignesTabElt(table);
    for (const int b : {0, 4}) {
      // The same notes: the room of the opening bar's notes is the next
      // one's, give or take what the file's room for its header and ours differ by.
      EXPECT_LE(t[b].largeurMusique, t[b + 1].largeurMusique * 1.15) << "bar " << b + 1;
      EXPECT_GE(t[b].largeurMusique, t[b + 1].largeurMusique * 0.9) << "bar " << b + 1;
    }
    DisposeDocument(doc);
  }
  QLRequestEnd(&requete);
}

// A file that says it writes every system break and writes none has laid its
// music on one system: a named part, whose name the writer left out of its
// widths, keeps its bars on that system rather than send the last one alone
// to a further line; a short last system (its right margin wide) too.
TEST_F(PagesMusicXML, AFileThatWritesEveryBreakAndWritesNoneKeepsOneSystem) {
  struct Cas {
    int mesures;
    int margeDroite;  // tenths of the file's system right margin
    const char* note;
  } cas[] = {{4, 500, "whole"}, {11, 0, "whole"}, {6, 300, "half"}};
  const int ligne = 1190 - 80 - 80;
  // The music font active, as for every preview, whatever test ran before.
  QLRequest requete;
  QLRequestInit(&requete, kQLRequestPreview, BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&requete, nullptr);
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::to_string(c.mesures) + " bars");
    const double largeur = double(ligne - c.margeDroite) / c.mesures;
    const bool blanche = std::strcmp(c.note, "half") == 0;
    std::string mesures;
    for (int b = 1; b <= c.mesures; b++) {
      mesures += "<measure number=\"" + std::to_string(b) + "\" width=\"" + std::to_string(largeur) + "\">";
      if (b == 1)
        mesures += "<print><system-layout><system-margins><left-margin>0</left-margin><right-margin>" +
                   std::to_string(c.margeDroite) +
                   "</right-margin></system-margins><top-system-distance>150</top-system-distance></system-layout>"
                   "</print><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                   "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
      for (int n = 0; n < (blanche ? 2 : 1); n++)
        mesures += std::string("<note><pitch><step>C</step><octave>5</octave></pitch><duration>") +
                   (blanche ? "2" : "4") + "</duration><type>" + c.note + "</type></note>";
      mesures += "</measure>";
    }
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><identification><encoding><supports "
        "element=\"print\" attribute=\"new-system\" type=\"yes\" value=\"yes\"/></encoding></identification>"
        "<defaults><scaling><millimeters>7.05</millimeters><tenths>40</tenths></scaling><page-layout>"
        "<page-height>1683</page-height><page-width>1190</page-width><page-margins type=\"both\"><left-margin>80"
        "</left-margin><right-margin>80</right-margin><top-margin>80</top-margin><bottom-margin>80</bottom-margin>"
        "</page-margins></page-layout><word-font font-size=\"10\"/></defaults><part-list><score-part id=\"P1\">"
        "<part-name>MusicXML Part</part-name></score-part></part-list><part id=\"P1\">" +
        mesures + "</part></score-partwise>";
    const std::string in = dossier.Ecrit("u.musicxml", xml);
    Rect cadre{};
    uint16_t pages = 0;
    Document* doc = LoadDocument(("file://" + in).c_str(), &cadre, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    Partition** score = doc->partitionCourante;
    ASSERT_TRUE(score && (*score)->pages);
    const std::vector<std::pair<int, int>> systemes = SystemesMusique(score);
    EXPECT_EQ(systemes, (std::vector<std::pair<int, int>>{{0, c.mesures}}));
    DisposeDocument(doc);
  }
  QLRequestEnd(&requete);
}

// The first page is laid out with the whole score: a system taller than a
// page, wherever it stands, shrinks the music of every page, so the
// thumbnail's first page is the preview's, never that of the bars it shows.
TEST_F(PagesMusicXML, ATallSystemOnALaterPageShrinksTheThumbnailsFirstPage) {
  // Fourteen parts of forty bars of B4 quarters, one system a page; the
  // tall bar's quarters stand on C8 in every part.
  const auto fichier = [](int barreHaute) {
    std::string mesures;
    for (int b = 1; b <= 40; b++) {
      mesures += "<measure number=\"" + std::to_string(b) + "\">";
      if (b == 1)
        mesures +=
            "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
            "<clef><sign>G</sign><line>2</line></clef></attributes>";
      const std::string note =
          b == barreHaute ? "<step>C</step><octave>8</octave>" : "<step>B</step><octave>4</octave>";
      for (int n = 0; n < 4; n++)
        mesures += "<note><pitch>" + note + "</pitch><duration>1</duration><type>quarter</type></note>";
      mesures += "</measure>";
    }
    std::string liste, corps;
    for (int p = 1; p <= 14; p++) {
      const std::string id = "P" + std::to_string(p);
      liste += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name></score-part>";
      corps += "<part id=\"" + id + "\">" + mesures + "</part>";
    }
    return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>" + liste + "</part-list>" + corps +
           "</score-partwise>";
  };
  // The bars of the thumbnail's first system, between the lines crossing its
  // first staff (the system's opening line, then the bar lines), the bars of
  // the preview's first system, the preview's page count and its first
  // page's width in points.
  struct PremierePage {
    int barres = 0;
    double largeurBarre = 0;
    int barresApercu = 0;
    int pages = 0;
    double points = 0;
  };
  const auto premierePage = [&](int barreHaute, PremierePage* r) {
    double& points = r->points;
    cairo_surface_t* png = Vignette(fichier(barreHaute), 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png);
    ASSERT_GE(l.size(), 5u);
    const Encre encre(png);
    std::vector<int> traits;
    for (int x = 0, avant = 0; x < encre.w; x++) {
      const int plein = encre.Plein(x, l[0], l[4]) ? 1 : 0;
      if (plein > avant) traits.push_back(x);
      avant = plein;
    }
    cairo_surface_destroy(png);
    ASSERT_GE(traits.size(), 3u);
    r->barres = int(traits.size()) - 1;
    r->largeurBarre = double(traits.back() - traits[1]) / double(traits.size() - 2);
    r->pages = PagesDuFichier(dossier.Ecrit("p.musicxml", fichier(barreHaute)));
    Rect cadre{};
    uint16_t pages = 0;
    Document* doc =
        LoadDocument(("file://" + dossier.Ecrit("p.musicxml", fichier(barreHaute))).c_str(), &cadre, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    const std::vector<std::pair<int, int>> systemes = SystemesMusique(doc->partitionCourante);
    ASSERT_FALSE(systemes.empty());
    r->barresApercu = systemes[0].second - systemes[0].first;
    DisposeDocument(doc);
  };
  PremierePage sans;
  premierePage(0, &sans);
  EXPECT_EQ(sans.barres, sans.barresApercu);
  EXPECT_NEAR(sans.points, 595.3, 1.0);
  struct Cas {
    int barreHaute;
    const char* ou;
  };
  for (const Cas& c : {Cas{36, "on the fourth page"}, Cas{40, "in the last system"}}) {
    SCOPED_TRACE(std::string("the tall bar ") + c.ou);
    PremierePage avec;
    premierePage(c.barreHaute, &avec);
    // The preview shrinks to fewer pages on the same A4 sheet; the
    // thumbnail's first system is the preview's, whole, its bars narrower
    // by the same shrinking.
    EXPECT_LT(avec.pages, sans.pages);
    EXPECT_NEAR(avec.points, 595.3, 1.0);
    EXPECT_EQ(avec.barres, avec.barresApercu);
    EXPECT_GE(avec.barres, sans.barres);
    EXPECT_LT(avec.largeurBarre, sans.largeurBarre * 0.99);
  }
}

// A brace is engraved heavy: each half, where it runs down beside the staves,
// is over a third of a staff space thick (a drawn pen line is a tenth), and
// stays a stroke, not a block; whether it is a piano's two staves or a group
// of two parts.
TEST_F(PagesMusicXML, ABraceIsHeavyInTheMiddleOfEachHalf) {
  std::string notes;
  for (int n = 0; n < 4; n++)
    notes += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>";
  auto mesure = [&](const std::string& attrs) {
    return "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
           "</time>" +
           attrs + "</attributes>" + notes + "</measure><measure number=\"2\">" + notes +
           "</measure><measure number=\"3\">" + notes + "</measure>";
  };
  struct Cas {
    const char* nom;
    std::string liste, parties;
  } cas[] = {
      {"piano", "<score-part id=\"P1\"><part-name></part-name></score-part>",
       "<part id=\"P1\">" + mesure("<staves>2</staves>") + "</part>"},
      {"group",
       "<part-group number=\"1\" type=\"start\"><group-symbol>brace</group-symbol></part-group>"
       "<score-part id=\"P1\"><part-name></part-name></score-part><score-part id=\"P2\"><part-name></part-name>"
       "</score-part><part-group number=\"1\" type=\"stop\"/>",
       "<part id=\"P1\">" + mesure("") + "</part><part id=\"P2\">" + mesure("") + "</part>"},
  };
  for (const Cas& c : cas) {
    const std::string xml = "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>" + c.liste +
                            "</part-list>" + c.parties + "</score-partwise>";
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png);
    ASSERT_GE(l.size(), 10u) << c.nom;
    const Encre encre(png);
    const double espace = (l[4] - l[0]) / 4.0;
    // The system's left line: the first column inked through both staves.
    int gauche = -1;
    for (int x = 0; x < encre.w && gauche < 0; x++)
      if (encre.Plein(x, l[0], l[9])) gauche = x;
    ASSERT_GT(gauche, int(4 * espace)) << c.nom;
    // The widest run of ink left of that line on rows a quarter and three
    // quarters down the brace.
    for (double part : {0.25, 0.75}) {
      const int y = int(l[0] + part * (l[9] - l[0]));
      int large = 0, suite = 0;
      for (int x = gauche - int(4 * espace); x < gauche - 1; x++) {
        suite = encre.Niveau(x, y) > 0.5 ? suite + 1 : 0;
        large = std::max(large, suite);
      }
      EXPECT_GT(large, 0.35 * espace) << c.nom << " at " << part;
      EXPECT_LT(large, 1.5 * espace) << c.nom << " at " << part;
    }
    cairo_surface_destroy(png);
  }
}

// A percussion clef is the engraved one: two heavy bars across the staff's
// middle two spaces, each a good third of a space wide, standing apart;
// not a thin frame.
TEST_F(PagesMusicXML, APercussionClefIsTwoHeavyBarsOverTheMiddleSpaces) {
  std::string notes;
  for (int n = 0; n < 4; n++)
    notes +=
        "<note><unpitched><display-step>C</display-step><display-octave>5</display-octave></unpitched>"
        "<duration>1</duration><type>quarter</type></note>";
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1"
      "</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>percussion</sign></clef>"
      "</attributes>" +
      notes + "</measure><measure number=\"2\">" + notes + "</measure><measure number=\"3\">" + notes +
      "</measure></part></score-partwise>";
  double points = 0;
  cairo_surface_t* png = Vignette(xml, 2400, &points);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const std::vector<double> l = LignesLongues(png);
  ASSERT_GE(l.size(), 5u);
  const Encre encre(png);
  const double espace = (l[4] - l[0]) / 4.0;
  // The staff's left line: the first column inked from top to bottom line.
  int gauche = -1;
  for (int x = 0; x < encre.w && gauche < 0; x++)
    if (encre.Plein(x, l[0], l[4])) gauche = x;
  ASSERT_GE(gauche, 0);
  // Runs of columns inked from the second line to the fourth, in the clef's
  // room after the left line.
  std::vector<int> barres;
  int suite = 0;
  for (int x = gauche + 2; x < gauche + int(3 * espace); x++) {
    if (encre.Niveau(x, int(l[1]) + 2) > 0.5 && encre.Plein(x, l[1], l[3])) {
      suite++;
    } else if (suite > 0) {
      barres.push_back(suite);
      suite = 0;
    }
  }
  ASSERT_EQ(barres.size(), 2u);
  for (int b : barres) EXPECT_GT(b, 0.25 * espace);
  cairo_surface_destroy(png);
}

// Columns inked from a staff's top line to its bottom line, as runs: the
// staff's bar lines, left to right.
std::vector<int> BarresPortee(const Encre& encre, double haut, double bas) {
  std::vector<int> barres;
  bool avant = false;
  for (int x = 0; x < encre.w - 1; x++) {
    const bool plein = encre.Plein(x, haut, bas);
    if (plein && !avant) barres.push_back(x);
    avant = plein;
  }
  return barres;
}

// Ink between a staff's lines (lines l[k] .. l[k + 4]) in the columns x0 ..
// x1: the count of inked pixels and the rows of the highest and lowest.
struct EncreZone {
  int n = 0, haut = INT32_MAX, bas = INT32_MIN;
};
EncreZone EncreEntre(const Encre& encre, const std::vector<double>& l, size_t k, int x0, int x1) {
  EncreZone z;
  for (int x = std::max(x0, 0); x <= x1 && x < encre.w - 1; x++)
    for (int y = int(l[k] - 2 * (l[k + 4] - l[k]) / 4); y < int(l[k + 4] + 2 * (l[k + 4] - l[k]) / 4); y++) {
      // The staff lines themselves are left out.
      bool ligne = false;
      for (size_t j = k; j <= k + 4; j++) ligne = ligne || std::abs(double(y) - l[j]) < 3.0;
      if (ligne || !encre.Sombre(x, y)) continue;
      z.n++;
      z.haut = std::min(z.haut, y);
      z.bas = std::max(z.bas, y);
    }
  return z;
}

// A clef that changes where a new system starts is announced at the end of
// the system before, whether the file writes the clef at the end of the bar
// before the break or at the start of the next bar: smaller than the clef
// that opens the next system, before the system's closing line (the staff's
// lines end there). A clef restated unchanged announces nothing.
TEST_F(PagesMusicXML, AClefChangingAtASystemsStartIsAnnouncedAtTheEndOfTheOneBefore) {
  const std::string fa = "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>";
  const std::string sol = "<attributes><clef><sign>G</sign><line>2</line></clef></attributes>";
  const std::string notes = kNoteSi + kNoteSi + kNoteSi + kNoteSi;
  struct {
    const char* what;
    std::string finAvant, debutApres;
    bool annonce;
  } cases[] = {
      {"the clef at the end of the bar before the break", fa, "", true},
      {"the clef at the start of the next system", "", fa, true},
      {"the clef restated unchanged", "", sol, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml =
        FichierA4(1,
                  "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                  "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" +
                      notes + "</measure><measure number=\"2\">" + notes + c.finAvant +
                      "</measure><measure number=\"3\"><print new-system=\"yes\"/>" + c.debutApres + notes +
                      "</measure><measure number=\"4\">" + notes + "</measure></part>");
    double points = 0;
    cairo_surface_t* png = Vignette(xml, 2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png, 0.15);
    ASSERT_GE(l.size(), 10u);
    const Encre encre(png);
    const double espace = (l[4] - l[0]) / 4.0;
    // The first system's last bar line and its lines' end: the rightmost
    // column of its top line.
    const std::vector<int> barres = BarresPortee(encre, l[0], l[4]);
    ASSERT_GE(barres.size(), 2u);
    const int barre = barres.back();
    int fin = -1;
    for (int x = encre.w - 2; x >= 0 && fin < 0; x--)
      if (encre.Sombre(x, int(std::lround(l[0])))) fin = x;
    // Nothing is announced past the closing line.
    EXPECT_LE(fin - barre, 3);
    const EncreZone avant = EncreEntre(encre, l, 0, barre - int(2.5 * espace), barre - 2);
    if (c.annonce) {
      EXPECT_GT(avant.n, 20);
      // The clef that opens the next system, full size, after its left line.
      const std::vector<int> suivantes = BarresPortee(encre, l[5], l[9]);
      ASSERT_FALSE(suivantes.empty());
      const EncreZone ouvre = EncreEntre(encre, l, 5, suivantes[0] + 3, suivantes[0] + int(3 * espace));
      ASSERT_GT(ouvre.n, 20);
      EXPECT_LT(avant.bas - avant.haut, 0.85 * (ouvre.bas - ouvre.haut));
    } else {
      EXPECT_EQ(avant.n, 0);
    }
    cairo_surface_destroy(png);
  }
}

// A clef that changes at a bar line within a system stands before that line,
// after the last note of the bar before, smaller than the staff's own clef.
// On a grand staff whose upper staff alone changes clef, the bar lines of both
// staves stay one line.
TEST_F(PagesMusicXML, AClefChangeWithinASystemStandsSmallBeforeItsBarLine) {
  const std::string notes = kNoteSi + kNoteSi + kNoteSi + kNoteSi;
  // Four bars in one system; `attributs` opens the first bar, `change` the third.
  auto fichier = [&](const std::string& attributs, const std::string& change, bool deux) {
    auto mesure = [&](int b, const std::string& debut) {
      std::string m = "<measure number=\"" + std::to_string(b) + "\">" + debut + notes;
      if (deux) {
        // The lower staff's middle D.
        m += "<backup><duration>4</duration></backup>";
        for (int k = 0; k < 4; k++)
          m += "<note><pitch><step>D</step><octave>3</octave></pitch><duration>1</duration><type>quarter</type>"
               "<staff>2</staff></note>";
      }
      return m + "</measure>";
    };
    return FichierA4(
        1, "<part id=\"P1\">" + mesure(1, attributs) + mesure(2, "") + mesure(3, change) + mesure(4, "") + "</part>");
  };
  const std::string debut = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>";
  const std::string sol = "<clef number=\"1\"><sign>G</sign><line>2</line></clef>";
  const std::string fa = "<clef number=\"1\"><sign>F</sign><line>4</line></clef>";
  const std::string basse = "<staves>2</staves><clef number=\"2\"><sign>F</sign><line>4</line></clef>";
  struct {
    const char* what;
    bool deux;
  } cases[] = {{"one staff", false}, {"a grand staff", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double points = 0;
    // The staff's own bass clef, full size, for its height.
    cairo_surface_t* plein =
        Vignette(fichier(debut + (c.deux ? basse : "") + fa + "</attributes>", "", c.deux), 2400, &points);
    const std::vector<double> lp = LignesLongues(plein, 0.15);
    ASSERT_GE(lp.size(), 5u);
    const Encre encrePlein(plein);
    const std::vector<int> gauche = BarresPortee(encrePlein, lp[0], lp[4]);
    ASSERT_FALSE(gauche.empty());
    const double espacePlein = (lp[4] - lp[0]) / 4.0;
    const EncreZone cle = EncreEntre(encrePlein, lp, 0, gauche[0] + 3, gauche[0] + int(3 * espacePlein));
    ASSERT_GT(cle.n, 20);

    cairo_surface_t* png = Vignette(
        fichier(debut + (c.deux ? basse : "") + sol + "</attributes>", "<attributes>" + fa + "</attributes>", c.deux),
        2400, &points);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const std::vector<double> l = LignesLongues(png, 0.15);
    ASSERT_GE(l.size(), c.deux ? 10u : 5u);
    const Encre encre(png);
    const double espace = (l[4] - l[0]) / 4.0;
    // The last four lines: before bars 2, 3 and 4 and the closing one (the
    // brace of a grand staff and the system's left line stand before them).
    const std::vector<int> barres = BarresPortee(encre, l[0], l[4]);
    ASSERT_GE(barres.size(), 5u);
    const int trois = barres[barres.size() - 3];
    const EncreZone avant = EncreEntre(encre, l, 0, trois - int(2.5 * espace), trois - 2);
    EXPECT_GT(avant.n, 20);
    EXPECT_LT(avant.bas - avant.haut, 0.85 * (cle.bas - cle.haut));
    // Nothing but the bar line's own room after it: the clef is not there.
    const EncreZone apres = EncreEntre(encre, l, 0, trois + 3, trois + int(espace));
    EXPECT_EQ(apres.n, 0);
    if (c.deux) {
      const std::vector<int> dessous = BarresPortee(encre, l[5], l[9]);
      ASSERT_GE(dessous.size(), 4u);
      for (size_t i = 1; i <= 4; i++)
        EXPECT_NEAR(dessous[dessous.size() - i], barres[barres.size() - i], 1) << "bar line " << i << " from the end";
    }
    cairo_surface_destroy(plein);
    cairo_surface_destroy(png);
  }
}

namespace {

// The staff lines among long lines: runs of five at one spacing. A long
// line standing alone (a pedal line across a system) is left out.
std::vector<double> LignesDePortees(const std::vector<double>& l) {
  std::vector<double> portees;
  for (size_t i = 0; i < l.size();) {
    bool cinq = i + 4 < l.size();
    const double pas = cinq ? l[i + 1] - l[i] : 0.0;
    for (size_t k = 1; cinq && k < 4; k++) cinq = std::abs((l[i + k + 1] - l[i + k]) - pas) < 0.15 * pas;
    if (!cinq) {
      i++;
      continue;
    }
    portees.insert(portees.end(), l.begin() + std::ptrdiff_t(i), l.begin() + std::ptrdiff_t(i + 5));
    i += 5;
  }
  return portees;
}

}  // namespace

// A piano piece pedalled bar by bar with the line and its change marks, on
// three systems of four bars, the left hand going down to C2 and E1 in some
// bars: under each system the pedal pieces stand at one height (one row of
// ink, a line reaching across the system's bars), however deep the notes of
// their own bar, and the line runs through no note: just over it only the
// thin hooks of the changes stand.
TEST_F(PagesMusicXML, PedalLinesOfASystemStandAtOneHeightClearOfTheNotes) {
  std::string xml;
  ASSERT_TRUE(ReadData("musicxml/pedal-changes-across-systems.musicxml", &xml));
  double points = 0;
  cairo_surface_t* png = Vignette(xml, 2400, &points);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const int h = cairo_image_surface_get_height(png);
  const std::vector<double> l = LignesDePortees(LignesLongues(png, 0.5, true));
  ASSERT_EQ(l.size(), 30u);
  const double espace = (l[4] - l[0]) / 4.0;
  const double largeurPortee = 0.5 * double(cairo_image_surface_get_width(png));
  const Encre encre(png);
  for (int s = 0; s < 3; s++) {
    SCOPED_TRACE("system " + std::to_string(s + 1));
    const double basPortee = l[size_t(10 * s + 9)];
    const int y0 = int(basPortee + 0.6 * espace);
    const int y1 = std::min(h, int(s < 2 ? l[size_t(10 * s + 10)] - 2.0 * espace : basPortee + 12.0 * espace));
    // Rows holding runs of ink longer than three spaces (a note's head or
    // ledger line is under two), in bands of neighbouring rows.
    struct Rang {
      int haut, bas;
      double longueur;
    };
    std::vector<Rang> rangs;
    for (int y = y0; y < y1; y++) {
      double longueur = 0;
      for (int x = 0, suite = 0; x <= encre.w; x++) {
        if (x < encre.w && encre.Niveau(x, y) > 0.5) {
          suite++;
          continue;
        }
        if (suite > 3.0 * espace) longueur += suite;
        suite = 0;
      }
      if (longueur == 0) continue;
      if (!rangs.empty() && rangs.back().bas >= y - 2) {
        rangs.back().bas = y;
        rangs.back().longueur = std::max(rangs.back().longueur, longueur);
      } else {
        rangs.push_back({y, y, longueur});
      }
    }
    ASSERT_EQ(rangs.size(), 1u) << "pedal lines at " << rangs.size() << " heights";
    EXPECT_GT(rangs[0].longueur, largeurPortee) << "the pieces at that height reach over too few bars";
    // Just over the line, up to half a space: no ink wider than a hook.
    for (int y = int(rangs[0].haut - 0.5 * espace); y < rangs[0].haut - 1; y++)
      for (int x = 0, suite = 0; x <= encre.w; x++) {
        if (x < encre.w && encre.Niveau(x, y) > 0.5) {
          suite++;
          continue;
        }
        EXPECT_LE(suite, 0.3 * espace) << "ink on the line's way at row " << y << ", columns to " << x;
        suite = 0;
      }
  }
  cairo_surface_destroy(png);
}

// An ending played on several passes names them all, and they read apart:
// in the label "1, 3." a blank of some width parts the 1 from the 3, where
// "13." ran them together; a plain "2." keeps its dot by its figure.
TEST_F(PagesMusicXML, AnEndingOfSeveralPassesReadsAsSeveralNumbers) {
  std::string xml;
  ASSERT_TRUE(ReadData("musicxml/ending-several-passes.musicxml", &xml));
  double points = 0;
  cairo_surface_t* png = Vignette(xml, 2400, &points);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const std::vector<double> l = LignesLongues(png, 0.5, true);
  ASSERT_GE(l.size(), 5u);
  const double espace = (l[4] - l[0]) / 4.0;
  const Encre encre(png);
  // The brackets' line: the row over the staff with the most ink; it starts
  // at the first ending's hook.
  int ligne = 0, plus = 0;
  for (int y = int(l[0] - 5.0 * espace); y < int(l[0] - espace); y++) {
    int n = 0;
    for (int x = 0; x < encre.w; x++) n += encre.Niveau(x, y) > 0.5;
    if (n > plus) {
      plus = n;
      ligne = y;
    }
  }
  int crochet = 0;
  while (crochet < encre.w && encre.Niveau(crochet, ligne) <= 0.5) crochet++;
  ASSERT_GT(plus, 0);
  // Under it, the labels: columns of ink right of the first hook, grouped
  // into marks where they touch, and marks into labels where less than two
  // spaces part them.
  std::vector<std::vector<std::pair<int, int>>> labels;
  int derniere = -1000000;
  for (int x = crochet + 3; x < encre.w; x++) {
    bool encree = false;
    for (int y = ligne + 3; y < int(l[0] - 0.6 * espace) && !encree; y++) encree = encre.Niveau(x, y) > 0.5;
    if (!encree) continue;
    if (x - derniere > 2.0 * espace) labels.emplace_back();
    if (!labels.back().empty() && labels.back().back().second >= x - 1) labels.back().back().second = x;
    else labels.back().emplace_back(x, x);
    derniere = x;
  }
  cairo_surface_destroy(png);
  // The widest blank inside each label, from its first figure on.
  std::vector<double> blancs;
  for (auto marques : labels) {
    // The hooks and the repeat's bar line a label stands after are thin.
    while (!marques.empty() && marques.front().second - marques.front().first < 0.6 * espace)
      marques.erase(marques.begin());
    if (marques.size() < 2) continue;
    int blanc = 0;
    for (size_t k = 1; k < marques.size(); k++) blanc = std::max(blanc, marques[k].first - marques[k - 1].second);
    blancs.push_back(blanc);
  }
  ASSERT_GE(blancs.size(), 2u);
  EXPECT_GT(blancs[0], 0.4 * espace) << "the passes of \"1, 3\" run together";
  EXPECT_LT(blancs[1], 0.4 * espace) << "the dot of \"2.\" stands off its figure";
}
