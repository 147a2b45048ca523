#pragma once
// Primitives of the native document format over the document byte stream
// (big-endian numbers, stored strings, rectangles and collections) and the
// stored text style: what every reader of a stored record builds on, the
// native reader's (plugin/LectureDocument.h) and those of the lower folders.
#include "platform/Collections.h"
#include "platform/PlatformTypes.h"
#include "system/BigRect.h"

struct TextStyle;

// The format version being read (0x0920 is version 9.20); set by the
// top-level reader before anything that depends on it: the request's
// Requete().VersionQuarvelLoad (system/ContexteRequete.h).

// Past the stream's end every primitive reads nothing more: numbers come out
// 0 and the stream's end flag stays set for the record reader to see.
int16_t ReadShort();
int32_t ReadLong();
float ReadFloat();
// Stored as left, top, right, bottom.
void ReadRect(Rect* r);
void ReadBigRect(BigRect* r);
// n bytes (n of 0 or less: nothing); the bytes missing at the end are zeroed.
void ReadBlock(void* dst, int32_t n);
void ReadGap(int32_t n);
// Through the stream's writer; false at the first byte it refuses.
bool WriteBlock(const void* src, int32_t n);

// A stored string into a buffer of `size` bytes, cut and terminated; false
// when the length marks no string (the buffer is then empty). Before version
// 0x920 the bytes 1 to 8 (old style codes) are dropped.
bool ReadString(char* buffer, uint16_t size);
// The same, then MacRoman to UTF-8 before version 0x920; cut on a character
// boundary to fit.
bool ReadUTFString(char* buffer, int16_t size);

// A stored keyed collection: null for a count of 0, an empty collection for a
// negative count. A count or item size the rest of the stream cannot hold
// marks the stream at its end and gives null.
Collection ReadCollection();

// The font-conversion callback installed while a styled string is read: the
// asked font (with what replaced it) goes to the unknown-font list.
void StoreFontError(const char* askedName, const char* usedName, int16_t fontId, bool substituted);

// LectureStyleTexte.cpp
// A stored text style: font id, face, size and colour.
int16_t ReadTextStyle(TextStyle* style);
// The font of a stored name: the closest installed one (a font not found
// exactly goes to the unknown-font list); `numero` when none answers.
int16_t ResoutFonteNommee(const char* nom, int16_t numero);
