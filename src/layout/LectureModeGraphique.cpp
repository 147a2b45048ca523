/*
 * Fills a graphic mode from a configuration record in the document stream. The bytes come in
 * stream order, not slot order, so each read must stay where it is for the later fields to land
 * right. Words are big-endian byte pairs. A stored 0 in some slots is replaced by a default, and
 * later blocks are read only when the file version is high enough. The result is 1 unless the
 * stream ran out.
 */
#include "layout/ModeGraphique.h"

#include "system/ContexteRequete.h"
#include "system/QrvFiles.h"
#include "text/LecturePrimitives.h"
#include "text/TextStyle.h"

namespace {

// Reads through the document byte stream; past its end bytes read as 0 and
// the stream's end flag tells the caller.
uint8_t LitOctet(ContexteRequete& rq) {
  const int16_t c = rq.ReadCar();
  return c < 0 ? 0 : uint8_t(c);
}

// High byte first: bytes 0x01 then 0x2C give 300. Past the end, both bytes read as 0.
int16_t LitMot(ContexteRequete& rq) {
  const uint16_t haut = LitOctet(rq);
  return int16_t((haut << 8) | LitOctet(rq));
}

void LitMots(ContexteRequete& rq, ModeGraphique* mode, int premierSlot, int nombre) {
  for (int i = 0; i < nombre; i++) mode->slot[premierSlot + i] = LitMot(rq);
}

}  // namespace

int16_t LitConfigGraphique(ContexteRequete& rq, ModeGraphique* mode, uint16_t version, LecteurTextStyle lireStyle) {
  // Without a mode or a style reader, nothing is taken from the stream.
  if (mode == nullptr || lireStyle == nullptr) return 0;
  ModeGraphique& m = *mode;
  m.drapeaux[0] = LitOctet(rq);
  m.drapeaux[1] = LitOctet(rq);
  m.drapeau220 = LitOctet(rq);
  LitMots(rq, mode, 2, 8);   // bytes 4 to 18
  LitMots(rq, mode, 11, 6);  // 22 to 32
  LitMots(rq, mode, 18, 6);  // 36 to 46
  m.slot[25] = LitMot(rq);   // 50
  m.slot[26] = LitMot(rq);   // 52
  m.slot[31] = LitMot(rq);   // 62
  m.slot[32] = LitMot(rq);   // 64
  LitMots(rq, mode, 33, 4);  // 66 to 72
  m.slot[43] = LitMot(rq);   // 86
  LitMots(rq, mode, 44, 4);  // 88 to 94
  m.slot[54] = LitMot(rq);   // 108
  m.slot[56] = LitOctet(rq);
  m.slot[55] = LitOctet(rq);
  LitMots(rq, mode, 57, 12);  // 114 to 136
  m.slot[70] = LitOctet(rq);
  m.slot[69] = LitOctet(rq);
  LitMots(rq, mode, 71, 6);  // 142 to 152
  m.slot[78] = LitOctet(rq);
  m.slot[77] = LitOctet(rq);
  LitMots(rq, mode, 79, 8);    // 158 to 172
  LitMots(rq, mode, 90, 7);    // 180 to 192
  lireStyle(&m.styleAccords);  // 194
  LitMots(rq, mode, 103, 6);   // 206 to 216
  m.slot[10] = LitMot(rq);     // 20
  // A stored 0 is taken as unset, so a record that leaves it 0 gets the default.
  if (m.slot[10] == 0) m.slot[10] = 100;
  m.slot[27] = LitMot(rq);   // 54
  m.slot[24] = LitMot(rq);   // 48
  m.slot[28] = LitMot(rq);   // 56
  LitMots(rq, mode, 87, 3);  // 174 to 178
  // The triple counts as unset only when the first two are both 0; all three are then replaced,
  // even a nonzero third.
  if (m.slot[87] == 0 && m.slot[88] == 0) {
    m.slot[87] = 25;
    m.slot[88] = 40;
    m.slot[89] = 50;
  }
  // A style is read only when its flag byte is exactly 1; otherwise the mode keeps the style it
  // already held.
  if (LitOctet(rq) == 1) lireStyle(&m.styleNombrePause);       // 74
  if (LitOctet(rq) == 1) lireStyle(&m.styleNombreRepetition);  // 96
  m.slot[29] = LitMot(rq);                                     // 58
  if (m.slot[29] == 0) m.slot[29] = 2;
  m.slot[30] = LitMot(rq);  // 60
  if (m.slot[30] == 0) m.slot[30] = 6;
  m.drapeaux[3] = LitOctet(rq);
  m.slot[17] = LitMot(rq);  // 34
  if (version >= 0x0963) {
    LitMots(rq, mode, 111, 4);  // 222 to 228
    m.drapeaux[2] = LitOctet(rq);
    const int16_t v = LitMot(rq);
    // A zero or negative value keeps what the slot already had.
    if (v > 0) m.slot[109] = v;  // 218
  }
  if (version >= 0x9631) {
    lireStyle(&m.styleTexteAccords);  // 230
    m.drapeau221 = LitOctet(rq);
  }
  if (version >= 0x9701) {
    m.valeur244 = LitMot(rq);
    m.slot[125] = LitMot(rq);  // 250
    m.slot[126] = LitMot(rq);  // 252
    m.slot[124] = LitMot(rq);  // 248
    // The trailing bytes of the record are skipped so the stream ends up past it.
    for (int i = 0; i < 37; i++) LitOctet(rq);
  }
  return EndOfFile() ? 0 : 1;
}

int16_t ReadConfigGraphique(ContexteRequete& rq, ModeGraphique* mode) {
  return LitConfigGraphique(rq, mode, rq.VersionQuarvelLoad, ReadTextStyle);
}
