/*
 * Resolves font names to installed family numbers through an equivalence table and a fallback to
 * "Times New Roman", and keeps per-request comma-separated lists of unknown and substituted names.
 * It also picks and activates the music font by pixel size, draws and measures music characters
 * with charset transcoding switched off, and derives a staff's note-head width, line spacing and
 * symbol scale from that font. Per-thread state holds the conversion callback, the cached
 * standard-font number and the activation flag. ActiveFonteVellari fills the font numbers that
 * ChoixFonteVellari later returns.
 */
#include "text/Fontes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/Portee.h"
#include "platform/EtatFil.h"
#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"
#include "system/PortLayer.h"
#include "system/Reporters.h"
#include "system/ResStrings.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/TextEncodings.h"
#include "text/TextStyle.h"
#include "text/UTFText.h"

// Each digit or '+' has one width when another character follows it and one when it ends the text;
// CalculeLargeurCaracteresMusicaux scales both by text size / 2040.
const FixedCharWidth TabFixedCharWidth[11] = {
    {'0', 277, 264}, {'1', 192, 183}, {'2', 274, 249}, {'3', 266, 237}, {'4', 252, 240}, {'5', 230, 220},
    {'6', 273, 244}, {'7', 261, 250}, {'8', 296, 239}, {'9', 330, 246}, {'+', 229, 219},
};

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Called only when a name was not installed directly; it gets the requested name, the
  // equivalent, the chosen number and whether the table gave a different name.
  FontConvCallback gCurrentFontConvCallback = nullptr;
  // Zero means not yet looked up; GetStdFont fills it on first use.
  int16_t idOsaka = 0;
  // Set only after activation succeeds, so a failed activation is tried again on the next call.
  bool vellariActivee = false;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// The installed test of the port layer: the family number of an installed
// name, kept untouched otherwise.
bool NumeroFonteInstallee(const char* name, int16_t* number) {
  // Builds a length-prefixed string, cutting names longer than 255 characters, for the family
  // lookup.
  Str255 p;
  size_t n = strlen(name);
  if (n > 255) n = 255;
  p[0] = static_cast<unsigned char>(n);
  memcpy(p + 1, name, n);
  int16_t id = FMGetFontFamilyFromName(p);
  if (id == kInvalidFontFamily) return false;
  *number = id;
  return true;
}

}  // namespace

void ExtendedSetFontConversionCallback(FontConvCallback callback) { etatUnite().gCurrentFontConvCallback = callback; }

// Returns -1 when the table is missing or empty, the name is null or not listed; 0 when it maps to
// "Default"; 1 when it maps to another name; 2 when it maps to itself. The equivalent is copied
// only for codes 1 and 2.
int16_t FontEQNameNoDefault(const char* name, char* equivalent) {
  auto& eFontes = etatFontes();
  if (!eFontes.tabFNEq || !*eFontes.tabFNEq || eFontes.nbFNEq <= 0 || !name) return -1;
  // The count never reaches past the handle.
  int32_t count = eFontes.nbFNEq;
  int32_t fits =
      GetHandleSize(reinterpret_cast<Handle>(eFontes.tabFNEq)) / static_cast<int32_t>(sizeof(FontEquivalent));
  if (count > fits) count = fits;
  for (int32_t i = 0; i < count; i++) {
    FontEquivalent& e = (*eFontes.tabFNEq)[i];
    if (strcasecmp(e.name, name) != 0) continue;
    if (strcasecmp(e.equivalent, "Default") == 0) return 0;
    if (equivalent) strnzcpy(equivalent, e.equivalent, 256);
    return strcasecmp(e.equivalent, e.name) != 0 ? 1 : 2;
  }
  return -1;
}

int16_t FontEQName(const char* name, char* equivalent) {
  // "Default" is looked up as "Times New Roman", so the default is never itself a missing name.
  if (strcasecmp(name, "Default") == 0) name = "Times New Roman";
  int16_t code = FontEQNameNoDefault(name, equivalent);
  if (code < 1 && strcasecmp(name, "Times New Roman") != 0) {
    // Absent or sent to the default: the default's equivalent fills the output.
    FontEQNameNoDefault("Times New Roman", equivalent);
  }
  return code;
}

// Returns 0 when the name is installed; 1 when the table gives a different name; 2 otherwise. When
// the equivalent is not installed, *number becomes 1, and for code 1 that is also reported. A null
// number or name is replaced, so callers may pass either.
int16_t GetClosestIDFontFromName(const char* name, int16_t* number, char* nameUsed) {
  auto& etatU = etatUnite();
  int16_t dummy;
  if (!number) number = &dummy;
  if (!name) name = "";
  if (NumeroFonteInstallee(name, number)) return 0;
  char equivalent[256] = "";
  int16_t code = FontEQName(name, equivalent);
  int16_t result;
  if (code == 1) {
    result = 1;
    if (!NumeroFonteInstallee(equivalent, number)) {
      Collapse("GetIDFontSelonNom: font '%s' not found", equivalent);
      *number = 1;
    }
  } else {
    // Covers absent names, names mapped to "Default" and names mapped to themselves; the
    // equivalent here may be the default's or empty.
    result = 2;
    if (!NumeroFonteInstallee(equivalent, number)) *number = 1;
  }
  if (nameUsed) strnzcpy(nameUsed, equivalent, 256);
  if (etatU.gCurrentFontConvCallback) etatU.gCurrentFontConvCallback(name, equivalent, *number, result == 1);
  return result;
}

FontesPrefs& GetFontesPrefs() { return Requete().fontesPrefs; }

// Names already present in any letter case are skipped, and lists are only kept when the matching
// preference is on.
void AddFontInconnue(const char* name, uint8_t substituted) {
  if (!name || !name[0]) return;
  FontesPrefs& p = GetFontesPrefs();
  if (substituted ? !p.listSubstitutedFonts : !p.listUnknownFonts) return;
  char* list = substituted ? Requete().strLibFontesSubstitues : Requete().strLibFontesInconnues;
  // Already listed (any letter case)?
  size_t nameLen = strlen(name);
  const char* s = list;
  while (*s) {
    const char* comma = strchr(s, ',');
    size_t len = comma ? static_cast<size_t>(comma - s) : strlen(s);
    if (len == nameLen && strncasecmp(s, name, len) == 0) return;
    if (!comma) break;
    s = comma + 1;
  }
  size_t listLen = strlen(list);
  // Example: a 250-character list and a 3-character name sum to 253, so the name is dropped.
  if (listLen + nameLen >= 253) return;  // full: dropped silently
  if (listLen) list[listLen++] = ',';
  memcpy(list + listLen, name, nameLen + 1);
}

void ClrListeFontInconnue() {
  Requete().strLibFontesInconnues[0] = 0;
  Requete().strLibFontesSubstitues[0] = 0;
}

bool ActiveFonteVellari(const char* fontPath) {
  auto& eFontes = etatFontes();
  auto& done = etatUnite().vellariActivee;
  if (!done) {
    if (FMActivateFonts(fontPath) != noErr) return false;
    done = true;
  }
  int16_t n = FontNumberForName("SVellari");
  // All four numbers get the same family, so after activation the size-based choice returns one
  // font.
  eFontes.vellariPrint = eFontes.vellariScreen54 = eFontes.vellariScreen72 = eFontes.vellariScreen108 = n;
  return true;
}

bool IsFonteVellariScreen(int16_t font) {
  auto& eFontes = etatFontes();
  return font == eFontes.vellariScreen54 || font == eFontes.vellariScreen72 || font == eFontes.vellariScreen108;
}

void SetModeVellariPrint(uint8_t mode) { etatFontes().modePrintToutSurVellariPrint = mode; }
uint8_t GetModeVellariPrint() { return etatFontes().modePrintToutSurVellariPrint; }

int16_t ChoixFonteVellari(int32_t pixelSize) {
  auto& eFontes = etatFontes();
  // Screen variants are chosen only when neither the print mode nor the preference forces the
  // print font; a size of 42 shares the 54 variant, and other sizes fall through to print.
  if (eFontes.modePrintToutSurVellariPrint == 0 && !GetFontesPrefs().musicPrintFontAlways) {
    if (pixelSize == 42 || pixelSize == 54) return eFontes.vellariScreen54;
    if (pixelSize == 72) return eFontes.vellariScreen72;
    if (pixelSize == 108) return eFontes.vellariScreen108;
  }
  return eFontes.vellariPrint;
}

// Example at size 12 for "12": 192*12/2040 ≈ 1.13 plus 249*12/2040 ≈ 1.46 gives 2.59, rounded half
// up to 3. Characters outside the table use charWidth; the result is clamped to ±32767.
int16_t CalculeLargeurCaracteresMusicaux(const char* text, int16_t textSize, int16_t (*charWidth)(uint8_t code)) {
  if (!text || !text[0]) return 0;
  double s = textSize;
  double x = 0;
  for (const char* p = text; *p; p++) {
    uint8_t c = static_cast<uint8_t>(*p);
    const FixedCharWidth* fixed = nullptr;
    for (const auto& f : TabFixedCharWidth) {
      if (f.character == c) fixed = &f;
    }
    if (fixed) {
      x += (p[1] ? fixed->followed : fixed->last) * s / 2040.0;
    } else {
      x += charWidth(c);
    }
  }
  double r = std::floor(x + 0.5);
  if (r > 32767) r = 32767;
  if (r < -32767) r = -32767;
  return static_cast<int16_t>(r);
}

int16_t GetStdFont() {
  auto& etatU = etatUnite();
  // Only language 5 looks for "Osaka"; every other language, and a failed lookup, gives family 3.
  if (etatResStrings().Langue != 5) return 3;
  if (etatU.idOsaka == 0) {
    int16_t n = 0;
    etatU.idOsaka = NumeroFonteInstallee("Osaka", &n) ? n : 3;
  }
  return etatU.idOsaka;
}

int16_t GetStdFontRoman() { return 3; }

// ---- the music font in the port -------------------------------------------------

void SetFontVellari(uint16_t pixelSize) { TextFont(ChoixFonteVellari(pixelSize)); }

void SetTextFontSize(int16_t font, float size) {
  // A size scaled from a damaged document may lie past a short's range.
  const float borne = std::isfinite(size) ? std::clamp(size, -32768.0f, 32767.0f) : 0.0f;
  int16_t s = static_cast<int16_t>(borne);
  TextFont(font == kFontePlaceholderVellari ? ChoixFonteVellari(s) : font);
  TextSize(s);
}

void TextFontVellari(float size) {
  // The font is chosen by the zoomed size, so only exact zoomed sizes of 42, 54, 72 or 108 reach a
  // screen variant.
  int32_t z = Zoom(static_cast<int32_t>(size));
  TextFont(ChoixFonteVellari(z));
  TextSize(static_cast<int16_t>(std::clamp<int32_t>(z, 0, 32767)));
  TextFace(0);
}

void TextFontVellariForSize(int16_t size) {
  auto& eFontes = etatFontes();
  uint8_t saved = eFontes.modePrintToutSurVellariPrint;
  // Forces the print font for this one call and restores the caller's mode afterwards.
  eFontes.modePrintToutSurVellariPrint = 1;
  TextFontVellari(size);
  eFontes.modePrintToutSurVellariPrint = saved;
}

void TextFontMusicale(const Portee* const* /*staff*/, int16_t size) {
  // Records the zoomed size, while TextFontVellari receives the unzoomed size and zooms it itself.
  etatFontes().curTailleFonteMusicale = static_cast<int16_t>(std::clamp<int32_t>(Zoom(size), -32767, 32767));
  TextFontVellari(size);
}

int16_t GetCurrentSizeFonteMusicale() { return etatFontes().curTailleFonteMusicale; }

void DrawCharMusicalRotate(uint16_t code, int16_t angle) {
  // Off for either path: the 8-bit text a recorded picture carries must
  // reach the font as the raw code too.
  RozoSetTranscodeCharset(0);
  if (IsUnicodeApplication()) {
    uint8_t utf[3];
    // Only the low byte is kept, placed in the 0xF000 range before encoding; the angle is honoured
    // only on this path.
    int32_t n = UnicodeCharToUTF(static_cast<UniChar>(0xF000 | (code & 0xFF)), utf);
    CGrafPtr port = nullptr;
    GetPort(&port);
    UTFDrawText(port, reinterpret_cast<const char*>(utf), 0, n, angle);
  } else {
    DrawChar(static_cast<int16_t>(code & 0xFF));
  }
  // Transcoding is set back to 1 whatever it was before the call.
  RozoSetTranscodeCharset(1);
}

void DrawCharMusical(uint16_t code) { DrawCharMusicalRotate(code, 0); }

void DrawTextMusical(const char* text) {
  for (const char* p = text; p && *p; p++) DrawCharMusicalRotate(static_cast<uint8_t>(*p), 0);
}

void DrawCharRotate(uint16_t ch, int16_t angle) {
  // Without an angle, or outside the Unicode application, the character is drawn directly and the
  // angle is ignored.
  if (angle != 0 && IsUnicodeApplication()) {
    uint8_t utf[3];
    int32_t n = UnicodeCharToUTF(static_cast<UniChar>(ch), utf);
    CGrafPtr port = nullptr;
    GetPort(&port);
    UTFDrawText(port, reinterpret_cast<const char*>(utf), 0, n, angle);
    return;
  }
  DrawChar(static_cast<int16_t>(ch));
}

int16_t CharWidthCaractereMusical(uint16_t code) {
  RozoSetTranscodeCharset(0);
  int16_t w = CharWidth(static_cast<int16_t>(code & 0xFF));
  RozoSetTranscodeCharset(1);
  return w;
}

namespace {
int16_t LargeurMusicale(uint8_t code) { return CharWidthCaractereMusical(code); }
}  // namespace

int16_t TextWidthCaractereMusical(const char* text) {
  CGrafPtr port = nullptr;
  GetPort(&port);
  int16_t size = port ? port->txSize : 0;
  // A missing port or a size of 0 falls back to 12.
  return CalculeLargeurCaracteresMusicaux(text, size == 0 ? int16_t(12) : size, LargeurMusicale);
}

void InitTailleCaracteresSelonFonte(Portee** staff) {
  if (!staff || !*staff) return;
  // Measures in a temporary port so the caller's font settings are untouched; SetPort(saved)
  // restores it.
  CGrafPtr saved = SetPortTemporaire();
  int16_t size = static_cast<int16_t>(std::min<int32_t>((*staff)->aspect.tailleUnite, 32767));
  TextFontVellariForSize(size);
  int32_t w = CharWidthCaractereMusical(207);
  (*staff)->largeurTete = static_cast<int16_t>((w * 613 + 356) / 713);
  bool gregorien = (*staff)->type == kTypePorteeGregorien;
  (*staff)->interligne = static_cast<float>(size) * GetDpiDest() / (gregorien ? 648.0f : 864.0f);
  TextSize(size);
  (*staff)->echelleSymboles = static_cast<float>(size) / (gregorien ? 9.0f : 12.0f);
  SetPort(saved);
}

void FixeTextStyleStd(TextStyle* style) {
  if (!style) return;
  memset(style, 0, sizeof *style);
  style->font = GetStdFont();
  style->size = 10;
}

void UseStylePref(int16_t index) {
  TextStyle style;
  FixeTextStyleStd(&style);
  // Starts from the standard font at size 10, so fields the preference leaves alone keep those
  // defaults.
  GetStylePref(index, &style);
  // Applied as a styled text's style is: font (the placeholder becoming the
  // music font), size, face and colour.
  SetTextFontSize(style.font, style.size);
  // Only the low seven face bits are applied.
  TextFace(style.face & 0x7F);
  RGBForeColor(&style.color);
}
