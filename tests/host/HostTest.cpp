#include <cairo.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/PluginFixtures.h"
#include "support/TestPaths.h"

namespace {

struct HostRun {
  int status;
  std::string out;
};

HostRun RunHost(const std::string& args) {
  std::string cmd = tamrel_test::HostPath() + " " + args + " 2>&1";
  HostRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The page checks read the PDF back with poppler's tools, which
// scripts/install-deps installs: a machine without them fails the check
// instead of passing it unseen.
bool OutilPresent(const char* outil) { return std::system((std::string(outil) + " -v >/dev/null 2>&1").c_str()) == 0; }
#define EXIGE_OUTIL(outil) ASSERT_TRUE(OutilPresent(outil)) << outil << " is missing: run bash scripts/install-deps"

}  // namespace

TEST(Host, VersionFindsThePlugInBundle) {
  HostRun r = RunHost("--version");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("tamrel-ql " TAMREL_VERSION), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TamrelQL.qlgenerator/TamrelQL.so"), std::string::npos) << r.out;
}

TEST(Host, BadArgumentsExitWithTwo) {
  EXPECT_EQ(RunHost("").status, 2);
  EXPECT_EQ(RunHost("frobnicate x").status, 2);
  EXPECT_EQ(RunHost("--bundle").status, 2);
  EXPECT_EQ(RunHost("--help").status, 0);
}

TEST(Host, MissingBundleIsReported) {
  HostRun r = RunHost("--bundle /nonexistent --version");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not loaded"), std::string::npos);
}

// One copy of each library in the process, the text shaper's included: the
// loader names every object it maps once; none is mapped under two names, and
// where the host carries the drawing library and the C++ runtime no shared
// copy of either joins it.
TEST(Host, EachLibraryIsInTheProcessOnce) {
  const std::string sortie = std::string("/tmp/tamrel-host-") + std::to_string(getpid()) + "-libs.pdf";
  // Words outside plain ASCII: the shaper is opened. The loader's report of
  // each object it maps goes to stderr; the host's own output is dropped.
  const std::string cmd = "LD_DEBUG=files " + tamrel_test::HostPath() + " preview " +
                          tamrel_test::DataPath("pages/probes/lyric_equals.xml") + " -o " + sortie +
                          " 2>&1 >/dev/null | grep 'generating link map'";
  HostRun r{-1, {}};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.out += buf;
    pclose(p);
  }
  std::remove(sortie.c_str());
  std::vector<std::string> noms;
  size_t i = 0;
  while ((i = r.out.find("file=", i)) != std::string::npos) {
    i += 5;
    std::string nom = r.out.substr(i, r.out.find_first_of(" \n", i) - i);
    nom = nom.substr(nom.rfind('/') + 1);
    noms.push_back(nom.substr(0, nom.find(".so")));  // libz.so.1 and libz.so.1.2.13: one library
  }
  ASSERT_FALSE(noms.empty()) << r.out;
  auto charge = [&](const char* nom) { return std::find(noms.begin(), noms.end(), nom) != noms.end(); };
  EXPECT_TRUE(charge("libharfbuzz")) << "the file no longer opens the shaper";
  EXPECT_TRUE(charge("libfreetype"));
  std::vector<std::string> tries = noms;
  std::sort(tries.begin(), tries.end());
  EXPECT_EQ(std::adjacent_find(tries.begin(), tries.end()), tries.end()) << r.out;
#ifdef TAMREL_DRAWING_IN_HOST
  EXPECT_FALSE(charge("libcairo")) << r.out;
  EXPECT_FALSE(charge("libpixman-1")) << r.out;
  EXPECT_FALSE(charge("libX11")) << r.out;
#else
  EXPECT_TRUE(charge("libcairo")) << r.out;
#endif
#ifdef TAMREL_RUNTIME_IN_HOST
  EXPECT_FALSE(charge("libstdc++")) << r.out;
#endif
}

namespace {

std::string TempFile(const char* name, const std::string& content) {
  std::string p = std::string("/tmp/tamrel-host-") + std::to_string(getpid()) + "-" + name;
  FILE* f = fopen(p.c_str(), "wb");
  if (f) {
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  return p;
}

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

// A file no reader recognises: exit 1, one line saying why, no output left.
TEST(Host, RandomBinaryIsNotPreviewedWithAOneLineReason) {
  std::string bytes;
  uint32_t x = 2463534242u;
  for (int i = 0; i < 4096; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes.push_back(char(x));
  }
  const std::string in = TempFile("noise.bin", bytes);
  const std::string out = in + ".pdf";
  HostRun r = RunHost("preview " + in + " -o " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out), 1) << r.out;
  EXPECT_NE(r.out.find("not previewed: "), std::string::npos) << r.out;
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  HostRun t = RunHost("thumbnail " + in + " -o " + in + ".png -s 64");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(Lines(t.out), 1) << t.out;
  HostRun missing = RunHost("preview /nonexistent/file.abc -o /tmp/x.pdf");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Lines(missing.out), 1) << missing.out;
  unlink(in.c_str());
}

TEST(Host, RequestArgumentsAreChecked) {
  const std::string in = TempFile("args.abc", "X:1\n");
  for (const std::string& a : {std::string("preview ") + in, std::string("preview -o /tmp/x.pdf"),
                               "thumbnail " + in + " -o /tmp/x.png -s 0", "thumbnail " + in + " -o /tmp/x.png -s big",
                               "preview " + in + " " + in + " -o /tmp/x.pdf", "preview " + in + " -o /tmp/x.pdf -s 64"})
    EXPECT_EQ(RunHost(a).status, 2) << a;
  unlink(in.c_str());
}

// With --trace the plug-in's own log lines reach stderr.
TEST(Host, TraceShowsThePlugInLog) {
  const std::string in = TempFile("trace.dat", "nothing");
  HostRun r = RunHost("--trace preview " + in + " -o " + in + ".pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("TamrelQL :GeneratePreviewForURL"), std::string::npos) << r.out;
  unlink(in.c_str());
}

// A bundled example whose importer is built goes the whole way: loaded by the
// plug-in, one page recorded, written at the paper's size plus the
// single-picture margins; the thumbnail fits the size asked.
TEST(Host, BundledMusicXMLExampleIsPreviewed) {
  std::string racine = tamrel_test::DataPath("");
  racine = racine.substr(0, racine.rfind("/tests/"));
  const std::string in = racine + "/examples/lantern-song.musicxml";
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-lantern.pdf";
  const std::string png = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-lantern.png";
  HostRun r = RunHost("preview " + in + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  FILE* f = fopen(pdf.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  const std::vector<tamrel_test::BoitePDF> boxes = tamrel_test::BoitesPDF(bytes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_GT(boxes[0].w, 595.0);
  EXPECT_LT(boxes[0].w, 620.0);
  EXPECT_GT(boxes[0].h, 842.0);
  EXPECT_LT(boxes[0].h, 870.0);
  EXPECT_EQ(RunHost("thumbnail " + in + " -o " + png + " -s 128").status, 0);
  unsigned char head[24] = {};
  f = fopen(png.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fread(head, 1, sizeof head, f), sizeof head);
  fclose(f);
  const uint32_t height = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
  EXPECT_EQ(height, 128u);

  // The page shows the song, not a blank sheet: a larger thumbnail holds a
  // staff (five rows of ink across most of the page) with the title's ink
  // above it.
  ASSERT_EQ(RunHost("thumbnail " + in + " -o " + png + " -s 800").status, 0);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  auto sombre = [&](int x, int y) {
    const uint32_t v = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                          y * cairo_image_surface_get_stride(s) + x * 4);
    return (v >> 24) > 128 && ((v >> 16) & 0xFF) < 240 && ((v >> 8) & 0xFF) < 240 && (v & 0xFF) < 240;
  };
  int lignes = 0, premiereLigne = -1, encreAuDessus = 0;
  for (int y = 0; y < h; y++) {
    int n = 0;
    for (int x = 0; x < w; x++) n += sombre(x, y);
    if (n > w / 2) {
      lignes++;
      if (premiereLigne < 0) premiereLigne = y;
    }
  }
  for (int y = 0; y < premiereLigne; y++)
    for (int x = 0; x < w; x++) encreAuDessus += sombre(x, y);
  cairo_surface_destroy(s);
  EXPECT_GE(lignes, 5);
  EXPECT_GT(encreAuDessus, 50);
  unlink(pdf.c_str());
  unlink(png.c_str());
}

// Ended by a signal while the output is being written (a closed terminal,
// Ctrl-C, a kill): the hidden temporary file beside the output goes too, the
// output is not created, and the process ends by that signal. The signal is
// sent once the temporary file exists; a machine that writes the whole
// preview before the file is seen cannot show the fault.
TEST(Host, SignalDuringTheWriteLeavesNoTemporaryFile) {
  std::string abc = "X:1\nT:Many pages\nM:4/4\nL:1/4\nK:C\n";
  for (int i = 0; i < 400; i++) abc += "CDEF|GABc|cBAG|FEDC|\n";
  const std::string in = TempFile("signal.abc", abc);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    char modele[] = "/tmp/tamrel-host-signal-XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    const std::string dossier = modele, out = dossier + "/out.pdf";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stderr)) _exit(126);
      execl(tamrel_test::HostPath().c_str(), "tamrel-ql", "--time-limit", "0", "preview", in.c_str(), "-o", out.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    bool vu = false;
    int status = 0;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      bool cache = false;
      if (DIR* d = opendir(dossier.c_str())) {
        while (dirent* e = readdir(d)) cache |= std::strncmp(e->d_name, ".tamrel-ql-", 11) == 0;
        closedir(d);
      }
      if (cache) {
        vu = true;
        kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        break;
      }
      usleep(200);
    }
    std::vector<std::string> restes;
    if (DIR* d = opendir(dossier.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) restes.push_back(e->d_name);
      closedir(d);
    }
    for (const std::string& r : restes) unlink((dossier + "/" + r).c_str());
    rmdir(dossier.c_str());
    if (!vu) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      continue;
    }
    EXPECT_TRUE(restes.empty()) << restes.front();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  }
  unlink(in.c_str());
}

namespace {

// Words of a PDF with their boxes, read back by pdftotext (empty without it).
struct MotPDF {
  std::string texte;
  double hauteur;
  double gauche, droite;
  double haut = 0;  // top of the box
};
// Page 0: every page.
std::vector<MotPDF> MotsPDF(const std::string& pdf, int page = 0) {
  std::vector<MotPDF> mots;
  const std::string pages = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
  FILE* p = popen(("pdftotext -bbox " + pages + pdf + " - 2>/dev/null").c_str(), "r");
  if (!p) return mots;
  char ligne[1024];
  while (fgets(ligne, sizeof ligne, p)) {
    double x0, y0, x1, y1;
    char mot[512] = "";
    const int n = std::sscanf(ligne, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &x0, &y0,
                              &x1, &y1, mot);
    if (n == 5 || (n == 4 && std::strstr(ligne, "\"></word>")))
      mots.push_back({n == 5 ? mot : "", y1 - y0, x0, x1, y0});
  }
  pclose(p);
  return mots;
}

// The first word of the page that reads t, or null.
const MotPDF* Trouve(const std::vector<MotPDF>& mots, const std::string& t) {
  for (const MotPDF& m : mots)
    if (m.texte == t) return &m;
  return nullptr;
}

// The words of the preview of file `in`, the host's status and output (the
// PDF, named after `nom`, is removed once read).
struct ApercuLu {
  int status;
  std::string out;
  std::vector<MotPDF> mots;
};
ApercuLu MotsApercu(const std::string& in, const std::string& nom) {
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-" + nom + ".pdf";
  const HostRun r = RunHost("preview " + in + " -o " + pdf);
  ApercuLu a{r.status, r.out, r.status == 0 ? MotsPDF(pdf) : std::vector<MotPDF>{}};
  unlink(pdf.c_str());
  return a;
}

}  // namespace

// A file that numbers its own pages (a credit with the page's number on each
// page after the first) numbers ours: every page from its first numbered one
// shows its own number where the file put it, and a number alone never makes
// a page (two pages of music here, numbered up to four by the file).
TEST(Host, TheFilesPageNumbersNumberOurPagesAndMakeNone) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  const std::string in = tamrel_test::DataPath("musicxml/page-numbers.musicxml");
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-pages.pdf";
  HostRun r = RunHost("preview " + in + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<MotPDF> page1 = MotsPDF(pdf, 1), page2 = MotsPDF(pdf, 2), page3 = MotsPDF(pdf, 3);
  unlink(pdf.c_str());
  EXPECT_NE(Trouve(page1, "Numbered"), nullptr);
  EXPECT_EQ(Trouve(page1, "1"), nullptr);
  const MotPDF* deux = Trouve(page2, "2");
  ASSERT_NE(deux, nullptr);
  EXPECT_LT(deux->haut, 72.0);     // at the top of the page
  EXPECT_LT(deux->gauche, 144.0);  // on the left, as the file put page 2's
  EXPECT_TRUE(page3.empty());      // no third page
}

TEST(Host, WordsTempoRehearsalAndRightsArePrintedLegibly) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/marks-words-tempo.musicxml");
  const ApercuLu apercu = MotsApercu(in, "words");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  auto trouve = [&](const std::string& t) { return Trouve(mots, t); };
  // The tempo word beside its metronome, the free words, the rehearsal mark
  // and the file's rights notice, each at a readable size (a 12-point word
  // is no speck: before, some shrank below 1 point).
  for (const char* t : {"Presto", "Andante", "dolce", "A", "Copyright", "Roe"}) {
    SCOPED_TRACE(t);
    const MotPDF* m = trouve(t);
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->hauteur, 4.5);
  }
  // A tempo word drawn as large as the file asks (12 points: before, the
  // mark's words took one small style whatever the file said).
  EXPECT_GT(trouve("Presto")->hauteur, 11.0);
  // The rehearsal mark at the tempo mark's beat stands above it, not on it.
  // (The boxes hold each font's whole ascent and descent: a point and a half of
  // them may meet.)
  EXPECT_LE(trouve("A")->haut + trouve("A")->hauteur, trouve("Presto")->haut + 1.5);
  // "(♩ = 60)": the closing bracket hugs the number.
  const MotPDF* soixante = nullptr;
  for (const MotPDF& m : mots)
    if (m.texte.rfind("60", 0) == 0) soixante = &m;
  ASSERT_NE(soixante, nullptr);
  if (soixante->texte != "60)") {
    const MotPDF* apres60 = nullptr;
    for (const MotPDF& m : mots)
      if (m.texte == ")" && m.gauche >= soixante->droite && (!apres60 || m.gauche < apres60->gauche)) apres60 = &m;
    ASSERT_NE(apres60, nullptr);
    EXPECT_LT(apres60->gauche - soixante->droite, 1.5);
  }
  // The footer holds no stand-in name.
  for (const MotPDF& m : mots) EXPECT_EQ(m.texte.find("name&gt;"), std::string::npos) << m.texte;
  // A metronome of note = note in parentheses: "(", a note figure, "=",
  // another figure, ")" in a row; no number (it drew "= 1").
  const MotPDF* ouvre = trouve("(");
  const MotPDF* ferme = trouve(")");
  ASSERT_TRUE(ouvre && ferme);
  const MotPDF* egal = nullptr;
  for (const MotPDF& m : mots)
    if (m.texte == "=" && m.gauche > ouvre->droite && m.droite < ferme->gauche) egal = &m;
  ASSERT_NE(egal, nullptr);
  int32_t avant = 0, apres = 0;
  for (const MotPDF& m : mots) {
    const bool entre = std::abs(m.gauche - egal->gauche) < 20 && m.gauche > ouvre->gauche && m.droite < ferme->droite;
    if (!entre) continue;
    EXPECT_TRUE(m.texte.find_first_of("0123456789") == std::string::npos) << m.texte;
    // A music-font glyph reads back as no text or a character outside ASCII.
    const bool glyphe = m.texte.empty() || uint8_t(m.texte[0]) >= 0x80 || uint8_t(m.texte[0]) < 0x20;
    if (glyphe && m.droite <= egal->gauche) avant++;
    if (glyphe && m.gauche >= egal->droite) apres++;
  }
  EXPECT_GE(avant, 1);
  EXPECT_GE(apres, 1);
}

// Words written after a measure's last note, or moved to its end by their
// offset, stand in that measure before its bar line: between its last note
// and the next measure's first (each note has its syllable under it), never
// at or past the next measure's first note. Words at a measure's start stay
// at its first note.
TEST(Host, WordsAtTheEndOfAMeasureStayInIt) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/words-bar-end.musicxml");
  const ApercuLu apercu = MotsApercu(in, "bar-end");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  auto trouve = [&](const std::string& t) { return Trouve(mots, t); };
  auto centre = [](const MotPDF* m) { return (m->gauche + m->droite) / 2; };
  const struct {
    const char* mots;
    const char* derniere;  // the syllable of the measure's last note
    const char* suivante;  // the syllable of the next measure's first note
  } kCas[] = {{"rit.", "four", "five"}, {"dolce", "eight", "nine"}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.mots);
    const MotPDF *m = trouve(c.mots), *derniere = trouve(c.derniere), *suivante = trouve(c.suivante);
    ASSERT_TRUE(m && derniere && suivante);
    EXPECT_GT(m->droite, centre(derniere));
    EXPECT_LT(m->droite, centre(suivante) - 2.0);
  }
  const MotPDF *a = trouve("a"), *neuf = trouve("nine");
  ASSERT_TRUE(a && neuf);
  EXPECT_NEAR(a->gauche, centre(neuf), 6.0);
}

// Long lyric syllables under eighth notes, long chord names over quarter
// notes and long directions under eighth notes take the room they need: each one is its own word on the page, in
// the order sung, clear of its neighbours on its row, and the syllables of a
// hyphenated word leave room for the hyphen. Before, bars sized from their
// notes alone ran them into each other ("Marvellous" over "Extraordinary").
TEST(Host, LyricsChordNamesAndWordsDoNotRunIntoEachOther) {
  EXIGE_OUTIL("pdftotext");
  const struct {
    const char* rangee;
    const char* fichier;
    std::vector<const char*> textes;  // in the order of the music
    double air;                       // least gap between neighbours, points
  } kCas[] = {
      {"word with hyphens", "crowded-lyrics-chords", {"Won", "der", "ful"}, 4.0},
      {"words", "crowded-lyrics-chords", {"ful", "Marvellous", "Extraordinary", "Tremendously", "Un"}, 1.0},
      {"word across a bar", "crowded-lyrics-chords", {"Un", "be"}, 4.0},
      {"words of bar 2",
       "crowded-lyrics-chords",
       {"ble", "Magnificent", "Splendiferous", "Glorious", "Astonishing", "End"},
       1.0},
      // A name's sharp is a sign of the music font: its letters read as two
      // words, one each side of it.
      {"chord names of bar 1", "crowded-lyrics-chords", {"C9add", "11add13", "DmM7add", "11", "Em9add"}, 1.0},
      {"chord names of bar 2", "crowded-lyrics-chords", {"G9add", "11add13", "AmM7add", "11", "Bm9add"}, 1.0},
      {"directions at one height",
       "crowded-words",
       {"Tranquillo", "Espressivo", "Sostenuto", "Leggierissimo", "Appassionato", "Scherzando", "Maestoso"},
       1.0},
      // Dynamics written as words are measured as their words.
      {"typed dynamics",
       "crowded-dynamics",
       {"subito", "sempre", "morendo", "perdendosi", "smorzando", "calando", "niente", "espirando"},
       1.0},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.rangee);
    const std::string in = tamrel_test::DataPath(std::string("musicxml/") + c.fichier + ".musicxml");
    const ApercuLu apercu = MotsApercu(in, "crowded");
    ASSERT_EQ(apercu.status, 0) << apercu.out;
    const std::vector<MotPDF>& mots = apercu.mots;
    auto trouve = [&](const std::string& t) { return Trouve(mots, t); };
    // The next text: the first such word after the one before on its row,
    // else the first anywhere (a word can open the next system).
    auto suivant = [&](const MotPDF* avant, const std::string& t) -> const MotPDF* {
      for (const MotPDF& m : mots)
        if (m.texte == t && std::abs(m.haut - avant->haut) <= 1.0 && m.gauche >= avant->droite) return &m;
      return trouve(t);
    };
    const MotPDF* a = trouve(c.textes[0]);
    ASSERT_TRUE(a) << c.textes[0];
    for (size_t k = 0; k + 1 < c.textes.size(); k++) {
      const MotPDF* b = suivant(a, c.textes[k + 1]);
      ASSERT_TRUE(b) << c.textes[k + 1];
      // Neighbours on one row of one system (a word can open the next system).
      if (std::abs(a->haut - b->haut) <= 1.0) {
        EXPECT_GE(b->gauche - a->droite, c.air) << c.textes[k] << " / " << c.textes[k + 1];
      }
      a = b;
    }
  }
}

// A song's words and marks never fall on its rows of text: the words and the
// rehearsal mark under the staff stand below the two verses (the fixture
// places "poco rit." at the height of the second verse, the others where
// the lyrics are), the tempo mark over it above the chord names.
TEST(Host, WordsOverAndUnderTheStaffStayOffTheLyricsAndChordNames) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/song-marks-below.musicxml");
  const ApercuLu apercu = MotsApercu(in, "song");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  const struct {
    std::vector<const char*> marques;
    std::vector<const char*> rangees;
  } kCas[] = {
      {{"A", "dolce", "poco", "rit."}, {"runs", "bright", "slow", "morn", "ly", "ing", "home", "light"}},
      {{"Andante"}, {"F", "C7"}},
  };
  for (const auto& c : kCas)
    for (const char* t : c.marques) {
      SCOPED_TRACE(t);
      const MotPDF* m = Trouve(mots, t);
      ASSERT_NE(m, nullptr);
      for (const char* s : c.rangees) {
        const MotPDF* y = Trouve(mots, s);
        ASSERT_NE(y, nullptr) << s;
        const bool croise = m->gauche < y->droite && y->gauche < m->droite && m->haut < y->haut + y->hauteur &&
                            y->haut < m->haut + m->hauteur;
        EXPECT_FALSE(croise) << s;
      }
    }
}

namespace {

// Page 1 of a PDF as grey pixels, rasterized by pdftoppm at `dpi` (empty
// without it).
struct PageGrise {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  bool Sombre(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && px[size_t(y) * w + x] < 160; }
};
PageGrise RasterisePDF(const std::string& pdf, int dpi) {
  PageGrise page;
  FILE* p = popen(("pdftoppm -gray -f 1 -l 1 -r " + std::to_string(dpi) + " " + pdf + " 2>/dev/null").c_str(), "r");
  if (!p) return page;
  int maxval = 0;
  if (std::fscanf(p, "P5 %d %d %d", &page.w, &page.h, &maxval) == 3 && page.w > 0 && page.h > 0 && page.w < 20000 &&
      page.h < 20000) {
    std::fgetc(p);
    page.px.resize(size_t(page.w) * page.h);
    if (std::fread(page.px.data(), 1, page.px.size(), p) != page.px.size()) page.px.clear();
  }
  pclose(p);
  if (page.px.empty()) page.w = page.h = 0;
  return page;
}

// The staves of a page: runs of five long horizontal lines ending at the
// same x. Each gives its top and bottom line and its right end.
struct PorteeVue {
  int haut, bas, fin;
};
std::vector<PorteeVue> PorteesVues(const PageGrise& page) {
  std::vector<PorteeVue> portees;
  std::vector<std::pair<int, int>> lignes;  // y, right end of the line
  for (int y = 0; y < page.h; y++) {
    int debut = -1, meilleur = 0, fin = 0;
    for (int x = 0; x <= page.w; x++) {
      if (x < page.w && page.Sombre(x, y)) {
        if (debut < 0) debut = x;
      } else if (debut >= 0) {
        if (x - debut > meilleur) meilleur = x - debut, fin = x;
        debut = -1;
      }
    }
    if (meilleur > page.w / 10) lignes.push_back({y, fin});
  }
  std::vector<std::pair<int, int>> groupe;
  auto ferme = [&] {
    int fin = 0;
    for (const auto& l : groupe) fin = std::max(fin, l.second);
    if (groupe.size() >= 5) portees.push_back({groupe.front().first, groupe.back().first, fin});
    groupe.clear();
  };
  for (const auto& l : lignes) {
    if (!groupe.empty() &&
        (l.first - groupe.back().first > page.h / 40 || std::abs(l.second - groupe.back().second) > 3))
      ferme();
    groupe.push_back(l);
  }
  ferme();
  return portees;
}

}  // namespace

// Marks, words and lyrics at one beat, as a reader sees them: a tempo word
// and a metronome mark the file sets at one height (two directions) do not
// print on each other, nor does the rehearsal mark on the tempo words of
// its bar; a hyphen stands between two syllables of a word sung on close
// eighths; the rows of two verses keep air between them; an equals sign of
// the words stays an equals sign, not a hyphen.
TEST(Host, MarksWordsAndLyricsAtOneBeatStayLegible) {
  EXIGE_OUTIL("pdftotext");
  EXIGE_OUTIL("pdftoppm");
  const std::string in = tamrel_test::DataPath("musicxml/marks-at-one-beat.musicxml");
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-one-beat.pdf";
  const HostRun r = RunHost("preview " + in + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<MotPDF> mots = MotsPDF(pdf);
  constexpr int kDpi = 300;
  const PageGrise page = RasterisePDF(pdf, kDpi);
  unlink(pdf.c_str());
  const auto croise = [](const MotPDF& a, const MotPDF& b) {
    return a.gauche < b.droite && b.gauche < a.droite && a.haut < b.haut + b.hauteur && b.haut < a.haut + a.hauteur;
  };
  const struct {
    const char* a;
    const char* b;
  } kPaires[] = {{"Not", "72"},  {"fast", "72"}, {"fast", "="},   {"Not", "="},
                 {"A", "Tempo"}, {"A", "di"},    {"A", "Marcia"}, {"Tempo", "108"}};
  for (const auto& p : kPaires) {
    const MotPDF *a = Trouve(mots, p.a), *b = Trouve(mots, p.b);
    ASSERT_TRUE(a && b) << p.a << " / " << p.b;
    EXPECT_FALSE(croise(*a, *b)) << p.a << " / " << p.b;
  }
  // The hyphen: ink between "Sor" and "gen", at the height of the letters'
  // middle, away from both words.
  const MotPDF *sor = Trouve(mots, "Sor"), *gen = Trouve(mots, "gen");
  ASSERT_TRUE(sor && gen);
  ASSERT_GT(page.w, 0);
  const double px = kDpi / 72.0;
  bool trait = false;
  for (int x = int((sor->droite + 0.5) * px); x < int((gen->gauche - 0.5) * px); x++)
    for (int y = int((sor->haut + sor->hauteur * 0.35) * px); y < int((sor->haut + sor->hauteur * 0.8) * px); y++)
      trait = trait || page.Sombre(x, y);
  EXPECT_TRUE(trait) << "no hyphen between Sor and gen";
  // Verse 2 under verse 1: a tenth of the line's height at least between
  // the boxes of their letters.
  const MotPDF* was = Trouve(mots, "Was");
  ASSERT_TRUE(was);
  EXPECT_GE(was->haut - (sor->haut + sor->hauteur), 0.1 * sor->hauteur);
  EXPECT_TRUE(Trouve(mots,
                     "a\xEA\x9E\x8A"
                     "b"))
      << "the equals sign of a=b";
  EXPECT_FALSE(Trouve(mots, "a-b"));
}

// A metronome mark alone stands where the file sets it, as its words would:
// at its height (taken for its top, it hung onto the first notes), its
// figures the size of words of its size (not a third smaller).
TEST(Host, AMetronomeMarkStandsAtItsHeightInItsSize) {
  EXIGE_OUTIL("pdftotext");
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>P"
      "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1"
      "</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
      "</attributes><direction placement=\"above\"><direction-type><words default-y=\"30\" font-size=\"12\">Hxg"
      "</words></direction-type></direction><note><pitch><step>C</step><octave>5</octave></pitch><duration>2"
      "</duration><type>half</type></note><direction placement=\"above\"><direction-type><metronome "
      "default-y=\"30\" font-size=\"12\"><beat-unit>quarter</beat-unit><per-minute>72</per-minute></metronome>"
      "</direction-type><sound tempo=\"72\"/></direction><note><pitch><step>C</step><octave>5</octave></pitch>"
      "<duration>2</duration><type>half</type></note></measure></part></score-partwise>";
  const std::string in = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-metronome.xml";
  FILE* f = std::fopen(in.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(xml.c_str(), f);
  std::fclose(f);
  const ApercuLu apercu = MotsApercu(in, "metronome");
  unlink(in.c_str());
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const MotPDF *mots = Trouve(apercu.mots, "Hxg"), *nombre = Trouve(apercu.mots, "72");
  ASSERT_TRUE(mots && nombre);
  EXPECT_NEAR(nombre->hauteur, mots->hauteur, 0.5);
  // Its figures no lower than the words, and not a line over them.
  const double basNombre = nombre->haut + nombre->hauteur, basMots = mots->haut + mots->hauteur;
  EXPECT_LE(basNombre, basMots + 0.5);
  EXPECT_GE(basNombre, basMots - mots->hauteur);
}

// Words that change the tempo over a system (a tempo mark without its note)
// take the room their letters need, not the mark's box: under the file's own
// system distance (5 spaces), the second system stands where it stands
// without them, or at most 0.4 space lower (the letters keep their air under
// the first system's stems), with and without a letter hanging under the
// line. Before, the box pushed the system half a space down.
TEST(Host, TempoWordsOverASystemTakeTheRoomOfTheirLetters) {
  EXIGE_OUTIL("pdftoppm");
  const auto partition = [](const std::string& direction) {
    std::string notes;
    for (int i = 0; i < 4; i++)
      notes += "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
    return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><defaults><scaling><millimeters>7.05</millimeters>"
           "<tenths>40</tenths></scaling></defaults><part-list><score-part id=\"P1\"><part-name>Voice</part-name>"
           "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
           "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
           "</attributes>" +
           notes +
           "</measure><measure number=\"2\"><print new-system=\"yes\"><system-layout><system-distance>50"
           "</system-distance></system-layout></print>" +
           direction + notes + "</measure></part></score-partwise>";
  };
  const auto mots = [](const char* texte) {
    return std::string(
               "<direction placement=\"above\"><direction-type><words default-y=\"10\" font-style=\"italic\" "
               "font-size=\"12\">") +
           texte + "</words></direction-type><sound tempo=\"100\"/></direction>";
  };
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-letters.pdf";
  const auto portees = [&](const std::string& xml) {
    const std::string in = TempFile("letters.musicxml", xml);
    const HostRun r = RunHost("preview " + in + " -o " + pdf);
    unlink(in.c_str());
    EXPECT_EQ(r.status, 0) << r.out;
    return PorteesVues(RasterisePDF(pdf, 200));
  };
  const std::vector<PorteeVue> seules = portees(partition(""));
  ASSERT_EQ(seules.size(), 2u);
  const double espace = (seules[0].bas - seules[0].haut) / 4.0;
  for (const char* texte : {"accel.", "tempo primo", "rit."}) {
    SCOPED_TRACE(texte);
    const std::vector<PorteeVue> p = portees(partition(mots(texte)));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_LE(p[1].haut - seules[1].haut, 0.4 * espace);
  }
  unlink(pdf.c_str());
}

// Every staff of every system ends on a bar line a reader sees: at screen
// resolutions too, where a rasterizer snaps lines a device pixel wide to its
// own pixels. Before, the line standing in a staff's last device pixel was
// cut by the staff's clip and the last bar of most pieces was left open.
TEST(Host, EveryStaffEndsOnAVisibleBarLine) {
  EXIGE_OUTIL("pdftoppm");
  struct Cas {
    const char* fichier;
    size_t portees;
  };
  const Cas cas[] = {{"closing-bar-lines.musicxml", 2}, {"closing-light-heavy.musicxml", 2}};
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-closing.pdf";
  for (const Cas& c : cas) {
    HostRun r = RunHost("preview " + tamrel_test::DataPath(std::string("musicxml/") + c.fichier) + " -o " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    for (int dpi : {50, 70, 100, 150}) {
      SCOPED_TRACE(std::string(c.fichier) + " at " + std::to_string(dpi) + " dpi");
      const PageGrise page = RasterisePDF(pdf, dpi);
      ASSERT_GT(page.w, 0);
      const std::vector<PorteeVue> portees = PorteesVues(page);
      ASSERT_EQ(portees.size(), c.portees);
      for (const PorteeVue& p : portees) {
        // A column near the end dark from the top line to the bottom one (a
        // pixel of rounding at either end allowed).
        bool barre = false;
        for (int x = p.fin - 3; x <= p.fin && !barre; x++) {
          int encre = 0;
          for (int y = p.haut; y <= p.bas; y++) encre += page.Sombre(x, y);
          barre = encre >= p.bas - p.haut - 1;
        }
        EXPECT_TRUE(barre) << "staff at y " << p.haut << " ends open at x " << p.fin;
        // Nothing of the next system's header (its clef) shows past the end.
        int encre = 0;
        for (int x = p.fin + 2; x <= p.fin + 6; x++)
          for (int y = p.haut; y <= p.bas; y++) encre += page.Sombre(x, y);
        EXPECT_EQ(encre, 0) << "ink past the end of the staff at y " << p.haut;
      }
    }
  }
  unlink(pdf.c_str());
}

// A part whose id was left out is drawn as its score-part's music: its page
// is the very page of the same file with the id written, two staves with
// their notes (a blank page, or a staff without its notes, would differ).
TEST(Host, APartWithoutAnIdIsDrawnAsWithIt) {
  EXIGE_OUTIL("pdftoppm");
  const std::string base = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-partid";
  auto fichier = [](const char* premiereId) {
    const std::string mesure =
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
        "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
        "<note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><type>half</type></note>"
        "<note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><type>half</type></note>"
        "</measure>";
    return std::string("<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>") +
           "<score-part id=\"P1\"><part-name>Flute</part-name></score-part>"
           "<score-part id=\"P2\"><part-name>Oboe</part-name></score-part></part-list>" +
           "<part" + premiereId + ">" + mesure + "</part><part id=\"P2\">" + mesure + "</part></score-partwise>";
  };
  std::vector<PageGrise> pages;
  for (const char* id : {" id=\"P1\"", ""}) {
    const std::string xml = base + (*id ? "-avec" : "-sans") + ".musicxml", pdf = xml + ".pdf";
    FILE* f = std::fopen(xml.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(fichier(id).c_str(), f);
    std::fclose(f);
    HostRun r = RunHost("preview " + xml + " -o " + pdf);
    EXPECT_EQ(r.status, 0) << r.out;
    pages.push_back(RasterisePDF(pdf, 72));
    unlink(xml.c_str());
    unlink(pdf.c_str());
  }
  ASSERT_GT(pages[0].w, 0);
  EXPECT_GT(std::count_if(pages[1].px.begin(), pages[1].px.end(), [](unsigned char g) { return g < 160; }), 1000);
  EXPECT_EQ(pages[1].w, pages[0].w);
  EXPECT_TRUE(pages[1].px == pages[0].px);
}

// Where a test expects hairpin ink under a system's staff: from `de` to `a` of
// the staff's length after its first dark column.
struct BandeSoufflet {
  size_t systeme;
  double de, a;
  bool dessinee;
};

// Hairpins are drawn grey: any ink counts, in the band under the staff from
// `haut(espace)` pixels under its bottom line to five spaces under it.
void VerifieSoufflets(const PageGrise& page, const std::vector<PorteeVue>& portees,
                      const std::vector<BandeSoufflet>& bandes, int (*haut)(int espace)) {
  for (const BandeSoufflet& b : bandes) {
    SCOPED_TRACE("system " + std::to_string(b.systeme + 1) + " from " + std::to_string(b.de) + " to " +
                 std::to_string(b.a));
    ASSERT_LT(b.systeme, portees.size());
    const PorteeVue& p = portees[b.systeme];
    int gauche = 0;
    while (gauche < p.fin && !page.Sombre(gauche, p.haut)) gauche++;
    const int espace = (p.bas - p.haut) / 4;
    int n = 0;
    for (int x = gauche + int((p.fin - gauche) * b.de); x < gauche + int((p.fin - gauche) * b.a); x++)
      for (int y = p.bas + haut(espace); y < std::min(page.h, p.bas + 5 * espace); y++)
        n += page.px[size_t(y) * page.w + x] < 235;
    if (b.dessinee) EXPECT_GT(n, 0);
    else EXPECT_EQ(n, 0);
  }
}

// A hairpin that crosses a system break is drawn in one piece on each system
// it spans, from its start to the system's end and from the next system's
// start to its stop; no piece stands under bars it does not span. Before,
// each system drew the pieces of the others at its own x: the diminuendo of
// bars 4 and 5 ran under the whole of the last system.
TEST(Host, HairpinsAcrossASystemBreakStandUnderTheBarsTheySpan) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-hairpins.pdf";
  HostRun r = RunHost("preview " + tamrel_test::DataPath("musicxml/hairpins-system-breaks.musicxml") + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const PageGrise page = RasterisePDF(pdf, 100);
  unlink(pdf.c_str());
  ASSERT_GT(page.w, 0);
  const std::vector<PorteeVue> portees = PorteesVues(page);
  ASSERT_EQ(portees.size(), 3u);
  // Two bars to a system after the clef and meter: bar 3's second beat ends
  // about a quarter of the way along, bar 4's last beat starts at about 0.85.
  VerifieSoufflets(page, portees,
                   {{0, 0.05, 0.45, false},
                    {0, 0.6, 0.95, true},
                    {1, 0.1, 0.2, true},
                    {1, 0.35, 0.8, false},
                    {1, 0.9, 0.98, true},
                    {2, 0.1, 0.2, true},
                    {2, 0.35, 0.98, false}},
                   [](int) { return 3; });
}

// A hairpin whose stop is the next system's downbeat ends at the end of its
// system: nothing of it stands at the start of the next one, whether the
// stop is written before that bar's first note or after the last note of the
// bar before; one that goes on past the downbeat still shows there. The
// first note of each system has a sharp, so a piece from the bar's start to
// that note was wide enough to be drawn.
TEST(Host, AHairpinEndingOnTheNextSystemsDownbeatEndsWithItsSystem) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-downbeat.pdf";
  HostRun r = RunHost("preview " + tamrel_test::DataPath("musicxml/hairpins-to-a-downbeat.musicxml") + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const PageGrise page = RasterisePDF(pdf, 150);
  unlink(pdf.c_str());
  ASSERT_GT(page.w, 0);
  const std::vector<PorteeVue> portees = PorteesVues(page);
  ASSERT_EQ(portees.size(), 4u);
  // Clear of the sharps' tails. Two bars to a system; the clef takes the
  // first 4 %, the music after it up to the second note about a fifth.
  VerifieSoufflets(page, portees,
                   {{0, 0.9, 0.99, true},
                    {1, 0.04, 0.25, false},
                    {1, 0.9, 0.99, true},
                    {2, 0.04, 0.25, false},
                    {2, 0.9, 0.99, true},
                    {3, 0.05, 0.15, true}},
                   [](int espace) { return 3 * espace / 2; });
}

// A staff the file marks not to be printed in its first bar (a doubling kept
// for playback, a click track) stays off the page with its name; the bar
// numbers stand over the top staff shown. A trio whose middle part is
// hidden shows flute and cello; a duo under a hidden click track shows
// violin and cello on two systems, the second numbered 3.
TEST(Host, AStaffMarkedNotToPrintStaysOffThePage) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  EXIGE_OUTIL("pdftotext");
  struct Cas {
    const char* fichier;
    const char* cachee;
    std::vector<std::string> montrees;
    size_t portees;
    const char* numero;  // a bar number to find, or null
  };
  const Cas cas[] = {
      {"hidden-playback-staff", "Doubling", {"Flute", "Cello"}, 2, nullptr},
      {"hidden-top-staff", "Click", {"Violin", "Cello"}, 4, "3"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.fichier);
    const std::string in = tamrel_test::DataPath(std::string("musicxml/") + c.fichier + ".musicxml");
    const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-hidden.pdf";
    HostRun r = RunHost("preview " + in + " -o " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    const PageGrise page = RasterisePDF(pdf, 100);
    const std::vector<MotPDF> mots = MotsPDF(pdf);
    unlink(pdf.c_str());
    ASSERT_GT(page.w, 0);
    EXPECT_EQ(PorteesVues(page).size(), c.portees);
    const auto present = [&](const std::string& mot) {
      return std::any_of(mots.begin(), mots.end(), [&](const MotPDF& m) { return m.texte == mot; });
    };
    for (const std::string& nom : c.montrees) EXPECT_TRUE(present(nom)) << nom;
    EXPECT_FALSE(present(c.cachee)) << "the hidden part's name is printed";
    if (c.numero) {
      EXPECT_TRUE(present(c.numero)) << "no bar number " << c.numero;
    }
  }
}

// Chord names spell their flats and sharps with the music font's signs: "E♭"
// and "D♯" are a letter followed at once by a sign, never "Eb" or "D#".
TEST(Host, ChordNamesShowFlatAndSharpSigns) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/71a-Chordnames.xml");
  const ApercuLu apercu = MotsApercu(in, "chords");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  // The chord row: that of the first name, "C".
  const MotPDF* gm = nullptr;
  for (const MotPDF& m : mots)
    if (m.texte == "C" && !gm) gm = &m;
  ASSERT_NE(gm, nullptr);
  auto glyphe = [](const MotPDF& m) {
    return m.texte.empty() || uint8_t(m.texte[0]) >= 0x80 || uint8_t(m.texte[0]) < 0x20;
  };
  for (const char* racine : {"E", "D"}) {
    SCOPED_TRACE(racine);
    bool signe = false;
    for (const MotPDF& m : mots) {
      if (m.texte != racine || std::abs(m.haut - gm->haut) > 1.0) continue;
      for (const MotPDF& g : mots)
        if (glyphe(g) && g.gauche >= m.droite - 1.0 && g.gauche <= m.droite + 3.0) signe = true;
    }
    EXPECT_TRUE(signe);
  }
  for (const MotPDF& m : mots) {
    if (std::abs(m.haut - gm->haut) > 1.0 || m.texte.size() < 2) continue;
    EXPECT_EQ(m.texte.find('#'), std::string::npos) << m.texte;
    EXPECT_FALSE(m.texte[0] >= 'A' && m.texte[0] <= 'G' && m.texte[1] == 'b') << m.texte;
  }
}

// Chord names stand over their staff at one height on every system: the
// first system of a page, placed by the file's top-system distance alone,
// keeps them where the systems under it do, and so does a system the file
// sets further apart than the others. Before, the first system's frame was
// measured with a default distance above it, and the chord row stayed where
// the staff's mean layout put it while a system's lines moved: names sat on
// the top line.
TEST(Host, ChordNamesStandAsHighOverEverySystem) {
  EXIGE_OUTIL("pdftotext");
  EXIGE_OUTIL("pdftoppm");
  for (const char* fichier : {"first-system-chords", "chords-over-spread-systems"}) {
    SCOPED_TRACE(fichier);
    const std::string in = tamrel_test::DataPath(std::string("musicxml/") + fichier + ".musicxml");
    const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-system-chords.pdf";
    HostRun r = RunHost("preview " + in + " -o " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<MotPDF> mots = MotsPDF(pdf, 1);
    const PageGrise page = RasterisePDF(pdf, 72);  // one pixel a point
    unlink(pdf.c_str());
    const std::vector<PorteeVue> portees = PorteesVues(page);
    ASSERT_EQ(portees.size(), 3u);
    // The gap between each system's names and its top line, in points.
    std::vector<double> ecarts;
    for (const PorteeVue& p : portees) {
      double bas = -1;
      for (const MotPDF& m : mots)
        if (m.texte.size() == 3 && m.texte.substr(1) == "M7" && m.haut + m.hauteur <= p.haut + 20 &&
            m.haut + m.hauteur > p.haut - 40)
          bas = std::max(bas, m.haut + m.hauteur);
      ASSERT_GT(bas, 0) << "no chord name over the staff at " << p.haut;
      ecarts.push_back(p.haut - bas);
    }
    for (size_t k = 0; k < ecarts.size(); k++) {
      EXPECT_GT(ecarts[k], 2.0) << "system " << k + 1 << "'s names on its lines";
      EXPECT_NEAR(ecarts[k], ecarts[1], 1.5) << "system " << k + 1;
    }
  }
}

// Chord names the file gives no height stand clear over the notes under
// each of them: over stems up of notes above the staff, over a beam high on
// the staff, over heads on ledger lines, over a string number's circle and
// a fingering, a third of a space at least from the highest ink. The names
// of the system stand on one row, as high as the one that rises most (the
// names over bar 4's low notes step neither down nor up), and every name
// stays under the title. Before, the names ran through the stems, beams,
// circles and fingerings, and then each rose on its own, a row a name.
TEST(Host, ChordNamesStandClearOverTheNotesUnderThem) {
  EXIGE_OUTIL("pdftotext");
  EXIGE_OUTIL("pdftoppm");
  const std::string in = tamrel_test::DataPath("musicxml/chords-over-high-notes.musicxml");
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-chords-high.pdf";
  HostRun r = RunHost("preview " + in + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<MotPDF> mots = MotsPDF(pdf, 1);
  constexpr int kDpi = 144;
  constexpr double kPx = kDpi / 72.0;
  const PageGrise page = RasterisePDF(pdf, kDpi);
  unlink(pdf.c_str());
  const std::vector<PorteeVue> portees = PorteesVues(page);
  ASSERT_EQ(portees.size(), 1u);
  const double espace = (portees[0].bas - portees[0].haut) / 4.0;
  const MotPDF* titre = Trouve(mots, "High");
  ASSERT_NE(titre, nullptr);
  // The names in the file's order, bar by bar; each over its notes.
  const char* noms[] = {"C", "G7", "Am", "Dm", "F", "Em", "C", "G", "D", "E"};
  std::vector<const MotPDF*> vus;
  for (const MotPDF& m : mots)
    if (vus.size() < std::size(noms) && m.texte == noms[vus.size()] && m.haut > titre->haut + titre->hauteur)
      vus.push_back(&m);
  ASSERT_EQ(vus.size(), std::size(noms));
  std::vector<int> bases;
  for (size_t k = 0; k < vus.size(); k++) {
    const MotPDF& m = *vus[k];
    SCOPED_TRACE(std::string(noms[k]) + " of bar " + std::to_string(k / 2 + 1));
    const int x0 = int(m.gauche * kPx) + 1, x1 = int(m.droite * kPx) - 1;
    const int y0 = int(m.haut * kPx), y1 = int((m.haut + m.hauteur) * kPx);
    const auto ligneSombre = [&](int y) {
      for (int x = x0; x <= x1; x++)
        if (page.Sombre(x, y)) return true;
      return false;
    };
    // The letters' foot: the lowest inked row of the name's box.
    int pied = y1;
    while (pied > y0 && !ligneSombre(pied)) pied--;
    int encre = pied + 1;
    while (encre < portees[0].bas && !ligneSombre(encre)) encre++;
    EXPECT_GE((encre - pied) / espace, 0.33) << "the name touches the notes under it";
    EXPECT_GT(m.haut, titre->haut + titre->hauteur);
    bases.push_back(pied);
  }
  // One system: one baseline for every name.
  // (A round letter dips a pixel under the baseline.)
  for (size_t k = 1; k < bases.size(); k++) EXPECT_NEAR(bases[k], bases[0], 1) << noms[k];
}

// Fret diagrams stand over their own system: a file that sets its systems 90
// tenths apart and its grids 80 tenths over the top line leaves no room for
// them, and the systems move apart until the low E's under one system and the
// grids over the next keep blank between them (the air a file's own layout
// keeps between two lines' inks, a quarter of a space). Before, the
// grids of each system after the first were drawn across the bass staff of
// the one above.
TEST(Host, FretDiagramsKeepClearOfTheSystemAbove) {
  EXIGE_OUTIL("pdftoppm");
  const std::string in = tamrel_test::DataPath("musicxml/frames-over-systems.musicxml");
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-frames.pdf";
  const HostRun r = RunHost("preview " + in + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const PageGrise page = RasterisePDF(pdf, 144);
  unlink(pdf.c_str());
  const std::vector<PorteeVue> portees = PorteesVues(page);
  ASSERT_EQ(portees.size(), 6u);  // three systems of a treble and a bass staff
  const double espace = (portees[0].bas - portees[0].haut) / 4.0;
  const auto encree = [&](int y) {
    for (int x = 0; x < page.w; x++)
      if (page.Sombre(x, y)) return true;
    return false;
  };
  for (size_t s = 1; s < 3; s++) {
    SCOPED_TRACE("system " + std::to_string(s + 1));
    const PorteeVue& basse = portees[2 * s - 1];
    const PorteeVue& dessus = portees[2 * s];
    // The ink hanging from the bass staff above: the stems and heads of low
    // E's on their ledger line, a space and a half under the lines.
    int y = basse.bas + 1;
    while (y < dessus.haut && encree(y + 1)) y++;
    EXPECT_LT(y - basse.bas, 2.5 * espace) << "ink runs on under the bass staff above";
    // Then blank, then the grids over this system's top line.
    int grille = y + 1;
    while (grille < dessus.haut && !encree(grille)) grille++;
    EXPECT_GE(grille - y, espace / 4.0) << "the grids touch the notes above";
    int lignes = 0;
    for (int k = grille; k < dessus.haut; k++) lignes += encree(k);
    EXPECT_GT(lignes, 4.0 * espace) << "no grid over the system";
  }
}

// A coda sign inside a second ending stands over the ending's bracket, not
// across its line: along the bracket, the rows just over the line are blank
// (the number and the start's hook hang under it). Before, the sign's circle
// was drawn through the line.
TEST(Host, ASignInsideAnEndingStandsOverItsBracket) {
  EXIGE_OUTIL("pdftoppm");
  const std::string in = tamrel_test::DataPath("musicxml/coda-in-an-ending.musicxml");
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-coda-ending.pdf";
  const HostRun r = RunHost("preview " + in + " -o " + pdf);
  ASSERT_EQ(r.status, 0) << r.out;
  const PageGrise page = RasterisePDF(pdf, 144);
  unlink(pdf.c_str());
  const std::vector<PorteeVue> portees = PorteesVues(page);
  ASSERT_EQ(portees.size(), 1u);
  const double espace = (portees[0].bas - portees[0].haut) / 4.0;
  const auto sombres = [&](int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; x++) n += page.Sombre(x, y);
    return n;
  };
  // The brackets' line: the darkest row over the staff (the two endings span
  // four of the six bars).
  int ligne = -1, meilleur = 0;
  for (int y = std::max(0, portees[0].haut - int(14 * espace)); y < portees[0].haut - int(espace); y++)
    if (const int n = sombres(y, 0, page.w); n > meilleur) meilleur = n, ligne = y;
  ASSERT_GT(meilleur, page.w / 5) << "no ending bracket";
  int x0 = 0, x1 = page.w - 1;
  while (x0 < page.w && !page.Sombre(x0, ligne)) x0++;
  while (x1 > x0 && !page.Sombre(x1, ligne)) x1--;
  int dessus = ligne;
  while (dessus > 0 && sombres(dessus - 1, x0, x1 + 1) > (x1 - x0) / 2) dessus--;
  // A third of a space over the line's top, along all of it: the words and
  // the sign's stem clear of the line.
  for (int y = dessus - int(espace / 3); y < dessus - 1; y++)
    EXPECT_EQ(sombres(y, x0, x1 + 1), 0) << "ink on the bracket's line, " << dessus - y << " px over it";
}

// A score's headings, as a musician reads the top of the first page: the
// title large, the composer right of the middle (and on the sheet) and the
// poet left of it, both under the title at a readable size, and each name
// printed once, also when a credit of the file already prints it in its own
// words ("Music: Ann Smith"). A credit that only holds a longer word
// ("Smithson") does not stand for the composer. A file whose credits make
// the page's heading shows only what they hold: the names kept only in its
// identification (the poet here) are not added to it.
TEST(Host, HeadingsArePrintedOnceAtReadableSizes) {
  EXIGE_OUTIL("pdftotext");
  auto credit = [](const char* x, const char* justify, const char* size, const char* words) {
    return std::string("<credit page=\"1\"><credit-words default-x=\"") + x + "\" default-y=\"1500\" justify=\"" +
           justify + "\" valign=\"top\" font-size=\"" + size + "\">" + words + "</credit-words></credit>";
  };
  // The composer's word printed once: the identification's, or that of a
  // credit standing where the composer stands, which then is the composer.
  const struct {
    const char* nom;
    std::string credits;
    const char* compositeur;
    bool titreEtPoete;  // the work's title and the poet printed
  } kCas[] = {
      {"no credits", "", "Smith", true},
      {"credits name the composer in other words",
       credit("600", "center", "20", "Lantern Waltz") + credit("1100", "right", "12", "Music: Ann Smith"), "Smith",
       false},
      {"a credit holds another name", credit("1100", "right", "12", "Annabel Smithson"), "Smithson", false},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><work><work-title>Lantern Waltz</work-title></work>"
        "<identification><creator type=\"composer\">Ann Smith</creator><creator type=\"poet\">Bob Jones</creator>"
        "</identification><defaults><scaling><millimeters>7</millimeters><tenths>40</tenths></scaling>"
        "<page-layout><page-height>1697</page-height><page-width>1200</page-width></page-layout></defaults>" +
        c.credits +
        "<part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type>"
        "</time><clef><sign>G</sign><line>2</line></clef></attributes><note><pitch><step>G</step><octave>4</octave>"
        "</pitch><duration>3</duration><type>half</type><dot/></note></measure></part></score-partwise>";
    const std::string in = TempFile("headings.musicxml", xml);
    const ApercuLu apercu = MotsApercu(in, "headings");
    ASSERT_EQ(apercu.status, 0) << apercu.out;
    const std::vector<MotPDF>& mots = apercu.mots;
    unlink(in.c_str());
    auto combien = [&](const char* t) {
      return std::count_if(mots.begin(), mots.end(), [&](const MotPDF& m) { return m.texte == t; });
    };
    EXPECT_EQ(combien("Smith") + combien("Smithson"), 1);
    EXPECT_EQ(combien("Jones"), c.titreEtPoete ? 1 : 0);
    const bool titreCredite = !c.credits.empty() && c.credits.find("Lantern") != std::string::npos;
    EXPECT_EQ(combien("Lantern"), c.titreEtPoete || titreCredite ? 1 : 0);
    const MotPDF *titre = Trouve(mots, "Lantern"), *compositeur = Trouve(mots, c.compositeur),
                 *poete = Trouve(mots, "Jones");
    ASSERT_TRUE(compositeur);
    if (!titre) continue;
    if (!poete) {
      // The credited heading: the composer right of the title's middle.
      EXPECT_GT(compositeur->gauche, titre->droite);
      continue;
    }
    // The title is centred: its first word ends near the middle.
    const double milieu = titre->droite;
    EXPECT_GT(compositeur->gauche, milieu);
    EXPECT_LT(poete->droite, milieu);
    // The composer ends inside the sheet, whose middle is the title's.
    const MotPDF* fin = Trouve(mots, "Waltz");
    ASSERT_TRUE(fin);
    EXPECT_LT(compositeur->droite, titre->gauche + fin->droite);
    EXPECT_GT(compositeur->haut, titre->haut);
    EXPECT_GT(poete->haut, titre->haut);
    EXPECT_GE(titre->hauteur, 14.0);
    EXPECT_GE(compositeur->hauteur, 9.0);
    EXPECT_GE(poete->hauteur, 8.0);
  }
}

// An ABC tune's composer stands right of the middle, under the title, at a
// readable size.
TEST(Host, AnABCComposerStandsUnderTheTitle) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = TempFile("composer.abc", "X:1\nT:Lantern Waltz\nC:Ann Smith\nM:3/4\nL:1/4\nK:G\nGAB|d3|]\n");
  const ApercuLu apercu = MotsApercu(in, "composer");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  unlink(in.c_str());
  const MotPDF *titre = Trouve(mots, "Lantern"), *compositeur = Trouve(mots, "Smith");
  ASSERT_TRUE(titre && compositeur);
  EXPECT_GT(compositeur->gauche, titre->droite);
  EXPECT_GE(compositeur->haut, titre->haut + titre->hauteur * 0.8);
  EXPECT_GE(titre->hauteur, 14.0);
  EXPECT_GE(compositeur->hauteur, 9.0);
}

// An ABC song as a singer reads its page: the second title a subtitle,
// smaller than the title and under it; the chord names on one row over the
// staff whether their notes are high or low; one hyphen between the
// syllables of a word sung on two notes of a bar; and words written before
// the first note ("<(intro)") between the meter and the note, clear of the
// clef. Before, the subtitle was as large as the title, the names over high
// notes stood higher than the others, "sing-ing" showed two hyphens and
// "(intro)" ran into the clef.
TEST(Host, AnABCSongReadsAsItIsWritten) {
  EXIGE_OUTIL("pdftotext");
  EXIGE_OUTIL("pdftoppm");
  const std::string in = TempFile("song.abc",
                                  "X:1\nT:Words\nT:Second line\nM:3/4\nL:1/4\nK:G\n"
                                  "\"<(intro)\"D E F | \"G\"G2 \"Am7\"A | \"D7\"d' e' \"G\"g | \"C\"c3 |]\n"
                                  "w: In the morn-ing we go sing-ing all\n");
  const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-song.pdf";
  HostRun r = RunHost("preview " + in + " -o " + pdf);
  unlink(in.c_str());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<MotPDF> mots = MotsPDF(pdf, 1);
  constexpr int kDpi = 144;
  constexpr double kPx = kDpi / 72.0;
  const PageGrise page = RasterisePDF(pdf, kDpi);
  unlink(pdf.c_str());

  const MotPDF *titre = Trouve(mots, "Words"), *sousTitre = Trouve(mots, "Second");
  ASSERT_TRUE(titre && sousTitre);
  EXPECT_LT(sousTitre->hauteur, titre->hauteur * 0.9);
  EXPECT_GE(sousTitre->haut, titre->haut + titre->hauteur * 0.8);

  std::vector<const MotPDF*> noms;
  for (const char* nom : {"G", "Am7", "D7", "C"})
    for (const MotPDF& m : mots)
      if (m.texte == nom) noms.push_back(&m);
  ASSERT_EQ(noms.size(), 5u) << "G twice";
  for (const MotPDF* m : noms) EXPECT_NEAR(m->haut, noms[0]->haut, 0.5) << m->texte;

  // "sing" and the "ing" after it: one dash between them on the words' row.
  const MotPDF *sing = Trouve(mots, "sing"), *ing = nullptr;
  ASSERT_NE(sing, nullptr);
  for (const MotPDF& m : mots)
    if (m.texte == "ing" && m.gauche > sing->droite && (!ing || m.gauche < ing->gauche)) ing = &m;
  ASSERT_NE(ing, nullptr);
  int tirets = 0;
  bool dansTiret = false;
  for (int x = int(sing->droite * kPx) + 2; x < int(ing->gauche * kPx) - 1; x++) {
    bool sombre = false;
    for (int y = int(sing->haut * kPx); y <= int((sing->haut + sing->hauteur) * kPx) && !sombre; y++)
      sombre = page.Sombre(x, y);
    if (sombre && !dansTiret) tirets++;
    dansTiret = sombre;
  }
  EXPECT_EQ(tirets, 1);

  // The music-font glyphs come as words of the font's private characters
  // (U+F000 on, 0xEF first in UTF-8): the first note's head is the one over
  // "In"; the clef, key and meter stand left of it.
  const auto glyphe = [](const MotPDF& m) { return m.texte.empty() || uint8_t(m.texte[0]) == 0xEF; };
  const MotPDF *intro = Trouve(mots, "(intro)"), *in1 = Trouve(mots, "In"), *tete = nullptr;
  ASSERT_TRUE(intro && in1);
  const double milieu = (in1->gauche + in1->droite) / 2.0;
  for (const MotPDF& m : mots)
    if (glyphe(m) && std::abs((m.gauche + m.droite) / 2.0 - milieu) < 4.0) tete = &m;
  ASSERT_NE(tete, nullptr);
  double entete = 0.0;
  for (const MotPDF& m : mots)
    if (glyphe(m) && m.droite < tete->gauche) entete = std::max(entete, m.droite);
  ASSERT_GT(entete, 0.0);
  EXPECT_GE(intro->gauche, entete) << "the words reach into the clef, key or meter";
  EXPECT_LE(intro->droite, tete->gauche);
}

// A guitar tab's chord names stand clear of what is over them, read on the
// page: the first system's under the comment line of the header, the second
// system's under the fret numbers of the first system's last string (here a 3
// on the low E). Before, their boxes overlapped both.
TEST(Host, ATabsChordNamesKeepClearOfTheHeaderAndOfTheSystemAbove) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = TempFile("chords.tab",
                                  "Test Tune\nStandard tuning\n\n"
                                  "e|-----0-----|-----0-----|\nB|---1---1---|---0---0---|\n"
                                  "G|-0-------0-|-0-------0-|\nD|-----------|-----------|\n"
                                  "A|-3---------|-----------|\nE|-----------|-3---------|\n\n"
                                  "e|-----2-----|-----0-----|\nB|---3---3---|---1---1---|\n"
                                  "G|-2-------2-|-0-------0-|\nD|-0---------|-2---------|\n"
                                  "A|-----------|-3---------|\nE|-----------|-----------|\n");
  const ApercuLu apercu = MotsApercu(in, "chords");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  unlink(in.c_str());
  // The topmost C names the first bar's chord; D only the second system's first.
  const MotPDF *commentaire = Trouve(mots, "Standard"), *d = Trouve(mots, "D"), *c = nullptr;
  for (const MotPDF& m : mots)
    if (m.texte == "C" && (!c || m.haut < c->haut)) c = &m;
  ASSERT_TRUE(commentaire && c && d);
  double chiffres = -1.0;  // the lowest fret number of the first system
  for (const MotPDF& m : mots)
    if (!m.texte.empty() &&
        std::all_of(m.texte.begin(), m.texte.end(), [](char ch) { return std::isdigit(uint8_t(ch)) != 0; }) &&
        m.haut < d->haut)
      chiffres = std::max(chiffres, m.haut + m.hauteur);
  ASSERT_GT(chiffres, c->haut);
  // A blank of a point at least between the boxes (the staff space is 4).
  EXPECT_GE(c->haut - (commentaire->haut + commentaire->hauteur), 1.0);
  EXPECT_GE(d->haut - chiffres, 1.0);
}

// The marks and lyrics of one system and the marks over the next never meet,
// even where the file's system distance leaves them no room, and the next
// system moves down only as far as they need: the lyric and the words under
// the low notes stand above the words over the next system's high notes, a
// blank of half a space to two and a half spaces between them (a 5-point
// staff space).
TEST(Host, MarksOfNeighbouringSystemsStandApart) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/marks-between-systems.musicxml");
  const ApercuLu apercu = MotsApercu(in, "systems");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  const MotPDF *paroles = Trouve(mots, "Lowsung"), *dessous = Trouve(mots, "Sotto"), *dessus = Trouve(mots, "Sopra");
  ASSERT_TRUE(paroles && dessous && dessus);
  const double espace = 5.0;
  const double bas = std::max(paroles->haut + paroles->hauteur, dessous->haut + dessous->hauteur);
  EXPECT_GE(dessus->haut - bas, 0.5 * espace);
  EXPECT_LE(dessus->haut - bas, 2.5 * espace);
}

// The marks over a first system keep clear of the titles above it when the
// file gives no distance of its own: words over high notes, a rehearsal mark,
// words over a plain staff, each half a space to two spaces under the title's
// last line (a 5-point staff space).
TEST(Host, MarksOverTheFirstSystemKeepClearOfTheTitle) {
  EXIGE_OUTIL("pdftotext");
  const struct {
    const char* nom;
    const char* direction;
    const char* hauteur;  // the notes' octave
  } kCas[] = {
      {"words over high notes", "<words>Sopra</words>", "6"},
      {"a rehearsal mark", "<rehearsal>Sopra</rehearsal>", "5"},
      {"words over a plain staff", "<words>Sopra</words>", "4"},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    std::string notes;
    for (int i = 0; i < 4; i++)
      notes += std::string("<note><pitch><step>C</step><octave>") + c.hauteur +
               "</octave></pitch><duration>1</duration><type>quarter</type></note>";
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><movement-title>Gaply</movement-title>"
        "<defaults><scaling><millimeters>7.05</millimeters><tenths>40</tenths></scaling></defaults>"
        "<part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time><clef><sign>G</sign><line>2</line></clef></attributes><direction placement=\"above\">"
        "<direction-type>" +
        std::string(c.direction) + "</direction-type></direction>" + notes + "</measure></part></score-partwise>";
    const std::string in = TempFile("first-system.musicxml", xml);
    const ApercuLu apercu = MotsApercu(in, "first-system");
    ASSERT_EQ(apercu.status, 0) << apercu.out;
    const std::vector<MotPDF>& mots = apercu.mots;
    unlink(in.c_str());
    const MotPDF *titre = Trouve(mots, "Gaply"), *marque = Trouve(mots, "Sopra");
    ASSERT_TRUE(titre && marque);
    const double espace = 5.0, blanc = marque->haut - (titre->haut + titre->hauteur);
    EXPECT_GE(blanc, 0.5 * espace);
    EXPECT_LE(blanc, 2.0 * espace);
  }
}

// Signs over the first system keep clear of the title too, as drawn: a segno
// and a coda, a circled rehearsal mark (its circle reaches well over its
// letters). Read on the page: under the title's ink a blank band of at least
// half a space, then the signs' ink, above the staff. Before, the signs and
// the circle were not measured and closed on the title's letters.
TEST(Host, SignsAndFramesOverTheFirstSystemKeepClearOfTheTitle) {
  EXIGE_OUTIL("pdftoppm");
  const struct {
    const char* nom;
    std::string directions;
  } kCas[] = {
      {"a segno and a coda",
       "<direction placement=\"above\"><direction-type><segno/></direction-type></direction>"
       "<direction placement=\"above\"><direction-type><coda/></direction-type></direction>"},
      {"a circled rehearsal mark",
       "<direction placement=\"above\"><direction-type><rehearsal enclosure=\"circle\">Coda</rehearsal>"
       "</direction-type></direction>"},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    std::string notes;
    for (int i = 0; i < 4; i++)
      notes += "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><movement-title>Gaply</movement-title>"
        "<defaults><scaling><millimeters>7.05</millimeters><tenths>40</tenths></scaling></defaults>"
        "<part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time><clef><sign>G</sign><line>2</line></clef></attributes>" +
        c.directions + notes + "</measure></part></score-partwise>";
    const std::string in = TempFile("first-signs.musicxml", xml);
    const std::string pdf = "/tmp/tamrel-host-" + std::to_string(getpid()) + "-first-signs.pdf";
    HostRun r = RunHost("preview " + in + " -o " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    const PageGrise page = RasterisePDF(pdf, 100);
    unlink(pdf.c_str());
    unlink(in.c_str());
    ASSERT_GT(page.w, 0);
    const std::vector<PorteeVue> portees = PorteesVues(page);
    ASSERT_FALSE(portees.empty());
    const int espace = (portees[0].bas - portees[0].haut) / 4;
    auto encre = [&](int y) {
      for (int x = 0; x < page.w; x++)
        if (page.Sombre(x, y)) return true;
      return false;
    };
    int y = 0;
    while (y < page.h && !encre(y)) y++;  // the title's top
    while (y < page.h && encre(y)) y++;   // its last row of ink
    const int blanc = y;
    while (y < page.h && !encre(y)) y++;
    EXPECT_LT(y, portees[0].haut - espace) << "the signs' ink stands apart from the title's";
    EXPECT_GE(y - blanc, espace / 2) << "under the title at row " << blanc;
  }
}

// A syllable sung on a rest takes its room in the bar as a note's syllable
// does: in a bar of eighths and eighth rests, each with a long word, no word
// runs into its neighbours on the lyric row. Before, the rest's word was
// left out of the spacing and overprinted the words beside it.
TEST(Host, SyllablesOnRestsTakeTheirRoomInTheBar) {
  EXIGE_OUTIL("pdftotext");
  const char* mots[] = {"Alleluia",    "Glorioso", "Magnifica", "Benedictus",
                        "Sanctissima", "Hosanna",  "Excelsis",  "Dominante"};
  std::string notes;
  for (int i = 0; i < 8; i++) {
    const bool silence = i % 2 == 1;
    notes += std::string("<note>") + (silence ? "<rest/>" : "<pitch><step>G</step><octave>4</octave></pitch>") +
             "<duration>1</duration><type>eighth</type><lyric number=\"1\"><syllabic>single</syllabic><text>" +
             mots[i] + "</text></lyric></note>";
  }
  // Bars enough to fill lines at their own widths, none stretched.
  std::string mesures;
  for (int b = 1; b <= 12; b++)
    mesures += "<measure number=\"" + std::to_string(b) + "\">" +
               (b == 1 ? "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                         "<clef><sign>G</sign><line>2</line></clef></attributes>"
                       : "") +
               notes + "</measure>";
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Voice"
      "</part-name></score-part></part-list><part id=\"P1\">" +
      mesures + "</part></score-partwise>";
  const std::string in = TempFile("rest-syllables.musicxml", xml);
  const ApercuLu apercu = MotsApercu(in, "rest-syllables");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& lus = apercu.mots;
  unlink(in.c_str());
  // Each pair of words side by side on one row (same top) stands apart.
  size_t paires = 0;
  for (const MotPDF& a : lus)
    for (const MotPDF& b : lus) {
      if (&a == &b || std::abs(a.haut - b.haut) > 1.0 || b.gauche < a.gauche) continue;
      if (std::find_if(std::begin(mots), std::end(mots), [&](const char* m) { return a.texte == m; }) == std::end(mots))
        continue;
      paires++;
      EXPECT_FALSE(b.gauche < a.droite && b.droite > a.gauche) << a.texte << " runs into " << b.texte;
    }
  EXPECT_GT(paires, 8u);
}

// Figured bass as a continuo player reads it: each stack under its note, its
// figures top first, one above the other, the accidentals as their signs
// before the number, clear of the sung syllables; a figure given a duration
// hands over to the next one within the note; bracketed figures keep their
// brackets. Before, no figure was drawn at all.
TEST(Host, FiguredBassStandsUnderItsNotesTopFigureFirst) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/figured-bass.musicxml");
  const ApercuLu apercu = MotsApercu(in, "figures");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  auto trouve = [&](const std::string& t) { return Trouve(mots, t); };
  auto commence = [&](const std::string& t) -> const MotPDF* {
    for (const MotPDF& m : mots)
      if (m.texte.rfind(t, 0) == 0) return &m;
    return nullptr;
  };
  auto centre = [](const MotPDF* m) { return (m->gauche + m->droite) / 2; };
  const struct {
    const char* syllabe;               // sung on the note the stack stands under
    std::vector<const char*> figures;  // top first
  } kCas[] = {
      {"one", {"6", "\u266F4", "2"}},
      {"two", {"\u266D5"}},
      {"three", {"(7", "(3)"}},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.syllabe);
    const MotPDF* s = trouve(c.syllabe);
    ASSERT_NE(s, nullptr);
    const MotPDF* dessus = nullptr;
    for (const char* f : c.figures) {
      SCOPED_TRACE(f);
      const MotPDF* m = commence(f);
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(m->gauche, centre(s), 8.0);          // at its note
      EXPECT_GE(m->haut, s->haut + s->hauteur - 1.0);  // off the syllables
      EXPECT_GT(m->hauteur, 6.0);                      // legible
      if (dessus) {
        EXPECT_GE(m->haut, dessus->haut + dessus->hauteur - 1.5);  // under the figure above
        EXPECT_NEAR(m->gauche, dessus->gauche, 1.0);
      }
      dessus = m;
    }
  }
  // The second figure of the note sung "two" stands after the first, before
  // the next bar's note.
  const MotPDF *cinq = trouve("\u266D5"), *six = trouve("\u266E6"), *trois = trouve("three");
  ASSERT_TRUE(cinq && six && trois);
  EXPECT_GT(six->gauche, cinq->droite + 2.0);
  EXPECT_LT(six->droite, trois->gauche);
  EXPECT_NEAR(six->haut, cinq->haut, 1.0);
}

// A syllable sung on a rest is printed under that rest, on its verse's row,
// in the order sung: between its neighbours, never joined to the next note's
// syllable. Before, a rest had no place in the lyric line and its syllable
// was lost.
TEST(Host, SyllablesOnRestsStandUnderThemOnTheirVerse) {
  EXIGE_OUTIL("pdftotext");
  const std::string in = tamrel_test::DataPath("musicxml/lyrics-on-rests.musicxml");
  const ApercuLu apercu = MotsApercu(in, "rest-lyrics");
  ASSERT_EQ(apercu.status, 0) << apercu.out;
  const std::vector<MotPDF>& mots = apercu.mots;
  auto trouve = [&](const std::string& t) { return Trouve(mots, t); };
  const struct {
    const char *avant, *silence, *apres;  // one verse's syllables around the rest
  } kCas[] = {{"one", "hush", "two"}, {"uno", "pst", "due"}, {"four", "end", nullptr}, {"quattro", "fine", nullptr}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.silence);
    const MotPDF *avant = trouve(c.avant), *s = trouve(c.silence);
    ASSERT_TRUE(avant && s);
    EXPECT_NEAR(s->haut, avant->haut, 1.5);  // on its verse's row
    EXPECT_GT(s->gauche, avant->droite);
    if (c.apres) {
      const MotPDF* apres = trouve(c.apres);
      ASSERT_NE(apres, nullptr);
      EXPECT_LT(s->droite, apres->gauche);
    }
  }
  EXPECT_GT(trouve("pst")->haut, trouve("hush")->haut + 4.0);  // the second verse under the first
}

// A glissando or slide labelled "gliss." shows the word over its line, between
// the two notes it joins (their syllables mark where they stand); a line
// without the word carries none.
TEST(Host, AGlissandosWordStandsOverItsLineBetweenItsNotes) {
  const ApercuLu a = MotsApercu(tamrel_test::DataPath("musicxml/glissando-words.musicxml"), "gliss");
  ASSERT_EQ(a.status, 0) << a.out;
  if (a.mots.empty()) GTEST_SKIP() << "pdftotext missing";
  std::vector<const MotPDF*> gliss;
  for (const MotPDF& m : a.mots)
    if (m.texte == "gliss.") gliss.push_back(&m);
  ASSERT_EQ(gliss.size(), 2u);
  const char* paires[2][2] = {{"la", "lo"}, {"mi", "fa"}};
  for (int i = 0; i < 2; i++) {
    const MotPDF* de = Trouve(a.mots, paires[i][0]);
    const MotPDF* a2 = Trouve(a.mots, paires[i][1]);
    ASSERT_TRUE(de && a2);
    const double milieu = (gliss[i]->gauche + gliss[i]->droite) / 2;
    EXPECT_GT(milieu, (de->gauche + de->droite) / 2) << i;
    EXPECT_LT(milieu, (a2->gauche + a2->droite) / 2) << i;
    EXPECT_LT(gliss[i]->haut, de->haut) << "over the staff's syllables " << i;
  }
}
