// Requests on threads of one process: each thread's requests see only their
// own state, so documents previewed side by side come out as they do one
// after the other, and what a thread set up is given back when it ends (the
// sanitizer build's leak check). Run under ThreadSanitizer too (scripts/build
// tsan), where any state two requests share without a lock is a reported race.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PluginFixtures.h"
#include "platform/QLRequest.h"
#include "plugin/GenerateurApercu.h"
#include "support/TestPaths.h"

using namespace tamrel_test;

namespace {

struct Sortie {
  int pages = 0;
  std::string pdf, png;
};

// One preview and one thumbnail of `fichier`, as a host thread makes them.
Sortie Apercoit(const std::string& fichier, const std::string& base) {
  Sortie s;
  QLRequest r;
  QLRequestInit(&r, kQLRequestPreview, BundlePath().c_str(), (base + ".pdf").c_str(), 0);
  GeneratePreviewForURL(nullptr, &r, ("file://" + fichier).c_str(), nullptr, nullptr);
  QLRequestEnd(&r);
  s.pages = r.pagesDrawn;
  QLRequest v;
  QLRequestInit(&v, kQLRequestThumbnail, BundlePath().c_str(), (base + ".png").c_str(), 96);
  GenerateThumbnailForURL(nullptr, &v, ("file://" + fichier).c_str(), nullptr, nullptr, QLSize{96.0, 96.0});
  QLRequestEnd(&v);
  s.pdf = SansDate(LitFichier(base + ".pdf"));
  s.png = LitFichier(base + ".png");
  return s;
}

std::vector<std::string> Documents() {
  std::string racine = DataPath("");
  racine = racine.substr(0, racine.rfind("/tests/"));
  // Every reader: native, ABC, MusicXML plain and compressed, tablature text.
  return {racine + "/examples/evening-round.qrv", racine + "/examples/hillside-waltz.abc",
          DataPath("musicxml/61a-Lyrics.xml"), DataPath("musicxml/90a-Compressed-MusicXML.mxl"),
          racine + "/examples/morning-steps.tab"};
}

// Each document alone on a fresh thread: the pages to expect.
std::vector<Sortie> UnParUn(const std::vector<std::string>& docs, const DossierTemp& dossier) {
  std::vector<Sortie> attendu(docs.size());
  for (size_t i = 0; i < docs.size(); i++)
    std::thread([&, i] { attendu[i] = Apercoit(docs[i], dossier.Chemin("seul" + std::to_string(i))); }).join();
  return attendu;
}

TEST(ApercuFils, TwoDifferentDocumentsOnTwoThreadsGiveTheirOwnPages) {
  DossierTemp dossier;
  const std::vector<std::string> docs = Documents();
  const std::vector<Sortie> attendu = UnParUn(docs, dossier);
  for (size_t i = 0; i < docs.size(); i++) ASSERT_GT(attendu[i].pages, 0) << docs[i];

  // Each document beside the next one, so that every reader meets another.
  for (size_t i = 0; i < docs.size(); i++) {
    const size_t j = (i + 1) % docs.size();
    Sortie a, b;
    std::thread ta([&] { a = Apercoit(docs[i], dossier.Chemin("a" + std::to_string(i))); });
    std::thread tb([&] { b = Apercoit(docs[j], dossier.Chemin("b" + std::to_string(i))); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.pages, attendu[i].pages) << docs[i];
    EXPECT_EQ(a.pdf, attendu[i].pdf) << docs[i] << " beside " << docs[j];
    EXPECT_EQ(a.png, attendu[i].png) << docs[i] << " beside " << docs[j];
    EXPECT_EQ(b.pdf, attendu[j].pdf) << docs[j] << " beside " << docs[i];
    EXPECT_EQ(b.png, attendu[j].png) << docs[j] << " beside " << docs[i];
  }
}

// A thread that runs one request after another, beside threads that do the
// same with other documents: no request inherits its thread's last one.
TEST(ApercuFils, ThreadsRunningRequestsInTurnGiveTheSamePages) {
  DossierTemp dossier;
  const std::vector<std::string> docs = Documents();
  const std::vector<Sortie> attendu = UnParUn(docs, dossier);
  std::vector<std::vector<Sortie>> obtenu(docs.size());
  std::vector<std::thread> fils;
  for (size_t t = 0; t < docs.size(); t++) {
    fils.emplace_back([&, t] {
      for (size_t k = 0; k < docs.size(); k++) {
        const size_t d = (t + k) % docs.size();
        obtenu[t].push_back(Apercoit(docs[d], dossier.Chemin("f" + std::to_string(t) + "-" + std::to_string(k))));
      }
    });
  }
  for (std::thread& f : fils) f.join();
  for (size_t t = 0; t < docs.size(); t++) {
    for (size_t k = 0; k < docs.size(); k++) {
      const size_t d = (t + k) % docs.size();
      EXPECT_EQ(obtenu[t][k].pdf, attendu[d].pdf) << docs[d] << " on thread " << t << ", request " << k;
      EXPECT_EQ(obtenu[t][k].png, attendu[d].png) << docs[d] << " on thread " << t << ", request " << k;
    }
  }
}

}  // namespace
