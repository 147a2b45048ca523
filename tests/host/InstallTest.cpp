// The host as a desktop runs it: installed under a prefix, named by its
// thumbnailer entry, handed the file as a URI.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

struct Sortie {
  int status = -1;
  std::string out;
};

// argv run as a file manager runs a thumbnailer: no shell between, from the
// folder given; stdout and stderr together.
Sortie Lance(const std::vector<std::string>& argv, const std::string& dossier = "/") {
  Sortie r;
  int tube[2];
  if (argv.empty() || pipe(tube) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(tube[1], 1);
    dup2(tube[1], 2);
    close(tube[0]);
    close(tube[1]);
    if (chdir(dossier.c_str()) != 0) _exit(126);
    std::vector<char*> v;
    for (const std::string& a : argv) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    execvp(v[0], v.data());
    _exit(127);
  }
  close(tube[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(tube[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  close(tube[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Lit(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Racine() {
  const std::string d = tamrel_test::DataPath("");
  return d.substr(0, d.rfind("/tests/"));
}

// A path as a file manager makes it a URI: bytes outside the unreserved set
// and the path's allowed punctuation escaped.
std::string URIFichier(const std::string& chemin) {
  std::string u = "file://";
  for (unsigned char c : chemin) {
    if (std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c)) {
      u += char(c);
    } else {
      char e[4];
      std::snprintf(e, sizeof e, "%%%02X", c);
      u += e;
    }
  }
  return u;
}

// A desktop entry's string value: "\s", "\n", "\t", "\r" and "\\" unescaped.
std::string ValeurChaine(const std::string& v) {
  std::string r;
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char c = v[++i];
      r += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      r += v[i];
    }
  }
  return r;
}

// An Exec value cut into arguments as the desktop entries say: spaces part
// them, a double-quoted argument keeps its spaces and takes '\' before '"',
// '`', '$' and '\'. Field codes are expanded per argument; an unknown one
// fails the test.
std::vector<std::string> ArgumentsExec(const std::string& exec, const std::map<char, std::string>& champs) {
  std::vector<std::string> args;
  const std::string v = ValeurChaine(exec);
  std::string a;
  bool dans = false, entame = false;
  for (size_t i = 0; i < v.size(); i++) {
    const char c = v[i];
    if (dans) {
      if (c == '"') {
        dans = false;
      } else if (c == '\\' && i + 1 < v.size() && std::strchr("\"`$\\", v[i + 1])) {
        a += v[++i];
      } else {
        a += c;
      }
    } else if (c == '"') {
      dans = entame = true;
    } else if (c == ' ') {
      if (entame) args.push_back(a);
      a.clear();
      entame = false;
    } else {
      a += c;
      entame = true;
    }
  }
  EXPECT_FALSE(dans) << "unclosed quote in Exec: " << exec;
  if (entame) args.push_back(a);
  for (std::string& arg : args) {
    std::string r;
    for (size_t i = 0; i < arg.size(); i++) {
      if (arg[i] != '%' || i + 1 >= arg.size()) {
        r += arg[i];
        continue;
      }
      const char code = arg[++i];
      if (code == '%') {
        r += '%';
      } else if (champs.count(code)) {
        r += champs.at(code);
      } else {
        ADD_FAILURE() << "field code %" << code << " in Exec: " << exec;
      }
    }
    arg = r;
  }
  return args;
}

// The ink of a thumbnail: its size and how many of its pixels are the music's
// grey or black (a small thumbnail's lines are light; the badge is blue).
struct Vignette {
  int w = 0, h = 0, sombres = 0;
};
Vignette LitVignette(const std::string& png) {
  Vignette v;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    v.w = cairo_image_surface_get_width(s);
    v.h = cairo_image_surface_get_height(s);
    for (int y = 0; y < v.h; y++)
      for (int x = 0; x < v.w; x++) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                              y * cairo_image_surface_get_stride(s) + x * 4);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        v.sombres += (p >> 24) > 128 && r < 200 && g < 200 && b < 200 && std::abs(r - b) < 40;
      }
  }
  cairo_surface_destroy(s);
  return v;
}

class Dossier {
 public:
  explicit Dossier(const char* modele) {
    std::string m = modele;
    if (mkdtemp(m.data())) chemin = m;
  }
  ~Dossier() {
    std::error_code ec;
    if (!chemin.empty()) fs::remove_all(chemin, ec);
  }
  std::string chemin;
};

}  // namespace

// A file manager hands the thumbnailer a URI: a local file's is read whatever
// its name holds; any other is refused on one line as a bad argument.
TEST(HostURI, LocalFileURIsAreReadAndOthersRefused) {
  Dossier d("/tmp/tamrel-uri-XXXXXX");
  ASSERT_FALSE(d.chemin.empty());
  const std::string score = d.chemin + "/Chanson d'été #2 100%.musicxml";
  fs::copy_file(Racine() + "/examples/lantern-song.musicxml", score);
  const std::string png = d.chemin + "/out.png";
  const std::string uri = URIFichier(score);
  ASSERT_NE(uri.find("%20"), std::string::npos);
  ASSERT_NE(uri.find("%C3%A9"), std::string::npos);
  for (const std::string& u : {uri, "file://localhost" + uri.substr(7), "FILE://LocalHost" + uri.substr(7)}) {
    fs::remove(png);
    const Sortie r = Lance({tamrel_test::HostPath(), "thumbnail", u, "-o", png, "-s", "64"});
    EXPECT_EQ(r.status, 0) << u << ": " << r.out;
    EXPECT_GT(LitVignette(png).sombres, 15) << u;
  }
  // A URI of a file that is not there is a missing input, as its path is.
  const Sortie absent =
      Lance({tamrel_test::HostPath(), "thumbnail", URIFichier(d.chemin + "/absent é.abc"), "-o", png});
  EXPECT_EQ(absent.status, 1) << absent.out;
  EXPECT_NE(absent.out.find("absent é.abc: no such file"), std::string::npos) << absent.out;

  struct Cas {
    std::string uri;
    const char* raison;
  } refus[] = {
      {"http://example.org/song.musicxml", "only file:// URIs are read"},
      {"smb://server/share/song.abc", "only file:// URIs are read"},
      {"file://server/tmp/song.abc", "another machine (host 'server')"},
      {"file://localhost", "without a path"},
      {uri.substr(0, uri.size() - 9) + "%2", "bad escape"},
      {uri.substr(0, uri.size() - 9) + "%zz.xml", "bad escape"},
      {"file:///tmp/a%00b.abc", "NUL byte"},
      {uri + "?page=2", "query or a fragment"},
      {uri + "#bar3", "query or a fragment"},
  };
  for (const Cas& c : refus) {
    const Sortie r = Lance({tamrel_test::HostPath(), "thumbnail", c.uri, "-o", png});
    EXPECT_EQ(r.status, 2) << c.uri << ": " << r.out;
    EXPECT_NE(r.out.find(c.raison), std::string::npos) << c.uri << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.uri << ": " << r.out;
  }
}

// Installed into a prefix, the thumbnailer entry is read and its Exec line run
// as a file manager runs it, on files whose names hold spaces and non-ASCII
// characters: the installed host, not the build tree's, writes a thumbnail of
// the size asked, with the score's ink on it.
TEST(Installed, TheThumbnailerEntryMakesThumbnailsOfScores) {
  Dossier d("/tmp/tamrel install-XXXXXX");
  ASSERT_FALSE(d.chemin.empty());
  const std::string prefixe = d.chemin + "/usr local";
  const std::string build = fs::path(tamrel_test::HostPath()).parent_path();
  const Sortie install = Lance({"cmake", "--install", build, "--prefix", prefixe});
  ASSERT_EQ(install.status, 0) << install.out;

  const std::string hote = prefixe + "/bin/tamrel-ql";
  const Sortie version = Lance({hote, "--version"});
  EXPECT_EQ(version.status, 0) << version.out;
  EXPECT_NE(version.out.find("plug-in: " + fs::canonical(prefixe).string() +
                             "/lib/tamrel-ql/TamrelQL.qlgenerator/TamrelQL.so"),
            std::string::npos)
      << version.out;

  // The entry: its group, then the keys a thumbnailer entry needs.
  std::istringstream entree(Lit(prefixe + "/share/thumbnailers/tamrel-ql.thumbnailer"));
  std::string ligne, groupe;
  std::map<std::string, std::string> cles;
  while (std::getline(entree, ligne)) {
    if (ligne.empty() || ligne[0] == '#') continue;
    if (ligne[0] == '[') {
      groupe = ligne;
      continue;
    }
    const size_t egal = ligne.find('=');
    ASSERT_NE(egal, std::string::npos) << ligne;
    EXPECT_EQ(groupe, "[Thumbnailer Entry]") << ligne;
    cles[ligne.substr(0, egal)] = ligne.substr(egal + 1);
  }
  ASSERT_TRUE(cles.count("TryExec") && cles.count("Exec") && cles.count("MimeType"));
  EXPECT_EQ(ValeurChaine(cles["TryExec"]), hote);
  EXPECT_EQ(access(ValeurChaine(cles["TryExec"]).c_str(), X_OK), 0);

  // Every type it claims is defined by the installed file types, and the
  // shared MIME database made from them tells each format by its name.
  const std::string types = Lit(prefixe + "/share/mime/packages/tamrel-ql.xml");
  std::vector<std::string> annonces;
  std::istringstream liste(cles["MimeType"]);
  for (std::string t; std::getline(liste, t, ';');)
    if (!t.empty()) annonces.push_back(t);
  for (const char* t : {"application/vnd.recordare.musicxml+xml", "application/vnd.recordare.musicxml", "text/vnd.abc",
                        "text/x-guitar-tab", "application/x-quarvel"}) {
    EXPECT_NE(std::find(annonces.begin(), annonces.end(), t), annonces.end()) << t;
    EXPECT_NE(types.find(std::string("type=\"") + t + "\""), std::string::npos) << t;
  }
  const Sortie base = Lance({"update-mime-database", prefixe + "/share/mime"});
  ASSERT_EQ(base.status, 0) << "update-mime-database (shared-mime-info, scripts/install-deps): " << base.out;
  const std::string globs = Lit(prefixe + "/share/mime/globs2");
  for (const char* g :
       {":application/vnd.recordare.musicxml+xml:*.musicxml", ":application/vnd.recordare.musicxml:*.mxl",
        ":text/vnd.abc:*.abc", ":text/x-guitar-tab:*.tab", ":application/x-quarvel:*.qrv"})
    EXPECT_NE(globs.find(g), std::string::npos) << g << " in\n" << globs;
  EXPECT_NE(Lit(prefixe + "/share/mime/magic").find("QRVL"), std::string::npos);

  // The text fonts ship with the bundle, with fontconfig's cache of them made
  // where they landed: a request reads no font file to learn what it holds.
  const std::string ressources = prefixe + "/lib/tamrel-ql/TamrelQL.qlgenerator/Resources";
  EXPECT_TRUE(fs::is_regular_file(ressources + "/Fonts/LiberationSerif-Regular.ttf"));
  bool cache = false;
  if (fs::is_directory(ressources + "/FontCache"))
    for (const auto& e : fs::directory_iterator(ressources + "/FontCache"))
      cache = cache || e.path().extension() == ".cache-8";
  EXPECT_TRUE(cache) << "no fontconfig cache under " << ressources;

  // The Exec line, as a file manager fills it in.
  const std::string partitions = d.chemin + "/Partitions à l'été";
  fs::create_directories(partitions);
  fs::create_directories(d.chemin + "/vignettes");
  for (const char* exemple :
       {"lantern-song.musicxml", "evening-round.qrv", "hillside-waltz.abc", "morning-steps.tab"}) {
    const std::string nom = std::string("Chanson ♪ ") + exemple;
    fs::copy_file(Racine() + "/examples/" + exemple, partitions + "/" + nom);
    const std::string png = d.chemin + "/vignettes/" + exemple + ".png";
    const std::vector<std::string> argv =
        ArgumentsExec(cles["Exec"], {{'u', URIFichier(partitions + "/" + nom)}, {'o', png}, {'s', "128"}});
    ASSERT_GE(argv.size(), 2u) << cles["Exec"];
    EXPECT_EQ(argv[0], hote);
    const Sortie r = Lance(argv);
    EXPECT_EQ(r.status, 0) << exemple << ": " << r.out;
    const Vignette v = LitVignette(png);
    EXPECT_EQ(std::max(v.w, v.h), 128) << exemple;
    EXPECT_GT(std::min(v.w, v.h), 40) << exemple;
    EXPECT_GT(v.sombres, 60) << exemple;
    EXPECT_LT(v.sombres, v.w * v.h / 3) << exemple;
  }
}
