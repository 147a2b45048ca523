#pragma once
// A deterministic orchestral MusicXML score, the benchmark input the project
// owns: 20 single-staff parts (woodwinds, brass, timpani, a voice with lyrics,
// strings) in 4/4 over 100 bars, with beamed eighths under slurs, ties across
// bar lines, dynamics and hairpins, a key change every 40 bars; about 1.2 MB.
// `repeats` plays those bars that many times in a row (8 and 32 make the long
// versions): the same bars, numbered on, so that cost can be compared per bar.
// Header only: the benchmarks and the tool that writes the files share it.
#include <cstdint>
#include <cstdio>
#include <string>

namespace orchestral {

constexpr int kBarsPerRepeat = 100;

struct Instrument {
  const char* name;
  const char* abbreviation;
  char clef;   // 'G', 'F' or 'C' (alto)
  int centre;  // diatonic step of the staff's middle line (C4 = 28)
};

// Middle lines: treble B4 = 34, bass D3 = 22, alto C4 = 28.
constexpr Instrument kInstruments[] = {
    {"Flute", "Fl.", 'G', 36},       {"Oboe", "Ob.", 'G', 34},          {"Clarinet", "Cl.", 'G', 33},
    {"Bassoon", "Bsn.", 'F', 22},    {"Horn 1", "Hn. 1", 'G', 32},      {"Horn 2", "Hn. 2", 'G', 31},
    {"Trumpet", "Tpt.", 'G', 34},    {"Trombone", "Tbn.", 'F', 23},     {"Tuba", "Tba.", 'F', 20},
    {"Timpani", "Timp.", 'F', 22},   {"Soprano", "S.", 'G', 34},        {"Alto", "A.", 'G', 32},
    {"Violin I", "Vln. I", 'G', 36}, {"Violin II", "Vln. II", 'G', 34}, {"Viola", "Vla.", 'C', 28},
    {"Cello", "Vc.", 'F', 22},       {"Contrabass", "Cb.", 'F', 21},    {"Harp", "Hp.", 'G', 33},
    {"Celesta", "Cel.", 'G', 35},    {"Percussion", "Perc.", 'G', 34},
};
constexpr int kParts = int(sizeof kInstruments / sizeof kInstruments[0]);
constexpr int kLyricsPart = 10;  // the soprano sings

// A small deterministic generator: the same score on every machine.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline void Pitch(std::string& s, int step, int alter) {
  static const char kSteps[] = "CDEFGAB";
  s += "<pitch><step>";
  s += kSteps[step % 7];
  s += "</step>";
  if (alter) s += "<alter>" + std::to_string(alter) + "</alter>";
  s += "<octave>" + std::to_string(step / 7) + "</octave></pitch>";
}

struct Note {
  int duration;  // in eighths (divisions = 2)
  const char* type;
  bool dot;
  int step;  // diatonic, C4 = 28; < 0: a rest
  int alter;
  const char* beam;  // nullptr, "begin", "end"
  bool tieStart, tieStop, slurStart, slurStop;
};

inline Note N(int duration, const char* type, bool dot, int step, int alter = 0, const char* beam = nullptr) {
  return Note{duration, type, dot, step, alter, beam, false, false, false, false};
}

inline void WriteNote(std::string& s, const Note& n, int part, int* syllable) {
  s += "<note>";
  if (n.step < 0) {
    s += n.duration == 8 ? "<rest measure=\"yes\"/>" : "<rest/>";
  } else {
    Pitch(s, n.step, n.alter);
  }
  s += "<duration>" + std::to_string(n.duration) + "</duration>";
  if (n.tieStop) s += "<tie type=\"stop\"/>";
  if (n.tieStart) s += "<tie type=\"start\"/>";
  s += "<voice>1</voice><type>";
  s += n.type;
  s += "</type>";
  if (n.dot) s += "<dot/>";
  if (n.step >= 0 && n.alter) s += n.alter > 0 ? "<accidental>sharp</accidental>" : "<accidental>flat</accidental>";
  if (n.step >= 0 && n.duration < 8) {
    s += n.step >= kInstruments[part].centre ? "<stem>down</stem>" : "<stem>up</stem>";
  }
  if (n.beam) {
    s += "<beam number=\"1\">";
    s += n.beam;
    s += "</beam>";
  }
  if (n.tieStart || n.tieStop || n.slurStart || n.slurStop) {
    s += "<notations>";
    if (n.tieStop) s += "<tied type=\"stop\"/>";
    if (n.tieStart) s += "<tied type=\"start\"/>";
    if (n.slurStart) s += "<slur type=\"start\" number=\"1\"/>";
    if (n.slurStop) s += "<slur type=\"stop\" number=\"1\"/>";
    s += "</notations>";
  }
  if (part == kLyricsPart && n.step >= 0 && !n.tieStop) {
    static const char* const kText[] = {"Glo", "ri", "a", "in", "ex", "cel", "sis", "De", "o", "et", "pa", "cem"};
    static const char* const kSyllabic[] = {"begin", "middle", "end", "single", "begin", "middle",
                                            "end",   "begin",  "end", "single", "begin", "end"};
    const int i = (*syllable)++ % 12;
    s += "<lyric number=\"1\"><syllabic>";
    s += kSyllabic[i];
    s += "</syllabic><text>";
    s += kText[i];
    s += "</text></lyric>";
  }
  s += "</note>";
}

// The notes of one bar of one part; a tie may run in from the bar before.
inline int Bar(std::string& s, int part, int bar, int tiedStep, int* syllable) {
  const int b = bar % kBarsPerRepeat;
  const uint32_t r = Mix(uint32_t(part), uint32_t(b), 1);
  const int centre = kInstruments[part].centre;
  auto step = [&](int i) { return centre - 4 + int(Mix(uint32_t(part), uint32_t(b), uint32_t(i + 2)) % 9); };
  Note notes[8];
  int count = 0;
  int pattern = int(r % 6);
  if (pattern == 4 && b == kBarsPerRepeat - 1) pattern = 3;  // no tie across a repeat
  if (tiedStep >= 0) pattern = 6;
  if (part == 9) pattern = b % 4 == 3 ? 0 : 5;  // timpani: rolls and rests
  switch (pattern) {
    case 0:  // four quarters, one with an accidental
      for (int i = 0; i < 4; i++)
        notes[count++] = N(2, "quarter", false, step(i), i == 2 && (r >> 8) % 3 == 0 ? 1 : 0, nullptr);
      break;
    case 1:  // eight eighths, beamed in pairs, two slurs of four
      for (int i = 0; i < 8; i++) {
        Note n = N(1, "eighth", false, step(i), 0, i % 2 == 0 ? "begin" : "end");
        n.slurStart = i % 4 == 0;
        n.slurStop = i % 4 == 3;
        notes[count++] = n;
      }
      break;
    case 2:  // quarter, two eighths under a slur, half
      notes[count++] = N(2, "quarter", false, step(0));
      notes[count] = N(1, "eighth", false, step(1), 0, "begin");
      notes[count++].slurStart = true;
      notes[count] = N(1, "eighth", false, step(2), 0, "end");
      notes[count++].slurStop = true;
      notes[count++] = N(4, "half", false, step(3));
      break;
    case 3:  // dotted quarter, eighth, half
      notes[count++] = N(3, "quarter", true, step(0), 0, nullptr);
      notes[count++] = N(1, "eighth", false, step(1), 0, nullptr);
      notes[count++] = N(4, "half", false, step(2), 0, nullptr);
      break;
    case 4:  // half, then a half tied into the next bar
      notes[count++] = N(4, "half", false, step(0), 0, nullptr);
      notes[count] = N(4, "half", false, step(1), 0, nullptr);
      notes[count++].tieStart = true;
      break;
    case 5:  // a whole bar's rest
      notes[count++] = N(8, "whole", false, -1, 0, nullptr);
      break;
    default:  // the tied note ends, then a quarter rest and a quarter
      notes[count] = N(4, "half", false, tiedStep, 0, nullptr);
      notes[count++].tieStop = true;
      notes[count++] = N(2, "quarter", false, -1, 0, nullptr);
      notes[count++] = N(2, "quarter", false, step(3), 0, nullptr);
      break;
  }
  for (int i = 0; i < count; i++) WriteNote(s, notes[i], part, syllable);
  return pattern == 4 ? notes[count - 1].step : -1;
}

inline std::string Score(int repeats = 1) {
  if (repeats < 1) repeats = 1;
  std::string s;
  s.reserve(size_t(repeats) * 1300000);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
       "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
       "<score-partwise version=\"3.1\">\n<work><work-title>Benchmark Symphony</work-title></work>\n"
       "<identification><creator type=\"composer\">Generated</creator></identification>\n"
       // A conductor's score: small staves on A4, as an orchestral file sets them.
       "<defaults><scaling><millimeters>5</millimeters><tenths>40</tenths></scaling></defaults>\n"
       "<part-list>\n";
  for (int p = 0; p < kParts; p++) {
    s += "<score-part id=\"P" + std::to_string(p + 1) + "\"><part-name>";
    s += kInstruments[p].name;
    s += "</part-name><part-abbreviation>";
    s += kInstruments[p].abbreviation;
    s += "</part-abbreviation></score-part>\n";
  }
  s += "</part-list>\n";
  static const char* const kDynamics[] = {"p", "mf", "f", "pp", "ff", "mp"};
  const int bars = repeats * kBarsPerRepeat;
  for (int p = 0; p < kParts; p++) {
    s += "<part id=\"P" + std::to_string(p + 1) + "\">\n";
    int tied = -1;
    int syllable = 0;
    for (int bar = 0; bar < bars; bar++) {
      const int b = bar % kBarsPerRepeat;
      if (b == 0) syllable = 0;
      s += "<measure number=\"" + std::to_string(bar + 1) + "\">";
      if (b % 40 == 0) {
        s += "<attributes>";
        if (bar == 0) s += "<divisions>2</divisions>";
        s += "<key><fifths>" + std::to_string(b / 40 - 1) + "</fifths></key>";
        if (bar == 0) {
          s += "<time><beats>4</beats><beat-type>4</beat-type></time><clef>";
          const char c = kInstruments[p].clef;
          s += c == 'G'   ? "<sign>G</sign><line>2</line>"
               : c == 'F' ? "<sign>F</sign><line>4</line>"
                          : "<sign>C</sign><line>3</line>";
          s += "</clef>";
        }
        s += "</attributes>";
        if (bar == 0 && p == 0)
          s += "<direction placement=\"above\"><direction-type><words font-weight=\"bold\">Allegro"
               "</words></direction-type><sound tempo=\"132\"/></direction>";
      }
      if (b % 8 == 0 && Mix(uint32_t(p), uint32_t(b), 99) % 2 == 0) {
        s += "<direction placement=\"below\"><direction-type><dynamics><";
        s += kDynamics[(b / 8 + p) % 6];
        s += "/></dynamics></direction-type></direction>";
      }
      const bool hairpin = b % 16 == 4 && p % 3 == 0;
      if (hairpin)
        s += "<direction placement=\"below\"><direction-type><wedge type=\"crescendo\" number=\"1\"/>"
             "</direction-type></direction>";
      tied = Bar(s, p, bar, tied, &syllable);
      if (hairpin)
        s += "<direction placement=\"below\"><direction-type><wedge type=\"stop\" number=\"1\"/>"
             "</direction-type></direction>";
      if (bar == bars - 1) s += "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>";
      s += "</measure>\n";
    }
    s += "</part>\n";
  }
  s += "</score-partwise>\n";
  return s;
}

}  // namespace orchestral
