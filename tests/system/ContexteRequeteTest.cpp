#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Memory.h"
#include "system/ContexteRequete.h"
#include "system/QrvFiles.h"

namespace {

int appelsFin = 0;
void CompteFin() { appelsFin++; }

// What one request leaves behind: an open stream read from memory, a neck
// table, changed preferences, scale, folders, lists and failure reason. The
// next request must find none of it, and nothing it held may leak.
TEST(ContexteRequete, ANewRequestGivesBackWhatTheLastHeldAndStartsFromTheDefaults) {
  char chemin[] = "/tmp/contexte-XXXXXX";
  const int fd = mkstemp(chemin);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);

  ASSERT_TRUE(InstalleFinRequete(CompteFin));
  ASSERT_TRUE(InstalleFinRequete(CompteFin));  // once only
  appelsFin = 0;

  ASSERT_EQ(OrvantaOpenFile(chemin, "rb"), 1);
  ASSERT_EQ(Requete().ReadCar(), 'a');
  const int fdOuvert = fileno(GetCurrentOpenFile());
  static const uint8_t octets[] = {7, 8, 9};
  FixeLectureSurPtr(octets, sizeof octets);
  ASSERT_EQ(Requete().ReadCar(), 7);
  Requete().VersionQuarvelLoad = 0x0920;
  Requete().GlobalTabNeck = NewHandleClear(64);
  Requete().pref.traitsFins = 1;
  Requete().pref.modeGraphiqueUser.slot[3] = 99;
  Requete().modeGraphiqueUserPret = true;
  Requete().UnicodeApplication = 0;
  Requete().fontesPrefs.listUnknownFonts = 0;
  std::strcpy(Requete().strLibFontesInconnues, "Missing Sans");
  Requete().dpiDest = 576;
  Requete().PathNecks = CheminVol{1, 42};
  std::strcpy(Requete().raisonEchec, "an earlier failure");

  NouveauContexteRequete();

  EXPECT_EQ(appelsFin, 1);
  EXPECT_EQ(fcntl(fdOuvert, F_GETFD), -1) << "the last request's file is closed";
  EXPECT_EQ(GetCurrentOpenFile(), nullptr);
  EXPECT_EQ(Requete().ReadCar, ReadCarFile) << "reading goes back to the file back-end";
  EXPECT_EQ(Requete().ReadCar(), -1) << "no stream: nothing to read";
  EXPECT_EQ(Requete().GlobalTabNeck, nullptr);
  EXPECT_EQ(Requete().VersionQuarvelLoad, 0);
  EXPECT_EQ(std::memcmp(&Requete().pref, &kPreferencesDefaut, sizeof Requete().pref), 0);
  EXPECT_FALSE(Requete().modeGraphiqueUserPret) << "the built-in graphic mode is filled in again";
  EXPECT_EQ(Requete().UnicodeApplication, 1) << "texts are UTF-8 again";
  EXPECT_EQ(Requete().fontesPrefs.listUnknownFonts, 1);
  EXPECT_STREQ(Requete().strLibFontesInconnues, "");
  EXPECT_EQ(Requete().dpiDest, 72);
  EXPECT_EQ(Requete().PathNecks.dir, 0);
  EXPECT_STREQ(Requete().raisonEchec, "");
  std::remove(chemin);
}

// Fills the table; the slots stay installed for the life of the process.
void RempliTable() {
  static void (*const fins[])() = {+[] {}, +[] {}, +[] {}, +[] {}, +[] {}, +[] {}, +[] {}, +[] {}, +[] {}};
  int acceptes = 0;
  for (auto* fin : fins) acceptes += InstalleFinRequete(fin) ? 1 : 0;
  EXPECT_LT(acceptes, 9);
  EXPECT_FALSE(InstalleFinRequete(+[] {}));
  EXPECT_FALSE(InstalleFinRequete(nullptr));
}

// The release table has room for 8 owners; an owner installs once. Filled in
// a copy of this process, so that the other tests can still install theirs.
TEST(ContexteRequete, ReleaseSlotsBeyondTheTableAreRefused) {
  EXPECT_EXIT(
      {
        RempliTable();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
