/*
 * Builds the karaoke columns (TaquetKaraoke) of a bar and measures the lyric syllables that fill
 * them. Columns come from the neumes on Gregorian staves, from note and chord starts elsewhere, or
 * from an even division of the bar as a fallback, and each one's width runs to the next column. A
 * CurseurTaquets walks the columns of the whole staff by a running index, computing one bar's
 * table at a time into a buffer the caller keeps between calls, and can give the syllable for the
 * column it found. Cell text is split at spaces, hyphens and underscores, and ParcoursSyllabes
 * skips markers, rhythm patterns and line breaks while measuring under each style run.
 * CalculeEchelleIdealePorteeKaraoke uses these widths to enlarge the scale of bars whose syllables
 * do not fit. While a PasseTaillesCellules object lives, cell lookups go through a per-thread
 * index cache.
 */
#include "stafftypes/PorteeKaraoke.h"

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>
#include "layout/ServicesMiseEnPage.h"
#include "model/CvtTemps.h"
#include "model/DeleteMesures.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/PreservePositions.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Ruptures.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/TempsJoue.h"
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/TextDraw.h"
#include "stafftypes/PorteeGregorien.h"
#include "system/ContexteDessin.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/TextBox.h"
#include "text/TextData.h"
#include "text/UTFText.h"

namespace {

// One column per note or chord that starts in the bar (a chord whose last
// member is a rest makes one only when a member is a note). A rest after a
// note marks that note's column.
int16_t ColonnesNotes(TaquetKaraoke* columns, Portee** staff, Partition** score, int16_t bar, uint8_t withPixels,
                      uint8_t withTimes) {
  const int32_t t0 = CvtMesureEnTemps(score, bar);
  const int32_t t1 = CvtMesureEnTemps(score, bar + 1);
  int32_t originR = 0, originE = 0;
  if (withPixels) {
    originR = CvtTempsEnPixelRuban(score, t0);
    originE = CvtTempsEnPixelEcran(score, t0);
  }
  int32_t count;
  int32_t i = CvtTempsEnIndexNote(staff, t0);
  const Signe* s = GetSignesPortee(staff, &count);
  // No columns are made when the sign at the bar start is past the end or is a ghost rest.
  if (!s || i >= count || s[i].kind == kSigneSilenceFantome) return 0;
  int16_t n = 0;
  while (i < count && n < kMaxTaquetsMesure) {
    const int32_t t = CvtIndexNoteEnTemps(staff, i);
    if (t >= t1) break;
    bool noteSautee = false;
    // Moves to the last member of a chord; noteSautee records whether any member passed over was a
    // note.
    while (i + 1 < count && (s[i].flags & kSigneAccordSuite)) {
      if (s[i].kind >= 0) noteSautee = true;
      i++;
    }
    bool cree = true;
    if (s[i].kind < 0) {
      // A rest marks the column before it, even one from an earlier loop step.
      if (n > 0) columns[n - 1].type = kTaquetNoteSuivieSilence;
      cree = noteSautee;
    }
    if (cree) {
      TaquetKaraoke& c = columns[n];
      std::memset(&c, 0, sizeof c);
      if (withPixels) {
        c.xRuban = uint16_t(CvtIndexNoteEnPixelRubanSelonSensCorps(staff, i) - originR);
        c.xEcran = uint16_t(CvtIndexNoteEnPixelEcran(staff, i) - originE);
      }
      c.largeurTete = uint16_t(s[i].bordsTete[1] - s[i].bordsTete[0]);
      if (withTimes) {
        c.temps = Sature32(int64_t(t) - t0);  // a damaged staff can sum its durations below zero
        // The short duration is rescaled by 40320/256, so a value of 256 becomes 40320.
        c.duree = int32_t(int64_t(s[i].dureeCourte) * 40320 / 256);
      }
      c.type = kTaquetNote;
      // depasse is set when the sign lasts past the bar's end.
      c.depasse = int64_t(t) + s[i].duree > t1 ? 1 : 0;
      n++;
    }
    i++;
    s = GetSignesPortee(staff, &count);  // the conversions above may refresh cached starts
  }
  return n;
}

// Columns of the column mode dividing the bar evenly.
int16_t ColonnesDivision(TaquetKaraoke* columns, Partition** score, uint32_t mode, uint16_t parameter, int16_t bar,
                         uint8_t withPixels, uint8_t withTimes) {
  const int32_t d = CvtMesureEnDureeMesure(score, bar);
  int32_t n = 0;
  switch (mode) {
    // Periodic mode makes one column in bars 0, p, 2p and so on: with a parameter of 4, only bars
    // 0, 4 and 8 and onward get one.
    case kTaquetsPeriode: n = parameter != 0 && bar % parameter == 0 ? 1 : 0; break;
    case kTaquetsNombre: n = parameter; break;
    case kTaquetsTemps:
    case kTaquetsNotes: n = CvtMesureEnNbTemps(score, bar); break;
    case kTaquetsDivision: {
      DivisionTemporelle division{};
      CvtMesureEnDivisionTemporelle(score, bar, &division);
      n = division.numerateur;
      break;
    }
    default: n = 0;
  }
  if (n < 1) return 0;
  if (n > kMaxTaquetsMesure) n = kMaxTaquetsMesure;
  const int32_t t0 = CvtMesureEnTemps(score, bar);
  int32_t originR = 0, originE = 0;
  if (withPixels) {
    originR = CvtTempsEnPixelRuban(score, t0);
    originE = CvtTempsEnPixelEcran(score, t0);
  }
  for (int32_t k = 0; k < n; k++) {
    TaquetKaraoke& c = columns[k];
    std::memset(&c, 0, sizeof c);
    // Computed in 64 bits so k*d cannot overflow: d = 3840 and n = 3 give 0, 1280 and 2560.
    const int32_t t = int32_t(int64_t(k) * d / n);
    if (withTimes) c.temps = t;
    if (withPixels) {
      c.xRuban = uint16_t(CvtTempsEnPixelRuban(score, t0 + t) - originR);
      c.xEcran = uint16_t(CvtTempsEnPixelEcran(score, t0 + t) - originE);
    }
    c.type = kTaquetDivision;
  }
  return int16_t(n);
}

bool IsSeparateurSyllabe(char c) { return c == ' ' || c == '-' || c == '_'; }

}  // namespace

int16_t CalculeTableauTaquetKaraokeMesure(TaquetKaraoke* columns, Portee** staff, uint32_t mode, uint16_t parameter,
                                          int16_t bar, uint8_t withPixels, uint8_t withTimes, int8_t fallback) {
  if (!columns || !staff || !(*staff)->partition || bar < 0) return 0;
  Partition** score = (*staff)->partition;
  // A bar holding a repeat-bar sign takes the notes of the bar it repeats.
  bar = AjusteNumeroMesureSelonRepeteDerniereMesure(staff, bar);
  int16_t n = 0;
  const uint32_t type = (*staff)->type;
  // A Gregorian staff uses its neume columns in every mode; other staves use note columns only in
  // notes mode, and never on a lyrics staff.
  if (type == kTypePorteeGregorien) {
    n = GregorienCalculeTableauTaquetKaraokeMesure(columns, staff, bar, withPixels, withTimes);
  } else if (type != kTypePorteeParole && mode == kTaquetsNotes && (*staff)->nbNotes > 0) {
    n = ColonnesNotes(columns, staff, score, bar, withPixels, withTimes);
  }
  // With the fallback set, a bar that got no columns is divided evenly instead.
  if (n <= 0 && fallback) n = ColonnesDivision(columns, score, mode, parameter, bar, withPixels, withTimes);
  if (n > 0 && withPixels) {
    const int32_t utileR = CvtMesureEnTailleUtileMesureRuban(score, bar);
    const int32_t utileE = CvtMesureEnTailleUtileMesureEcran(score, bar);
    for (int16_t k = 0; k < n; k++) {
      const int32_t finR = k + 1 < n ? columns[k + 1].xRuban : utileR;
      const int32_t finE = k + 1 < n ? columns[k + 1].xEcran : utileE;
      // The widths are the gaps between successive x values: with x at 0, 40 and 90 and a useful
      // size of 120, they are 40, 50 and 30.
      columns[k].largeurRuban = uint16_t(finR - columns[k].xRuban);
      columns[k].largeurEcran = uint16_t(finE - columns[k].xEcran);
    }
  }
  return n;
}

// Finds syllable n of the raw text, with the end including its trailing separator. In "la-li la",
// n = 1 gives start 3 and end 6 ("li "), and n = 3 gives start 8 at the end of the text with
// missing = 1.
void GetBoundsStringTaquet(const char* cellText, int16_t n, int32_t* start, int32_t* end, int32_t* missing) {
  const char* text = cellText ? GetTexteBrutTexteStyle(cellText) : "";
  const int32_t length = int32_t(std::strlen(text));
  int32_t p = 0;
  int32_t separateurs = 0;
  for (int16_t k = 0; k < n && p < length; k++) {
    while (p < length && !IsSeparateurSyllabe(text[p])) p++;
    if (p < length) {
      p++;
      separateurs++;
    }
  }
  int32_t e = p;
  while (e < length && !IsSeparateurSyllabe(text[e])) e++;
  if (e < length) e++;
  if (start) *start = p;
  if (end) *end = e;
  if (missing) *missing = n - separateurs;
}

namespace {

// The cursor's text buffer must hold a whole cell text.
static_assert(sizeof(CurseurTaquets::texte) == kTailleTexteCellule);

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Measuring passes held (PasseTaillesCellules), and the cells of the staff
  // lines they measured, filed by time.
  int32_t gPassesTailles = 0;
  // One index per (staff, line) pair measured during the current passes.
  std::vector<IndexCellulesTexte> gIndexTailles;
};

// Each thread gets its own state.
EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Moves bar by bar until the requested index falls among the current bar's columns. The columns
// array is recomputed only while the count is -1, so it must be the same buffer between calls on a
// cursor.
int16_t ChercheTaquet(CurseurTaquets& c, TaquetKaraoke* columns, TaquetKaraoke* out, int16_t* bar,
                      int16_t* indexInBar) {
  Portee** staff = c.portee;
  Partition** score = staff ? (*staff)->partition : nullptr;
  if (out) std::memset(out, 0, sizeof *out);
  if (!score || !columns) {
    if (bar) *bar = 0;
    return 0;
  }
  // The chord text line uses the staff's second text record; every other line uses the first.
  const LigneTexte& ligne = (*staff)->lignesTexte[c.ligne == kLigneTexteAccords ? 1 : 0];
  const int16_t nbMesures = (*score)->nbMesures;
  while (c.mesure < nbMesures) {
    if (c.nbTaquetsMesure < 0) {
      c.nbTaquetsMesure = CalculeTableauTaquetKaraokeMesure(columns, staff, ligne.modeTaquets, ligne.parametreTaquets,
                                                            c.mesure, 1, 1, 1);
      if (c.nbTaquetsMesure < 0) c.nbTaquetsMesure = 0;
      // A new bar makes the cached syllable text stale.
      c.texteAJour = false;
    }
    if (c.indexDemande < c.indexDebutMesure + c.nbTaquetsMesure) {
      const int16_t k = int16_t(c.indexDemande - c.indexDebutMesure);
      const int32_t t0 = CvtMesureEnTemps(score, c.mesure);
      if (out) {
        *out = columns[k];
        // The stored column is relative to its bar, so the bar's start time and pixel positions
        // are added back.
        out->temps += t0;
        out->xRuban = uint16_t(out->xRuban + CvtTempsEnPixelRuban(score, t0));
        out->xEcran = uint16_t(out->xEcran + CvtTempsEnPixelEcran(score, t0));
      }
      if (bar) *bar = c.mesure;
      if (indexInBar) *indexInBar = k;
      return 1;
    }
    c.indexDebutMesure += c.nbTaquetsMesure;
    c.nbTaquetsMesure = -1;
    c.mesure++;
  }
  // Past the last bar, the result is 0 and out holds the score's end time.
  if (out) out->temps = CvtMesureEnTemps(score, nbMesures);
  if (bar) *bar = nbMesures;
  if (indexInBar) *indexInBar = 0;
  return 0;
}

}  // namespace

int16_t GetTaquetIndex(CurseurTaquets& c, TaquetKaraoke* columns, Portee** staff, uint32_t line, int32_t index,
                       TaquetKaraoke* out, int16_t* bar, int16_t* indexInBar) {
  c.portee = staff;
  c.ligne = line;
  c.mesure = 0;
  c.indexDebutMesure = 0;
  c.nbTaquetsMesure = -1;
  // Restarts the walk from bar 0; a negative index is read as 0.
  c.indexDemande = index < 0 ? 0 : index;
  c.texteAJour = false;
  return ChercheTaquet(c, columns, out, bar, indexInBar);
}

int16_t GetNextTaquet(CurseurTaquets& c, TaquetKaraoke* columns, TaquetKaraoke* out, int16_t* bar,
                      int16_t* indexInBar) {
  // Continues from the cursor's current bar, so walking every column in turn computes each bar
  // only once.
  c.indexDemande++;
  return ChercheTaquet(c, columns, out, bar, indexInBar);
}

void GetTexteLastTaquet(CurseurTaquets& c, char* out, int16_t verse) {
  if (!out) return;
  out[0] = 0;
  if (!c.portee || c.nbTaquetsMesure < 0) return;
  // The cell text is fetched again only after the cursor has changed bar or when another verse is
  // asked for.
  if (!c.texteAJour || c.passageTexte != verse) {
    GetTexteKaraokeCellule(c.portee, c.ligne, c.mesure, verse, c.texte, nullptr);
    c.texteAJour = true;
    c.passageTexte = verse;
  }
  int32_t debut = 0, fin = 0;
  GetBoundsStringTaquet(c.texte, int16_t(c.indexDemande - c.indexDebutMesure), &debut, &fin, nullptr);
  // The trailing separator is dropped from the copy.
  if (fin > debut && IsSeparateurSyllabe(c.texte[fin - 1])) fin--;
  // At most kTailleTexteCellule - 1 bytes are copied, leaving room for the terminator.
  const int32_t n = fin - debut < kTailleTexteCellule - 1 ? fin - debut : kTailleTexteCellule - 1;
  std::memcpy(out, c.texte + debut, size_t(n > 0 ? n : 0));
  out[n > 0 ? n : 0] = 0;
}

void SetStyleCalculeTaillesTexteKaraoke(const ContexteDessin& dc, Portee** staff, const TextStyle* style) {
  if (!staff) return;
  TextStyle s = style ? *style : (*staff)->lignesTexte[0].styleCellule;
  // A size of zero or less is read as 12.
  if (s.size <= 0) s.size = 12;
  // With texte scaling on, a unit of 144 doubles the text size.
  const float echelle = (*staff)->texteEchelle ? float((*staff)->aspect.tailleUnite) / 72.0f : 1.0f;
  TextLook(s.font, float(dc.Zoom(s.size)) * echelle, int16_t(s.face & 127));
}
void SetStyleCalculeTaillesTexteKaraoke(Portee** staff, const TextStyle* style) {
  SetStyleCalculeTaillesTexteKaraoke(ContexteDessinRequete(), staff, style);
}

namespace {

// Walks the measurable characters of a cell text: markers "[" .. "]" and
// rhythm patterns "$(" .. ")" (an unclosed one runs to the end) and line
// breaks are passed over. `mesure(from, to)` gets each stretch of measurable
// characters, `separe(c)` each separator; a false result stops the walk.
// `style(k)` is called when the walk reaches the k-th style run.
template <typename Mesure, typename Separe, typename Style>
void ParcoursSyllabes(const char* text, int32_t length, const ExtendedRun* runs, int32_t nbRuns, Mesure mesure,
                      Separe separe, Style style) {
  int32_t debut = 0;
  int32_t run = 0;
  // Measures the pending stretch, if it is not empty.
  auto vide = [&](int32_t p) {
    if (p > debut) mesure(debut, p);
  };
  for (int32_t p = 0; p < length;) {
    // At a style boundary the stretch so far is measured first, so that each stretch is measured
    // in a single style; several runs starting at the same place collapse to the last one.
    if (runs && run < nbRuns && runs[run].start <= p) {
      vide(p);
      debut = p;
      while (run < nbRuns && runs[run].start <= p) run++;
      style(run - 1);
    }
    const char c = text[p];
    if (c == '[' || (c == '$' && p + 1 < length && text[p + 1] == '(')) {
      vide(p);
      const char fin = c == '[' ? ']' : ')';
      while (p < length && text[p] != fin) p++;
      debut = ++p;
      continue;
    }
    if (c == '\r' || c == '\n') {
      vide(p);
      debut = ++p;
      continue;
    }
    if (IsSeparateurSyllabe(c)) {
      vide(p);
      debut = p + 1;
      // The separator itself is never measured.
      if (!separe(c)) return;
    }
    p++;
  }
  vide(length);
}

}  // namespace

// Each syllable's width is gap plus its measured stretches, stored in successive columns at each
// separator, with the last syllable taking the next column left. With gap 4, "do re" gives columns
// 4 + w("do") and 4 + w("re"). Returns the clamped count, not the number of syllables.
int16_t CalculeTaillesTexteKaraoke(Portee** staff, TaquetKaraoke* columns, uint16_t gap, int16_t count,
                                   const char* text, ExtendedStylHandle runs) {
  if (!staff || !columns || count <= 0) return 0;
  count = std::min<int16_t>(count, int16_t(kMaxTaquetsMesure));
  // Widths are cleared first, so columns without a syllable read 0.
  for (int16_t k = 0; k < count; k++) columns[k].largeurSyllabe = 0;
  if (!text) return 0;
  const int32_t length = int32_t(std::strlen(text));
  int32_t w = gap;
  int16_t s = 0;
  const ExtendedRun* r = runs ? ExtendedRuns(runs) : nullptr;
  const int32_t nbRuns = runs ? (*runs)->nRuns : 0;
  ParcoursSyllabes(
      text, length, r, nbRuns, [&](int32_t a, int32_t b) { w += UTFTextWidth(nullptr, text, a, b - a); },
      [&](char) {
        columns[s++].largeurSyllabe = uint16_t(std::clamp(w, 0, 65535));
        w = gap;
        return s < count;
      },
      [&](int32_t k) {
        // A run whose style index lies outside the style table keeps the current style.
        if (k < 0 || r[k].style >= (*runs)->nStyles) return;
        TextStyle t{};
        ExtendedTEStyleToTextStyle(&ExtendedStyles(runs)[r[k].style], &t);
        SetStyleCalculeTaillesTexteKaraoke(staff, &t);
      });
  if (s < count) columns[s].largeurSyllabe = uint16_t(std::clamp(w, 0, 65535));
  return count;
}

// The separator callback stops the walk, so only the first syllable is measured; utf8 chooses
// between the UTF-8 and the byte width.
int16_t CalculeTailleTexteSyllabeKaraoke(const char* text, uint8_t utf8) {
  if (!text) return 0;
  int32_t w = 0;
  ParcoursSyllabes(
      text, int32_t(std::strlen(text)), nullptr, 0,
      [&](int32_t a, int32_t b) {
        w += utf8 ? UTFTextWidth(nullptr, text, a, b - a) : TextWidth(text, int16_t(a), int16_t(b - a));
      },
      [](char) { return false; }, [](int32_t) {});
  return int16_t(std::clamp(w, -32768, 32767));
}

// Passes nest; the count tracks how many are held.
PasseTaillesCellules::PasseTaillesCellules() { etatUnite().gPassesTailles++; }

PasseTaillesCellules::~PasseTaillesCellules() {
  auto& etatU = etatUnite();
  // The cached indexes are dropped only when the outermost pass ends.
  if (--etatU.gPassesTailles == 0) etatU.gIndexTailles.clear();
}

namespace {

// The text record of a cell, as CvtCelluleKaraokeEnIndexTexte finds it:
// through the line's index while a measuring pass is held.
int32_t CelluleMesuree(Portee** staff, uint32_t line, int16_t bar, int16_t verse) {
  auto& etatU = etatUnite();
  if (etatU.gPassesTailles == 0) return CvtCelluleKaraokeEnIndexTexte(staff, line, bar, verse);
  for (IndexCellulesTexte& x : etatU.gIndexTailles)
    if (x.PorteeIndexee() == staff && x.LigneIndexee() == line) return x.Cherche(bar, verse);
  // The index for a (staff, line) pair is built the first time it is asked for within a pass.
  return etatU.gIndexTailles.emplace_back(staff, line).Cherche(bar, verse);
}

}  // namespace

int16_t CalculeTaillesTexteKaraoke(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t verse, int16_t count,
                                   int16_t* widths) {
  const int16_t n = CalculeTaillesTexteKaraoke(staff, kLigneTexteParoles, bar, verse, count, widths);
  // A syllable that goes on keeps room for a short hyphen after it: where
  // the notes stand closest, "Sor gen" without one reads as two words.
  if (n > 0 && GetLigneTextePortee(staff, kLigneTexteParoles)) {
    const int32_t trait = dc.Zoom(kMGLongueurTiret);
    TextStyle style{};
    const char* chaine = GetTexteStyleIndexTexte(staff, CelluleMesuree(staff, kLigneTexteParoles, bar, verse), &style);
    const char* brut = GetTexteBrutTexteStyle(chaine);
    int16_t s = 0;
    ParcoursSyllabes(
        brut, int32_t(std::strlen(brut)), nullptr, 0, [](int32_t, int32_t) {},
        [&](char c) {
          // s counts separators, so a hyphen adds the dash length to the syllable before it.
          if (c == '-' && s < n) widths[s] = int16_t(std::min<int32_t>(int32_t(widths[s]) + trait, 32767));
          // The walk stops once n syllables have been seen.
          return ++s < n;
        },
        [](int32_t) {});
  }
  return n;
}
int16_t CalculeTaillesTexteKaraoke(Portee** staff, int16_t bar, int16_t verse, int16_t count, int16_t* widths) {
  return CalculeTaillesTexteKaraoke(ContexteDessinRequete(), staff, bar, verse, count, widths);
}

int16_t CalculeTaillesTexteKaraoke(Portee** staff, uint32_t line, int16_t bar, int16_t verse, int16_t count,
                                   int16_t* widths) {
  if (!staff || !widths || count <= 0) return 0;
  count = std::min<int16_t>(count, int16_t(kMaxTaquetsMesure));
  std::fill(widths, widths + count, int16_t(0));
  TextStyle style{};
  const char* chaine = GetTexteStyleIndexTexte(staff, CelluleMesuree(staff, line, bar, verse), &style);
  const char* brut = GetTexteBrutTexteStyle(chaine);
  // Empty text leaves every width at zero and returns 0.
  if (!brut[0]) return 0;
  SetStyleCalculeTaillesTexteKaraoke(staff, &style);
  ExtendedStylHandle runs = nullptr;
  std::string copie;
  if (IsStyledString(chaine)) {
    // A styled string is copied, and its runs are built from the copy, which is what gets
    // measured.
    copie = chaine;
    runs = CvtTextDataToStyleHandle(copie.data());
  }
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  CalculeTaillesTexteKaraoke(staff, colonnes, 0, count, GetTexteBrutTexteStyle(copie.empty() ? chaine : copie.c_str()),
                             runs);
  if (runs) ExtendedDisposeStylHandle(runs);
  // The measured widths are capped to fit int16.
  for (int16_t k = 0; k < count; k++) widths[k] = int16_t(std::min<int32_t>(colonnes[k].largeurSyllabe, 32767));
  return count;
}

uint8_t CalculeEchelleIdealePorteeKaraoke(uint8_t reset, Portee** staff, int16_t line) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!staff || !(*staff)->partition) return 0;
  Partition** score = (*staff)->partition;
  Document* document = (*score)->document;
  // In this mode the scales are left as they are and the layout is only marked stale.
  if (IsModeZorodava(score, nullptr)) {
    SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
    FixeMiseEnPageNonCalculee(document);
    return 0;
  }
  const int16_t nbMesures = (*score)->nbMesures;
  if (reset) {
    // Resetting sets every bar's scale to 1000 while keeping the stored positions.
    PreservePositionsPartition(score);
    for (int16_t b = 0; b < nbMesures; b++) FixeEchelleMesureBrut(score, b, 1000);
    RestaurePositionsPartition(score);
  }
  const LigneTexte* enreg = GetLigneTextePortee(staff, uint32_t(line));
  if (!enreg || nbMesures <= 0) return 0;
  const LigneTexte ligne = *enreg;
  CGrafPtr ancien = SetPortTemporaire();
  PreservePositionsPartition(score);
  RemetRupturesEnForme(score);
  const uint16_t gap = uint16_t(std::max<int32_t>(dc.Zoom((*staff)->espacementSyllabes), 0));
  std::vector<int16_t> ordre;
  // With a play order table, lyric bars follow the played order, so a repeated bar is measured
  // once for each verse it receives.
  if (line == kLigneTexteParoles && (*score)->tabCvtMesure) {
    const int32_t n = GetNbMesuresJouees(score);
    for (int32_t i = 0; i < n; i++) ordre.push_back(int16_t(CalculeIndexMesureSelonRupture(score, i)));
  } else {
    for (int16_t b = 0; b < nbMesures; b++) ordre.push_back(b);
  }
  std::vector<int16_t> compteur(size_t(nbMesures), 0);
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  bool change = false;
  std::string copie;
  for (const int16_t b : ordre) {
    if (b < 0 || b >= nbMesures) continue;
    // v is the verse number: how many times this bar has already been met in the order.
    const int16_t v = compteur[size_t(b)]++;
    const int16_t n =
        CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets, b, 1, 1, 1);
    if (n <= 0) continue;
    TextStyle style = ligne.styleCellule;
    const char* chaine = GetTexteStyleKaraokeCellule(staff, uint32_t(line), b, v, &style);
    if (!*GetTexteBrutTexteStyle(chaine)) continue;
    ExtendedStylHandle runs = nullptr;
    if (IsStyledString(chaine)) {
      copie = chaine;
      runs = CvtTextDataToStyleHandle(copie.data());
      chaine = copie.c_str();
    }
    SetStyleCalculeTaillesTexteKaraoke(dc, staff, &style);
    CalculeTaillesTexteKaraoke(staff, colonnes, gap, n, GetTexteBrutTexteStyle(chaine), runs);
    if (runs) ExtendedDisposeStylHandle(runs);
    double r = 1.0;
    if (ligne.alignement == 1) {
      // Centred syllables share the room between two notes; the last one has
      // the rest of its bar.
      for (int16_t i = 0; i + 1 < n; i++) {
        // Centred syllables need half of two neighbours' widths between their columns: widths 30
        // and 50 with a room of 20 give (80 / 2) / 20 = 2, with the halving done in integers.
        const int32_t room = int32_t(colonnes[i + 1].xEcran) - colonnes[i].xEcran;
        if (room > 0) r = std::max(r, double((colonnes[i].largeurSyllabe + colonnes[i + 1].largeurSyllabe) / 2) / room);
      }
      const int32_t room = colonnes[n - 1].largeurEcran;
      if (room > 0) r = std::max(r, double(colonnes[n - 1].largeurSyllabe / 2) / room);
    } else {
      // Left-aligned syllables need their whole width inside their own column.
      for (int16_t i = 0; i < n; i++)
        if (colonnes[i].largeurEcran > 0)
          r = std::max(r, double(colonnes[i].largeurSyllabe) / colonnes[i].largeurEcran);
    }
    if (r > 1.0) {
      // The bar's scale is multiplied by the worst ratio and clamped to 20..6000.
      const double echelle = std::clamp(double(GetEchelleMesureOrig(score, b)) * r, 20.0, 6000.0);
      SetEchelleMesureOrig(score, b, uint16_t(echelle));
      change = true;
    }
  }
  SetPort(ancien);
  // The layout is marked stale only when some bar's scale changed.
  if (change) {
    SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
    FixeMiseEnPageNonCalculee(document);
  }
  RestaurePositionsPartition(score);
  // Returns 1 when any bar was enlarged, and 0 otherwise.
  return change ? 1 : 0;
}
