#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "platform/PictComments.h"
#include "platform/PictContext.h"
#include "platform/PictFormat.h"
#include "platform/Pictures.h"
#include "support/Locales.h"
#include "support/PictBuilder.h"

namespace {

struct Surface {
  cairo_surface_t* s;
  cairo_t* cr;
  explicit Surface(int w, int h) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  uint32_t At(int x, int y) {
    cairo_surface_flush(s);
    const uint8_t* d = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s) + x * 4) & 0xFFFFFF;
  }
};

// A square path from (20,20) to (60,60) with straight segments, in the new
// and the old comment forms.
std::string SquarePath(bool oldForm) {
  std::string s = oldForm ? "START 0 2 1 1.0000 4 " : "START 256 0 1 2 1 1.0000 4 ";
  const int pts[4][2] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
  for (auto& p : pts)
    for (int k = 0; k < 3; k++) s += std::to_string(p[0]) + " " + std::to_string(p[1]) + " ";
  return s;
}

std::vector<uint8_t> BezierPicture(bool oldForm) {
  PictBuilder p = PictBuilder::V2({0, 0, 100, 100});
  std::string path = SquarePath(oldForm);
  p.LongComment(5479, path.data(), uint16_t(path.size()));
  p.Line(80, 70, 80, 90);  // raster fallback: must not show
  p.LongComment(5479, "STOP", 4);
  p.Line(95, 10, 95, 90);  // ordinary drawing after the STOP
  p.End();
  return p.b;
}

struct TextSeen {
  std::vector<uint32_t> chars;
  double x, y, angle;
  float size;
};
std::vector<TextSeen> gSeen;
void SpyText(cairo_t*, const PictReplayText& t) {
  gSeen.push_back(TextSeen{std::vector<uint32_t>(t.chars, t.chars + t.count), t.x, t.y, t.angle, t.size});
}

}  // namespace

namespace {

void ExpectBezierPathsDrawn() {
  for (bool oldForm : {false, true}) {
    std::vector<uint8_t> b = BezierPicture(oldForm);
    Handle pic = NewHandle(Size(b.size()));
    std::memcpy(*pic, b.data(), b.size());
    Surface out(200, 200);
    Rect dst{0, 0, 200, 200};  // twice the frame
    ASSERT_TRUE(DrawPictureIntoContext(out.cr, pic, &dst));
    EXPECT_EQ(out.At(80, 80), 0u) << oldForm;           // inside the scaled path
    EXPECT_EQ(out.At(30, 30), 0xFFFFFFu) << oldForm;    // outside it
    EXPECT_EQ(out.At(160, 150), 0xFFFFFFu) << oldForm;  // where the fallback line was
    EXPECT_EQ(out.At(100, 190), 0u) << oldForm;         // the line after STOP
    DisposeHandle(pic);
  }
}

}  // namespace

TEST(PictContext, BezierPathsAreDrawnAndTheirRasterFallbackSkipped) { ExpectBezierPathsDrawn(); }

// Under a host's decimal-comma locale stored paths read the same: a number's
// point is not where its reading stops.
TEST(PictContext, BezierNumbersIgnoreTheLocale) {
  tamrel_test::DecimalCommaLocale comma;
  ASSERT_TRUE(comma.active()) << comma.Missing();
  ExpectBezierPathsDrawn();
  BezierAttributs a{};
  std::vector<BezierPoint> nodes;
  const std::string s = "START 256 0 1 2 1 2.5000 1 1.25 -2.5 3.75 4 5 6.125 ";
  ASSERT_TRUE(BzParseDataComment(s.data(), int32_t(s.size()), &a, nodes));
  EXPECT_EQ(a.miterlimit, 2.5f);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].xIn, 1.25f);
  EXPECT_EQ(nodes[0].yIn, -2.5f);
  EXPECT_EQ(nodes[0].x, 3.75f);
  EXPECT_EQ(nodes[0].yOut, 6.125f);
}

// The replay reads paths with the one reader of path comments.
TEST(PictContext, BezierCommentForms) {
  BezierAttributs a{};
  std::vector<BezierPoint> nodes;
  std::string s = SquarePath(false);
  ASSERT_TRUE(BzParseDataComment(s.data(), int32_t(s.size()), &a, nodes));
  EXPECT_EQ(nodes.size(), 4u);
  EXPECT_EQ(a.overlaptype, 1);
  EXPECT_EQ(a.linecap, 2);
  s = "START 7 2 1 1.0000 1 1 2 3 4 5 6 ";
  ASSERT_TRUE(BzParseDataComment(s.data(), int32_t(s.size()), &a, nodes));
  EXPECT_EQ(a.drawtype, 7);
  EXPECT_EQ(a.overlaptype, 0);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].xIn, 1.0f);
  EXPECT_EQ(nodes[0].x, 3.0f);
  EXPECT_EQ(nodes[0].yOut, 6.0f);
  for (const char* bad : {"START 300 0 0 1 1 1.0 1 1 2 3 4 5 6 ", "START 256 0 0 1 1 1.0 2 1 2 3 4 5 6 ",
                          "START 256 0 0 1 1 1.0 99999999 1 ", "STAR", "START x"}) {
    EXPECT_FALSE(BzParseDataComment(bad, int32_t(strlen(bad)), &a, nodes)) << bad;
    EXPECT_TRUE(nodes.empty());
  }
}

TEST(PictContext, UnicodeCommentReplacesTheTextAndTranscodeSwitchesMarkMusicCodes) {
  PictBuilder p = PictBuilder::V2({0, 0, 100, 200});
  p.Op(0x000D);
  p.BE(10);
  p.LongComment(100, "Qrvl\x01\x00\x5A\x00\xC3\xA9t\xE2\x82\xAC", 14);  // angle 90, "ét€"
  p.LongComment(5478, "\x5A\x00\xE9\x00", 4);
  p.LongText(50, 20, "?t?");
  p.LongText(60, 20, "\x8E");  // Mac Roman e acute
  p.Op(0x00A0);
  p.BE(5476);
  p.LongText(70, 20, "\x21");
  p.Op(0x00A0);
  p.BE(5477);
  p.LongComment(100, "Qrvl\x00\x01\x00\x00zz", 10);  // version bytes 00 01: not taken
  p.LongText(80, 20, "A");
  p.End();
  Handle pic = p.ToHandle();
  Surface out(400, 200);
  Rect dst{0, 0, 200, 400};
  gSeen.clear();
  gPictReplayTextProc = SpyText;
  ASSERT_TRUE(DrawPictureIntoContext(out.cr, pic, &dst));
  gPictReplayTextProc = PictReplayDrawText;
  ASSERT_EQ(gSeen.size(), 4u);
  EXPECT_EQ(gSeen[0].chars, (std::vector<uint32_t>{0xE9, 't', 0x20AC}));
  EXPECT_EQ(gSeen[0].angle, 90.0);
  EXPECT_EQ(gSeen[0].x, 40.0);
  EXPECT_EQ(gSeen[0].y, 100.0);
  EXPECT_EQ(gSeen[0].size, 20.0f);  // the picture is drawn twice as large
  EXPECT_EQ(gSeen[1].chars, (std::vector<uint32_t>{0xE9}));
  EXPECT_EQ(gSeen[1].angle, 0.0);
  EXPECT_EQ(gSeen[2].chars, (std::vector<uint32_t>{0xF021}));
  EXPECT_EQ(gSeen[3].chars, (std::vector<uint32_t>{'A'}));
  DisposeHandle(pic);
}

TEST(PictContext, ShapesAndImagesReachTheSurface) {
  PictBuilder p = PictBuilder::V2({0, 0, 50, 50});
  p.RGBFg(0xFFFF, 0, 0);
  p.RectOp(0x0031, {10, 10, 20, 20});
  p.End();
  Handle pic = p.ToHandle();
  Surface out(50, 50);
  Rect dst{0, 0, 50, 50};
  ASSERT_TRUE(DrawPictureIntoContext(out.cr, pic, &dst));
  EXPECT_EQ(out.At(15, 15), 0xFF0000u);
  EXPECT_EQ(out.At(25, 25), 0xFFFFFFu);
  DisposeHandle(pic);
  Handle notPicture = NewHandle(5);
  EXPECT_FALSE(DrawPictureIntoContext(out.cr, notPicture, &dst));
  DisposeHandle(notPicture);
}

// A picture cut short draws what came before the damage, and says it failed.
TEST(PictContext, PicturesCutShortReportFailure) {
  PictBuilder p = PictBuilder::V2({0, 0, 50, 50});
  p.RGBFg(0xFFFF, 0, 0);
  p.RectOp(0x0031, {10, 10, 20, 20});
  const size_t before = p.b.size();
  p.RectOp(0x0031, {30, 30, 40, 40});
  p.End();
  p.b.resize(before + 5);  // inside the second rectangle
  Handle pic = p.ToHandle();
  Surface out(50, 50);
  Rect dst{0, 0, 50, 50};
  EXPECT_FALSE(DrawPictureIntoContext(out.cr, pic, &dst));
  EXPECT_EQ(out.At(15, 15), 0xFF0000u);
  EXPECT_EQ(out.At(35, 35), 0xFFFFFFu);
  DisposeHandle(pic);
  PictBuilder v1 = PictBuilder::V1({0, 0, 50, 50});
  v1.RectOp(0x31, {10, 10, 20, 20});
  v1.Op(0x25);  // not a version-1 opcode
  v1.RectOp(0x31, {30, 30, 40, 40});
  v1.End();
  pic = v1.ToHandle();
  Surface again(50, 50);
  EXPECT_FALSE(DrawPictureIntoContext(again.cr, pic, &dst));
  EXPECT_EQ(again.At(15, 15), 0u);
  EXPECT_EQ(again.At(35, 35), 0xFFFFFFu);
  DisposeHandle(pic);
}

// A page of many thousands of drawings asks its caller (the request's clock)
// every few thousand whether to go on: given up, it draws nothing further
// and says it is not whole; never told to stop, it is drawn to its end.
namespace {
int gQuestions = 0;
bool Arrete() {
  gQuestions++;
  return true;
}
bool Continue() {
  gQuestions++;
  return false;
}
}  // namespace

TEST(PictContext, APageGivenUpOnTheCallersWordStopsDrawing) {
  PictBuilder p = PictBuilder::V2({0, 0, 50, 50});
  p.RGBFg(0xFFFF, 0, 0);
  p.RectOp(0x0031, {10, 10, 20, 20});
  for (int i = 0; i < 20000; i++) p.RectOp(0x0031, {1, 1, 2, 2});
  p.RectOp(0x0031, {30, 30, 40, 40});
  p.End();
  Handle pic = p.ToHandle();
  Rect dst{0, 0, 50, 50};
  const struct {
    bool (*stop)();
    bool whole;
    bool lastDrawn;
  } kCas[] = {{nullptr, true, true}, {Continue, true, true}, {Arrete, false, false}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.whole);
    gQuestions = 0;
    Surface out(50, 50);
    EXPECT_EQ(DrawPictureIntoContext(out.cr, pic, &dst, c.stop), c.whole);
    EXPECT_EQ(out.At(15, 15), 0xFF0000u) << "the drawings before the stop";
    EXPECT_EQ(out.At(35, 35), c.lastDrawn ? 0xFF0000u : 0xFFFFFFu);
    if (c.stop == Arrete) {
      EXPECT_EQ(gQuestions, 1);
    }
    // Asked now and then, not at every drawing.
    if (c.stop == Continue) {
      EXPECT_GT(gQuestions, 1);
      EXPECT_LT(gQuestions, 100);
    }
  }
  DisposeHandle(pic);
}

namespace {

// The content of every deflated stream of a PDF held in memory.
std::string PdfContent(const std::string& pdf) {
  std::string all;
  size_t at = 0;
  while ((at = pdf.find("stream\n", at)) != std::string::npos) {
    const size_t start = at + 7, end = pdf.find("endstream", start);
    if (end == std::string::npos) break;
    z_stream z{};
    if (inflateInit(&z) == Z_OK) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + start));
      z.avail_in = uInt(end - start);
      char buf[4096];
      int rc = Z_OK;
      while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        all.append(buf, sizeof buf - z.avail_out);
      }
      inflateEnd(&z);
    }
    at = end;
  }
  return all;
}

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A picture drawn on a PDF page `points` square, at `scale` points a picture
// unit: the PDF, empty when the drawing fails.
std::string DessineEnPdf(Handle pic, const Rect& dst, double points, double scale) {
  std::string pdf;
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(AppendTo, &pdf, points, points);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  const bool dessine = DrawPictureIntoContext(cr, pic, &dst);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return dessine ? pdf : std::string();
}

// A stroked segment of the page: its ends and its width, in points.
struct Stroke {
  double x0, y0, x1, y1, width;
};

// Each operator of a content stream (or of its part from `debut` to `fin`)
// with the numbers written before it.
template <typename F>
void Operateurs(const std::string& content, F f, size_t debut = 0, size_t fin = std::string::npos) {
  fin = std::min(fin, content.size());
  std::vector<double> nums;
  size_t i = debut;
  while (i < fin) {
    while (i < fin && std::isspace(uint8_t(content[i]))) i++;
    size_t j = i;
    while (j < fin && !std::isspace(uint8_t(content[j]))) j++;
    const std::string tok = content.substr(i, j - i);
    i = j;
    if (tok.empty()) break;
    char* end = nullptr;
    const double v = std::strtod(tok.c_str(), &end);
    if (end && *end == 0) {
      nums.push_back(v);
      continue;
    }
    f(tok, nums);
    nums.clear();
  }
}

// Reads the strokes (m l ... S under the current w) and counts the stroke
// operators and the filled rectangles of a content stream.
void ReadStrokes(const std::string& content, std::vector<Stroke>* strokes, int* paths, int* rects) {
  std::vector<Stroke> path;
  double width = 1;
  *rects = *paths = 0;
  Operateurs(content, [&](const std::string& tok, const std::vector<double>& nums) {
    if (tok == "w" && !nums.empty()) width = nums.back();
    else if (tok == "m" && nums.size() >= 2) path.push_back({nums[nums.size() - 2], nums.back(), 0, 0, 0});
    else if (tok == "l" && nums.size() >= 2 && !path.empty()) {
      path.back().x1 = nums[nums.size() - 2];
      path.back().y1 = nums.back();
    } else if (tok == "S") {
      ++*paths;
      for (Stroke& s : path) strokes->push_back({s.x0, s.y0, s.x1, s.y1, width});
      path.clear();
    } else if (tok == "re") {
      ++*rects;
    } else if (tok == "f" || tok == "f*" || tok == "n") {
      path.clear();
    }
  });
}

// Fills the paths of a content stream of a page `hauteur` points high
// (black, nonzero) into cr, a pixel a point: its matrices, moves, lines,
// curves and closes; rectangles only clip.
void RemplitChemins(const std::string& content, double hauteur, cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, 0, hauteur);  // the page's space turns y up
  cairo_scale(cr, 1, -1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  Operateurs(content, [&](const std::string& tok, const std::vector<double>& n) {
    const size_t k = n.size();
    if (tok == "q") cairo_save(cr);
    else if (tok == "Q") cairo_restore(cr);
    else if (tok == "cm" && k >= 6) {
      cairo_matrix_t m;
      cairo_matrix_init(&m, n[k - 6], n[k - 5], n[k - 4], n[k - 3], n[k - 2], n[k - 1]);
      cairo_transform(cr, &m);
    } else if (tok == "m" && k >= 2) cairo_move_to(cr, n[k - 2], n[k - 1]);
    else if (tok == "l" && k >= 2) cairo_line_to(cr, n[k - 2], n[k - 1]);
    else if (tok == "c" && k >= 6) cairo_curve_to(cr, n[k - 6], n[k - 5], n[k - 4], n[k - 3], n[k - 2], n[k - 1]);
    else if (tok == "h") cairo_close_path(cr);
    else if (tok == "f") cairo_fill(cr);
    else if (tok == "n" || tok == "re" || tok == "W") cairo_new_path(cr);
  });
  cairo_restore(cr);
}

}  // namespace

// Stems, staff lines and bar lines thinner than a pixel vanished from pages
// shown at screen resolutions while they were filled boxes: they are strokes
// of the pen's own width over the same area, the two rows of an
// anti-aliased staff line are one line, and a line drawn again is written
// once.
TEST(PictContext, PenLinesAreStrokesOfThePensWidth) {
  PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
  auto pen = [&](int16_t h, int16_t v) {
    p.Op(0x0007);
    p.PtBE(v, h);
  };
  for (int16_t y : {600, 650}) {  // two staff lines, each a 1-unit and a 4-unit row
    pen(1, 1);
    p.Line(y, 100, y, 900);
    pen(1, 4);
    p.Line(int16_t(y + 1), 100, int16_t(y + 1), 900);
  }
  pen(5, 5);
  p.Line(500, 200, 640, 200);                  // an up stem: the pen's box is 200..205 x 500..645
  p.RectOp(0x0031, Rect{630, 180, 650, 200});  // a black box between them keeps them in one path
  p.Line(620, 300, 480, 300);                  // drawn upwards
  p.Line(500, 200, 640, 200);                  // the first stem again: written once
  pen(27, 1);
  p.Line(600, 880, 654, 880);  // a thick bar line
  pen(9, 9);
  p.Line(300, 400, 350, 500);  // a slanted stroke stays a filled pen sweep
  p.RGBFg(0xFFFF, 0, 0);
  p.RectOp(0x0031, Rect{590, 150, 660, 350});  // a red box: drawn over every black line
  p.End();
  Handle pic = NewHandle(Size(p.b.size()));
  std::memcpy(*pic, p.b.data(), p.b.size());

  const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);  // ten picture units a point
  DisposeHandle(pic);
  ASSERT_FALSE(pdf.empty());

  std::vector<Stroke> strokes;
  int paths = 0, rects = 0;
  const std::string content = PdfContent(pdf);
  ReadStrokes(content, &strokes, &paths, &rects);
  EXPECT_EQ(rects, 2);  // the two boxes
  EXPECT_EQ(paths, 2);  // one path for each pen width
  const size_t red = content.find("1 0 0 rg");
  ASSERT_NE(red, std::string::npos);
  EXPECT_GT(red, content.rfind(" S"));
  EXPECT_EQ(content.find(" f", red), content.rfind(" f"));  // only the red box is filled after it
  // Points from the page's top left (the content stream turns y down first).
  const Stroke expected[] = {
      {10, 60.25, 90.1, 60.25, 0.5},  // staff line: rows 600..605
      {10, 65.25, 90.1, 65.25, 0.5},  // rows 650..655
      {20.25, 50, 20.25, 64.5, 0.5},  // stem
      {30.25, 48, 30.25, 62.5, 0.5},  // stem
      {89.35, 60, 89.35, 65.5, 2.7},  // bar line
  };
  ASSERT_EQ(strokes.size(), std::size(expected));
  for (const Stroke& e : expected) {
    bool found = false;
    for (const Stroke& g : strokes) {
      const bool same = std::fabs(g.x0 - e.x0) < 0.01 && std::fabs(g.x1 - e.x1) < 0.01 &&
                        std::fabs(g.width - e.width) < 0.01 &&
                        std::fabs(std::min(g.y0, g.y1) - std::min(e.y0, e.y1)) < 0.01 &&
                        std::fabs(std::max(g.y0, g.y1) - std::max(e.y0, e.y1)) < 0.01;
      found |= same;
    }
    EXPECT_TRUE(found) << e.x0 << "," << e.y0 << " - " << e.x1 << "," << e.y1 << " width " << e.width;
  }
}

// Ties and slurs are chains of short slanted pen lines, some drawn twice.
// The page shows the same ink as every line's own sweep filled one by one,
// and writes each chain as one outline (the page's numbers are most of a
// score's PDF).
TEST(PictContext, ChainsOfSlantedPenLinesFillTheSameInkWithFewerCorners) {
  struct Chain {
    int16_t penH, penV;
    std::vector<std::pair<int16_t, int16_t>> pts;  // h, v
    int times;
  };
  const Chain chains[] = {
      {1, 3, {{100, 300}, {110, 290}, {125, 284}, {140, 282}, {155, 284}, {170, 290}, {180, 300}}, 2},  // slur
      {2, 2, {{200, 100}, {212, 104}, {230, 106}, {248, 104}, {260, 100}}, 1},                          // tie
      {3, 1, {{300, 200}, {302, 150}, {330, 160}, {333, 210}, {380, 205}}, 1},  // steep and shallow
      {4, 4, {{50, 50}, {60, 70}}, 1},                                          // one line alone
      {2, 5, {{260, 300}, {240, 320}, {220, 330}}, 1},                          // drawn right to left
  };
  PictBuilder p = PictBuilder::V2({0, 0, 400, 400});
  int segments = 0;
  for (const Chain& c : chains)
    for (int k = 0; k < c.times; ++k) {
      p.Op(0x0007);
      p.PtBE(c.penV, c.penH);
      for (size_t i = 0; i + 1 < c.pts.size(); ++i, ++segments)
        p.Line(c.pts[i].second, c.pts[i].first, c.pts[i + 1].second, c.pts[i + 1].first);
    }
  p.End();
  Handle pic = NewHandle(Size(p.b.size()));
  std::memcpy(*pic, p.b.data(), p.b.size());
  Rect dst{0, 0, 400, 400};

  // The reference: the union of every line's sweep (the hull of the pen at
  // both ends), filled at once.
  Surface want(1200, 1200), got(1200, 1200);
  cairo_scale(want.cr, 3, 3);
  cairo_set_source_rgb(want.cr, 0, 0, 0);
  cairo_set_fill_rule(want.cr, CAIRO_FILL_RULE_WINDING);
  cairo_new_path(want.cr);
  for (const Chain& c : chains)
    for (size_t i = 0; i + 1 < c.pts.size(); ++i) {
      auto [ah, av] = c.pts[i];
      auto [bh, bv] = c.pts[i + 1];
      if (bh < ah) {
        std::swap(ah, bh);
        std::swap(av, bv);
      }
      const double w = c.penH, h = c.penV;
      if (bv < av) {  // rising
        cairo_move_to(want.cr, ah, av);
        cairo_line_to(want.cr, bh, bv);
        cairo_line_to(want.cr, bh + w, bv);
        cairo_line_to(want.cr, bh + w, bv + h);
        cairo_line_to(want.cr, ah + w, av + h);
        cairo_line_to(want.cr, ah, av + h);
      } else {
        cairo_move_to(want.cr, ah, av);
        cairo_line_to(want.cr, ah + w, av);
        cairo_line_to(want.cr, bh + w, bv);
        cairo_line_to(want.cr, bh + w, bv + h);
        cairo_line_to(want.cr, bh, bv + h);
        cairo_line_to(want.cr, ah, av + h);
      }
      cairo_close_path(want.cr);
    }
  cairo_fill(want.cr);
  cairo_scale(got.cr, 3, 3);
  ASSERT_TRUE(DrawPictureIntoContext(got.cr, pic, &dst));
  // Where several sweeps cross one pixel's edge the rasterizer's coverage
  // of their union and of the outline may differ by a few levels: the ink
  // is the same, never a pixel more or less than half covered.
  int64_t inkWant = 0, inkGot = 0;
  int inked = 0, worst = 0;
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1200; ++x) {
      const int a = int(want.At(x, y) & 0xFF), b = int(got.At(x, y) & 0xFF);
      inked += a != 0xFF;
      inkWant += 255 - a;
      inkGot += 255 - b;
      worst = std::max(worst, std::abs(a - b));
    }
  EXPECT_GT(inked, 5000);
  EXPECT_LT(worst, 64);
  EXPECT_LT(std::abs(inkWant - inkGot), inkWant / 1000);

  // In a PDF: one outline per chain, a few corners per line.
  const std::string pdf = DessineEnPdf(pic, dst, 400, 1.0);
  DisposeHandle(pic);
  ASSERT_FALSE(pdf.empty());
  const std::string content = PdfContent(pdf);
  int moves = 0, lines = 0;
  for (size_t i = 0; i + 2 <= content.size(); ++i) {
    if (content[i + 1] != ' ' && content[i + 1] != '\n') continue;
    if (i > 0 && content[i - 1] != ' ') continue;
    moves += content[i] == 'm';
    lines += content[i] == 'l';
  }
  EXPECT_EQ(moves, int(std::size(chains)));
  EXPECT_LT(moves + lines, 3 * segments);  // each line's own hull has six corners
}

namespace {

// A chain of pen lines (h, v) in a picture of 4000 units, painted on a page
// ten units a point, beside the reference, ten units a pixel: every line's
// sweep, filled at once. The ink of both, the worst pixel's difference and
// the page's content stream.
struct ChaineSurPage {
  std::string content;
  int64_t inkWant = 0, inkGot = 0;
  int worst = 0;
};

ChaineSurPage PeintChaineSurPage(const std::vector<std::pair<int16_t, int16_t>>& pts, int16_t penH, int16_t penV) {
  ChaineSurPage r;
  PictBuilder p = PictBuilder::V2({0, 0, 4000, 4000});
  p.Op(0x0007);
  p.PtBE(penV, penH);
  for (size_t i = 0; i + 1 < pts.size(); ++i) p.Line(pts[i].second, pts[i].first, pts[i + 1].second, pts[i + 1].first);
  p.End();
  Handle pic = p.ToHandle();
  Rect dst{0, 0, 4000, 4000};
  Surface want(400, 400), got(400, 400);
  cairo_scale(want.cr, 0.1, 0.1);
  cairo_set_source_rgb(want.cr, 0, 0, 0);
  cairo_set_fill_rule(want.cr, CAIRO_FILL_RULE_WINDING);
  cairo_new_path(want.cr);
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const auto [ah, av] = pts[i];
    const auto [bh, bv] = pts[i + 1];
    const double w = penH, h = penV;
    cairo_move_to(want.cr, ah, av);
    if (bv < av) {  // rising
      cairo_line_to(want.cr, bh, bv);
      cairo_line_to(want.cr, bh + w, bv);
      cairo_line_to(want.cr, bh + w, bv + h);
      cairo_line_to(want.cr, ah + w, av + h);
    } else {
      cairo_line_to(want.cr, ah + w, av);
      cairo_line_to(want.cr, bh + w, bv);
      cairo_line_to(want.cr, bh + w, bv + h);
      cairo_line_to(want.cr, bh, bv + h);
    }
    cairo_line_to(want.cr, ah, av + h);
    cairo_close_path(want.cr);
  }
  cairo_fill(want.cr);
  r.content = PdfContent(DessineEnPdf(pic, dst, 400, 0.1));
  DisposeHandle(pic);
  if (r.content.empty()) return r;
  RemplitChemins(r.content, 400, got.cr);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const int a = int(want.At(x, y) & 0xFF), b = int(got.At(x, y) & 0xFF);
      r.inkWant += 255 - a;
      r.inkGot += 255 - b;
      r.worst = std::max(r.worst, std::abs(a - b));
    }
  return r;
}

// The path operators of a content stream: moves, lines, curves.
struct CompteChemin {
  int moves = 0, lines = 0, curves = 0;
};

CompteChemin CompteOperateurs(const std::string& content) {
  CompteChemin o;
  for (size_t i = 0; i + 2 <= content.size(); ++i) {
    if (content[i + 1] != ' ' && content[i + 1] != '\n') continue;
    if (i > 0 && content[i - 1] != ' ') continue;
    o.moves += content[i] == 'm';
    o.lines += content[i] == 'l';
    o.curves += content[i] == 'c';
  }
  return o;
}

}  // namespace

// A long slur's pen steps come at whole units of a fine picture: its outline
// reaches a page as a few curves, not a corner a step, and shows the ink of
// every step's own sweep.
TEST(PictContext, ALongSlurReachesThePageAsCurvesOfTheSameInk) {
  constexpr int kPas = 40;
  std::vector<std::pair<int16_t, int16_t>> pts;  // h, v: an arch over 3600 units
  for (int i = 0; i <= kPas; ++i)
    pts.push_back({int16_t(200 + 90 * i), int16_t(std::lround(2000 - 1500 * std::sin(M_PI * i / kPas)))});
  const ChaineSurPage r = PeintChaineSurPage(pts, 8, 24);
  ASSERT_FALSE(r.content.empty());
  EXPECT_GT(r.inkWant, 255 * 800);
  EXPECT_LT(r.worst, 64);  // no pixel more or less than a quarter covered
  EXPECT_LT(std::abs(r.inkWant - r.inkGot), r.inkWant / 100);

  // Curves, and fewer points than the steps' corners along the two edges
  // (one at least per step and edge).
  const CompteChemin o = CompteOperateurs(r.content);
  EXPECT_EQ(o.moves, 1);
  EXPECT_GE(o.curves, 2);
  EXPECT_LT(o.moves + o.lines + 3 * o.curves, 2 * kPas);
}

// A beam is a chain of pen lines from stem to stem, each stem's end on the
// picture's whole units: a straight beam's corners stand a fraction of a
// unit off its line. On a page (ten units a point) its outline drops those
// corners and keeps its ink; a chain that really bends keeps its bend.
TEST(PictContext, AStraightBeamReachesThePageWithoutItsRoundedCorners) {
  struct Cas {
    const char* nom;
    std::vector<std::pair<int16_t, int16_t>> pts;  // h, v
    int coinsAuPlus;                               // moves and lines on the page
  };
  const Cas cas[] = {
      // Half a unit off the straight line at the middle stem.
      {"rising beam", {{200, 2000}, {1000, 1953}, {1800, 1907}}, 4},
      {"falling beam", {{200, 1500}, {700, 1529}, {1200, 1558}, {1700, 1587}}, 4},
      // Four units up at the middle: a bend, kept.
      {"bent", {{200, 3000}, {1000, 2960}, {1800, 3000}}, 6},
  };
  for (const Cas& c : cas) {
    const ChaineSurPage r = PeintChaineSurPage(c.pts, 8, 50);
    ASSERT_FALSE(r.content.empty()) << c.nom;
    EXPECT_GT(r.inkWant, 255 * 500) << c.nom;
    EXPECT_LT(r.worst, 64) << c.nom;  // no pixel more or less than a quarter covered
    EXPECT_LT(std::abs(r.inkWant - r.inkGot), r.inkWant / 100) << c.nom;
    const CompteChemin o = CompteOperateurs(r.content);
    EXPECT_EQ(o.moves, 1) << c.nom;
    EXPECT_LE(o.moves + o.lines, c.coinsAuPlus) << c.nom;
  }
}

namespace {

// What a content stream paints, in order: "T" and the glyph count for each
// text-showing operator, "F" for a fill, "S" for a stroke, each with the
// fill or stroke colour then in force ("0 0 0", "1 0 0").
std::vector<std::string> Peintures(const std::string& content) {
  std::vector<std::string> out;
  std::vector<std::string> nums;
  std::string fill = "0 0 0", stroke = "0 0 0";
  int glyphs = 0;
  size_t i = 0;
  while (i < content.size()) {
    const char c = content[i];
    if (std::isspace(uint8_t(c)) || c == '[' || c == ']') {
      i++;
      continue;
    }
    if (c == '<') {
      const size_t end = content.find('>', i);
      if (end == std::string::npos) break;
      glyphs += int(end - i - 1) / 4;  // two bytes a glyph in a subset written in hexadecimal
      i = end + 1;
      continue;
    }
    if (c == '(') {  // one byte a glyph
      for (i++; i < content.size() && content[i] != ')'; i++, glyphs++)
        if (content[i] == '\\') i++;
      i++;
      continue;
    }
    size_t j = i;
    while (j < content.size() && !std::isspace(uint8_t(content[j])) && content[j] != '<' && content[j] != '[' &&
           content[j] != ']' && content[j] != '(')
      j++;
    const std::string tok = content.substr(i, j - i);
    i = j;
    if (std::isdigit(uint8_t(tok[0])) || tok[0] == '-' || tok[0] == '.') {
      nums.push_back(tok);
      continue;
    }
    const auto couleur = [&] {
      return nums.size() >= 3 ? nums[nums.size() - 3] + " " + nums[nums.size() - 2] + " " + nums.back() : "?";
    };
    if (tok == "rg") fill = couleur();
    else if (tok == "RG") stroke = couleur();
    else if (tok == "Tj" || tok == "TJ") {
      out.push_back("T" + std::to_string(glyphs) + " " + fill);
      glyphs = 0;
    } else if (tok == "f" || tok == "f*") out.push_back("F " + fill);
    else if (tok == "S") out.push_back("S " + stroke);
    nums.clear();
  }
  return out;
}

// The paintings of a PDF's page with the glyph counts left out (added into
// *lettres): consecutive texts of one colour as one, and with `tout`
// consecutive fills or strokes of one colour too.
std::vector<std::string> PeinturesJointes(const std::string& pdf, bool tout, int* lettres) {
  std::vector<std::string> vu;
  for (const std::string& e : Peintures(PdfContent(pdf))) {
    std::string t = e;
    if (e[0] == 'T') {
      const size_t sp = e.find(' ');
      *lettres += std::stoi(e.substr(1, sp - 1));
      t = "T " + e.substr(sp + 1);
    }
    if (vu.empty() || vu.back() != t || (!tout && t[0] != 'T')) vu.push_back(t);
  }
  return vu;
}

}  // namespace

// A page's note heads, words and marks reach the PDF in the order they were
// drawn, each in its colour: a box drawn over a head hides it and the head
// drawn after stands on the box, a pen line drawn between two heads comes
// between them where another colour follows, and no glyph is lost or doubled
// however the heads of one font and colour are gathered.
TEST(PictContext, TextsKeepTheirPlaceAmongTheOtherInk) {
  PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
  p.Op(0x000D);
  p.BE(120);
  const auto noir = [&] { p.RGBFg(0, 0, 0); };
  p.LongText(200, 100, "AB");
  p.LongText(300, 100, "C");
  p.RGBFg(0xFFFF, 0, 0);
  p.RectOp(0x0031, Rect{150, 80, 320, 400});  // over the first three letters
  noir();
  p.LongText(300, 150, "D");  // on the box
  p.LongText(600, 150, "E");
  p.Op(0x0007);
  p.PtBE(5, 5);
  p.Line(700, 100, 700, 900);
  p.LongText(600, 400, "F");
  p.RGBFg(0, 0, 0xFFFF);
  p.LongText(800, 100, "G");
  noir();
  p.LongText(900, 100, "HI");
  p.End();
  Handle pic = p.ToHandle();

  const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);
  DisposeHandle(pic);
  ASSERT_FALSE(pdf.empty());

  // Consecutive texts of one colour may share an operator: counted together.
  int lettres = 0;
  const std::vector<std::string> vu = PeinturesJointes(pdf, false, &lettres);
  const std::vector<std::string> attendu = {"T 0 0 0", "F 1 0 0", "T 0 0 0", "S 0 0 0", "T 0 0 1", "T 0 0 0"};
  EXPECT_EQ(vu, attendu);
  EXPECT_EQ(lettres, 9);
}

// A slur is drawn under a clip of its staff's width, the note heads and
// stems around it under the page's. Where its clip leaves it whole the
// heads on both sides stay one text run (the page's writer starts a text
// block after every other ink); where the clip cuts it, the lines before it
// are drawn first and it is drawn cut, under its own clip.
TEST(PictContext, ALineItsClipLeavesWholeKeepsTheHeadsAroundItInOneRun) {
  struct Cas {
    const char* nom;
    Rect clip;
    std::vector<std::string> attendu;
  };
  const Cas cas[] = {
      {"clip around the slur", Rect{0, 50, 1000, 950}, {"T 0 0 0", "F 0 0 0", "S 0 0 0"}},
      {"clip cutting the slur", Rect{0, 0, 1000, 250}, {"T 0 0 0", "S 0 0 0", "T 0 0 0", "F 0 0 0"}},
  };
  for (const Cas& c : cas) {
    PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
    p.Op(0x000D);
    p.BE(120);
    p.LongText(500, 100, "A");
    p.Op(0x0007);
    p.PtBE(3, 3);
    p.Line(420, 150, 500, 150);  // a stem, under the page's clip
    p.Op(0x0001);                // the slur's clip
    p.BE(10);
    p.RectBE(c.clip);
    p.Line(400, 200, 380, 300);
    p.Op(0x0001);  // the page's clip again
    p.BE(10);
    p.RectBE(Rect{0, 0, 1000, 1000});
    p.LongText(500, 300, "B");
    p.End();
    Handle pic = p.ToHandle();
    const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);
    DisposeHandle(pic);
    ASSERT_FALSE(pdf.empty()) << c.nom;
    int lettres = 0;
    EXPECT_EQ(PeinturesJointes(pdf, false, &lettres), c.attendu) << c.nom;
    EXPECT_EQ(lettres, 2) << c.nom;
  }
}

// A box erased under each fret number of a chord (or each tuplet figure)
// clears the lines behind its own figure only: boxes that touch none of the
// figures drawn before them are filled together before one run of figures,
// while a box over a figure drawn before it still hides that figure, whatever
// the size of the figures before.
TEST(PictContext, ErasedBoxesJoinWhileTheyCoverNoFigureDrawnBefore) {
  struct Pas {
    Rect efface;  // erased before the figure
    int16_t v, h;
    const char* figure;
    int16_t taille = 120;
  };
  struct Cas {
    const char* nom;
    std::vector<Pas> pas;
    std::vector<std::string> attendu;
  };
  const Rect r0{80, 190, 210, 300}, r1{230, 190, 360, 300}, r2{380, 190, 510, 300};
  const std::vector<Cas> cas = {
      {"a chord down four strings",
       {{r0, 200, 200, "1"}, {r1, 350, 200, "3"}, {r2, 500, 200, "0"}, {Rect{530, 190, 660, 300}, 650, 200, "12"}},
       {"F 1 1 1", "T 0 0 0"}},
      {"figures side by side", {{r0, 200, 200, "5"}, {Rect{80, 400, 210, 510}, 200, 410, "7"}}, {"F 1 1 1", "T 0 0 0"}},
      // The next chord's boxes fall between the strings of the chord before,
      // inside the span of all its figures, yet on none of them.
      {"two chords down three strings",
       {{r0, 200, 200, "0"},
        {r1, 350, 200, "2"},
        {r2, 500, 200, "2"},
        {Rect{80, 390, 210, 500}, 200, 400, "0"},
        {Rect{230, 390, 360, 500}, 350, 400, "3"},
        {Rect{380, 390, 510, 500}, 500, 400, "5"}},
       {"F 1 1 1", "T 0 0 0"}},
      {"a box over the figure before it",
       {{r0, 200, 200, "1"}, {Rect{80, 180, 210, 320}, 200, 210, "2"}},
       {"F 1 1 1", "T 0 0 0", "F 1 1 1", "T 0 0 0"}},
      {"a box over the first of two figures",
       {{r0, 200, 200, "1"}, {r1, 350, 200, "3"}, {Rect{150, 180, 260, 320}, 500, 200, "4"}},
       {"F 1 1 1", "T 0 0 0", "F 1 1 1", "T 0 0 0"}},
      // The second box stands clear of the small figure; the last covers the
      // top of the large one, where the small one would not reach.
      {"a box over a large figure after a small one",
       {{Rect{800, 800, 900, 900}, 200, 100, "8", 40},
        {Rect{800, 600, 900, 700}, 500, 200, "8", 240},
        {Rect{380, 200, 450, 340}, 700, 600, "", 240}},
       {"F 1 1 1", "T 0 0 0", "F 1 1 1"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
    int16_t taille = 0;
    int figures = 0;
    for (const Pas& s : c.pas) {
      if (s.taille != taille) {
        p.Op(0x000D);
        p.BE(uint16_t(s.taille));
        taille = s.taille;
      }
      p.RectOp(0x0032, s.efface);
      p.LongText(s.v, s.h, s.figure);
      figures += int(std::strlen(s.figure));
    }
    p.End();
    Handle pic = p.ToHandle();
    const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);
    DisposeHandle(pic);
    ASSERT_FALSE(pdf.empty());
    // Consecutive paintings of one kind and colour counted as one.
    int lettres = 0;
    EXPECT_EQ(PeinturesJointes(pdf, true, &lettres), c.attendu);
    EXPECT_EQ(lettres, figures);
  }
}

// A stem drawn between note heads of its ink no longer ends their run of
// glyphs, but what the page shows keeps the drawing order: a box erased after
// a stem still comes after the heads drawn before that stem, and before the
// heads drawn after it.
TEST(PictContext, ABoxErasedAfterAStemStaysAfterTheHeadsBeforeIt) {
  struct Cas {
    const char* nom;
    const char* ordre;  // h: a head, l: a stem, e: a box erased clear of everything
    std::vector<std::string> attendu;
  };
  const std::vector<Cas> cas = {
      {"head, stem, box, head", "hleh", {"T 0 0 0", "F 1 1 1", "T 0 0 0", "S 0 0 0"}},
      {"head, stem, head, box", "hlhe", {"T 0 0 0", "F 1 1 1", "T 0 0 0", "S 0 0 0"}},
      {"head, stem, head, stem, box", "hlhle", {"T 0 0 0", "F 1 1 1", "S 0 0 0"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
    p.Op(0x000D);
    p.BE(120);
    p.Op(0x0007);
    p.PtBE(5, 5);
    int16_t colonne = 0;
    int tetes = 0;
    for (const char* o = c.ordre; *o; o++, colonne++) {
      const int16_t h = int16_t(100 + 180 * colonne);
      if (*o == 'h') {
        p.LongText(300, h, "A");
        tetes++;
      } else if (*o == 'l') {
        p.Line(100, h, 900, h);
      } else {
        p.RectOp(0x0032, Rect{600, h, 700, int16_t(h + 100)});
      }
    }
    p.End();
    Handle pic = p.ToHandle();
    const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);
    DisposeHandle(pic);
    ASSERT_FALSE(pdf.empty());
    int lettres = 0;
    EXPECT_EQ(PeinturesJointes(pdf, false, &lettres), c.attendu);
    EXPECT_EQ(lettres, tetes);
  }
}

// The boxes erased under a chord's fret numbers reach the page as one fill
// of all of them (a page's writer keeps each fill it is given, and a long
// tablature erases thousands), and that fill still whitens every box whole,
// where two boxes overlap too: each box a rectangle of the path, filled by
// the winding rule, under which an overlap is no hole.
TEST(PictContext, AChordsErasedBoxesAreOneFillOfEveryBox) {
  PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
  p.Op(0x000D);
  p.BE(120);
  p.Op(0x0007);
  p.PtBE(5, 5);
  for (int16_t v = 200; v <= 500; v += 150) p.Line(v, 50, v, 950);  // three strings
  const std::vector<Rect> boxes = {{140, 190, 260, 300},
                                   {290, 190, 410, 300},
                                   {440, 190, 560, 300},
                                   {440, 280, 560, 390}};  // the last overlaps the one before
  const int16_t figures[][2] = {{250, 200}, {400, 200}, {550, 200}, {550, 300}};
  for (size_t i = 0; i < boxes.size(); i++) {
    p.RectOp(0x0032, boxes[i]);
    p.LongText(figures[i][0], figures[i][1], "7");
  }
  p.End();
  Handle pic = p.ToHandle();
  const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);
  DisposeHandle(pic);
  ASSERT_FALSE(pdf.empty());
  const std::string content = PdfContent(pdf);

  int lettres = 0;
  const std::vector<std::string> attendu = {"S 0 0 0", "F 1 1 1", "T 0 0 0"};
  EXPECT_EQ(PeinturesJointes(pdf, false, &lettres), attendu);
  EXPECT_EQ(lettres, int(boxes.size()));

  // The outlines of the path before the fill (each "re", or "m" and "l"
  // points closed by "h"), as rectangles in picture units (points from the
  // page's top left, ten units a point), and how it is filled.
  const size_t fill = content.find(" f");
  ASSERT_NE(fill, std::string::npos);
  const size_t debut = content.rfind(" rg", fill);
  ASSERT_NE(debut, std::string::npos);
  std::vector<std::vector<double>> contours;  // x, y pairs
  Operateurs(
      content,
      [&](const std::string& tok, const std::vector<double>& nums) {
        if (tok == "re" && nums.size() >= 4) {
          const double* n = nums.data() + nums.size() - 4;
          contours.push_back({n[0], n[1], n[0] + n[2], n[1] + n[3]});
        } else if (tok == "m" && nums.size() >= 2) {
          contours.push_back({nums[nums.size() - 2], nums.back()});
        } else if (tok == "l" && nums.size() >= 2 && !contours.empty()) {
          contours.back().insert(contours.back().end(), {nums[nums.size() - 2], nums.back()});
        }
      },
      debut + 3, fill);
  std::vector<Rect> vus;
  for (const std::vector<double>& c : contours) {
    if (c.size() < 4) continue;  // a lone move encloses nothing
    double l = c[0], t = c[1], r = c[0], b = c[1];
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
      l = std::min(l, c[k]);
      r = std::max(r, c[k]);
      t = std::min(t, c[k + 1]);
      b = std::max(b, c[k + 1]);
    }
    vus.push_back(Rect{int16_t(std::lround(t * 10)), int16_t(std::lround(l * 10)), int16_t(std::lround(b * 10)),
                       int16_t(std::lround(r * 10))});
  }
  ASSERT_EQ(vus.size(), boxes.size());
  for (size_t k = 0; k < boxes.size(); k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(vus[k].top, boxes[k].top);
    EXPECT_EQ(vus[k].left, boxes[k].left);
    EXPECT_EQ(vus[k].bottom, boxes[k].bottom);
    EXPECT_EQ(vus[k].right, boxes[k].right);
  }
  EXPECT_NE(content.compare(fill, 3, " f*"), 0);  // even-odd would leave the overlap unerased
}

// A tablature draws its fret numbers chord by chord, string by string, and
// the page's writer starts a text operator (and a buffer of its own) at
// every change of baseline: the figures of one string reach the page
// together, one operator a string, every figure still there.
TEST(PictContext, FretNumbersOfAStringShareOneTextOperator) {
  struct Cas {
    const char* nom;
    int cordes, accords;
  };
  const std::vector<Cas> cas = {{"a guitar's six strings, eight chords", 6, 8},
                                {"a bass's four strings, sixteen chords", 4, 16}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    PictBuilder p = PictBuilder::V2({0, 0, 1000, 1000});
    p.Op(0x000D);
    p.BE(120);
    for (int a = 0; a < c.accords; a++)
      for (int s = 0; s < c.cordes; s++) p.LongText(int16_t(150 + 100 * s), int16_t(100 + 50 * a), "7");
    p.End();
    Handle pic = p.ToHandle();
    const std::string pdf = DessineEnPdf(pic, Rect{0, 0, 1000, 1000}, 100, 0.1);
    DisposeHandle(pic);
    ASSERT_FALSE(pdf.empty());
    int operateurs = 0, lettres = 0;
    for (const std::string& e : Peintures(PdfContent(pdf))) {
      ASSERT_EQ(e[0], 'T');
      operateurs++;
      lettres += std::stoi(e.substr(1, e.find(' ') - 1));
    }
    EXPECT_EQ(lettres, c.cordes * c.accords);
    EXPECT_LE(operateurs, c.cordes);
  }
}
