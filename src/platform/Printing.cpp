/*
 * Implements a virtual printer that needs no real print system: sessions, page formats, print
 * settings and one printer object are all PMObjectRec records tagged with their kind, and every
 * entry point checks that tag before it reads or writes a field. The virtual printer's
 * description, the count of sessions created and the single shared printer object live in
 * per-thread unit state that SetVirtualPrinter and ResetVirtualPrinter change. A printer must be
 * marked present before PMCreateSession succeeds, and the session is then needed to give formats
 * and settings their defaults. Formats and settings can be flattened to small fixed-size byte
 * handles and unflattened into new objects.
 */
#include "platform/Printing.h"

#include <cstring>
#include <new>

#include "platform/EtatFil.h"
#include "platform/Memory.h"

namespace {

// Tags start at 1, and IsKind compares the tag in each record, so a record passed where another
// kind is expected is refused.
enum ObjectKind : uint32_t { kSession = 1, kPageFormat, kPrintSettings, kPrinter };

}  // namespace

// One layout serves all four kinds; which fields mean anything depends on kind, as the trailing
// notes say.
struct PMObjectRec {
  ObjectKind kind;
  OSStatus error;      // session: the session's error
  VirtualPaper paper;  // page format
  bool hasPaper;       // page format: set by a default or an unflatten
  // NewObject starts these at 1, 9999 and 1; flattening stores each one in 16 bits.
  uint32_t firstPage;  // print settings
  uint32_t lastPage;
  uint32_t copies;
};

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  VirtualPrinter gPrinter;
  int32_t gSessionCount = 0;
  // The one printer object that PMSessionGetCurrentPrinter hands to every session. PMRelease
  // refuses to delete it, and its page fields stay zero because it is never used as settings.
  PMObjectRec gObjetImprimante{kPrinter, 0, kVirtualPaperA4, false, 0, 0, 0};
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// A null object is treated as a wrong kind rather than dereferenced.
bool IsKind(PMObject o, ObjectKind kind) { return o != nullptr && o->kind == kind; }

// *out is cleared before allocating, so any failure leaves the caller with null. A nothrow
// allocation failure becomes memFullErr. New records get A4 paper without hasPaper, pages 1 to
// 9999 and one copy.
OSStatus NewObject(ObjectKind kind, PMObject* out) {
  if (out == nullptr) return paramErr;
  *out = nullptr;
  auto* o = new (std::nothrow) PMObjectRec{kind, 0, kVirtualPaperA4, false, 1, 9999, 1};
  if (o == nullptr) return memFullErr;
  *out = o;
  return noErr;
}

// Paper size in points, portrait.
void PaperPoints(VirtualPaper paper, double* width, double* height) {
  // Any paper other than US Letter, A4 included, gets A4's 595 by 842.
  if (paper == kVirtualPaperUSLetter) {
    *width = 612.0;
    *height = 792.0;
  } else {
    *width = 595.0;
    *height = 842.0;
  }
}

// Writes only the low 16 bits, most significant byte first; the flatten code clamps values to
// 0xFFFF before calling.
void PutU16(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
uint32_t GetU16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }

constexpr unsigned char kFormatMagic[4] = {'T', 'Q', 'p', 'f'};
constexpr unsigned char kSettingsMagic[4] = {'T', 'Q', 'p', 's'};
// Byte 0 to 3 magic, byte 4 version 1, byte 5 the paper enum value.
constexpr Size kFormatFlatSize = 6;     // magic, version, paper
// Byte 0 to 3 magic, byte 4 version 1, then first page, last page and copies as big-endian 16-bit
// values at bytes 5, 7 and 9.
constexpr Size kSettingsFlatSize = 11;  // magic, version, first, last, copies

}  // namespace

void SetVirtualPrinter(const VirtualPrinter& printer) { etatUnite().gPrinter = printer; }
const VirtualPrinter& GetVirtualPrinter() { return etatUnite().gPrinter; }
// Only the printer description and session count are reset; objects already created keep their
// fields.
void ResetVirtualPrinter() {
  auto& etatU = etatUnite();
  etatU.gPrinter = VirtualPrinter{};
  etatU.gSessionCount = 0;
}
int32_t GetVirtualPrinterSessionCount() { return etatUnite().gSessionCount; }

OSStatus PMCreateSession(PMPrintSession* session) {
  auto& etatU = etatUnite();
  if (session == nullptr) return paramErr;
  *session = nullptr;
  if (!etatU.gPrinter.present) return kPMNoDefaultPrinter;
  OSStatus err = NewObject(kSession, session);
  // Only a successful creation is counted, and nothing in this unit lowers the count again.
  if (err == noErr) etatU.gSessionCount++;
  return err;
}

OSStatus PMRelease(PMObject object) {
  // Any kind of record is deleted here; only null and the shared printer object are refused.
  if (object == nullptr || object == &etatUnite().gObjetImprimante) return paramErr;
  delete object;
  return noErr;
}

OSStatus PMSessionError(PMPrintSession session) {
  if (!IsKind(session, kSession)) return kPMInvalidPrintSession;
  return session->error;
}

OSStatus PMSessionSetError(PMPrintSession session, OSStatus error) {
  if (!IsKind(session, kSession)) return kPMInvalidPrintSession;
  session->error = error;
  return noErr;
}

OSStatus PMSessionGetCurrentPrinter(PMPrintSession session, PMPrinter* printer) {
  auto& etatU = etatUnite();
  if (printer == nullptr) return paramErr;
  *printer = nullptr;
  if (!IsKind(session, kSession)) return kPMInvalidPrintSession;
  if (!etatU.gPrinter.present) return kPMNoDefaultPrinter;
  *printer = &etatU.gObjetImprimante;
  return noErr;
}

// An error set on the virtual printer is returned before the tag is looked at. Both directions get
// the same value.
OSStatus PMPrinterGetPrinterResolution(PMPrinter printer, PMPrinterResolutionTag tag, PMResolution* res) {
  auto& etatU = etatUnite();
  if (!IsKind(printer, kPrinter) || res == nullptr) return paramErr;
  if (etatU.gPrinter.resolutionError != 0) return etatU.gPrinter.resolutionError;
  double r;
  switch (tag) {
    case kPMDefaultResolutionTag: r = etatU.gPrinter.defaultResolution; break;
    case kPMMaxSquareResolutionTag: r = etatU.gPrinter.maxResolution; break;
    default: return paramErr;
  }
  res->hRes = r;
  res->vRes = r;
  return noErr;
}

OSStatus PMCreatePageFormat(PMPageFormat* format) { return NewObject(kPageFormat, format); }

OSStatus PMSessionDefaultPageFormat(PMPrintSession session, PMPageFormat format) {
  if (!IsKind(session, kSession)) return kPMInvalidPrintSession;
  if (!IsKind(format, kPageFormat)) return paramErr;
  // Overwrites whatever paper the format had, including one restored by unflattening.
  format->paper = etatUnite().gPrinter.paper;
  format->hasPaper = true;
  return noErr;
}

OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, Boolean* changed) {
  if (changed != nullptr) *changed = 0;
  if (!IsKind(session, kSession)) return kPMInvalidPrintSession;
  if (!IsKind(format, kPageFormat)) return paramErr;
  // A format that already has a paper is left alone even when it differs from the printer's, and
  // *changed stays 0.
  if (!format->hasPaper) {  // a format that never had a paper takes the printer's
    format->paper = etatUnite().gPrinter.paper;
    format->hasPaper = true;
    if (changed != nullptr) *changed = 1;
  }
  return noErr;
}

// With no border both rects come out identical, so this delegates to the page rect.
OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect) {
  // The sheet has no unprintable border: paper and page are the same.
  return PMGetAdjustedPageRect(format, rect);
}

OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect) {
  // A format without paper is refused, so PMSessionDefaultPageFormat, PMSessionValidatePageFormat
  // or an unflatten must come first.
  if (!IsKind(format, kPageFormat) || rect == nullptr || !format->hasPaper) return paramErr;
  double w, h;
  PaperPoints(format->paper, &w, &h);
  *rect = PMRect{0.0, 0.0, h, w};
  return noErr;
}

OSStatus PMGetResolution(PMPageFormat format, PMResolution* res) {
  if (!IsKind(format, kPageFormat) || res == nullptr) return paramErr;
  *res = PMResolution{72.0, 72.0};
  return noErr;
}

OSStatus PMCreatePrintSettings(PMPrintSettings* settings) { return NewObject(kPrintSettings, settings); }

OSStatus PMSessionDefaultPrintSettings(PMPrintSession session, PMPrintSettings settings) {
  if (!IsKind(session, kSession)) return kPMInvalidPrintSession;
  if (!IsKind(settings, kPrintSettings)) return paramErr;
  // Resets to the same values NewObject gives.
  settings->firstPage = 1;
  settings->lastPage = 9999;
  settings->copies = 1;
  return noErr;
}

OSStatus PMGetFirstPage(PMPrintSettings settings, uint32_t* first) {
  if (!IsKind(settings, kPrintSettings) || first == nullptr) return paramErr;
  *first = settings->firstPage;
  return noErr;
}

OSStatus PMGetLastPage(PMPrintSettings settings, uint32_t* last) {
  if (!IsKind(settings, kPrintSettings) || last == nullptr) return paramErr;
  *last = settings->lastPage;
  return noErr;
}

OSStatus PMGetCopies(PMPrintSettings settings, uint32_t* copies) {
  if (!IsKind(settings, kPrintSettings) || copies == nullptr) return paramErr;
  *copies = settings->copies;
  return noErr;
}

OSStatus PMFlattenPageFormat(PMPageFormat format, Handle* flat) {
  if (!IsKind(format, kPageFormat) || flat == nullptr) return paramErr;
  *flat = NewHandle(kFormatFlatSize);
  if (*flat == nullptr) return memFullErr;
  auto* p = reinterpret_cast<unsigned char*>(**flat);
  std::memcpy(p, kFormatMagic, 4);
  p[4] = 1;
  p[5] = format->paper;
  return noErr;
}

OSStatus PMUnflattenPageFormat(Handle flat, PMPageFormat* format) {
  if (format == nullptr) return paramErr;
  *format = nullptr;
  if (GetHandleSize(flat) != kFormatFlatSize) return kPMInvalidFlattenedData;
  const auto* p = reinterpret_cast<const unsigned char*>(*flat);
  // The paper byte must be at most kVirtualPaperUSLetter, so unknown paper values are rejected
  // rather than cast.
  if (std::memcmp(p, kFormatMagic, 4) != 0 || p[4] != 1 || p[5] > kVirtualPaperUSLetter) return kPMInvalidFlattenedData;
  OSStatus err = NewObject(kPageFormat, format);
  if (err != noErr) return err;
  (*format)->paper = VirtualPaper(p[5]);
  (*format)->hasPaper = true;
  return noErr;
}

OSStatus PMFlattenPrintSettings(PMPrintSettings settings, Handle* flat) {
  if (!IsKind(settings, kPrintSettings) || flat == nullptr) return paramErr;
  *flat = NewHandle(kSettingsFlatSize);
  if (*flat == nullptr) return memFullErr;
  auto* p = reinterpret_cast<unsigned char*>(**flat);
  std::memcpy(p, kSettingsMagic, 4);
  p[4] = 1;
  // Values above 65535 are clamped: a last page of 70000 is stored as 65535, while the default
  // 9999 fits unchanged.
  PutU16(p + 5, settings->firstPage > 0xFFFF ? 0xFFFF : settings->firstPage);
  PutU16(p + 7, settings->lastPage > 0xFFFF ? 0xFFFF : settings->lastPage);
  PutU16(p + 9, settings->copies > 0xFFFF ? 0xFFFF : settings->copies);
  return noErr;
}

OSStatus PMUnflattenPrintSettings(Handle flat, PMPrintSettings* settings) {
  if (settings == nullptr) return paramErr;
  *settings = nullptr;
  // Only the exact size is accepted; a shorter or longer handle fails before any byte is read.
  if (GetHandleSize(flat) != kSettingsFlatSize) return kPMInvalidFlattenedData;
  const auto* p = reinterpret_cast<const unsigned char*>(*flat);
  if (std::memcmp(p, kSettingsMagic, 4) != 0 || p[4] != 1) return kPMInvalidFlattenedData;
  OSStatus err = NewObject(kPrintSettings, settings);
  if (err != noErr) return err;
  (*settings)->firstPage = GetU16(p + 5);
  (*settings)->lastPage = GetU16(p + 7);
  (*settings)->copies = GetU16(p + 9);
  return noErr;
}
