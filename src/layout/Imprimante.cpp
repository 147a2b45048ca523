/*
 * Keeps the printer state in EtatImprimante: a print record handle with its page format and print
 * settings, a print session opened on demand, and saved copies of the record for the standard and
 * maximum resolutions. ReadPrmPrint loads the record from the parameters file. When that fails, it
 * uses the session's defaults and, if the paper is still empty, a fixed default page. Work with
 * the driver follows PrOpen, then the calls, then PrClose. AjusteThPrint and CalculeAirePagePrint
 * copy the page format's rectangles, page range, copy count and resolution into the record's
 * 16-bit fields. The FixeResolution functions restore a cached copy when one exists, else they ask
 * the printer and cache the result.
 */
#include "layout/Imprimante.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "system/Dossiers.h"
#include "system/Handles.h"
#include "system/Reporters.h"

namespace {

constexpr char kMagicPrm[] = "HPrintCarbon1.1";
// The signature is compared over these 15 bytes, without the terminating NUL.
constexpr size_t kMagicPrmSize = 15;
// A flattened block of the parameters file is a few hundred bytes; anything
// near this is a damaged file.
constexpr uint32_t kMaxBlocPrm = 1u << 20;

int16_t Trunc16(double v) {
  // Saturates, then truncates toward zero, e.g. 40000.0 gives 32767 and -3.7 gives -3.
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return int16_t(v);
}

Rect RectTronque(const PMRect& r, float f) {
  // Each edge is scaled by f, then saturated with Trunc16.
  return Rect{Trunc16(float(r.top) * f), Trunc16(float(r.left) * f), Trunc16(float(r.bottom) * f),
              Trunc16(float(r.right) * f)};
}

bool LitBigEndian32(FILE* file, uint32_t* value) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, file) != 4) return false;
  *value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}

long OctetsRestants(FILE* file) {
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  // The read position is restored, so the caller's next read is unaffected. Any seek failure
  // returns -1.
  if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// Reads one length-prefixed block into a new handle; 0 or the error.
OSStatus LitBlocPrm(FILE* file, Handle* bloc) {
  *bloc = nullptr;
  uint32_t n;
  if (!LitBigEndian32(file, &n)) return eofErr;
  long reste = OctetsRestants(file);
  // The length is checked against the bytes left before the size cap, so a truncated file gives
  // eofErr instead of a large allocation.
  if (reste < 0 || n > uint32_t(reste)) return eofErr;
  if (n > kMaxBlocPrm) return paramErr;
  Handle h = NewHandle(Size(n));
  if (h == nullptr) return memFullErr;
  // A zero-length block gives an empty handle without reading.
  if (n > 0 && std::fread(*h, 1, n, file) != n) {
    DisposeHandle(h);
    return eofErr;
  }
  *bloc = h;
  return noErr;
}

void LibereObjet(PMObject* o) {
  if (*o != nullptr) {
    PMRelease(*o);
    *o = nullptr;
  }
}

// The record is zero-filled, so its page format and settings start as null.
THPrint NouveauHPrint() { return reinterpret_cast<THPrint>(NewHandleClear(sizeof(TPrintRecord))); }

// Copies a saved record's resolutions, rectangles and the two words back.
void RestaureCopie(EtatImprimante& eImprimante, THPrint copie) {
  if (eImprimante.GlobalHPrint == nullptr) return;
  TPrintRecord& d = **eImprimante.GlobalHPrint;
  const TPrintRecord& s = **copie;
  // Only info, paper and the two words are copied back. The current record keeps its own page
  // format and settings.
  d.info = s.info;
  d.paper = s.paper;
  d.mot1 = s.mot1;
  d.mot2 = s.mot2;
}

THPrint SauveCopie(const EtatImprimante& eImprimante, THPrint* copie) {
  if (eImprimante.GlobalHPrint == nullptr) return nullptr;
  // The duplicate copies the record's bytes, including the page format and settings pointers, and
  // no PMRetain is done.
  Handle h = DupHandle(reinterpret_cast<Handle>(eImprimante.GlobalHPrint));
  *copie = reinterpret_cast<THPrint>(h);
  return *copie;
}

}  // namespace

bool IsPapierVide(THPrint record) {
  if (record == nullptr) return true;
  const Rect& p = (*record)->paper;
  // A missing record counts as empty, as does zero-width or inverted paper.
  return p.left >= p.right || p.top >= p.bottom;
}

void InstallePageDefaut(THPrint record) {
  if (record == nullptr) return;
  TPrintRecord& r = **record;
  r.paper = Rect{-14, -14, 828, 582};
  r.info.page = Rect{0, 0, 800, 560};
  r.info.resV = 72;
  r.info.resH = 72;
  // saved receives the same page rectangle and resolutions as info.
  r.saved = r.info;
}

OSStatus CarboniseReadHPrint(FILE* file, THPrint record) {
  if (file == nullptr || record == nullptr) return paramErr;
  char magic[kMagicPrmSize];
  if (std::fread(magic, 1, kMagicPrmSize, file) != kMagicPrmSize || std::memcmp(magic, kMagicPrm, kMagicPrmSize) != 0)
    return -1;
  Handle flat = nullptr;
  OSStatus err = LitBlocPrm(file, &flat);
  if (err != noErr) return err;
  PMPageFormat format = nullptr;
  err = PMUnflattenPageFormat(flat, &format);
  // The flattened handle is freed right after the unflatten, whether it succeeded or not.
  DisposeHandle(flat);
  if (err != noErr) {
    Avertissement(0, 0, "PMUnflattenPageFormat err %d", int(err));
    return err;
  }
  err = LitBlocPrm(file, &flat);
  if (err != noErr) {
    // If the second block fails, the format already built is released, so nothing leaks and the
    // record is left untouched.
    PMRelease(format);
    return err;
  }
  PMPrintSettings settings = nullptr;
  err = PMUnflattenPrintSettings(flat, &settings);
  DisposeHandle(flat);
  if (err != noErr) {
    Avertissement(0, 0, "PMUnflattenPrintSettings err %d", int(err));
    PMRelease(format);
    return err;
  }
  // Only a whole pair replaces what the record held.
  TPrintRecord& r = **record;
  LibereObjet(&r.pageFormat);
  LibereObjet(&r.printSettings);
  r.pageFormat = format;
  r.printSettings = settings;
  return noErr;
}

void ReadPrmPrint(EtatImprimante& eImprimante) {
  if (eImprimante.GlobalHPrint == nullptr) eImprimante.GlobalHPrint = NouveauHPrint();
  if (eImprimante.GlobalHPrint == nullptr) return;
  // The session is opened because validating or taking defaults needs it.
  PrOpen(eImprimante);
  bool lu = false;
  if (FILE* f = OuvreFichierPref("TPRINT.PRM", "rb")) {
    lu = CarboniseReadHPrint(f, eImprimante.GlobalHPrint) == noErr;
    std::fclose(f);
  }
  if (lu) {
    PrValidate(eImprimante, eImprimante.GlobalHPrint);
  } else {
    PrintDefault(eImprimante, eImprimante.GlobalHPrint);
    if (IsPapierVide(eImprimante.GlobalHPrint)) InstallePageDefaut(eImprimante.GlobalHPrint);
  }
  // Even a validated read gets the default page if its paper came out empty.
  if (IsPapierVide(eImprimante.GlobalHPrint)) InstallePageDefaut(eImprimante.GlobalHPrint);
  PrClose(eImprimante);
}

OSStatus OuvrePrinterDriver(EtatImprimante& eImprimante) {
  if (eImprimante.GlobalHPrint == nullptr) ReadPrmPrint(eImprimante);
  // The session's error is cleared before the reopen. Without a session this does nothing.
  PrSetError(eImprimante, 0);
  PrOpen(eImprimante);
  // When the open failed, the error PrOpen recorded is returned instead of the session's.
  OSStatus err = eImprimante.isOpen ? PrError(eImprimante) : eImprimante.lastOpenError;
  // The parameter-file writer the driver would mark as due is not part of the
  // previewer: nothing is ever written back.
  return err;
}

void PrOpen(EtatImprimante& eImprimante) {
  // Calling again while open does nothing.
  if (eImprimante.isOpen) return;
  PMPrintSession session = nullptr;
  OSStatus err = PMCreateSession(&session);
  if (session != nullptr) {
    eImprimante.printSession = session;
    PMSessionSetError(session, err);
  }
  eImprimante.lastOpenError = err;
  if (err == noErr && session != nullptr) {
    eImprimante.isOpen = true;
    return;
  }
  if (err == kPMInvalidPrintSession) {
    Avertissement(0, 0,
                  "PRERR002 :Invalid print session, check a valid printer driver is installed and selected in your "
                  "system setup.");
  } else if (err == kPMNoDefaultPrinter) {
    // The no-default-printer warning is shown once, until LibereImprimante clears the flag.
    if (!eImprimante.noDefaultPrinterShown) {
      eImprimante.noDefaultPrinterShown = true;
      Avertissement(0, 0,
                    "PRERR001 : No default printer selected, please select a default printer in your system setup.");
    }
  } else {
    Avertissement(0, 0, "%s Err # %d", "PrOpen:PMCreateSession", int(err));
  }
  if (session != nullptr) {
    PMRelease(session);
    eImprimante.printSession = nullptr;
  }
  // A call that reported no error but gave no session is recorded as an invalid session, so
  // callers still see a failure.
  if (err == noErr) eImprimante.lastOpenError = kPMInvalidPrintSession;
}

void PrClose(EtatImprimante& eImprimante) {
  if (!eImprimante.isOpen) return;
  OSStatus err = PMRelease(eImprimante.printSession);
  if (err != noErr) Avertissement(0, 0, "PrClose:PMRelease err %d", int(err));
  eImprimante.printSession = nullptr;
  eImprimante.isOpen = false;
}

OSStatus PrError(EtatImprimante& eImprimante) {
  if (eImprimante.printSession == nullptr) return 0;
  return PMSessionError(eImprimante.printSession);
}

void PrSetError(EtatImprimante& eImprimante, OSStatus error) {
  if (eImprimante.printSession == nullptr) return;
  OSStatus err = PMSessionSetError(eImprimante.printSession, error);
  if (err != noErr) Avertissement(0, 0, "PrSetError: err %d", int(err));
}

void PrintDefault(EtatImprimante& eImprimante, THPrint record) {
  if (record == nullptr) return;
  // Missing objects are created and filled with the session's defaults. Each step stops at its
  // first failure and leaves any object it created in the record.
  if ((*record)->pageFormat == nullptr) {
    PMPageFormat format = nullptr;
    if (PMCreatePageFormat(&format) != noErr) return;
    (*record)->pageFormat = format;
    if (PMSessionDefaultPageFormat(eImprimante.printSession, format) != noErr) return;
  }
  if ((*record)->printSettings == nullptr) {
    PMPrintSettings settings = nullptr;
    if (PMCreatePrintSettings(&settings) != noErr) return;
    (*record)->printSettings = settings;
    if (PMSessionDefaultPrintSettings(eImprimante.printSession, settings) != noErr) return;
  }
  Boolean changed = 0;
  // AjusteThPrint runs only when validation succeeds.
  if (PMSessionValidatePageFormat(eImprimante.printSession, (*record)->pageFormat, &changed) == noErr)
    AjusteThPrint(record);
}

bool PrValidate(EtatImprimante& eImprimante, THPrint record) {
  if (record == nullptr) return false;
  Boolean changed = 0;
  if (PMSessionValidatePageFormat(eImprimante.printSession, (*record)->pageFormat, &changed) != noErr) {
    // On failure both objects are released, so a later PrintDefault builds them anew.
    LibereObjet(&(*record)->pageFormat);
    LibereObjet(&(*record)->printSettings);
    return false;
  }
  AjusteThPrint(record);
  return true;
}

void AjusteThPrint(THPrint record) {
  if (record == nullptr) return;
  TPrintRecord& r = **record;
  if (r.pageFormat == nullptr) {
    Printf("AjusteThPrint : kPMNoPageFormat\n");
    return;
  }
  PMRect pr;
  OSStatus err = PMGetAdjustedPaperRect(r.pageFormat, &pr);
  if (err != noErr) Printf("PMGetAdjustedPaperRect err %d\n", int(err));
  else r.paper = RectTronque(pr, 1.0f);
  // The paper is read at scale 1, in the page format's own units.
  r.ajuste = 0;

  uint32_t v;
  // The first page is capped at 32767 and raised to at least 1.
  if (PMGetFirstPage(r.printSettings, &v) == noErr) r.firstPage = v > 32767 ? 32767 : int16_t(v);
  if (r.firstPage < 1) r.firstPage = 1;
  // A last page above 32767 becomes -1. Any last page below the first becomes 9999, e.g. 0 or -1
  // gives 9999.
  if (PMGetLastPage(r.printSettings, &v) == noErr) r.lastPage = v > 32767 ? int16_t(-1) : int16_t(v);
  if (r.lastPage < r.firstPage) r.lastPage = 9999;
  // A copy count is taken only when it is below 30. Any count below 1 becomes 1.
  if (PMGetCopies(r.printSettings, &v) == noErr && v < 30) r.copies = int16_t(v);
  if (r.copies < 1) r.copies = 1;

  // The format's resolution and page rectangle are read only when the record has no usable
  // resolution (resV below 2 or resH at most 1).
  if (!(r.info.resV >= 2 && r.info.resH > 1)) {
    PMResolution res;
    err = PMGetResolution(r.pageFormat, &res);
    if (err != noErr) {
      Printf("PMGetResolution err %d\n", int(err));
    } else {
      r.info.resV = Trunc16(res.vRes);
      r.info.resH = Trunc16(res.hRes);
    }
    err = PMGetAdjustedPageRect(r.pageFormat, &pr);
    if (err != noErr) Printf("PMGetAdjustedPageRect err %d\n", int(err));
    else r.info.page = RectTronque(pr, 1.0f);
  }
  // The rectangles are then rescaled to the record's resolution.
  CalculeAirePagePrint(record);
}

void CalculeAirePagePrint(THPrint record) {
  if (record == nullptr) return;
  TPrintRecord& r = **record;
  PMResolution res;
  OSStatus err = PMGetResolution(r.pageFormat, &res);
  // A zero or negative resolution returns early, so the ratio below never divides by zero.
  if (err != noErr || res.hRes <= 0.0) {
    Printf("PMGetResolution : err %d\n", int(err));
    return;
  }
  // For example, a record at 300 with a format at 72 gives f of about 4.17, so a page edge at 720
  // becomes 3000.
  const float f = float(r.info.resH) / float(res.hRes);
  PMRect pr;
  err = PMGetAdjustedPageRect(r.pageFormat, &pr);
  if (err != noErr) {
    Printf("PMGetAdjustedPageRect : err %d\n", int(err));
    return;
  }
  // The page rectangle is stored before the paper is read, so a failure on the paper leaves only
  // the page updated.
  r.info.page = RectTronque(pr, f);
  err = PMGetAdjustedPaperRect(r.pageFormat, &pr);
  if (err != noErr) {
    Printf("PMGetAdjustedPaperRect : err %d\n", int(err));
    return;
  }
  r.paper = RectTronque(pr, f);
}

OSStatus CarboniseSetPrinterStdResolution(EtatImprimante& eImprimante, THPrint record) {
  if (record == nullptr) {
    Avertissement(0, 0, "CarboniseSetPrinterStdResolution hprint null");
    return 1;
  }
  // Returns 1 when the record is missing or no session is open, without asking the printer.
  if (!eImprimante.isOpen) return 1;
  PMPrinter printer = nullptr;
  OSStatus err = PMSessionGetCurrentPrinter(eImprimante.printSession, &printer);
  if (err != noErr) {
    Printf("CarboniseSetPrinterStdResolution:PMSessionGetCurrentPrinter err %d\n", int(err));
    return err;
  }
  PMResolution res;
  err = PMPrinterGetPrinterResolution(printer, kPMDefaultResolutionTag, &res);
  if (err == noErr) {
    (*record)->info.resV = Trunc16(res.vRes);
    (*record)->info.resH = Trunc16(res.hRes);
    CalculeAirePagePrint(record);
  }
  return err;
}

OSStatus CarboniseSetPrinterMaxResolution(EtatImprimante& eImprimante, THPrint record) {
  if (record == nullptr) {
    Avertissement(0, 0, "CarboniseSetPrinterMaxResolution hprint null");
    return 1;
  }
  if (!eImprimante.isOpen) return 1;
  PMPrinter printer = nullptr;
  OSStatus err = PMSessionGetCurrentPrinter(eImprimante.printSession, &printer);
  if (err != noErr) {
    Printf("CarboniseSetPrinterMaxResolution:PMSessionGetCurrentPrinter err %d\n", int(err));
    return err;
  }
  PMResolution res;
  err = PMPrinterGetPrinterResolution(printer, kPMMaxSquareResolutionTag, &res);
  // These three errors mean the printer cannot tell. The session error is cleared and the call
  // succeeds.
  if (err == kPMValueOutOfRange || err == kPMNotSupported || err == kPMGeneralError) {
    // The printer cannot tell: keep what the record has.
    PrSetError(eImprimante, 0);
    return noErr;
  }
  if (err != noErr) {
    Printf("CarboniseSetPrinterMaxResolution:PMGetPrinterResolution:err %d\n", int(err));
    return err;
  }
  // The resolution is capped at 600 dpi and used for both axes.
  const int16_t dpi = Trunc16(res.hRes > 600.0 ? 600.0 : res.hRes);
  (*record)->info.resV = dpi;
  (*record)->info.resH = dpi;
  CalculeAirePagePrint(record);
  return noErr;
}

int16_t FixeResolutionStdImprimante() {
  auto& eImprimante = etatImprimante();
  // A cached standard copy makes the driver unnecessary and always returns 1.
  if (eImprimante.GlobalHPrintStd != nullptr) {
    RestaureCopie(eImprimante, eImprimante.GlobalHPrintStd);
    return 1;
  }
  if (OuvrePrinterDriver(eImprimante) != noErr) return 0;
  OSStatus err = CarboniseSetPrinterStdResolution(eImprimante, eImprimante.GlobalHPrint);
  PrClose(eImprimante);
  PrError(eImprimante);
  // Only a successful query is cached.
  if (err == noErr) SauveCopie(eImprimante, &eImprimante.GlobalHPrintStd);
  return err == noErr ? 1 : 0;
}

int16_t FixeResolutionMaxImprimante() {
  auto& eImprimante = etatImprimante();
  if (eImprimante.GlobalHPrintMax != nullptr) {
    const int16_t avant = eImprimante.GlobalHPrint ? (*eImprimante.GlobalHPrint)->info.resH : 0;
    RestaureCopie(eImprimante, eImprimante.GlobalHPrintMax);
    // With a cached copy, returns 1 only when the restore changed the horizontal resolution.
    return (eImprimante.GlobalHPrint && (*eImprimante.GlobalHPrint)->info.resH != avant) ? 1 : 0;
  }
  if (OuvrePrinterDriver(eImprimante) == noErr) {
    PrintDefault(eImprimante, eImprimante.GlobalHPrint);
    if (IsPapierVide(eImprimante.GlobalHPrint)) InstallePageDefaut(eImprimante.GlobalHPrint);
    OSStatus err = CarboniseSetPrinterMaxResolution(eImprimante, eImprimante.GlobalHPrint);
    PrClose(eImprimante);
    if (err == noErr) SauveCopie(eImprimante, &eImprimante.GlobalHPrintMax);
  }
  // Returns 1 even when the driver could not be opened.
  return 1;
}

void LibereImprimante() {
  auto& eImprimante = etatImprimante();
  PrClose(eImprimante);
  if (eImprimante.GlobalHPrint != nullptr) {
    // Page format and settings are released only through the current record. The copies' handles
    // are freed after it.
    LibereObjet(&(*eImprimante.GlobalHPrint)->pageFormat);
    LibereObjet(&(*eImprimante.GlobalHPrint)->printSettings);
  }
  LibereHandle(&eImprimante.GlobalHPrint);
  LibereHandle(&eImprimante.GlobalHPrintStd);
  LibereHandle(&eImprimante.GlobalHPrintMax);
  // Resetting the flag lets the next PrOpen show the no-default-printer warning again.
  eImprimante.noDefaultPrinterShown = false;
  eImprimante.lastOpenError = 0;
}

EtatImprimante::~EtatImprimante() {
  // A record's page format and print settings go with it; copies of a record
  // share them.
  std::vector<PMObject> objets;
  std::vector<THPrint> faits;
  // A handle seen once is skipped. Each page format and settings object is collected once across
  // all records.
  for (THPrint h : {GlobalHPrint, GlobalHPrintStd, GlobalHPrintMax}) {
    if (!h || std::find(faits.begin(), faits.end(), h) != faits.end()) continue;
    faits.push_back(h);
    for (PMObject o : {(*h)->pageFormat, (*h)->printSettings})
      if (o && std::find(objets.begin(), objets.end(), o) == objets.end()) objets.push_back(o);
    DisposeHandle(reinterpret_cast<Handle>(h));
  }
  // Every collected object is released exactly once, after all handles are freed.
  for (PMObject o : objets) LibereObjet(&o);
  if (printSession) PMRelease(printSession);
}
