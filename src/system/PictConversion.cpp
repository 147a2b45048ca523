/*
 * Rewrites PICT pictures held in handles. ConvertPictureFromOldFormat walks the opcodes and, in
 * place, replaces each direct-bits pixel map of 24 or 32 bits with a 32-bit map of pixelType 16.
 * It decodes 24-bit rows through Cvt24bPixmapTo32b and repacks them with EmitRow, while copying
 * every other byte unchanged. AdaptePictureRGB instead rebuilds the whole picture as a big-endian
 * version-2 stream, re-emitting each operand by its kind, optionally forcing one foreground colour
 * and remapping font ids. Both depend on PictWalkNext having sized each operand, and both report
 * an unknown opcode through Collapse and give up when the walk does not reach the end.
 */
#include "system/PictConversion.h"

#include <cstring>
#include <vector>

#include "platform/Memory.h"
#include "platform/Pictures.h"
#include "system/Couleurs.h"
#include "system/Reporters.h"

#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

// A picture whose frame has no area is not converted.
bool EmptyFrame(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// The version word of a version-2 picture must be one of the two forms.
bool VersionWordOk(const uint8_t* p, size_t n) {
  // Fewer than 12 bytes cannot hold the size word, the frame and the first opcode.
  if (n < 12) return false;
  // Bytes 10 and 11 are the first opcode after the size word and frame; anything other than 0x0011
  // there is taken as a version-1 picture and accepted.
  if (p[10] != 0x00 || p[11] != 0x11) return true;  // version 1
  // A version-2 marker must be followed by one of the two accepted version words.
  return n >= 14 && ((p[12] == 0x02 && p[13] == 0xFF) || (p[12] == 0xCA && p[13] == 0xFE));
}

// Writes a pixel-map record (base address for direct bits first) in the
// picture's own order.
void WritePixMapRecord(PictWriter& w, const PictBits& b, bool host) {
  // Direct pixel maps carry a base-address long before rowBytes; writing 0 keeps the record at its
  // full length.
  if (b.direct) w.W32(0, host);
  // The high bit of rowBytes marks the record as a pixel map rather than a bitmap.
  w.W16(uint16_t(b.rowBytes | 0x8000), host);
  w.W16(uint16_t(b.bounds.top), host);
  w.W16(uint16_t(b.bounds.left), host);
  w.W16(uint16_t(b.bounds.bottom), host);
  w.W16(uint16_t(b.bounds.right), host);
  w.W16(b.pmVersion, host);
  w.W16(b.packType, host);
  w.W32(b.packSize, host);
  w.W32(uint32_t(b.hRes), host);
  w.W32(uint32_t(b.vRes), host);
  w.W16(b.pixelType, host);
  w.W16(b.pixelSize, host);
  w.W16(b.cmpCount, host);
  w.W16(b.cmpSize, host);
  w.W32(b.planeBytes, host);
  w.W32(0, host);  // pmTable: a handle in memory, meaningless on disk
  w.W32(0, host);  // pmReserved
}

// One converted row: `pixels` ARGB chunky -> stored form.
void EmitRow(PictWriter& w, const uint8_t* argb, int width, std::vector<uint8_t>& planes,
             std::vector<uint8_t>& packed) {
  // Output rows are always four bytes a pixel. Only a width of 1 gives fewer than 8 bytes, and
  // such rows are stored unpacked.
  size_t rb = size_t(width) * 4;
  if (rb < 8) {
    w.Bytes(argb, rb);  // narrow rows are stored unpacked, pixel by pixel
    return;
  }
  planes.resize(rb);
  // Reorders interleaved ARGB into four planes (all alpha bytes, then red, green and blue, each
  // `width` long). For example, with width 3, pixel 1's red lands at planes[4].
  for (int x = 0; x < width; x++)
    for (int c = 0; c < 4; c++) planes[size_t(c) * size_t(width) + size_t(x)] = argb[size_t(x) * 4 + size_t(c)];
  packed.resize(PictPackBound(rb));
  size_t n = PictPackRow(planes.data(), rb, packed.data());
  // The count is a word when the row exceeds 250 bytes, matching how Cvt24bPixmapTo32b reads
  // packed rows: width 63 gives 252 bytes and a 16-bit count, width 62 gives 248 bytes and a
  // one-byte count.
  if (rb > 250) w.BE16(uint16_t(n));
  else w.U8(uint8_t(n));
  w.Bytes(packed.data(), n);
}

}  // namespace

Handle Cvt24bPixmapTo32b(const uint8_t* src, size_t srcSize, PictBits& b) {
  int width = b.width(), height = b.height();
  // The pixel count is bounded by kPictMaxPixels before any buffer is sized.
  if (width <= 0 || height < 0 || size_t(width) * size_t(height) > kPictMaxPixels) return nullptr;
  // Written as a subtraction so a huge dataLen cannot overflow the sum.
  if (b.dataAt > srcSize || b.dataLen > srcSize - b.dataAt) return nullptr;
  // Only planar run-length rows (packType 4) and unpacked rows can be read
  // as 24-bit pixels; other packings are left as they are.
  bool packed = b.RowsPacked();
  if (packed && b.packType != 4) return nullptr;
  if (!packed && b.packType != 0 && b.packType != 1 && b.packType != 4) return nullptr;
  // A fourth component is taken as alpha and sits in the first plane; with three components, alpha
  // is set to an opaque 0xFF.
  int comps = b.cmpCount == 4 ? 4 : 3;
  size_t inRow = size_t(width) * size_t(comps);
  // Widths of 4096 or more would give rowBytes above 0x3FFF and are refused.
  if (size_t(width) * 4 > 0x3FFF) return nullptr;  // rowBytes of the result must fit its field

  PictWriter w;
  std::vector<uint8_t> row(inRow), argb(size_t(width) * 4), planes, packedRow;
  // The reader ends at the end of this pixel map's data, so a bad row count cannot read into the
  // following opcodes.
  PictReader rd{src, b.dataAt + b.dataLen, b.dataAt, false, false};
  for (int y = 0; y < height; y++) {
    if (packed) {
      // The count's width follows the source rowBytes: a word above 250, a byte otherwise.
      size_t count = b.rowBytes > 250 ? rd.BE16() : rd.U8();
      // The comma expression frees the partial output before returning null.
      if (rd.failed || !rd.Has(count)) return w.Abandon(), nullptr;
      // Each row is decoded to exactly its pixels, never beyond.
      if (!PictUnpackRow(rd.Here(), count, row.data(), inRow, 1)) return w.Abandon(), nullptr;
      rd.Skip(count);
      for (int x = 0; x < width; x++) {
        uint8_t* px = &argb[size_t(x) * 4];
        px[0] = comps == 4 ? row[size_t(x)] : 0xFF;
        // comps - 3 skips the alpha plane when there is one: with four planes red is plane 1, with
        // three it is plane 0.
        for (int c = 0; c < 3; c++) px[1 + c] = row[size_t(comps - 3 + c) * size_t(width) + size_t(x)];
      }
    } else {
      // Unpacked rows are rowBytes apart: four bytes a pixel when they fit,
      // else three.
      size_t rb = b.RawRowBytes();
      if (!rd.Has(rb)) return w.Abandon(), nullptr;
      const uint8_t* p = rd.Here();
      // Four bytes a pixel are copied as ARGB directly; with only three components the alpha byte
      // is then forced opaque.
      if (rb >= size_t(width) * 4) {
        std::memcpy(argb.data(), p, size_t(width) * 4);
        if (comps == 3)
          for (int x = 0; x < width; x++) argb[size_t(x) * 4] = 0xFF;
      } else if (rb >= size_t(width) * 3) {
        for (int x = 0; x < width; x++) {
          argb[size_t(x) * 4] = 0xFF;
          std::memcpy(&argb[size_t(x) * 4 + 1], p + size_t(x) * 3, 3);
        }
      } else {
        return w.Abandon(), nullptr;
      }
      rd.Skip(rb);
    }
    EmitRow(w, argb.data(), width, planes, packedRow);
    if (w.failed) return w.Abandon(), nullptr;
  }
  Handle out = w.Finish();
  if (!out) return nullptr;
  // The map's fields change only once the new data exists, so a failure leaves the caller's
  // PictBits as parsed.
  b.rowBytes = uint16_t(width * 4);
  b.packType = 4;
  b.packSize = 0;
  // 72 << 16 is 72.0 in 16.16 fixed point, that is 72 dpi.
  b.hRes = b.vRes = 72 << 16;
  b.pixelType = 16;
  b.pixelSize = 32;
  b.cmpCount = 4;
  b.cmpSize = 8;
  return out;
}

bool ConvertPictureFromOldFormat(Handle picture) {
  if (!picture || !*picture) return false;
  size_t size = size_t(GetHandleSize(picture));
  const uint8_t* src = reinterpret_cast<const uint8_t*>(*picture);
  if (!VersionWordOk(src, size)) {
    // Only pictures long enough to carry a version word are reported; shorter ones fail quietly.
    if (size >= 12) Collapse("PICT 2: Bad version");
    return false;
  }
  PictWalker wk;
  PictHeader hdr;
  if (!PictWalkBegin(wk, src, size, &hdr) || EmptyFrame(hdr.frame)) return false;
  // Host-order pictures keep host order in every record written back.
  bool host = hdr.version == kPictV2Host;

  PictWriter out;
  // copyFrom is the first source byte not yet copied; the spans between rewritten maps go out
  // verbatim.
  size_t copyFrom = 0;
  bool converted = false;
  PictOp op;
  while (PictWalkNext(wk, op)) {
    if (op.opcode != kOpDirectBitsRect && op.opcode != kOpDirectBitsRgn) continue;
    PictReader rd{src, size, op.operand, false, host};
    PictBits b;
    if (!PictParseBits(rd, op.opcode, b)) continue;  // the walk already sized it; cannot happen
    // Maps already of pixelType 16, and those under 24 bits, stay in place and fall into the next
    // verbatim span.
    if (b.pixelType == 16 || b.pixelSize < 24) continue;
    Handle data = nullptr;
    size_t dataLen = 0;
    PictBits nb = b;
    // 24-bit maps need new pixel data; 32-bit ones keep their data and only take pixelType 16 and
    // cmpSize 8.
    if (b.pixelSize == 24) {
      data = Cvt24bPixmapTo32b(src, size, nb);
      // A map that cannot be converted is skipped, so its bytes join the next verbatim span.
      if (!data) continue;  // rows it cannot read stay as they are
      dataLen = size_t(GetHandleSize(data));
    } else {
      nb.pixelType = 16;
      nb.cmpSize = 8;
    }
    // Copies everything from the previous rewrite up to this op's pixel-map record.
    out.Bytes(src + copyFrom, b.recordAt - copyFrom);
    WritePixMapRecord(out, nb, host);
    out.Bytes(src + b.rectsAt, b.dataAt - b.rectsAt);  // rectangles, mode, mask region
    if (data) {
      out.Bytes(*data, dataLen);
      DisposeHandle(data);
    } else {
      out.Bytes(src + b.dataAt, b.dataLen);
    }
    // The output is padded to an even length, and the source's own pad byte is skipped just below.
    out.PadEven();
    copyFrom = b.dataAt + b.dataLen;
    if (copyFrom & 1) copyFrom++;  // the source's own pad byte
    converted = true;
    if (out.failed) break;
  }
  // A walk that did not reach the end leaves the picture as it was.
  if (wk.status != kWalkEnd || !converted || out.failed) {
    // A walk with nothing converted also fails, so the handle is rewritten only when something
    // changed.
    if (wk.status == kWalkUnknown) Collapse("ConvertPictureFromOldFormat: Opcode $%04x inconnu", wk.badOpcode);
    out.Abandon();
    return false;
  }
  // The tail after the last rewritten map, up to and including the end, is copied as it stands.
  if (copyFrom < size) out.Bytes(src + copyFrom, size - copyFrom);
  if (out.failed) {
    out.Abandon();
    return false;
  }
  // The size word keeps the low 16 bits of the size, in the picture's order.
  uint16_t low = uint16_t(out.len);
  // Host-order pictures store the size word low byte first, others big-endian. For example, an
  // output of 70000 bytes stores 4464.
  if (host) {
    out.Data()[0] = uint8_t(low);
    out.Data()[1] = uint8_t(low >> 8);
  } else {
    out.Patch16BE(0, low);
  }
  size_t n = out.len;
  // src points into the handle and is not used after this resize, which may move the block.
  SetHandleSize(picture, Size(n));
  if (MemError() != noErr) {
    out.Abandon();
    return false;
  }
  std::memcpy(*picture, out.Data(), n);
  // Abandon frees the writer's buffer on success too, once its bytes are in the handle.
  out.Abandon();
  return true;
}

bool ReadAndAddCommande(uint16_t opcode, PictWriter& out, PictReader& rd, size_t length) {
  // A length that runs past the reader's end adds nothing, not even the opcode.
  if (!rd.Has(length)) return false;
  out.Opcode(opcode);
  out.Bytes(rd.Here(), length);
  rd.Skip(length);
  return !out.failed;
}

bool ReadAndAddImage(PictWriter& out, PictReader& rd, uint16_t opcode, int16_t imageMode) {
  PictBits b;
  if (!PictParseBits(rd, opcode, b)) return false;
  // The colour table is read through a copy, leaving rd's position alone; the copy's failure flag
  // is checked at the end.
  PictReader in = rd;
  out.Opcode(opcode);
  if (b.pixmap) {
    // Always written big-endian, whatever the source's order.
    WritePixMapRecord(out, b, false);
    if (b.ctabAt) {
      in.pos = b.ctabAt;
      // The table header is a long and two words, then ctabSize + 1 entries of four words each, so
      // a ctabSize of 255 copies 256 entries.
      out.BE32(in.W32());
      out.BE16(in.W16());
      out.BE16(in.W16());
      for (unsigned i = 0; i <= b.ctabSize; i++)
        for (int k = 0; k < 4; k++) out.BE16(in.W16());
    }
  } else {
    out.BE16(b.rowBytes);
    out.RectBE(b.bounds);
  }
  out.RectBE(b.srcRect);
  out.RectBE(b.dstRect);
  // The caller's imageMode replaces the source's transfer mode.
  out.BE16(uint16_t(imageMode));
  if (b.hasMaskRgn) {
    // maskLen counts its own length word, so only maskLen - 2 bytes follow it.
    out.BE16(uint16_t(b.maskLen));
    out.Bytes(rd.data + b.maskAt + 2, b.maskLen - 2);
  }
  out.Bytes(rd.data + b.dataAt, b.dataLen);
  return !out.failed && !in.failed;
}

namespace {

// Operands whose words are scalars: read in the source's order, written
// big-endian.
enum class Kind { Copy, Drop, Word, Long, SizedWord, LenWord, LenLong, Comment, Font, Colour, Bits, Version };

// Chooses how AdaptePictureRGB re-emits an operand; codes not listed and outside every range are
// copied verbatim.
Kind KindOf(uint16_t op) {
  switch (op) {
    case 0x0E:
    case 0x0F:
    case 0x1F: return Kind::Drop;
    case 0x1A:
    case 0x1B: return Kind::Colour;
    case 0x03: return Kind::Font;
    case 0x05:
    case 0x08:
    case 0x0D:
    case 0x15:
    case 0x16:
    case 0xA0: return Kind::Word;
    case 0x06: return Kind::Long;
    case 0x01: return Kind::SizedWord;
    case 0x11: return Kind::Version;
    case 0xA1: return Kind::Comment;
    case 0x90:
    case 0x91:
    case 0x98:
    case 0x99:
    case 0x9A:
    case 0x9B: return Kind::Bits;
    default: break;
  }
  // Within 0x70–0x8F, only codes with bit 3 clear (0x70–0x77 and 0x80–0x87) are SizedWord;
  // 0x78–0x7F and 0x88–0x8F fall through to Copy.
  if (op >= 0x70 && op <= 0x8F && !((op >> 3) & 1)) return Kind::SizedWord;
  if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
      (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
    return Kind::LenWord;
  // Codes from 0x8100 up carry a 32-bit length.
  if ((op >= 0xD0 && op <= 0xFE) || op >= 0x8100) return Kind::LenLong;
  return Kind::Copy;
}

}  // namespace

Handle AdaptePictureRGB(Handle picture, int16_t imageMode, const RGBColor* colour, int16_t (*fontMap)(int16_t)) {
  if (!picture || !*picture) return nullptr;
  size_t size = size_t(GetHandleSize(picture));
  const uint8_t* src = reinterpret_cast<const uint8_t*>(*picture);
  if (!VersionWordOk(src, size)) {
    if (size >= 12) Collapse("PICT 2: Bad version");
    return nullptr;
  }
  PictWalker wk;
  PictHeader hdr;
  if (!PictWalkBegin(wk, src, size, &hdr)) return nullptr;
  bool host = hdr.version == kPictV2Host;
  bool v1 = hdr.version == kPictV1;

  PictWriter out;
  // Patched once the end opcode is written.
  out.BE16(0);  // size word, set at the end
  out.RectBE(hdr.frame);
  out.BE16(kOpVersion);
  out.BE16(kOpVersion2);
  out.BE16(kOpHeader);
  if (!v1 && hdr.firstOp == 40) {
    // The source's own header, every field written big-endian.
    PictReader rd{src, size, 16, false, host};
    out.BE16(rd.W16());
    out.BE16(rd.W16());
    out.BE32(rd.W32());
    out.BE32(rd.W32());
    out.RectBE(rd.ReadRectW());
    out.BE32(rd.W32());
  } else {
    // A 72-dpi extended header built from the frame.
    out.BE16(0xFFFE);
    out.BE16(0);
    out.BE32(72 << 16);
    out.BE32(72 << 16);
    out.RectBE(hdr.frame);
    out.BE32(0);
  }
  // The forced colour is emitted right after the header; the source's own Colour ops are then
  // dropped.
  if (colour) {
    out.Opcode(kOpRGBFgCol);
    out.BE16(colour->red);
    out.BE16(colour->green);
    out.BE16(colour->blue);
  }

  PictOp op;
  while (!out.failed && PictWalkNext(wk, op)) {
    // Each reader is bounded by its own operand, so scalar reads cannot run into the next opcode.
    PictReader rd{src, op.operand + op.length, op.operand, false, host};
    switch (KindOf(op.opcode)) {
      case Kind::Drop: break;
      case Kind::Version: break;  // the new header says it
      case Kind::Colour:
        if (!colour) ReadAndAddCommande(op.opcode, out, rd, op.length);
        break;
      case Kind::Font: {
        int16_t id = int16_t(rd.W16());
        // fontMap may replace the id; when null, the id is kept.
        if (fontMap) id = fontMap(id);
        out.Opcode(op.opcode);
        out.BE16(uint16_t(id));
        break;
      }
      case Kind::Word:
        out.Opcode(op.opcode);
        out.BE16(rd.W16());
        break;
      case Kind::Long:
        out.Opcode(op.opcode);
        out.BE32(rd.W32());
        break;
      case Kind::SizedWord:
        out.Opcode(op.opcode);
        out.BE16(rd.W16());
        // The leading word is re-emitted big-endian and the remaining bytes verbatim.
        out.Bytes(rd.Here(), op.length - 2);
        break;
      case Kind::LenWord:
        out.Opcode(op.opcode);
        out.BE16(rd.W16());
        out.Bytes(rd.Here(), op.length - 2);
        break;
      case Kind::LenLong:
        out.Opcode(op.opcode);
        out.BE32(rd.W32());
        out.Bytes(rd.Here(), op.length - 4);
        break;
      case Kind::Comment:
        out.Opcode(op.opcode);
        out.BE16(rd.W16());
        out.BE16(rd.W16());
        out.Bytes(rd.Here(), op.length - 4);
        break;
      case Kind::Bits:
        // Pixel-map records are parsed with offsets into the whole picture, so the bound is
        // widened to its full size.
        rd.size = size;
        if (!ReadAndAddImage(out, rd, op.opcode, imageMode)) out.failed = true;
        break;
      case Kind::Copy: ReadAndAddCommande(op.opcode, out, rd, op.length); break;
    }
  }
  if (wk.status != kWalkEnd || out.failed) {
    if (wk.status == kWalkUnknown) Collapse("AdaptePicture: Opcode $%04x inconnu", wk.badOpcode);
    out.Abandon();
    return nullptr;
  }
  out.Opcode(kOpEndPic);
  // The size word keeps only the low 16 bits of the length.
  out.Patch16BE(0, uint16_t(out.len));
  return out.Finish();
}

namespace {

// Fonts that IsFonteVellariScreen accepts become etatFontes().vellariPrint; others pass through.
int16_t MusicFontForPrint(int16_t font) { return IsFonteVellariScreen(font) ? etatFontes().vellariPrint : font; }

}  // namespace

Handle AdaptePicture(Handle picture, int16_t imageMode, int16_t colourIndex) {
  RGBColor colour;
  // Colour index 0 means no forced colour, so `colour` stays unset and null is passed.
  if (colourIndex != 0) CvtIndexEnRGB(uint16_t(colourIndex), &colour);
  return AdaptePictureRGB(picture, imageMode, colourIndex != 0 ? &colour : nullptr, MusicFontForPrint);
}

void DrawColorPicture(Handle picture, const Rect* rect, int16_t colourIndex) {
  // Without a colour index the picture is drawn as it is, and it is also drawn as it is when
  // adaptation fails.
  if (!picture || !rect) return;
  // Image mode 1 (OR): white image pixels leave what lies below visible.
  Handle adapted = colourIndex != 0 ? AdaptePicture(picture, 1, colourIndex) : nullptr;
  // A port that records keeps the picture's text comments for the final
  // replay; any other port gets the Unicode text drawn now.
  DrawUTFPicture(adapted ? adapted : picture, rect, 0);
  // The adapted copy belongs to this function and is freed after drawing.
  if (adapted) DisposeHandle(adapted);
}
