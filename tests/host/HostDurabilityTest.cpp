// A preview or thumbnail put in place must be on the disk before its name
// is: the new file synced before the rename over the user's file, the folder
// synced after it, on whatever file system the output lies. Watched through a
// preload that logs the host's syncs and renames in order.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace {

std::vector<std::string> Lignes(const std::string& chemin) {
  std::ifstream in(chemin);
  std::vector<std::string> lignes;
  for (std::string l; std::getline(in, l);) lignes.push_back(l);
  return lignes;
}

std::string Contenu(const std::string& chemin) {
  std::ifstream in(chemin, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(HostDurability, TheNewFileAndItsFolderAreSyncedAroundTheRename) {
  char modele[] = "/tmp/tamrel-host-sync-XXXXXX";
  ASSERT_NE(mkdtemp(modele), nullptr);
  const std::string dossier = modele;
  std::string racine = tamrel_test::DataPath("");
  racine = racine.substr(0, racine.rfind("/tests/"));
  const std::string exemple = racine + "/examples/lantern-song.musicxml";
  struct Cas {
    const char* commande;
    const char* sortie;
    bool remplace;      // a file of the user's is already there
    const char* debut;  // what the new file starts with
  };
  const Cas cas[] = {
      {"preview", "old.pdf", true, "%PDF"},
      {"preview", "new.pdf", false, "%PDF"},
      {"thumbnail", "old.png", true, "\x89PNG"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.sortie);
    const std::string sortie = dossier + "/" + c.sortie, journal = dossier + "/sync.log";
    if (c.remplace) std::ofstream(sortie) << "the user's file";
    unlink(journal.c_str());
    const std::string cmd = "env TAMREL_SYNC_LOG=" + journal + " LD_PRELOAD=" + TAMREL_SYNC_PRELOAD +
                            " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " + tamrel_test::HostPath() + " " +
                            c.commande + " " + exemple + " -o " + sortie + " 2>&1";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd;
    EXPECT_EQ(Contenu(sortie).rfind(c.debut, 0), 0u);
    // The temporary file synced, then renamed onto the output, then the
    // folder synced.
    const std::vector<std::string> l = Lignes(journal);
    int renomme = -1;
    std::string temporaire;
    for (size_t i = 0; i < l.size(); i++) {
      const std::string suffixe = " " + sortie;
      if (l[i].rfind("rename ", 0) == 0 && l[i].size() > suffixe.size() &&
          l[i].compare(l[i].size() - suffixe.size(), suffixe.size(), suffixe) == 0) {
        renomme = int(i);
        temporaire = l[i].substr(7, l[i].size() - 7 - suffixe.size());
      }
    }
    ASSERT_GE(renomme, 0) << "no rename onto the output";
    EXPECT_EQ(temporaire.rfind(dossier + "/", 0), 0u) << temporaire;
    bool fichier = false, leDossier = false;
    for (int i = 0; i < renomme; i++) fichier |= l[i] == "fsync " + temporaire || l[i] == "fdatasync " + temporaire;
    for (size_t i = renomme + 1; i < l.size(); i++) leDossier |= l[i] == "fsync " + dossier;
    EXPECT_TRUE(fichier) << "the new file was not synced before the rename";
    EXPECT_TRUE(leDossier) << "the folder was not synced after the rename";
    unlink(sortie.c_str());
    unlink(journal.c_str());
  }
  rmdir(dossier.c_str());
}
