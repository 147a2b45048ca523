/*
 * Checks the print record setup against a virtual printer: reading saved parameters from
 * TPRINT.PRM in the preferences folder, switching the shared record between a standard resolution
 * of 576 dpi and the printer's maximum, capped at 600, and refusing damaged parameter files. Every
 * call acts on the state returned by etatImprimante(), so the fixture frees that state and resets
 * the virtual printer before and after each case. Parameter files are built in memory in the
 * layout the reader takes: a 15-byte magic, then a big-endian length and a flattened page format,
 * then a length and flattened print settings.
 */
#include "layout/Imprimante.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Memory.h"
#include "platform/SpecialFolders.h"
#include "system/Handles.h"

namespace {

// Compares all four edges; MemeRect wraps it so a failure prints both rectangles in top, left,
// bottom, right order.
bool RectEq(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

::testing::AssertionResult MemeRect(const Rect& a, const Rect& b) {
  if (RectEq(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "{" << a.top << ", " << a.left << ", " << a.bottom << ", " << a.right
                                       << "} != {" << b.top << ", " << b.left << ", " << b.bottom << ", " << b.right
                                       << "}";
}

// Writes the most significant byte first: 0x00000102 gives 00 00 01 02, the order in which block
// lengths are read back.
void PutBE32(std::vector<unsigned char>* v, uint32_t n) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(uint8_t(n >> s));
}

// Appends a length-prefixed block: the handle's size as four big-endian bytes, then that many
// bytes of its contents.
void PutHandle(std::vector<unsigned char>* v, Handle h) {
  PutBE32(v, uint32_t(GetHandleSize(h)));
  v->insert(v->end(), *h, *h + GetHandleSize(h));
}

// Each case starts without print records, with the default virtual printer
// and an empty preferences folder of its own.
class ImprimanteTest : public ::testing::Test {
 protected:
  // Print records and the virtual printer live in state shared across cases, so both are reset
  // first. The preferences folder then points at a fresh mkdtemp directory, so no TPRINT.PRM from
  // elsewhere is read, and the old path is kept for TearDown.
  void SetUp() override {
    LibereImprimante();
    ResetVirtualPrinter();
    savedPrefs_ = GetPreferencesFolderPath();
    char modele[] = "/tmp/tamrel-imprimante-XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    dossier_ = modele;
    SetPreferencesFolderPath(dossier_.c_str());
  }
  // The file goes before the directory because rmdir only removes an empty directory; unlink
  // simply fails when no file was written.
  void TearDown() override {
    LibereImprimante();
    ResetVirtualPrinter();
    unlink(Fichier().c_str());
    rmdir(dossier_.c_str());
    SetPreferencesFolderPath(savedPrefs_.c_str());
  }
  // The path ReadPrmPrint reads, inside this case's own preferences folder.
  std::string Fichier() const { return dossier_ + "/TPRINT.PRM"; }
  // ASSERTs in a void helper only return from the helper, so after a failed open the test itself
  // keeps running.
  void EcritFichier(const std::vector<unsigned char>& octets) {
    FILE* f = std::fopen(Fichier().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(octets.data(), 1, octets.size(), f), octets.size());
    std::fclose(f);
  }
  // A parameters file saved for the given paper.
  std::vector<unsigned char> Parametres(VirtualPaper papier) {
    // Only the paper changes, and only while the defaults are made; the previous paper is put back
    // at the end so the case's printer is as it was.
    VirtualPrinter p = GetVirtualPrinter();
    const VirtualPaper avant = p.paper;
    p.paper = papier;
    SetVirtualPrinter(p);
    PMPrintSession s = nullptr;
    PMPageFormat format = nullptr;
    PMPrintSettings reglages = nullptr;
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a vector.
    EXPECT_EQ(PMCreateSession(&s), noErr);
    EXPECT_EQ(PMCreatePageFormat(&format), noErr);
    EXPECT_EQ(PMSessionDefaultPageFormat(s, format), noErr);
    EXPECT_EQ(PMCreatePrintSettings(&reglages), noErr);
    EXPECT_EQ(PMSessionDefaultPrintSettings(s, reglages), noErr);
    Handle hf = nullptr, hs = nullptr;
    EXPECT_EQ(PMFlattenPageFormat(format, &hf), noErr);
    EXPECT_EQ(PMFlattenPrintSettings(reglages, &hs), noErr);
    // The 15 magic bytes, with no terminator, so the first block's length starts at byte 15.
    std::vector<unsigned char> v = {'H', 'P', 'r', 'i', 'n', 't', 'C', 'a', 'r', 'b', 'o', 'n', '1', '.', '1'};
    PutHandle(&v, hf);
    PutHandle(&v, hs);
    // The flattened bytes are already in the vector, so the handles and the PM objects are
    // released before returning.
    DisposeHandle(hf);
    DisposeHandle(hs);
    PMRelease(format);
    PMRelease(reglages);
    PMRelease(s);
    p.paper = avant;
    SetVirtualPrinter(p);
    return v;
  }
  std::string savedPrefs_;
  std::string dossier_;
};

TEST_F(ImprimanteTest, A4At576DpiCoversTheWholeSheet) {
  // With no TPRINT.PRM in the fresh folder, the record comes from the virtual printer's default
  // A4: 842 by 595 points, pages 1 to 9999, one copy.
  ReadPrmPrint(etatImprimante());
  ASSERT_NE(etatImprimante().GlobalHPrint, nullptr);
  // Before a resolution is installed the record is in points.
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 72);
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 842, 595}));
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->firstPage, 1);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->lastPage, 9999);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->copies, 1);

  // Returns 1 on success; the record is scaled from 72 to 576, a factor of 8, and a copy is kept
  // as GlobalHPrintStd.
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  const TPrintRecord& r = **etatImprimante().GlobalHPrint;
  EXPECT_EQ(r.info.resV, 576);
  EXPECT_EQ(r.info.resH, 576);
  // 595 x 842 points, 8 device pixels a point: the page and the paper are the sheet.
  EXPECT_TRUE(MemeRect(r.info.page, Rect{0, 0, 6736, 4760}));
  EXPECT_TRUE(MemeRect(r.paper, Rect{0, 0, 6736, 4760}));
  ASSERT_NE(etatImprimante().GlobalHPrintStd, nullptr);

  // The maximum is 576 too: nothing changes.
  EXPECT_EQ(FixeResolutionMaxImprimante(), 1);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 576);
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 6736, 4760}));
  EXPECT_EQ(FixeResolutionMaxImprimante(), 0);  // from the saved copy, unchanged
}

TEST_F(ImprimanteTest, USLetterOnRequest) {
  // A default VirtualPrinter with only the paper changed: 792 by 612 points times 8 give 6336 by
  // 4896.
  VirtualPrinter p;
  p.paper = kVirtualPaperUSLetter;
  SetVirtualPrinter(p);
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 6336, 4896}));
}

TEST_F(ImprimanteTest, ASecondStandardRequestReusesTheSavedRecord) {
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  // The live record is spoiled on purpose; the second request must restore it from GlobalHPrintStd
  // without opening another printer session, as the unchanged session count shows.
  const int32_t sessions = GetVirtualPrinterSessionCount();
  (*etatImprimante().GlobalHPrint)->info.resH = 72;
  (*etatImprimante().GlobalHPrint)->info.page = Rect{0, 0, 1, 1};
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  EXPECT_EQ(GetVirtualPrinterSessionCount(), sessions);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 576);
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 6736, 4760}));
}

// With no printer the request returns 0, yet a record still exists at 72 dpi: a 560 by 800 page
// inside paper that reaches 14 points past it on every side, and no standard copy is kept.
TEST_F(ImprimanteTest, WithoutAPrinterThePageStays560By800At72Dpi) {
  VirtualPrinter p;
  p.present = false;
  SetVirtualPrinter(p);
  EXPECT_EQ(FixeResolutionStdImprimante(), 0);
  ASSERT_NE(etatImprimante().GlobalHPrint, nullptr);
  const TPrintRecord& r = **etatImprimante().GlobalHPrint;
  EXPECT_EQ(r.info.resV, 72);
  EXPECT_EQ(r.info.resH, 72);
  EXPECT_TRUE(MemeRect(r.info.page, Rect{0, 0, 800, 560}));
  EXPECT_TRUE(MemeRect(r.paper, Rect{-14, -14, 828, 582}));
  EXPECT_TRUE(MemeRect(r.saved.page, Rect{0, 0, 800, 560}));
  EXPECT_EQ(etatImprimante().GlobalHPrintStd, nullptr);
  // The driver that could not be opened does not pass for open.
  EXPECT_NE(OuvrePrinterDriver(etatImprimante()), noErr);
}

// The printer reports 1200 dpi; the record stops at 600.
TEST_F(ImprimanteTest, MaximumResolutionIsCappedAt600) {
  VirtualPrinter p;
  p.maxResolution = 1200.0;
  SetVirtualPrinter(p);
  ReadPrmPrint(etatImprimante());
  EXPECT_EQ(FixeResolutionMaxImprimante(), 1);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resV, 600);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 600);
  // 842 x 600 / 72 and 595 x 600 / 72, truncated.
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 7016, 4958}));
  // The standard resolution comes back, then the saved maximum again.
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 576);
  EXPECT_EQ(FixeResolutionMaxImprimante(), 1);
  EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 600);
}

TEST_F(ImprimanteTest, PrintersThatCannotTellTheirMaximumKeepTheRecord) {
  ReadPrmPrint(etatImprimante());
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  // GlobalHPrintMax is freed each round so every error goes through the query again instead of
  // reusing the previous round's copy.
  for (OSStatus e : {kPMValueOutOfRange, kPMNotSupported, kPMGeneralError}) {
    LibereHandle(&etatImprimante().GlobalHPrintMax);
    VirtualPrinter p;
    p.resolutionError = e;
    SetVirtualPrinter(p);
    EXPECT_EQ(FixeResolutionMaxImprimante(), 1);
    EXPECT_EQ((*etatImprimante().GlobalHPrint)->info.resH, 576) << e;
    EXPECT_NE(etatImprimante().GlobalHPrintMax, nullptr) << e;  // counted as success
  }
  LibereHandle(&etatImprimante().GlobalHPrintMax);
  VirtualPrinter p;
  // Any other error, here -1, still returns 1 but keeps no maximum copy.
  p.resolutionError = -1;
  SetVirtualPrinter(p);
  EXPECT_EQ(FixeResolutionMaxImprimante(), 1);
  EXPECT_EQ(etatImprimante().GlobalHPrintMax, nullptr);
}

TEST_F(ImprimanteTest, SavedParametersAreReadBack) {
  // US Letter parameters are saved, so the read record must give 792 by 612 points instead of the
  // printer's A4 and hold the unflattened page format.
  EcritFichier(Parametres(kVirtualPaperUSLetter));
  ReadPrmPrint(etatImprimante());
  ASSERT_NE(etatImprimante().GlobalHPrint, nullptr);
  EXPECT_NE((*etatImprimante().GlobalHPrint)->pageFormat, nullptr);
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 792, 612}));
  EXPECT_EQ(FixeResolutionStdImprimante(), 1);
  EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 6336, 4896}));
}

TEST_F(ImprimanteTest, DamagedParameterFilesAreRefused) {
  const std::vector<unsigned char> bon = Parametres(kVirtualPaperUSLetter);
  // The first block's length, read big-endian from the four bytes after the magic: the first block
  // spans bytes 19 to 18 + n1, the second length 19 + n1 to 22 + n1, and the second block starts
  // at 23 + n1.
  const uint32_t n1 = (uint32_t(bon[15]) << 24) | (uint32_t(bon[16]) << 16) | (uint32_t(bon[17]) << 8) | bon[18];

  struct Cas {
    const char* nom;
    std::vector<unsigned char> octets;
    OSStatus attendu;
  };
  std::vector<Cas> cas;
  {
    auto v = bon;
    v[0] = 'h';
    cas.push_back({"magic", v, -1});
  }
  // 10 bytes, shorter than the 15-byte magic.
  cas.push_back({"short magic", std::vector<unsigned char>(bon.begin(), bon.begin() + 10), -1});
  // 17 bytes: only two of the four length bytes.
  cas.push_back({"no first length", std::vector<unsigned char>(bon.begin(), bon.begin() + 17), eofErr});
  // One byte short of the end of the first block.
  cas.push_back({"first block cut", std::vector<unsigned char>(bon.begin(), bon.begin() + 19 + n1 - 1), eofErr});
  cas.push_back({"second block cut", std::vector<unsigned char>(bon.begin(), bon.end() - 1), eofErr});
  {
    auto v = bon;
    // With its top byte set, the length is at least 0xFF000000 bytes.
    v[15] = 0xFF;  // a length far past the end of the file
    cas.push_back({"huge length", v, eofErr});
  }
  {
    auto v = bon;
    v[19] = 'x';  // not a flattened page format
    cas.push_back({"bad format", v, kPMInvalidFlattenedData});
  }
  {
    auto v = bon;
    // The first byte of the second flattened block, damaged as in "bad format" for the first.
    v[23 + n1] = 'x';
    cas.push_back({"bad settings", v, kPMInvalidFlattenedData});
  }
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EcritFichier(c.octets);
    // A cleared record, so both references start null and any reference still set after a failure
    // would have come from the reader.
    THPrint record = reinterpret_cast<THPrint>(NewHandleClear(sizeof(TPrintRecord)));
    ASSERT_NE(record, nullptr);
    FILE* f = std::fopen(Fichier().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CarboniseReadHPrint(f, record), c.attendu);
    std::fclose(f);
    // Nothing half-read is kept.
    EXPECT_EQ((*record)->pageFormat, nullptr);
    EXPECT_EQ((*record)->printSettings, nullptr);
    DisposeHandle(reinterpret_cast<Handle>(record));

    // The whole setup falls back to the printer's A4 defaults.
    LibereImprimante();
    ReadPrmPrint(etatImprimante());
    EXPECT_TRUE(MemeRect((*etatImprimante().GlobalHPrint)->info.page, Rect{0, 0, 842, 595}));
    LibereImprimante();
  }
}

}  // namespace
