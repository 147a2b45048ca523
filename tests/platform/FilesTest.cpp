/*
 * Tests the layer that maps POSIX paths to classic volume and directory ids, file records,
 * catalogue data and aliases, along with the resource store and date strings. An interposed
 * realpath counts every path resolution the layer asks for. The fixture builds a temporary tree
 * holding a folder, a five-byte file in it and a symbolic link to that folder, and takes the
 * tree's directory id. Tests then change the calling thread's default folder, so TearDown puts
 * both the working directory and that default back before deleting the tree.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/Resources.h"
#include "platform/SpecialFolders.h"

// The path resolutions the file records ask for, counted: each walks its
// whole path a symbolic link at a time, one system call per component.
int gResolutions = 0;

// Defined in the test executable, this realpath is found before the C library's. RTLD_NEXT reaches
// the library's own, so resolving still works while each call is counted. The fixture's own calls
// count too, which is why tests reset the counter before measuring.
extern "C" char* realpath(const char* __restrict chemin, char* __restrict resolu) noexcept {
  using Reel = char* (*)(const char*, char*);
  static const Reel reel = reinterpret_cast<Reel>(dlsym(RTLD_NEXT, "realpath"));
  ++gResolutions;
  return reel(chemin, resolu);
}

namespace {

class FilesStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    depart_ = cwd;
    // mkdtemp rewrites the trailing Xs in place, so the template must be a writable array.
    char modele[] = "/tmp/files-XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    char canon[PATH_MAX];
    // The root is kept canonical so that strings built from it compare equal to the paths the
    // layer resolves.
    ASSERT_NE(realpath(modele, canon), nullptr);
    racine_ = canon;
    ASSERT_EQ(mkdir((racine_ + "/d").c_str(), 0700), 0);
    FILE* f = fopen((racine_ + "/d/f.txt").c_str(), "w");
    // Five bytes, which the catalogue test reads back as the file's length.
    fputs("12345", f);
    fclose(f);
    // The link points at "d" and is later reported as an alias of that folder.
    ASSERT_EQ(symlink((racine_ + "/d").c_str(), (racine_ + "/lien").c_str()), 0);
    id_ = PlatformDirIDForPath(racine_.c_str());
    ASSERT_NE(id_, 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(depart_.c_str()), 0);
    ASSERT_EQ(HSetVol(kVolumeRacine, PlatformDirIDForPath(depart_.c_str())), noErr);
    // The single quotes keep the shell from splitting the path; a mkdtemp name holds no quote.
    std::string cmd = "rm -rf '" + racine_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string depart_, racine_;
  int32_t id_ = 0;
};

}  // namespace

TEST_F(FilesStandIn, DirectoryIdsAreStableAndTheDefaultFolderIsTheThreads) {
  // "d/../" comes back to the root and its id. A plain file has no directory id (0), and "/" gets
  // the root id.
  EXPECT_EQ(PlatformDirIDForPath((racine_ + "/d/../").c_str()), id_);
  EXPECT_EQ(PlatformDirIDForPath((racine_ + "/d/f.txt").c_str()), 0);
  EXPECT_EQ(PlatformDirIDForPath("/"), fsRtDirID);
  int32_t d = PlatformDirIDForPath((racine_ + "/d").c_str());
  ASSERT_EQ(HSetVol(kVolumeRacine, d), noErr);
  int16_t v = 0;
  int32_t courant = 0;
  EXPECT_EQ(HGetVol(&v, &courant), noErr);
  EXPECT_EQ(v, kVolumeRacine);
  EXPECT_EQ(courant, d);
  // Names resolve in it; the process's working directory stays where it was.
  FSSpec fichier;
  // Volume 0 and directory 0 mean the thread's default folder, just set to "d".
  EXPECT_EQ(FSMakeFSSpec(0, 0, "f.txt", &fichier), noErr);
  EXPECT_EQ(fichier.parID, d);
  EXPECT_EQ(PlatformResolvePath("f.txt"), racine_ + "/d/f.txt");
  EXPECT_EQ(PlatformResolvePath("/etc"), "/etc");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), depart_);
  // Another thread starts from the process's working directory.
  std::thread([&] {
    int32_t ailleurs = 0;
    EXPECT_EQ(HGetVol(&v, &ailleurs), noErr);
    EXPECT_EQ(ailleurs, PlatformDirIDForPath(depart_.c_str()));
  }).join();
  // Volume 3 is unknown, 99999 is no folder's id, and a 16-byte buffer cannot hold the path.
  EXPECT_EQ(HSetVol(3, d), nsvErr);
  EXPECT_EQ(HSetVol(kVolumeRacine, 99999), dirNFErr);
  char chemin[16];
  EXPECT_EQ(PlatformPathForDirID(kVolumeRacine, d, chemin, sizeof chemin), pathTooLongErr);
}

TEST_F(FilesStandIn, RecordsCatalogueAndAliases) {
  struct {
    const char* nom;
    OSErr err;
    const char* feuille;
  } cas[] = {
      {"d", noErr, "d"},           {":d:f.txt", noErr, "f.txt"}, {":d:", noErr, "d"},
      {":d:nope", fnfErr, "nope"}, {":nope:f", dirNFErr, ""},    {"a/b", bdNamErr, ""},
  };
  // A leading colon makes a name relative, and a trailing one names the folder itself. A missing
  // leaf still fills the record with its name (fnfErr). A missing folder on the way, or a slash in
  // a name, fails outright.
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    FSSpec fss{};
    EXPECT_EQ(FSMakeFSSpec(kVolumeRacine, id_, c.nom, &fss), c.err);
    if (c.err == noErr || c.err == fnfErr) {
      EXPECT_STREQ(fss.name, c.feuille);
    }
  }
  FSSpec fss{};
  ASSERT_EQ(FSMakeFSSpec(kVolumeRacine, id_, ":d:f.txt", &fss), noErr);
  CatInfo info{};
  ASSERT_EQ(FSpGetCatInfo(&fss, &info), noErr);
  EXPECT_FALSE(info.isFolder);
  EXPECT_EQ(info.length, 5);
  // Dates are local 1904-based seconds of the file's modification time.
  const time_t t = 1520240823;  // 5 March 2018, 09:07:03 UTC
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes((racine_ + "/d/f.txt").c_str(), tv), 0);
  ASSERT_EQ(FSpGetCatInfo(&fss, &info), noErr);
  struct tm local;
  // The date is local time, so it is checked against localtime_r. Only the seconds, 3, are the
  // same in every zone, because zone offsets are whole minutes.
  localtime_r(&t, &local);
  DateTimeRec dr{};
  SecondsToDate(info.modificationDate, &dr);
  EXPECT_EQ(dr.year, local.tm_year + 1900);
  EXPECT_EQ(dr.day, local.tm_mday);
  EXPECT_EQ(dr.hour, local.tm_hour);
  EXPECT_EQ(dr.second, 3);
  // The creation date is reported as the modification date.
  EXPECT_EQ(info.creationDate, info.modificationDate);
  FSRef ref;
  ASSERT_EQ(FSpMakeFSRef(&fss, &ref), noErr);
  char chemin[kTailleCheminPosix];
  ASSERT_EQ(FSRefMakePath(&ref, chemin, sizeof chemin), noErr);
  EXPECT_EQ(std::string(chemin), racine_ + "/d/f.txt");

  // The link is an alias: seen as such, and resolved to its folder.
  ASSERT_EQ(FSMakeFSSpec(kVolumeRacine, id_, "lien", &fss), noErr);
  ASSERT_EQ(FSpGetCatInfo(&fss, &info), noErr);
  EXPECT_TRUE(info.isAlias);
  Boolean dossier = 0, alias = 0;
  // With chains resolved, the record is rewritten to name the target, "d", and both flags are set.
  ASSERT_EQ(ResolveAliasFile(&fss, 1, &dossier, &alias), noErr);
  EXPECT_TRUE(dossier);
  EXPECT_TRUE(alias);
  EXPECT_STREQ(fss.name, "d");
  ASSERT_EQ(FSpGetCatInfo(&fss, &info), noErr);
  EXPECT_EQ(info.dirID, PlatformDirIDForPath((racine_ + "/d").c_str()));

  int32_t cree = 0;
  EXPECT_EQ(DirCreate(kVolumeRacine, id_, "neuf", &cree), noErr);
  EXPECT_EQ(cree, PlatformDirIDForPath((racine_ + "/neuf").c_str()));
  // A second folder of the same name is refused.
  EXPECT_EQ(DirCreate(kVolumeRacine, id_, "neuf", &cree), dupFNErr);
}

// A record names its folder by id: the folder is resolved once on the way
// in (here when the fixture took its id), never again for the record itself;
// only a folder a colon path goes through is resolved.
TEST_F(FilesStandIn, RecordsResolveEachFolderOnce) {
  struct {
    const char* nom;
    int resolutions;  // each folder on a colon path
  } cas[] = {{"d", 0}, {"", 0}, {":d:", 0}, {":d:f.txt", 1}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    FSSpec fss{};
    gResolutions = 0;
    ASSERT_EQ(FSMakeFSSpec(kVolumeRacine, id_, c.nom, &fss), noErr);
    EXPECT_EQ(gResolutions, c.resolutions);
  }
  // The records made so name the same files as before.
  FSSpec fss{};
  ASSERT_EQ(FSMakeFSSpec(kVolumeRacine, id_, ":d:f.txt", &fss), noErr);
  EXPECT_EQ(fss.parID, PlatformDirIDForPath((racine_ + "/d").c_str()));
  // An empty name names the folder itself, so the record takes the root's last path component.
  ASSERT_EQ(FSMakeFSSpec(kVolumeRacine, id_, "", &fss), noErr);
  EXPECT_STREQ(fss.name, racine_.substr(racine_.rfind('/') + 1).c_str());
}

TEST_F(FilesStandIn, VolumeInformationAndFoldersFound) {
  HVolumeParam pb{};
  ASSERT_EQ(PBHGetVInfoSync(&pb), noErr);
  // The block size is a multiple of 512, and the block counts fit in 16 bits.
  EXPECT_EQ(pb.ioVAlBlkSiz % 512, 0u);
  EXPECT_LE(pb.ioVNmAlBlks, 65535u);
  EXPECT_LE(pb.ioVFrBlk, pb.ioVNmAlBlks);
  pb.ioVRefNum = 5;
  EXPECT_EQ(PBHGetVInfoSync(&pb), nsvErr);

  std::string pref = racine_ + "/config/tamrel";
  // The earlier path is saved and restored so that later tests find the folder they expect.
  std::string avant = GetPreferencesFolderPath();
  SetPreferencesFolderPath(pref.c_str());
  int16_t v = 0;
  int32_t d = 0;
  EXPECT_EQ(FindFolder(kVolumeRacine, kPreferencesFolderType, kDontCreateFolder, &v, &d), fnfErr);
  // With creation allowed, the missing folder is made with mode 0700 and its id returned.
  EXPECT_EQ(FindFolder(kVolumeRacine, kPreferencesFolderType, kCreateFolder, &v, &d), noErr);
  EXPECT_EQ(d, PlatformDirIDForPath(pref.c_str()));
  struct stat st;
  ASSERT_EQ(stat(pref.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  SetPreferencesFolderPath(avant.c_str());
  EXPECT_EQ(FindFolder(kVolumeRacine, FourCC("zzzz"), kCreateFolder, &v, &d), fnfErr);
}

TEST(ResourceStore, LoadedHandlesReleaseAndCopies) {
  // A loaded resource keeps one handle until it is released. A copy is a separate handle with the
  // same bytes.
  Handle h = GetResource(kTypeSTR, 1021);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetResource(kTypeSTR, 1021), h);  // stays loaded
  EXPECT_EQ(PlatformGetLoadedResource(kTypeSTR, 1021), h);
  Handle copie = PlatformGetResourceCopy(kTypeSTR, 1021, true);
  ASSERT_NE(copie, nullptr);
  EXPECT_NE(copie, h);
  ASSERT_EQ(GetHandleSize(copie), GetHandleSize(h));
  EXPECT_EQ(std::memcmp(*copie, *h, size_t(GetHandleSize(h))), 0);
  DisposeHandle(copie);
  ReleaseResource(h);
  EXPECT_EQ(PlatformGetLoadedResource(kTypeSTR, 1021), nullptr);

  unsigned char p[256];
  // The string comes back with a length byte first. Index 8 is past the list and gives an empty
  // string.
  GetIndString(p, 1020, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "SI");
  GetIndString(p, 1020, 8);
  EXPECT_EQ(p[0], 0);

  // No such resource returns null and leaves resNotFound for ResError.
  EXPECT_EQ(GetResource(FourCC("PICT"), 1), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  const char octets[] = {1, 2, 3};
  // A resource added at run time is then found like any other.
  ASSERT_TRUE(PlatformAddResource(FourCC("PICT"), 20000, octets, 3));
  h = GetResource(FourCC("PICT"), 20000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 3);
  DetachResource(h);  // now the caller's
  EXPECT_EQ(PlatformGetLoadedResource(FourCC("PICT"), 20000), nullptr);
  DisposeHandle(h);
  // Opening a resource file that is not there returns -1 and leaves fnfErr.
  EXPECT_EQ(OpenResFile("score.mus"), -1);
  EXPECT_EQ(ResError(), fnfErr);
}

TEST(PlatformDates, DateStringForms) {
  // Each expected string's weekday matches this date, 5 March 2018.
  DateTimeRec d = {2018, 3, 5, 9, 7, 3, 0};
  uint32_t secs = 0;
  DateToSeconds(&d, &secs);
  struct {
    int16_t forme;
    const char* attendu;
  } cas[] = {{longDate, "Monday, March 5, 2018"}, {abbrevDate, "Mon, Mar 5, 2018"}, {shortDate, "3/5/18"}};
  for (const auto& c : cas) {
    unsigned char p[256];
    DateString(secs, c.forme, p);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), c.attendu);
  }
}
