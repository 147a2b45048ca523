/*
 * Checks the folder helpers: name masks and extension edits, a stack of current folders,
 * colon-separated relative paths, paths too long for the fixed buffers, mask scans of a real
 * directory, and the preferences and necks folders. The Folders fixture builds a scratch tree
 * under /tmp. Each test moves the current folder with FixeVolPath, FixeChemin or PopPath, then
 * reads it back as a Unix path ending in "/" through GetNomCheminCourant. The current folder is
 * process state, so TearDown puts back the starting folder by its directory id before it deletes
 * the tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/Files.h"
#include "platform/SpecialFolders.h"
#include "platform/Trace.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"

namespace {

// A scratch tree; the working directory is put back afterwards.
class Folders : public ::testing::Test {
 protected:
  // realpath gives the canonical form of the new directory, so racine_ compares equal to the names
  // that GetNomCheminCourant builds even when /tmp is reached through a symbolic link.
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    depart_ = cwd;
    char modele[] = "/tmp/dossiers-XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    char canon[PATH_MAX];
    ASSERT_NE(realpath(modele, canon), nullptr);
    racine_ = canon;
  }
  // The starting folder is restored by the directory id of depart_ on the root volume, through
  // HSetVol. The tree is then removed through the shell, with the path in single quotes.
  void TearDown() override {
    ASSERT_EQ(HSetVol(kVolumeRacine, PlatformDirIDForPath(depart_.c_str())), 0);
    std::string cmd = "rm -rf '" + racine_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Creates or truncates a file relative to the root. Its content is a single "x" unless a text is
  // given.
  void Fichier(const std::string& rel, const char* texte = "x") const {
    FILE* f = fopen((racine_ + "/" + rel).c_str(), "w");
    fputs(texte, f);
    fclose(f);
  }
  void Dossier(const std::string& rel) const { ASSERT_EQ(mkdir((racine_ + "/" + rel).c_str(), 0700), 0); }
  // Relative paths are joined to racine_ with "/", so Id("") names the scratch root itself.
  int32_t Id(const std::string& rel) const { return PlatformDirIDForPath((racine_ + "/" + rel).c_str()); }
  // The name comes back with a trailing "/", which is why every expected value below ends with
  // one.
  std::string Courant() const {
    char b[kTailleCheminUnix];
    EXPECT_EQ(GetNomCheminCourant(b), noErr);
    return b;
  }
  std::string depart_, racine_;
};

}  // namespace

// From the table: "?" takes exactly one character, so "ab" fails "a?b". "*.*" skips a name that
// starts with a dot. "*.gz" matches "x.tar.gz" through its last extension.
TEST(FolderNames, MasksAndExtensions) {
  struct {
    const char* nom;
    const char* masque;
    int16_t attendu;
  } masques[] = {
      {"a.txt", "*.*", 1}, {"a.txt", "*.TXT", 1}, {"a.txt", "a?txt", 1}, {".hidden", "*.*", 0},
      {"ab", "a?b", 0},    {"abc", "a*", 1},      {"abc", "a*c", 1},     {"abc", "A*C", 0},  // after "*" exactly
      {"abc", "abc", 1},   {"abc", "ab", 0},      {"ab", "abc", 0},      {"x.tar.gz", "*.gz", 1},
  };
  for (const auto& m : masques) EXPECT_EQ(IsFileMatchMask(m.nom, m.masque), m.attendu) << m.nom << " " << m.masque;

  // Only the part after the last dot counts, and case is ignored. "a.mxl.bak" ends in "bak", so it
  // gives 0.
  EXPECT_EQ(cmp_extension("score.MXL", "mxl"), 1);
  EXPECT_EQ(cmp_extension("score", "mxl"), 0);
  EXPECT_EQ(cmp_extension("a.mxl.bak", "mxl"), 0);

  // The split is at the last dot, so "a.b.c" becomes "a.b" plus "c". A name without a dot gives an
  // empty extension.
  char base[kTailleNomFichier], ext[kTailleNomFichier];
  extrait_extension("a.b.c", base, ext);
  EXPECT_STREQ(base, "a.b");
  EXPECT_STREQ(ext, "c");
  extrait_extension("plain", base, ext);
  EXPECT_STREQ(base, "plain");
  EXPECT_STREQ(ext, "");
  // The 2004-character input is cut to 780 characters before the split. That drops ".xml", so all
  // 780 characters land in the base, and a null extension buffer is accepted.
  std::string long_(2000, 'n');
  extrait_extension((long_ + ".xml").c_str(), base, nullptr);  // cut to 780 first
  EXPECT_EQ(std::strlen(base), 780u);

  // An existing extension is replaced, and a null one removes it. The last argument bounds the
  // result: "song.toolongfor" is 15 characters plus the terminator, which makes 16.
  char nom[16] = "song.mxl";
  ajoute_extension(nom, "xml", sizeof nom);
  EXPECT_STREQ(nom, "song.xml");
  ajoute_extension(nom, nullptr, sizeof nom);
  EXPECT_STREQ(nom, "song");
  ajoute_extension(nom, "musicxml", sizeof nom);
  EXPECT_STREQ(nom, "song.musicxml");
  ajoute_extension(nom, "toolongforthebuffer", sizeof nom);
  EXPECT_STREQ(nom, "song.toolongfor");  // kept within its 16 bytes
}

// PushPath saves the current folder and PopPath brings it back last in, first out: after pushing a
// then b, the pops give b and then a.
TEST_F(Folders, PathStackRestoresFoldersInOrder) {
  Dossier("a");
  Dossier("b");
  ASSERT_EQ(FixeVolPath(kVolumeRacine, Id("a")), noErr);
  PushPath();
  ASSERT_EQ(FixeVolPath(kVolumeRacine, Id("b")), noErr);
  PushPath();
  ASSERT_EQ(FixeVolPath(kVolumeRacine, Id("")), noErr);
  EXPECT_EQ(Courant(), racine_ + "/");
  PopPath();
  EXPECT_EQ(Courant(), racine_ + "/b/");
  PopPath();
  EXPECT_EQ(Courant(), racine_ + "/a/");
  // Tracing is switched on only while one pop runs, so the report of the empty stack can be caught
  // on stderr.
  SetTraceEnabled(true);
  testing::internal::CaptureStderr();
  PopPath();  // empty: reported, nothing changes
  std::string trace = testing::internal::GetCapturedStderr();
  SetTraceEnabled(false);
  EXPECT_NE(trace.find("PopPath : Empty stack"), std::string::npos);
  EXPECT_EQ(Courant(), racine_ + "/a/");
  // Relative names now resolve in the current folder.
  Fichier("a/in.txt", "hello");
  // OuvreFichier and SupprimeFichier resolve "in.txt" in the current folder a. A second delete
  // finds nothing and returns fnfErr.
  FILE* f = OuvreFichier("in.txt", "r");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(SupprimeFichier("in.txt"), 0);
  EXPECT_EQ(SupprimeFichier("in.txt"), fnfErr);
}

// From the table: a leading ":" starts from the given folder, and a trailing ":" changes nothing.
// "::" climbs one level, and a symbolic link is followed. A missing first name gives fnfErr and
// leaves the folder at the root, while ":a:missing:b" still ends in /a/b/ with noErr.
TEST_F(Folders, ColonPathsAndAliasesReachFolders) {
  Dossier("a");
  Dossier("a/b");
  Dossier("x");
  ASSERT_EQ(symlink((racine_ + "/a/b").c_str(), (racine_ + "/x/lien").c_str()), 0);
  int32_t r = Id("");
  struct {
    int32_t dir;
    const char* chemin;
    OSErr err;
    const char* arrivee;
  } cas[] = {
      {r, ":a:b", noErr, "/a/b/"},    {r, ":a:b:", noErr, "/a/b/"},  {Id("a/b"), "::", noErr, "/a/"},
      {r, ":x:lien", noErr, "/a/b/"}, {r, ":missing:", fnfErr, "/"}, {r, ":a:missing:b", noErr, "/a/b/"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin);
    // Every case starts again from the root, so one case never moves the next.
    ASSERT_EQ(FixeVolPath(kVolumeRacine, r), noErr);
    EXPECT_EQ(FixeChemin(c.dir, c.chemin), c.err);
    EXPECT_EQ(Courant(), racine_ + c.arrivee);
  }
  ASSERT_EQ(FixeVolPath(kVolumeRacine, r), noErr);
  // The name is taken relative to the folder with the given id, and an empty name stays in that
  // folder.
  EXPECT_EQ(FixeCheminRelatif(kVolumeRacine, Id("a"), "b"), noErr);
  EXPECT_EQ(Courant(), racine_ + "/a/b/");
  EXPECT_EQ(FixeCheminRelatif(kVolumeRacine, Id("x"), ""), noErr);
  EXPECT_EQ(Courant(), racine_ + "/x/");
  // A 779-character name gives memFullErr and volume 7 gives nsvErr. Neither changes the current
  // folder, which stays /x/.
  EXPECT_EQ(FixeChemin(r, std::string(779, 'a').c_str()), memFullErr);
  EXPECT_EQ(FixeVolPath(7, r), nsvErr);
  EXPECT_EQ(Courant(), racine_ + "/x/");
}

// A folder whose path does not fit the buffers is reached but can't be named.
TEST_F(Folders, PathsLongerThanTheBuffersFailCleanly) {
  // Six nested folders of 200 characters each make a path of about 1205 characters, longer than
  // the path buffers.
  std::string rel;
  for (int i = 0; i < 6; i++) {
    rel += (i ? "/" : "") + std::string(200, char('a' + i));
    Dossier(rel);
  }
  int32_t id = Id(rel);
  ASSERT_NE(id, 0);
  // Reaching the folder by id works, but naming it fails with pathTooLongErr and leaves an empty
  // string. Opening a file or scanning with a mask in it fails as well.
  EXPECT_EQ(FixeVolPath(kVolumeRacine, id), noErr);
  char b[kTailleCheminUnix];
  EXPECT_EQ(GetNomCheminUnix(kVolumeRacine, id, b), pathTooLongErr);
  EXPECT_STREQ(b, "");
  EXPECT_EQ(GetNomCheminCourant(b), pathTooLongErr);
  EXPECT_EQ(OuvreFichier((racine_ + "/" + rel + "/" + std::string(300, 'z')).c_str(), "r"), nullptr);
  FindFileRec rec;
  EXPECT_EQ(SystemDependantFindFirstFile((racine_ + "/" + rel + "/*.*").c_str(), 0, &rec), 0);
}

// The tree holds a dot file, "Icon\r" and a folder named sub.txt. From the expectations, the first
// two are never listed, and the folder is listed only with kFindDossiersAussi, with kind
// kFindKindDossier. "*.txt" also matches "b.TXT", and longueur gives the file size, 5 for a.txt.
TEST_F(Folders, MaskScanOfATemporaryTree) {
  Fichier("a.txt", "12345");
  Fichier("b.TXT");
  Fichier("c.xml");
  Fichier(".hidden.txt");
  Fichier("Icon\r");
  Dossier("sub.txt");
  struct {
    const char* masque;
    uint16_t options;
    std::set<std::string> attendus;
  } cas[] = {
      {"*.txt", 0, {"a.txt", "b.TXT"}},
      {"*.txt", kFindDossiersAussi, {"a.txt", "b.TXT", "sub.txt"}},
      {"*.*", 0, {"a.txt", "b.TXT", "c.xml"}},
      {"?.xml", 0, {"c.xml"}},
      {"*.png", 0, {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.masque);
    std::set<std::string> trouves;
    FindFileRec rec;
    // FindFirst and FindNext return nonzero while they yield an entry, in rec.nom. FindClose runs
    // after every scan, also after one that found nothing.
    for (int16_t ok = SystemDependantFindFirstFile((racine_ + "/" + c.masque).c_str(), c.options, &rec); ok;
         ok = SystemDependantFindNextFile(&rec)) {
      trouves.insert(rec.nom);
      EXPECT_EQ(rec.kind, std::string(rec.nom) == "sub.txt" ? kFindKindDossier : 0);
      if (std::string(rec.nom) == "a.txt") {
        EXPECT_EQ(rec.longueur, 5);
      }
    }
    SystemDependantFindClose(&rec);
    EXPECT_EQ(trouves, c.attendus);
  }
  // Without a folder, the mask is looked up in the current one.
  ASSERT_EQ(FixeVolPath(kVolumeRacine, Id("")), noErr);
  FindFileRec rec;
  // With no folder in the mask, the scan looks in the current folder. Here FindClose returns 1.
  ASSERT_EQ(SystemDependantFindFirstFile("c.*", 0, &rec), 1);
  EXPECT_STREQ(rec.nom, "c.xml");
  EXPECT_EQ(SystemDependantFindNextFile(&rec), 0);
  EXPECT_EQ(SystemDependantFindClose(&rec), 1);
}

TEST_F(Folders, KnownFoldersAndSystemAnswers) {
  Dossier("necks");
  // SetPathNecks moves to the folder stored in Requete().PathNecks. With that folder cleared,
  // SetPathUserNecks answers dirNFErr.
  Requete().PathNecks = {kVolumeRacine, Id("necks")};
  EXPECT_EQ(SetPathNecks(), noErr);
  EXPECT_EQ(Courant(), racine_ + "/necks/");
  Requete().PathNecks = {0, 0};
  EXPECT_EQ(SetPathUserNecks(), dirNFErr);  // unset: the current folder stays
  EXPECT_EQ(Courant(), racine_ + "/necks/");
  // Settings files are opened in the preferences folder, the current one stays.
  Dossier("prefs");
  Fichier("prefs/Tamrel.cfg", "k=v");
  // The preferences path is shared by the whole process, so it is saved here and restored at the
  // end of the test.
  std::string avant = GetPreferencesFolderPath();
  SetPreferencesFolderPath((racine_ + "/prefs").c_str());
  FILE* f = OuvreFichierPref("Tamrel.cfg", "r");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(Courant(), racine_ + "/necks/");
  SetPreferencesFolderPath((racine_ + "/noprefs").c_str());
  // A preferences folder that does not exist makes the open fail. The current folder stays put,
  // and the folder is not created.
  EXPECT_EQ(OuvreFichierPref("Tamrel.cfg", "r"), nullptr);
  EXPECT_EQ(Courant(), racine_ + "/necks/");
  struct stat st;
  EXPECT_NE(stat((racine_ + "/noprefs").c_str(), &st), 0);  // not created by a read
  SetPreferencesFolderPath(avant.c_str());

  // The version is packed as major times 65536, plus minor times 256, plus patch: 10, 6, 8 gives
  // 656904.
  EXPECT_EQ(GetMacOSXVersion(), 10 * 65536 + 6 * 256 + 8);
  EXPECT_GE(DiskFreeSpace(), 0);
  EXPECT_EQ(RozoGetGeneralZoom(), 1);
}
