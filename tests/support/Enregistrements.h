#pragma once
// Reading back the operations of a recorded picture, one per line as the
// picture dump lists them: the lines drawn and the texts written, at the
// absolute points that the relative opcodes leave to the pen.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PictDump.h"
#include "platform/Pictures.h"
#include "platform/QLRequest.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/TestPaths.h"

namespace tamrel_test {

// The operations of a document's first page as a preview records it, one per
// line; empty when the document does not load or the page is not recorded.
inline std::vector<std::string> OperationsPremierePage(const std::string& chemin) {
  std::vector<std::string> ops;
  // Measured with the music font a preview draws with, whatever test ran before.
  QLRequest requete;
  QLRequestInit(&requete, kQLRequestPreview, BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&requete, nullptr);
  Rect cadre{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(chemin.c_str(), &cadre, &pages, nullptr);
  if (!doc) return ops;
  Rect frame = cadre;
  PicHandle pic = CreatePictPage(doc, 1, pages, &frame);
  std::string listing;
  const bool lu = pic && PictDumpHandle(pic, listing);
  if (pic) KillPicture(pic);
  DisposeDocument(doc);
  if (!lu) return ops;
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) ops.push_back(l);
  return ops;
}

// Lines drawn, as absolute {x1, y1, x2, y2} whatever opcode recorded them.
inline std::vector<std::array<int, 4>> LignesEnregistrees(const std::vector<std::string>& ops) {
  std::vector<std::array<int, 4>> out;
  int pv = 0, ph = 0;
  auto ajoute = [&](int h1, int v1, int h2, int v2) {
    out.push_back({h1, v1, h2, v2});
    ph = h2;
    pv = v2;
  };
  for (const std::string& op : ops) {
    int v1, h1, v2, h2, dh, dv;
    if (std::sscanf(op.c_str(), "Line (%d,%d) (%d,%d)", &v1, &h1, &v2, &h2) == 4) ajoute(h1, v1, h2, v2);
    else if (std::sscanf(op.c_str(), "ShortLine (%d,%d) %d %d", &v1, &h1, &dh, &dv) == 4)
      ajoute(h1, v1, h1 + dh, v1 + dv);
    else if (std::sscanf(op.c_str(), "ShortLineFrom %d %d", &dh, &dv) == 2) ajoute(ph, pv, ph + dh, pv + dv);
    else if (std::sscanf(op.c_str(), "LineFrom (%d,%d)", &v2, &h2) == 2) ajoute(ph, pv, h2, v2);
  }
  return out;
}

// The y of the staff lines among the lines drawn, top down: the level lines
// at least half as long as the longest; strokes within `ecart` units of the
// line kept above are that line drawn twice.
inline std::vector<int> LignesDePortees(const std::vector<std::array<int, 4>>& lignes, int ecart) {
  int longueur = 0;
  for (const auto& l : lignes)
    if (l[1] == l[3]) longueur = std::max(longueur, std::abs(l[2] - l[0]));
  std::vector<int> ys;
  for (const auto& l : lignes)
    if (l[1] == l[3] && std::abs(l[2] - l[0]) * 2 >= longueur) ys.push_back(l[1]);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end(), [ecart](int a, int b) { return b - a <= ecart; }), ys.end());
  return ys;
}

// A text written, at its absolute origin.
struct TexteEnregistre {
  int h, v;
  std::string texte;
};

// The texts written, each at the origin its opcode gives or moves to.
inline std::vector<TexteEnregistre> TextesEnregistres(const std::vector<std::string>& ops) {
  std::vector<TexteEnregistre> out;
  int h = 0, v = 0;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    if (std::sscanf(op.c_str(), "LongText (%d,%d)", &a, &b) == 2) {
      v = a;
      h = b;
    } else if (std::sscanf(op.c_str(), "DHDVText %d %d", &a, &b) == 2) {
      h += a;
      v += b;
    } else if (std::sscanf(op.c_str(), "DHText %d", &a) == 1) {
      h += a;
    } else if (std::sscanf(op.c_str(), "DVText %d", &b) == 1) {
      v += b;
    } else {
      continue;
    }
    const size_t q = op.find('"');
    const size_t r = op.rfind('"');
    out.push_back({h, v, q != std::string::npos && r > q ? op.substr(q + 1, r - q - 1) : std::string()});
  }
  return out;
}

}  // namespace tamrel_test
