/*
 * Writes the score block of a native test document field by field in file order, gating each field
 * on the writer's version through `From`, so one set of records serves documents of many versions.
 * `WriteScore` drives the path: header settings, then every staff through `WriteStaff`, which
 * writes its signs through `WriteSign`, which writes effects and marks through `WriteEffects`.
 * After the staves come ruptures, accompaniments with their paste modes and patterns, the matrix,
 * instruments, chord grid, rhythms, bar rows, spacing and the graphic mode. Optional counts, when
 * set, are written in place of the real sizes while every element is still written. A field
 * written out of order or under the wrong gate shifts every byte after it.
 */
#include "support/NativeScore.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "layout/ModeGraphique.h"

namespace tamrel_test {

namespace {

// A neck as stored from 9.20: its id and a presence byte (0: no neck record).
void WriteNeckRef(NativeWriter& w, int32_t id) {
  w.I32(id);
  w.U8(0);
}

// A 16-bit value of the mode by its byte position in the record.
void WriteModeWord(NativeWriter& w, const GraphicModeRecord& m, int byte) { w.I16(m.slots[size_t(byte / 2)]); }

// Writes `count` consecutive words two bytes apart; e.g. firstByte 4 with count 8 covers bytes 4
// to 18, that is slots 2 to 9.
void WriteModeWords(NativeWriter& w, const GraphicModeRecord& m, int firstByte, int count) {
  for (int i = 0; i < count; i++) WriteModeWord(w, m, firstByte + 2 * i);
}

// A presence byte, 1 followed by the style when set, or a lone 0 when unset.
void WriteOptionalStyle(NativeWriter& w, const std::optional<TextStyleRecord>& style) {
  w.U8(style ? 1 : 0);
  if (style) WriteTextStyle(w, *style);
}

// The spacing setup from 7.80: switches, seven widths and the other values.
void WriteSpacing(NativeWriter& w, uint16_t whole) {
  w.U8(0);
  w.U8(0);
  // Only the first width comes from the score record; the other four are fixed.
  const uint16_t widths[5] = {whole, 160, 120, 80, 60};
  for (uint16_t x : widths) w.U16(x);
  for (int i = 0; i < 5; i++) w.U16(10);  // gap, accidental, grace, short extra, minimum scale
  w.U16(2000);                            // maximum scale
  w.U16(1000);                            // rest scale
  w.U16(35);                              // lyric factor
  w.U16(50);                              // 32nd
  w.U16(40);                              // 64th
  w.U8(0);                                // per staff
  // Nine filler bytes close the setup, so the next field lands where the format expects.
  w.Gap(9);
}

// An empty matrix: two zero words, a zero byte, 128 plus 12 filler bytes and a row count of 0,
// with a zero sound-effects count from 6.30. `WriteScore` writes it twice from 3.00.
void WriteMatrix(NativeWriter& w) {
  w.U16(0);
  w.U16(0);
  w.U8(0);
  w.Gap(128);
  w.Gap(6 * 2);
  w.U16(0);                      // rows
  if (w.From(0x0630)) w.I16(0);  // sound effects
}

}  // namespace

// Builds a plain division whose first additive part is the whole numerator; e.g. Division(3, 8)
// gives additive1 3, additiveDenominator 8 and groupBy4 false, since only 4/4 sets it. The
// `uint8_t` cast keeps only the low byte of a numerator above 255.
DivisionRecord Division(int16_t numerator, uint16_t denominator) {
  DivisionRecord d;
  d.numerator = numerator;
  d.denominator = denominator;
  d.additive1 = uint8_t(numerator);
  d.additiveDenominator = denominator;
  d.groupBy4 = numerator == 4 && denominator == 4;
  return d;
}

void WriteDivision(NativeWriter& w, const DivisionRecord& d) {
  w.I16(d.numerator);
  w.U8(d.additive2);  // value 4
  w.U8(d.additive1);  // value 3
  w.U16(d.denominator);
  w.U16(d.additiveDenominator);
  w.U8(d.symbol);
  if (!w.From(0x0790)) return;
  // Switch bits: 1 for firstSwitch, 2 for groupBy4, so the defaults give 3.
  w.U8((d.firstSwitch ? 1 : 0) | (d.groupBy4 ? 2 : 0));
  w.U16(d.masks[0]);
  if (!w.From(0x0920)) return;
  for (int i = 1; i < 8; i++) w.U16(d.masks[i]);
  w.Gap(18);
}

void WriteBarRow(NativeWriter& w, const BarRowRecord& r) {
  w.U16(r.scale);
  w.U8(r.signatureVisible);
  WriteDivision(w, r.division);
  // Break bits: 1 system, 2 fourth, 4 page, 8 continues; e.g. a page break that continues gives
  // 12.
  w.U8((r.systemBreak ? 1 : 0) | (r.fourthBreak ? 2 : 0) | (r.pageBreak ? 4 : 0) | (r.continues ? 8 : 0));
  if (w.From(0x0740)) {
    w.I16(r.leftMargin);
    w.I16(r.rightMargin);
  }
  if (w.From(0x0800)) {
    // Number bits: 1 not counted, 2 kept, 4 hidden.
    w.U8((r.notCounted ? 1 : 0) | (r.numberKept ? 2 : 0) | (r.numberHidden ? 4 : 0));
    w.U8(r.noteSplit);
    w.U16(r.restart);
  }
}

void WriteChordDef(NativeWriter& w, const ChordDefRecord& c) {
  // The neck is absent before 5.11, a truncated i16 from 5.11, and an id plus presence byte from
  // 9.20.
  if (w.From(0x0920)) WriteNeckRef(w, c.neck);
  else if (w.From(0x0511)) w.I16(int16_t(c.neck));
  w.U8(c.root);
  w.U8(c.rootAccidental);
  w.U8(uint8_t(c.third));
  w.U8(uint8_t(c.seventh));
  w.U8(uint8_t(c.fifth));
  w.U8(uint8_t(c.ninth));
  // Bit 0 holds the custom-name flag and bits 1 to 7 the value, so a value above 127 loses its top
  // bit; e.g. a custom name with value 5 gives 11.
  w.U8((c.customName ? 1 : 0) | uint8_t(c.value << 1));
  w.U8(c.octave);
  // noName writes the no-string marker whatever name holds.
  if (c.noName) w.NoString();
  else w.String(c.name);
}

void WriteDiagram(NativeWriter& w, const DiagramRecord& d) {
  WriteChordDef(w, d.chord);
  w.Bytes(d.strings.data(), d.strings.size());
  w.U8(d.baseFret);
  w.Bytes(d.kept.data(), d.kept.size());
  // A set dotCount is stored in place of the real number of dots while every dot is still written,
  // so a test can store a count that disagrees with the data.
  w.U8(d.dotCount ? *d.dotCount : uint8_t(d.dots.size()));
  for (const auto& dot : d.dots) w.Bytes(dot.data(), dot.size());
}

namespace {

void WriteMark(NativeWriter& w, const MarkRecord& m) {
  w.U8(m.code);
  w.U8(m.position);
  if (w.From(0x0512)) w.U8(m.param2);
  w.U8(m.param3);
  w.U8(m.byte4);
  w.U8(m.enabled);
  if (w.From(0x0790)) {
    w.I16(m.font);
    if (m.font) w.String(m.fontName);
    w.U8(0);
    w.U8(m.kept1);
    w.U8(0);
    w.U8(m.kept2);
    w.U16(m.word);
  }
  // Before 98.05 every mark stores its text; from then only codes 99 and 100 do.
  if (!w.From(0x9805) || m.code == 99 || m.code == 100) w.String(m.text);
  if (!w.From(0x0920)) return;
  w.U16(m.encoding);
  w.U8(m.byte920);
  // From 9.60 code 106 carries two graphic ids and code 110 its own block; other codes add nothing
  // here.
  if (w.From(0x0960) && m.code == 106) {
    w.U32(m.graphicId);
    w.U32(m.graphicId2);
  } else if (w.From(0x0960) && m.code == 110) {
    // The first word is stored signed and the next two unsigned; the 1 and the zeros between the
    // kept bytes are fixed values.
    w.I16(int16_t(m.nWords[0]));
    w.U16(m.nWords[1]);
    w.U16(m.nWords[2]);
    w.U8(1);
    w.U8(m.nBytes[0]);
    w.U16(m.nWord);
    w.U8(0);
    w.U8(m.nBytes[1]);
    w.U8(0);
    w.U8(m.nBytes[2]);
  }
  if (w.From(0x0963)) w.String(m.string963);
}

// Ids are 32 bits from 8.50; before that the `U16` call keeps only the low 16 bits of id.
void WriteLinkId(NativeWriter& w, uint32_t id) {
  if (w.From(0x0850)) w.U32(id);
  else w.U16(id);
}

}  // namespace

void WriteEffects(NativeWriter& w, const EffectsRecord& e) {
  // The values marks set: the first bend pair, the rest zero.
  w.U8(0);
  w.I16(e.bendHigh);
  w.U16(e.bendLow);
  w.I16(0);
  w.U16(0);
  w.U16(0);
  w.U8(0);
  w.Gap(8);
  w.U8(0);
  w.U16(0);
  w.U16(0);
  // From 8.50 an extra word of 100 sits among the zeros.
  if (w.From(0x0850)) w.U16(100);
  w.U8(0);
  w.Gap(4);
  w.U8(0);
  w.U16(0);
  w.Gap(3);
  w.Gap(4);
  if (w.From(0x0610)) {
    w.U16(0);
    w.U16(100);
    w.U16(0);
  }
  w.U8(0);
  w.Gap(8);
  if (w.From(0x0750)) w.U16(e.fermata);
  w.U8(e.pedalDown);
  w.U8(e.pedalUp);

  // From 7.90 marks form a counted list whose count markCount may override. Before 7.90 exactly
  // ten slots are written, padded with code-0 marks, and more than ten marks throws.
  if (w.From(0x0790)) {
    w.I16(e.markCount ? *e.markCount : int16_t(e.marks.size()));
    for (const MarkRecord& m : e.marks) WriteMark(w, m);
  } else {
    if (e.marks.size() > 10) throw std::invalid_argument("at most ten mark slots before 7.90");
    MarkRecord vide;
    vide.code = 0;
    for (size_t i = 0; i < 10; i++) WriteMark(w, i < e.marks.size() ? e.marks[i] : vide);
  }
  // Always ten grace slots; missing ones are all zero, so their used byte is 0. Each later version
  // appends bytes to every slot.
  for (size_t i = 0; i < 10; i++) {
    GraceRecord g;
    if (i < e.graces.size()) g = e.graces[i];
    else g = GraceRecord{0, 0, 0, 0, 0, 0, 0, 0};
    w.U8(g.used);
    w.U8(g.after);
    w.U8(uint8_t(g.offset));
    w.U8(g.accidental);
    if (w.From(0x0600)) w.U8(uint8_t(g.durationOffset));
    if (w.From(0x0914)) w.U8(g.byte5);
    if (w.From(0x0940)) w.U8(g.chord);
    if (w.From(0x0963)) w.U8(g.slur);
  }
  if (w.From(0x0850)) {
    w.U8(e.gracesOff);
    w.U16(e.graceSize);
  } else {
    // Before 8.50 the size is a byte of quarters: 32 is stored as 8, and any remainder is dropped.
    w.U8(e.graceSize / 4);
  }
  w.Bytes(e.layout.data(), e.layout.size());

  // Tie source, shape, destination, bits and word; from 8.50 the staves and the beam link follow.
  WriteLinkId(w, e.tieSource);
  w.Bytes(e.tieShape.data(), e.tieShape.size());
  WriteLinkId(w, e.tieDest);
  w.U8(e.tieBits);
  w.U16(e.tieWord);
  if (w.From(0x0850)) {
    w.U16(e.tieSourceStaff);
    w.U16(e.tieDestStaff);
    if (w.From(0x0960)) w.U16(e.smoothing);
    w.U32(e.beamSource);
    w.U16(e.beamSourceStaff);
    w.U32(e.beamDest);
    for (uint16_t b : e.beam) w.U16(b);
    w.U16(e.beamGap);
    w.U8(e.beamFlags1);
    w.U8(e.beamFlags2);
    if (w.From(0x0910)) w.U16(e.beamInset);
  }
  if (w.From(0x0770)) {
    w.U16(e.comma);
    w.U16(e.arpeggioStart);
    w.U16(e.arpeggioStep);
    w.U16(e.arpeggioDown);
  }
  if (w.From(0x0850)) {
    w.U8(e.keep);
    w.U16(e.word2);
    w.U16(e.word4);
    w.Gap(11);
    if (w.From(0x0920))
      for (uint16_t v : e.lastWords) w.U16(v);
    if (w.From(0x0963)) w.String(e.string963);
  }
}

void WriteSign(NativeWriter& w, const SignRecord& s) {
  w.U8(s.kind);
  w.U8(s.second);
  w.U8(s.beforeWritten);
  if (!w.From(0x0320)) {
    // One byte: flag bits 0, 1, then bit 9 and bit 2, the fourth byte above.
    w.U8((s.flags & 3) | ((s.flags >> 9) & 1) << 2 | ((s.flags >> 2) & 1) << 3 | (s.fourth & 15) << 4);
    // Old durations are stored in 420ths, so the default 40320 becomes 96. A duration that does
    // not divide evenly throws rather than round.
    if (s.duration % 420) throw std::invalid_argument("old durations are whole 420ths");
    w.I16(int16_t(s.duration / 420));
    w.U16(s.played);
    // Four filler bytes only before 3.00; the string and fret bytes exist from 3.01.
    if (!w.From(0x0300)) w.Gap(4);
    if (w.From(0x0301)) {
      w.U8(s.string);
      w.U8(s.fret);
    }
    return;
  }
  // From 8.50 the whole low flag byte. Before, bits 0 to 2 each get their own byte and higher bits
  // are dropped.
  if (w.From(0x0850)) {
    w.U8(s.flags & 0xFF);
  } else {
    for (int bit = 0; bit < 3; bit++) w.U8((s.flags >> bit) & 1);
  }
  w.U8(s.fourth);
  w.U32(s.duration);
  w.U8(s.tuplet0);
  w.U8(s.tuplet1);
  if (w.From(0x0800)) {
    w.U8(s.tupletHigh);
    w.Bytes(s.signBytes.data(), s.signBytes.size());
    if (w.From(0x9630)) w.U8(s.signByte4);
    w.U8(s.last800);
  }
  w.U16(s.played);
  w.U8(s.string);
  w.U8(s.fret);
  if (!w.From(0x0850)) w.U8(s.hidden ? 1 : 0);
  // Kinds 128 and above are rests, whose options are written in reverse order, option3 first.
  const bool rest = s.kind >= 128;
  if (rest) {
    w.U8(s.option3);
    if (w.From(0x0600)) w.U8(s.option2);
    w.U8(s.option1);
  } else {
    w.U8(s.option1);
    if (w.From(0x0600)) w.U8(s.option2);
    w.U8(s.option3);
  }
  w.U8(s.after1);
  w.U8(s.after2);
  // Before 5.00 marks, graces and tie ids are inline, and the record ends after them.
  if (!w.From(0x0500)) {
    // Each mark's code comes before it; the byte after the last is the grace count.
    const size_t n = s.inlineMarks.size();
    const uint8_t graces = uint8_t(s.inlineGraces.size());
    w.U8(uint8_t(n));
    // Each code sits one step ahead of its params. E.g. codes 60 and 61 with one grace give: count
    // 2, code 60, params, five filler bytes, code 61, params, five filler bytes, then the grace
    // count 1.
    w.U8(n ? s.inlineMarks[0].code : graces);
    for (size_t i = 0; i < n; i++) {
      w.U8(s.inlineMarks[i].params);
      w.Gap(5);
      w.U8(i + 1 < n ? s.inlineMarks[i + 1].code : graces);
    }
    // The grace bytes plus one trailing zero, so an empty list still writes one byte.
    for (size_t k = 0; k <= s.inlineGraces.size(); k++) w.U8(k < s.inlineGraces.size() ? s.inlineGraces[k] : 0);
    w.U32(s.written);
    w.U16(s.inlineTieSource);
    // The tie shape is present only with a non-zero source id.
    if (s.inlineTieSource) w.Bytes(s.inlineTieShape.data(), s.inlineTieShape.size());
    w.U16(s.inlineTieDest);
    return;
  }
  w.U32(s.written);
  // A word from 7.70; before that only the low byte is kept.
  if (w.From(0x0770)) w.U16(s.shortDuration);
  else w.U8(uint8_t(s.shortDuration));
  w.U8(s.effects);
  // Only effects code 1 appends the effects record; any other code writes just its byte.
  if (s.effects == 1) WriteEffects(w, s.effectsRecord);
  if (w.From(0x0800)) w.U8(s.byte800);
  if (w.From(0x0963)) w.Bytes(s.bytes963.data(), s.bytes963.size());
}

void WriteText(NativeWriter& w, const TextRecord& t) {
  w.I32(t.start);
  w.I32(t.firstRow);
  w.I32(t.end);
  w.I32(t.lastRow);
  if (w.From(0x0800)) {
    w.U16(t.display1);
    w.U16(t.display2);
  }
  WriteTextStyle(w, t.style);
  // A set length is stored in place of the real one while the whole text is still written.
  w.I16(t.length ? *t.length : int16_t(t.text.size()));
  w.Text(t.text);
  if (w.From(0x0512)) w.U8(t.line);
  if (w.From(0x0920)) w.U16(t.encoding);
  if (w.From(0x0940)) w.U32(t.link);
}

void WriteRupture(NativeWriter& w, const RuptureRecord& r) {
  w.I16(r.bar);
  w.I16(r.placement);
  w.I16(r.barLine);
  w.Text(r.text);
  // An unterminated rupture stops after its text, with no zero byte and none of the fields after
  // it.
  if (!r.terminated) return;
  w.U8(0);
  WriteTextStyle(w, r.style);
  w.U16(r.verticalOffset);
  w.I16(r.horizontalOffset);
  w.I16(r.type);
  w.U16(r.target);
  w.I16(r.al);
  w.I16(r.passesMode);
  w.U16(r.passes);
  w.Bytes(r.endings.data(), r.endings.size());
  if (w.From(0x0790)) w.U8(r.colour);
}

void WriteKeyEntry(NativeWriter& w, const KeyEntryRecord& e) {
  w.U16(e.bar);
  w.I16(e.key);
  w.U8(e.mode);
  w.U8(e.tonicDegree);
  w.U8(e.tonicAlteration);
  if (w.From(0x0800)) w.U8(e.cancellation);
  if (w.From(0x0850)) w.U8(uint8_t(e.drumGrid));
  w.I16(e.visible);
  if (w.From(0x0940)) w.I16(e.reminder);
  w.U8(e.clefColour);
  w.U32(e.clefType);
  w.U8(uint8_t(e.lineShift));
  w.U8(uint8_t(e.octaveShift));
  w.U8(e.baseNote);
  w.U8(e.clefByte);
  w.U8(e.backgroundHidden);
  w.I16(e.kept1);
  w.I16(e.kept2);
  // Before 9.60 the entry ends with the kept words.
  if (!w.From(0x0960)) return;
  w.U16(0);  // no effects record
  // An empty lines writes the identity 0 to 255; otherwise lines must hold at least 256 values,
  // since it is indexed directly.
  for (int i = 0; i < 256; i++) w.I16(e.lines.empty() ? int16_t(i) : e.lines[size_t(i)]);
}

void WriteStaff(NativeWriter& w, const StaffRecord& s, bool graphics) {
  w.U16(s.type);
  if (w.From(0x0940)) w.U32(s.id);
  w.String(s.name);
  if (w.From(0x0610)) {
    WriteTextStyle(w, s.nameStyle);
    w.I16(s.nameValue);
  }
  if (w.From(0x0780)) {
    w.U16(s.nameValues[0]);
    w.U16(s.nameValues[1]);
  }
  if (w.From(0x0920)) w.U16(s.nameEncoding);
  if (w.From(0x0790)) {
    w.String(s.shortName);
    w.U16(s.shortNameValues[0]);
    w.U16(s.shortNameValues[1]);
  }
  if (w.From(0x0920)) {
    w.U16(s.shortNameEncoding);
    WriteTextStyle(w, s.shortNameStyle);
  }
  w.U8(s.display);
  w.U8(s.staffByte);
  w.U16(s.marker);
  if (w.From(0x0920)) w.U16(s.indexValue);
  if (w.From(0x0850)) w.U32(0);  // an empty collection
  // Before 2.03 two filler bytes; from then the view flags, with the nibble byte only until 9.10.
  if (!w.From(0x0203)) {
    w.Gap(2);
  } else {
    w.U8(s.viewFlags);
    if (!w.From(0x0910)) w.U8(s.nibbles);
  }
  w.U8(s.barNumberSetting);
  w.U8(s.barNumberByte);
  w.U8(s.barNumberMinimum);
  // From 7.50 the full chord-line block with three default styles; before, only a flag byte and
  // the ratio.
  if (w.From(0x0750)) {
    w.U8(s.chordSwitch);
    w.Bytes(s.chordSettings.data(), s.chordSettings.size());
    w.U16(s.chordValue1);
    w.U16(s.chordValue2);
    if (w.From(0x0850)) w.U8(s.chordByte);
    WriteTextStyle(w, TextStyleRecord{});
    WriteTextStyle(w, TextStyleRecord{});
    w.U8(0);
    w.U8(0);
    w.U8(s.direction);
    w.U16(s.ratio);
    w.String(s.chordString);
    WriteTextStyle(w, TextStyleRecord{});
  } else {
    w.U8(s.chordFlags);
    w.U16(s.ratio);
  }
  if (w.From(0x0511)) {
    WriteTextStyle(w, s.barNumberStyle);
    w.U16(s.barNumberInterval);
    w.U8(s.barNumberFlags);
    if (w.From(0x0920)) WriteNeckRef(w, s.neck);
    else w.I16(int16_t(s.neck));
    w.U8(s.neckByte);
  }
  w.U16(s.word13);
  w.U16(s.rollHeight);
  if (w.From(0x0301)) {
    w.U16(s.rollBase);
    w.U16(s.chordLines);
  }
  w.U16(s.size);
  if (w.From(0x0203)) w.Bytes(s.lineSettings.data(), s.lineSettings.size());

  // The count is an i16, or -1 followed by an i32 when longCount is set or the count passes 32767;
  // e.g. 40000 notes writes -1 then 40000.
  const int32_t count = s.noteCount ? *s.noteCount : int32_t(s.notes.size());
  if (s.longCount || count > 32767) {
    w.I16(-1);
    w.I32(count);
  } else {
    w.I16(int16_t(count));
  }
  for (const SignRecord& n : s.notes) WriteSign(w, n);

  w.U8(s.byte18);
  if (w.From(0x0750)) {
    w.String(s.string19);
    WriteTextStyle(w, TextStyleRecord{});
    w.U16(s.word19);
  }
  w.U8(s.groupBytes[0]);
  // Before 9.60 only the first group byte; from then the other six and 32 filler bytes follow.
  if (w.From(0x0960)) {
    w.Bytes(s.groupBytes.data() + 1, 6);
    w.Gap(32);
  }
  w.I16(int16_t(s.texts.size()));
  for (const TextRecord& t : s.texts) WriteText(w, t);
  WriteTextStyle(w, s.textStyle);
  w.I16(int16_t(s.placements.size()));
  for (const PlacementRecord& p : s.placements) WritePlacement(w, p);
  // The graphics list appears only when the caller asks, which ScoreSection ties to version 2.02.
  if (graphics) {
    w.I16(int16_t(s.graphics.size()));
    for (const GraphicRecord& g : s.graphics) WriteGraphic(w, g);
  }
  // With no tablature set, a default record with presence 0 is written, because the field is never
  // left out.
  if (s.tablature) {
    WriteTablature(w, *s.tablature);
  } else {
    TablatureRecord absente;
    absente.present = 0;
    WriteTablature(w, absente);
  }
  // Staves of documents before 5.00 end here.
  if (!w.From(0x0500)) return;

  w.U8(s.karaoke);
  if (w.From(0x0512)) {
    WriteTextStyle(w, TextStyleRecord{});
    if (w.From(0x0750)) WriteTextStyle(w, TextStyleRecord{});
  }
  if (w.From(0x0600)) w.U8(s.languageByte);
  w.U8(s.textLineByte);
  w.U16(s.textLineBase);
  if (w.From(0x0600)) {
    w.I16(int16_t(s.laws.size()));
    for (const LawRecord& l : s.laws) WriteLaw(w, l);
  }
  if (w.From(0x0610)) {
    w.I16(int16_t(s.dynamics.size()));
    for (const DynamicRecord& d : s.dynamics) WriteDynamic(w, d);
  }
  if (w.From(0x0630)) w.I16(0);  // sound effects
  if (w.From(0x0610)) {
    // From 6.10 there is at least one key entry: unset keys writes a single default entry at bar
    // 0.
    const std::vector<KeyEntryRecord> keys = s.keys ? *s.keys : std::vector<KeyEntryRecord>{KeyEntryRecord{}};
    w.U16(uint16_t(keys.size()));
    for (const KeyEntryRecord& e : keys) WriteKeyEntry(w, e);
  }
  w.U16(s.mergeWord1);
  w.U16(s.mergeWord2);
  w.U8(s.mergeByte1);
  w.U8(s.mergeByte2);
  w.I16(s.mergeValue);
  w.U8(s.merged);
  w.U8(s.mergeMode);
  // Type 10 staves carry a track from 7.00: the full record when one is given, otherwise an empty
  // track with volume, pan and sample count.
  if (w.From(0x0700) && s.type == 10 && s.track) {
    WriteTrack(w, *s.track);
  } else if (w.From(0x0700) && s.type == 10) {
    if (w.From(0x0964)) {
      w.U32(44100);
      w.I16(16);
    }
    w.U16(s.trackVolume);
    w.U16(s.trackPan);
    w.I32(s.trackSamples);
    w.Gap(6);
    WriteTextStyle(w, TextStyleRecord{});
    w.U16(0);  // markers
    if (w.From(0x0800)) w.U8(0);
    if (w.From(0x9632)) w.I32(576);
  }
  if (w.From(0x0751)) {
    w.Gap(16);
    w.U16(0);
    w.U16(0);
  }
  if (w.From(0x0770)) {
    w.U8(0);
    w.U8(0);
    if (w.From(0x0850)) w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
  }
  if (w.From(0x0800)) {
    w.U8(0);
    w.String(s.shortName31);
    w.U32(0);  // no curve
  }
  w.U8(0);
  w.U8(0);
  w.U8(0);
  w.U8(0);
  w.U8(s.slope);
  w.U8(s.beams);
  if (w.From(0x0730)) w.U8(s.voiceMarker);
  if (w.From(0x0910)) w.I16(0);  // height events
  if (w.From(0x0940)) w.Gap(4);
  if (w.From(0x0960)) {
    w.U32(0);
    w.U8(0);
    w.U8(0);
    if (w.From(0x9631)) w.U8(0);
    if (w.From(0x9701)) w.U8(0);
    // From 9.60 the staff has its own presence byte for custom diagrams.
    w.U8(s.customDiagrams ? 1 : 0);
    if (s.customDiagrams) WriteCustomDiagrams(w, *s.customDiagrams);
    w.U8(0);
    w.U8(0);
    w.Gap(26);
  }
}

void WritePattern(NativeWriter& w, const PatternRecord& p) {
  // A nameless pattern is only the no-string marker, with nothing after it.
  if (p.noName) {
    w.NoString();
    return;
  }
  w.String(p.name);
  if (w.From(0x0320)) {
    w.I32(p.time1);
    w.I32(p.time2);
  } else {
    // Before 3.20 times are i16 counts of 420ths, so 161280 becomes 384.
    w.I16(int16_t(p.time1 / 420));
    w.I16(int16_t(p.time2 / 420));
  }
  w.I16(p.type);
  for (int16_t v : p.values) w.I16(v);
  // From 8.50 a pattern holds a whole staff, graphics included, in place of the note list.
  if (w.From(0x0850)) {
    WriteStaff(w, p.staff, true);
    return;
  }
  w.I16(p.noteCount ? *p.noteCount : int16_t(p.notes.size()));
  for (const SignRecord& n : p.notes) WriteSign(w, n);
}

void WritePasteMode(NativeWriter& w, const PasteModeRecord& m) {
  w.U16(m.mode);
  // A word of 1 announces the pattern, 0 its absence.
  w.U16(m.pattern ? 1 : 0);
  if (m.pattern) WritePattern(w, *m.pattern);
  w.U16(m.value);
  w.U8(m.switchByte);
  w.Gap(1);
  if (!w.From(0x0300)) w.Gap(6);
}

void WriteScore(NativeWriter& w, const ScoreRecord& s, bool graphics) {
  w.U16(s.zoom);
  // Before 7.01 the mode byte is a filler.
  if (w.From(0x0701)) w.U8(s.mode);
  else w.Gap(1);
  w.Gap(1);
  w.I16(s.floatZoom);
  w.U16(s.word4);
  w.Gap(8);
  // Before 6.10 the old key and reference duration appear here, the duration as a word of 420ths
  // before 3.20.
  if (!w.From(0x0610)) {
    w.I16(s.oldKey);
    if (w.From(0x0320)) w.U32(s.referenceDuration);
    else w.U16(s.referenceDuration / 420);
  }
  w.U16(s.word6);
  if (!w.From(0x0610)) {
    w.U16(s.oldNumerator);
    w.U16(s.oldDenominator);
  }
  if (w.From(0x0630)) w.U32(s.value630);
  w.U16(s.widthFactor);

  w.U8(s.settingA);
  w.U16(s.settingA1);
  w.U16(s.settingA2);
  if (!w.From(0x0610)) w.U8(s.oldDivision);
  w.U8(s.settingB);
  w.U16(s.settingC);
  w.U8(s.settingCByte);
  w.U8(s.settingD);
  w.Bytes(s.settingsE.data(), s.settingsE.size());
  if (w.From(0x0940)) w.U8(s.setting940);
  w.U8(s.settingF);
  if (w.From(0x0720)) w.U8(s.setting720);
  if (w.From(0x9701)) w.U8(s.setting9701);
  if (w.From(0x0511)) {
    if (w.From(0x0920)) w.U32(s.setting511);
    else w.U16(s.setting511);
  }
  if (w.From(0x0301)) w.U16(s.setting301);
  // switches850 is written only from 8.50 up to, but not including, 9.10.
  if (w.From(0x0850) && !w.From(0x0910)) w.U8(s.switches850);

  // A set staffCount is stored in place of the real count while every staff is still written.
  w.U16(s.staffCount ? *s.staffCount : uint16_t(s.staves.size()));
  for (const StaffRecord& p : s.staves) WriteStaff(w, p, graphics);

  // From 7.40 full rupture records; before, the old five-field entries. Both forms put the count
  // and the last bar first.
  if (w.From(0x0740)) {
    w.U16(uint16_t(s.ruptures.size()));
    w.U16(s.lastBar);
    for (const RuptureRecord& r : s.ruptures) WriteRupture(w, r);
  } else {
    w.U16(uint16_t(s.oldRuptures.size()));
    w.U16(s.lastBar);
    for (const OldRuptureRecord& r : s.oldRuptures) {
      w.I16(r.kind);
      w.I16(r.bar);
      w.I16(r.passes);
      w.Gap(2);
      w.I16(r.action);
    }
  }
  if (w.From(0x0920)) {
    w.U8(s.playedBars ? 1 : 0);
    if (s.playedBars) {
      w.U16(uint16_t(s.playedBars->size()));
      for (int16_t b : *s.playedBars) w.I16(b);
    }
  }

  // Before 3.00 each accompaniment adds a leading byte, filler around its paste mode, and a
  // counted list of ranges.
  w.U16(uint16_t(s.accompaniments.size()));
  for (const AccompanimentRecord& a : s.accompaniments) {
    w.String(a.name);
    if (w.From(0x0300)) {
      w.U16(a.word1);
      WritePasteMode(w, a.paste);
      w.U16(a.word2);
    } else {
      w.U8(0);
      w.U16(a.word1);
      WritePasteMode(w, a.paste);
      w.Gap(2);
      w.U16(a.word2);
      w.Gap(10);
      w.U16(uint16_t(a.oldRanges.size()));
      for (const auto& r : a.oldRanges) {
        w.U16(r.first);
        w.I16(r.second);
      }
      w.Gap(6);
    }
  }
  // From 3.00 the matrix appears here and again after the rhythms; before 3.00 only a zero word
  // stands in the second place.
  if (w.From(0x0300)) WriteMatrix(w);
  WriteInstruments(w, s.instruments);

  w.I16(s.gridCount ? *s.gridCount : int16_t(s.grid.size()));
  for (const GridBarRecord& g : s.grid) {
    // A set count per grid bar is stored in place of the chord number while every chord is still
    // written.
    w.U8(g.count ? *g.count : uint8_t(g.chords.size()));
    for (const ChordDefRecord& c : g.chords) WriteChordDef(w, c);
  }
  if (w.From(0x0850)) WriteTextStyle(w, TextStyleRecord{});

  w.U16(uint16_t(s.rhythms.size()));
  for (const RhythmRecord& r : s.rhythms) {
    if (w.From(0x0850)) w.U8(0);
    w.String(r.name);
    w.U16(r.word);
    w.U16(r.numerator);
    w.U16(r.denominator);
    w.U16(uint16_t(r.rows.size()));
    for (const RhythmRecord::Row& row : r.rows) {
      w.String(row.name);
      w.U16(row.word);
      w.Gap(2);
      w.I16(int16_t(row.notes.size()));
      for (const SignRecord& n : row.notes) WriteSign(w, n);
    }
  }
  if (w.From(0x0300)) {
    WriteMatrix(w);
  } else {
    w.U16(0);
  }
  // Before 6.10 bar changes carry key and meter; the meter exists from 2.03 and the visibility
  // byte from 3.20.
  if (!w.From(0x0610)) {
    w.U16(uint16_t(s.oldBarChanges.size()));
    for (const OldBarChangeRecord& c : s.oldBarChanges) {
      w.U16(c.bar);
      w.I16(c.key);
      w.Gap(2);
      if (w.From(0x0203)) {
        w.Gap(2);
        w.U16(c.numerator);
        w.U16(c.denominator);
        if (w.From(0x0320)) w.U8(c.visible);
      }
    }
  }

  w.Gap(1);
  w.U8(s.documentByte);
  w.U8(s.scoreByte);
  w.Gap(3);
  if (w.From(0x0920)) w.U8(s.byte920);
  if (w.From(0x0850)) w.U32(0);  // an empty collection

  // Before 2.03 a single filler byte stands for the bar rows. Before 6.10 each row is only a scale
  // word, plus a break byte from 3.20.
  if (!w.From(0x0203)) {
    w.Gap(1);
  } else {
    w.U16(s.barCount ? *s.barCount : uint16_t(s.bars.size()));
    for (const BarRowRecord& r : s.bars) {
      if (w.From(0x0610)) {
        WriteBarRow(w, r);
      } else {
        w.U16(r.scale);
        if (w.From(0x0320)) w.U8(r.systemBreak ? 1 : 0);
      }
    }
  }
  w.U8(s.byteBeforeSpacing);
  if (w.From(0x0780)) {
    WriteSpacing(w, s.spacingWhole);
    w.I16(0);  // free objects
  }
  if (w.From(0x0910)) w.Bytes({0, 0});  // no part groups
  if (w.From(0x0920)) {
    WriteGraphicMode(w, s.graphicMode);
    w.I16(0);  // targets
  }
  // From 9.30 the score-level custom diagrams follow, with their own presence byte, then 63 filler
  // bytes.
  if (w.From(0x0930)) {
    w.U8(0);
    w.U16(0);
    w.U8(0);
    WriteTextStyle(w, TextStyleRecord{});
    w.U16(0);
    w.U16(0);
    w.U8(s.customDiagrams ? 1 : 0);
    if (s.customDiagrams) WriteCustomDiagrams(w, *s.customDiagrams);
    w.Gap(63);
  }
}

// The slots a new document carries: the engine's built-in graphic mode.
GraphicModeRecord::GraphicModeRecord() {
  // Copies the engine's default slots so tests write what a new document stores, then gives both
  // chord styles a fixed font name and font 0, with sizes 0 and 12.
  ModeGraphique defaut;
  GetDefautModeGraphique(&defaut);
  std::copy(std::begin(defaut.slot), std::end(defaut.slot), slots.begin());
  chords.fontName = chordText.fontName = "Tessel Chords";
  chords.font = chordText.font = 0;
  chords.size = 0;
  chordText.size = 12;
}

// The record's fields in the order the document keeps them, each named by
// its byte position in the record.
void WriteGraphicMode(NativeWriter& w, const GraphicModeRecord& m) {
  w.U8(m.flags[0]);
  w.U8(m.flags[1]);
  w.U8(m.flag220);
  WriteModeWords(w, m, 4, 8);
  WriteModeWords(w, m, 22, 6);
  WriteModeWords(w, m, 36, 6);
  // Single words at scattered byte positions, in file order rather than position order.
  for (int b : {50, 52, 62, 64, 66, 68, 70, 72, 86, 88, 90, 92, 94, 108}) WriteModeWord(w, m, b);
  // Slots 56 and 55 (bytes 112 and 110) are written as single bytes, the higher slot first, each
  // keeping only its low byte; the same holds for slots 70/69 and 78/77.
  w.U8(uint8_t(m.slots[56]));
  w.U8(uint8_t(m.slots[55]));
  WriteModeWords(w, m, 114, 12);
  w.U8(uint8_t(m.slots[70]));
  w.U8(uint8_t(m.slots[69]));
  WriteModeWords(w, m, 142, 6);
  w.U8(uint8_t(m.slots[78]));
  w.U8(uint8_t(m.slots[77]));
  WriteModeWords(w, m, 158, 8);
  WriteModeWords(w, m, 180, 7);
  WriteTextStyle(w, m.chords);
  WriteModeWords(w, m, 206, 6);
  for (int b : {20, 54, 48, 56, 174, 176, 178}) WriteModeWord(w, m, b);
  WriteOptionalStyle(w, m.restNumber);
  WriteOptionalStyle(w, m.repeatNumber);
  WriteModeWord(w, m, 58);
  WriteModeWord(w, m, 60);
  w.U8(m.flags[3]);
  WriteModeWord(w, m, 34);
  // Later versions append further words, flags and styles; the gates must stay in this order.
  if (w.From(0x0963)) {
    WriteModeWords(w, m, 222, 4);
    w.U8(m.flags[2]);
    WriteModeWord(w, m, 218);
  }
  if (w.From(0x9631)) {
    WriteTextStyle(w, m.chordText);
    w.U8(m.flag221);
  }
  if (w.From(0x9701)) {
    w.I16(int16_t(m.value244));
    for (int b : {250, 252, 248}) WriteModeWord(w, m, b);
    w.Gap(37);
  }
}

// The record is captured by value, so the writer does not depend on the caller's copy; graphics
// lists are included from 2.02.
SectionWriter ScoreSection(ScoreRecord s) {
  return [s](NativeWriter& w) { WriteScore(w, s, w.From(0x0202)); };
}

}  // namespace tamrel_test
