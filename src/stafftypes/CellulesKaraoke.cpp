/*
 * Builds, splits and edits the karaoke text lines of a staff: the lyrics line and the chords line,
 * where each cell is the text of one bar and one pass (verse). CreeTexteKaraoke joins the cells in
 * played order into one styled text, and InjecteTexteCompletDansPorteeKaraoke cuts such a text at
 * each '/' back into cells; MetsEnFormePorteeKaraoke and DoActionCellulesParoles go through both
 * to rebuild the cells. Cell editing goes through a BufferTexteKaraoke: ActiveBufferTexte loads a
 * cell and its column count, ValideBuffer writes it back, and ChangeMesureEditeKaraoke moves to
 * the next cell. ConsolideTextePortee uses that same walk to fit each cell's separators to its
 * columns. Measuring runs at 72 dpi in the scratch port, and ModifieLutKaraoke edits the per-bar
 * table of verse rows.
 */
#include "stafftypes/CellulesKaraoke.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "layout/ServicesMiseEnPage.h"
#include "model/CvtTemps.h"
#include "model/DonneesInstrument.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Ruptures.h"
#include "model/TabEltMesure.h"
#include "model/TempsJoue.h"
#include "model/Tonalite.h"
#include "notation/ServicesNotation.h"
#include "platform/Memory.h"
#include "sound/SINSTRUM.h"
#include "sound/ServicesSon.h"
#include "stafftypes/PorteeKaraoke.h"
#include "system/PortLayer.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/TextBox.h"
#include "text/TextData.h"

namespace {

// Work at 72 dpi in the scratch port; both are put back on leaving.
struct Travail72 {
  // Members are initialised before the constructor body runs, so dpi holds the caller's resolution
  // before it is set to 72.
  int16_t dpi = GetDpiDest();
  // The value SetPortTemporaire returns is what the destructor sets back, so every return path of
  // a function using Travail72 restores the port.
  CGrafPtr port = SetPortTemporaire();
  Travail72() { SetDpiDest(72); }
  ~Travail72() {
    SetDpiDest(dpi);
    SetPort(port);
  }
};

// These three characters end a syllable; each one counts as one column of a cell.
bool IsSeparateur(char c) { return c == ' ' || c == '-' || c == '_'; }

// Only the lyrics and chords lines have a record, stored at index line - 1; any other line number,
// or a null staff, gives null.
LigneTexte* Ligne(Portee** staff, int16_t line) {
  if (!staff || !*staff || (line != kLigneTexteParoles && line != kLigneTexteAccords)) return nullptr;
  return &(*staff)->lignesTexte[line - 1];
}

// A style with its size 0 read as 12.
TextStyle Taille12(TextStyle s) {
  // A negative size is also read as 12, not only 0.
  if (s.size <= 0) s.size = 12;
  return s;
}

}  // namespace

// Returns runs sorted by start, and the first run always starts at 0. A plain string gives the
// single run {0, defaut}. A styled one is read through a style handle, and runs that point past
// the style table are skipped.
void GetRunsTexteKaraoke(const char* styled, const TextStyle& defaut, std::vector<RunKaraoke>& runs) {
  runs.clear();
  if (styled && IsStyledString(styled)) {
    // Read at 72 dpi: the styles come back in points, and the drawing scales
    // them to its own resolution once.
    const int16_t dpi = GetDpiDest();
    SetDpiDest(72);
    const size_t n = std::strlen(styled);
    // The copy includes the terminator; the conversion takes a non-const buffer, and the caller's
    // string stays untouched.
    std::vector<char> copie(styled, styled + n + 1);
    ExtendedStylHandle sh = CvtTextDataToStyleHandle(copie.data());
    if (sh) {
      const ExtendedRun* r = ExtendedRuns(sh);
      const ExtendedStyle* s = ExtendedStyles(sh);
      for (int32_t k = 0; k < (*sh)->nRuns; k++) {
        if (r[k].style >= (*sh)->nStyles) continue;
        TextStyle t{};
        ExtendedTEStyleToTextStyle(&s[r[k].style], &t);
        runs.push_back({r[k].start, t});
      }
      ExtendedDisposeStylHandle(sh);
    }
    SetDpiDest(dpi);
  }
  // CreeTexteKaraoke reads runs[0] without checking, so a run at offset 0 is always added when
  // none starts there.
  if (runs.empty() || runs[0].debut > 0) runs.insert(runs.begin(), RunKaraoke{0, defaut});
}

namespace {

// The bars of the line's cells in played order (bars only for line 2).
std::vector<int16_t> OrdreJoue(Partition** score, int16_t line) {
  // With a repeat table, the lyrics follow played rows, so a bar appears once per pass. Otherwise
  // the bars are listed once each in written order.
  std::vector<int16_t> ordre;
  const int16_t nb = (*score)->nbMesures;
  if (line == kLigneTexteParoles && (*score)->tabCvtMesure) {
    const int32_t n = GetNbMesuresJouees(score);
    ordre.reserve(size_t(n));
    for (int32_t i = 0; i < n; i++) {
      const int32_t b = CalculeIndexMesureSelonRupture(score, i);
      // A played row that maps to no bar is kept as -1, so positions still match played-row
      // numbers; callers skip it.
      ordre.push_back(int16_t(b >= 0 && b < nb ? b : -1));
    }
  } else {
    for (int16_t b = 0; b < nb; b++) ordre.push_back(b);
  }
  return ordre;
}

// The font metrics of a style in the scratch port, sizes scaled.
void Mesure(const TextStyle& style, float echelle, int32_t* hauteur, int32_t* ascent) {
  const TextStyle s = Taille12(style);
  // Only the low seven bits of face are applied; the row-height check compares faces on those same
  // bits.
  TextLook(s.font, float(s.size) * echelle, int16_t(s.face & 127));
  FontInfo fi{};
  GetFontMetrics(&fi);
  *hauteur = fi.ascent + fi.descent + fi.leading;
  *ascent = fi.ascent;
}

float EchelleTexte(Portee** staff) {
  // With texteEchelle set, the text scales with the staff unit, e.g. tailleUnite 36 gives 0.5;
  // otherwise it keeps its point size.
  return (*staff)->texteEchelle ? float((*staff)->aspect.tailleUnite) / 72.0f : 1.0f;
}

void CreeVoixParDefaut(Portee** staff) {
  // An existing voice is never replaced; if allocation fails, the staff is left without one.
  if ((*staff)->voixParam) return;
  Handle h = NewHandleClear(sizeof(VoixParam));
  if (!h) return;
  SetDefautVoixParam(reinterpret_cast<VoixParam*>(*h));
  (*staff)->voixParam = h;
}

}  // namespace

// ------------------------------------------------------------ row height

int16_t CalculeHauteurCelluleLigneTexte(Portee** staff, int16_t line) {
  // The row height is the tallest of all distinct styles used on the line: the line's cell style,
  // each visible cell's style and each run inside styled cells. For each style it is ascent +
  // descent + leading + row spacing, but at least half the ascent + 1. baseVersBas is that height
  // minus the ascent of the same style, e.g. 14 high with ascent 11 and spacing 2 gives 16 and 5.
  LigneTexte* ligne = Ligne(staff, line);
  if (!ligne) return 0;
  Travail72 travail;
  const float echelle = EchelleTexte(staff);
  const int32_t extra = (*staff)->espacementRangees;
  int32_t meilleure = 0, base = 0;
  std::vector<TextStyle> vus;
  auto essaie = [&](const TextStyle& style) {
    const TextStyle s = Taille12(style);
    for (const TextStyle& v : vus)
      if (v.font == s.font && v.size == s.size && (v.face & 127) == (s.face & 127)) return;
    vus.push_back(s);
    int32_t h, a;
    Mesure(s, echelle, &h, &a);
    // The floor keeps a negative row spacing from shrinking the row below half the ascent.
    h = std::max(h + extra, a / 2 + 1);
    if (h > meilleure) {
      meilleure = h;
      base = h - a;
    }
  };
  essaie(ligne->styleCellule);
  Partition** score = (*staff)->partition;
  int32_t n = 0;
  // This call only reads the count; each pass below fetches the array again and copies the Texte
  // out of it.
  GetTextesPortee(staff, &n);
  std::vector<RunKaraoke> runs;
  for (int32_t i = 0; i < n && score; i++) {
    const Texte t = GetTextesPortee(staff, &n)[i];
    if (t.ligne != uint32_t(line)) continue;
    // A cell whose pass has no displayed row (negative) is not shown, so its styles do not affect
    // the height.
    if (CvtPassageKaraokeEnLigneAffichage(staff, CvtTempsEnMesure(score, t.debut + 2), t.passage) < 0) continue;
    essaie(t.style);
    const char* chaine = t.texte ? *t.texte : nullptr;
    if (chaine && IsStyledString(chaine)) {
      GetRunsTexteKaraoke(chaine, t.style, runs);
      for (const RunKaraoke& r : runs) essaie(r.style);
    }
  }
  ligne = Ligne(staff, line);
  // The clamp keeps both values within uint16 and the signed range, and the height at least 1.
  ligne->hauteurLigne = uint16_t(std::clamp(meilleure, 1, 32767));
  ligne->baseVersBas = uint16_t(std::clamp(base, 0, 32767));
  return int16_t(ligne->hauteurLigne);
}

// ------------------------------------------------------------ cell styles

void SetStyleCellulesKaraoke(Portee** staff, int16_t line, uint8_t keepStyles) {
  // keepStyles 0 gives every cell of the line the line's cell style; in both cases each cell gets
  // the transparent face bit.
  if (!Ligne(staff, line)) return;
  const TextStyle style = Ligne(staff, line)->styleCellule;
  int32_t n = 0;
  Texte* textes = GetTextesPortee(staff, &n);
  // The styles first, so that the row is measured in the styles the cells keep.
  for (int32_t i = 0; i < n; i++) {
    Texte& t = textes[i];
    if (t.ligne != uint32_t(line)) continue;
    if (!keepStyles) t.style = style;
    t.style.face |= kFaceTexteTransparent;
  }
  // Measured after the styles are set, so the height fits the styles the cells end up with.
  const int32_t h = CalculeHauteurCelluleLigneTexte(staff, line);
  // The array is fetched again after measuring, not reused from before.
  textes = GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    Texte& t = textes[i];
    // A hidden verse keeps its negative row.
    if (t.ligne != uint32_t(line) || t.haut < 0) continue;
    // Rows stored as pixel bands (documents keep them so) are turned back
    // into row numbers first.
    // A damaged document may hold any pair: the band is worked out wide.
    const int64_t bande = int64_t(t.bas) - t.haut;
    // Example: haut 34, bas 50 gives band 16 and row (34-2)/16 = 2; with h 20 the cell becomes 42
    // to 62. A band of 0 or 1 means haut already holds the row number, e.g. 3 gives 3*h + 2.
    const int64_t rangee = bande > 1 ? (int64_t(t.haut) - 2) / bande : t.haut;
    // The product is formed in 64 bits and saturated into 32 bits, so any damaged row number
    // yields an in-range position.
    t.haut = Sature32(int64_t(h) * rangee + 2);
    t.bas = Sature32(int64_t(t.haut) + h);
  }
  // Passes and the staff's height are recomputed, since every cell of the line may now sit at a
  // new height.
  CalculePassageTextesPortee(staff);
  CheckHauteurPortee(staff);
}

// ------------------------------------------------------------ whole text

ExtendedTE CreeTexteKaraoke(Portee** staff, int16_t line, int8_t slashes, int8_t caret, Handle records,
                            uint16_t passFilter, int32_t first, int32_t last) {
  // With slashes set, each cell's raw text is copied as it is, followed by '/'. Without it, markup
  // is stripped: [..] and $(..) are dropped, '^' and '_' become spaces, '=' becomes '^' or '-' and
  // '-' is kept only when caret is set. With records, one ColonneTexteIndex is appended per played
  // row in range. passFilter, when above 0, keeps only verse passFilter - 1. The caller disposes
  // the returned text.
  const LigneTexte* enreg = GetLigneTextePortee(staff, uint32_t(line));
  if (!enreg || !(*staff)->partition) return nullptr;
  // The record is copied before the preparing and purging calls below, so later reads do not go
  // through the pointer.
  const LigneTexte ligne = *enreg;
  Partition** score = (*staff)->partition;
  Travail72 travail;
  PrepareTextesPortee(staff);
  PurgeTextesVides(staff);

  const std::vector<int16_t> ordre = OrdreJoue(score, line);
  const int32_t n = int32_t(ordre.size());
  int32_t debut = 0, fin = n;
  // Example: first 2, last 5 over 8 rows keeps rows 2 to 4; last <= first keeps every row.
  if (last > first) {
    debut = std::clamp(first, 0, n);
    fin = std::clamp(last, debut, n);
  }
  const int16_t nbMesures = (*score)->nbMesures;
  // compteur counts the passes of each bar. It advances for every row, also outside the range, so
  // verse numbers stay right.
  std::vector<uint16_t> compteur(size_t(std::max<int16_t>(nbMesures, 0)), 0);
  // courant carries, for each bar, the style of its last cell found; an empty cell of a later pass
  // reads its runs with that style.
  std::vector<TextStyle> courant(compteur.size(), Taille12(ligne.styleCellule));
  const bool repetitions = line == kLigneTexteParoles && (*score)->tabCvtMesure;
  // '[!dup]' and '[!nodup]' at the start of a cell switch duplication on or off for the cells
  // after it; they are read only when records is given.
  bool duplique = true;

  std::string texte;
  std::vector<RunKaraoke> sortie;  // runs of the whole text
  // Merges runs: a run already starting at the current end has its style replaced, and a style
  // equal to the last run's adds nothing.
  auto ajouteStyle = [&](const TextStyle& s) {
    const TextStyle t = Taille12(s);
    if (!sortie.empty() && sortie.back().debut == int32_t(texte.size())) {
      sortie.back().style = t;
      return;
    }
    if (!sortie.empty()) {
      const TextStyle& p = sortie.back().style;
      if (p.font == t.font && p.face == t.face && p.size == t.size &&
          std::memcmp(&p.color, &t.color, sizeof p.color) == 0)
        return;
    }
    sortie.push_back({int32_t(texte.size()), t});
  };
  std::vector<RunKaraoke> runs;
  uint32_t tempsJoue = 0;
  for (int32_t i = 0; i < n; i++) {
    const int16_t b = ordre[size_t(i)];
    if (b < 0) continue;
    // A negative bar duration counts as 0, so tempsJoue never goes back.
    const uint32_t duree = uint32_t(std::max(CvtMesureEnDureeMesure(score, b), 0));
    const uint32_t depart = tempsJoue;
    tempsJoue += duree;
    const int16_t v = int16_t(compteur[size_t(b)]++);
    if (i < debut || i >= fin) continue;
    // Example: passFilter 2 keeps only verse 1; rows of other verses add neither text nor a slash.
    if (passFilter > 0 && v != int16_t(passFilter - 1)) continue;
    int32_t index = CvtCelluleKaraokeEnIndexTexte(staff, uint32_t(line), b, v);
    const char* chaine = "";
    if (index >= 0) {
      const Texte& t = GetTextesPortee(staff, nullptr)[index];
      chaine = t.texte ? *t.texte : "";
      courant[size_t(b)] = Taille12(t.style);
      if (records) {
        const char* brut = GetTexteBrutTexteStyle(chaine);
        if (std::strncmp(brut, "[!dup]", 6) == 0) duplique = true;
        else if (std::strncmp(brut, "[!nodup]", 8) == 0) duplique = false;
      }
    }
    if (records) {
      // 65535 marks a row with no cell. The end time is inclusive: start 0 with duration 96 gives
      // 0 to 95, and a zero duration gives start to start.
      const ColonneTexteIndex c{
          uint16_t(index >= 0 ? index : 65535), uint16_t(i), uint16_t(b), uint32_t(texte.size()), depart,
          depart + (duree ? duree - 1 : 0)};
      PtrAndHand(&c, records, Size(sizeof c));
    }
    // An empty pass of a repeated bar takes the words of its last pass that has some.
    if (!slashes && repetitions && duplique && index < 0) {
      // Searches from the previous pass back to pass 0 and stops at the first cell found.
      for (int16_t w = int16_t(v - 1); w >= 0 && index < 0; w--) {
        index = CvtCelluleKaraokeEnIndexTexte(staff, uint32_t(line), b, w);
        if (index >= 0)
          chaine = GetTextesPortee(staff, nullptr)[index].texte ? *GetTextesPortee(staff, nullptr)[index].texte : "";
      }
    }
    const char* brut = GetTexteBrutTexteStyle(chaine);
    const int32_t longueur = int32_t(std::strlen(brut));
    // Such a cell is skipped with a warning and adds neither text nor a slash.
    if (longueur > 1000000) {
      Avertissement(0, 0, "Bad data in lyrics, staff '%s'", (*staff)->aspect.nom);
      continue;
    }
    GetRunsTexteKaraoke(chaine, courant[size_t(b)], runs);
    size_t k = 0;
    // runs[0] always exists, because GetRunsTexteKaraoke guarantees a run at offset 0.
    ajouteStyle(runs[0].style);
    bool marqueur = false, rythme = false;
    for (int32_t p = 0; p < longueur; p++) {
      while (k + 1 < runs.size() && runs[k + 1].debut <= p) ajouteStyle(runs[++k].style);
      const char c = brut[p];
      if (slashes) {
        texte.push_back(c);
        continue;
      }
      if (marqueur) {
        marqueur = c != ']';
        continue;
      }
      if (rythme) {
        rythme = c != ')';
        continue;
      }
      if (c == '[') {
        marqueur = true;
      } else if (c == '$' && brut[p + 1] == '(') {
        rythme = true;
        p++;
      } else if (c == '^' || c == '_') {
        texte.push_back(' ');
      } else if (c == '=') {
        texte.push_back(caret ? '^' : '-');
      } else if (c == '-') {
        if (caret) texte.push_back('-');
      } else {
        texte.push_back(c);
      }
    }
    // Every cell in range gets a slash, empty ones too, so cutting the text at slashes gives back
    // one chunk per row.
    if (slashes) texte.push_back('/');
  }

  // A wide, tall frame, so the text is never cut by its box.
  Rect r{0, 0, 32000, 32000};
  ExtendedTE te = ExtendedTEStylNew(&r, &r);
  if (!te) return nullptr;
  ExtendedSetUnicodeMode(te, ligne.utf8);
  ExtendedTEFastAddData(texte.data(), int32_t(texte.size()), te);
  // An empty text still gets the line's cell style as its single run.
  if (sortie.empty()) sortie.push_back({0, Taille12(ligne.styleCellule)});
  ExtendedStylHandle sh = (*te)->styleHandle;
  if (sh) {
    // The first run's style covers the whole text, and each later run then sets its own range, up
    // to the next run's start or the end.
    ExtendedInitStylHandle(sh, &sortie[0].style, int32_t(texte.size()), te);
    for (size_t k = 1; k < sortie.size(); k++) {
      const int32_t a = sortie[k].debut;
      const int32_t e = k + 1 < sortie.size() ? sortie[k + 1].debut : int32_t(texte.size());
      if (e > a) ExtendedTESetStyleRange(doAll, &sortie[k].style, a, e, sh, te, nullptr);
    }
  }
  ExtendedTECalText(te);
  // The selection is set to an empty caret at offset 0.
  ExtendedTESetStartEnd(te, 0, 0);
  return te;
}

// ------------------------------------------------------------ injection

int16_t InjecteTexteCompletDansPorteeKaraoke(Portee** staff, int16_t line, const char* text, int32_t length,
                                             const TextStyle* style, uint8_t extend) {
  (void)extend;  // no bar is ever added here: a text longer than the score stops at its end
  // The text is cut at each '/', and chunk k goes to played row k of the lyrics, or to bar k of
  // the chords. Its verse is the number of earlier chunks in the same bar. All cells of the line
  // are disposed first. Returns 0 without a line record or score, or when the repeat layout cannot
  // be redone, and 1 otherwise.
  if (!Ligne(staff, line) || !(*staff)->partition) return 0;
  Partition** score = (*staff)->partition;
  if (!RemetRupturesEnForme(score)) return 0;
  // Filling the lyrics line shows it and turns karaoke on. A Lyrastel staff without a voice gets
  // the default one and is marked to sing.
  if (line == kLigneTexteParoles) {
    (*staff)->ligneParolesAffichee = 1;
    (*staff)->karaoke = 1;
    if (IsPorteeLyrastel(staff) && !(*staff)->voixParam) {
      (*staff)->chante = 1;
      CreeVoixParDefaut(staff);
    }
  }
  CalculeHauteurCelluleLigneTexte(staff, line);

  // The text and its runs.
  const std::string entier = text && length > 0 ? std::string(text, strnlen(text, size_t(length))) : std::string();
  const bool stylee = IsStyledString(entier.c_str());
  const char* brut = GetTexteBrutTexteStyle(entier.c_str());
  const int32_t n = int32_t(std::strlen(brut));
  // Default style: the given style first; for plain text, the first existing cell of the line;
  // failing both, the line's cell style. It is read before the cells are disposed.
  TextStyle defaut = Ligne(staff, line)->styleCellule;
  if (style) {
    defaut = *style;
  } else if (!stylee) {
    int32_t nb = 0;
    const Texte* t = GetTextesPortee(staff, &nb);
    for (int32_t i = 0; i < nb; i++)
      if (t[i].ligne == uint32_t(line)) {
        defaut = t[i].style;
        break;
      }
  }
  std::vector<char> copie(entier.begin(), entier.end());
  copie.push_back(0);
  // Only styled text has a run table; plain text is written raw into each cell.
  ExtendedStylHandle sh = stylee ? CvtTextDataToStyleHandle(copie.data()) : nullptr;

  DisposeTextesKaraoke(staff, uint32_t(line));
  const int16_t nbMesures = (*score)->nbMesures;
  std::vector<int16_t> passages(size_t(std::max<int16_t>(nbMesures, 0)), 0);
  int32_t debut = 0;
  // Examples: "a/b/" gives cells a and b, with no empty cell for the final slash; "a//b" gives a,
  // an empty cell, then b; an empty text gives none.
  for (int32_t k = 0; debut <= n; k++) {
    int32_t fin = debut;
    while (fin < n && brut[fin] != '/') fin++;
    if (fin >= n && debut >= n) break;
    const int32_t bar = line == kLigneTexteAccords ? k : CalculeIndexMesureSelonRupture(score, k);
    // Chunks past the last row that maps to a bar are dropped.
    if (bar < 0 || bar >= nbMesures) break;
    // A cell holds 511 bytes: the rest of a longer chunk is dropped, never
    // inside a character.
    int32_t bout = std::min(fin, debut + kTailleTexteCellule - 1);
    while (bout > debut && bout < fin && (uint8_t(brut[bout]) & 0xC0) == 0x80) bout--;
    std::string cellule;
    if (sh) {
      // The chunk's styled prefix comes from the run table over the same raw range, and the raw
      // bytes follow it.
      Handle part = CvtStyleHandleToTextDataRange(sh, debut, bout, &defaut, nullptr);
      if (part) {
        cellule.assign(*part, size_t(GetHandleSize(part)));
        DisposeHandle(part);
      }
    }
    cellule.append(brut + debut, size_t(bout - debut));
    // Each chunk landing on the same bar becomes its next verse.
    const int16_t v = passages[size_t(bar)]++;
    SetTexteKaraokeCellule(staff, int16_t(bar), v, uint32_t(line), cellule.c_str(), &defaut);
    debut = fin + 1;
  }
  if (sh) ExtendedDisposeStylHandle(sh);

  // Fits each cell's separators to its columns, then drops empty cells and recomputes the passes.
  ConsolideTextePortee(staff, line);
  PurgeTextesVides(staff);
  CalculePassageTextesPortee(staff);
  if (Ligne(staff, line)->echelleIdeale || IsModeZorodava(score, staff))
    CalculeEchelleIdealePorteeKaraoke(0, staff, line);
  if (line == kLigneTexteParoles) LyrastelPorteeACalculer(staff);
  return 1;
}

// ------------------------------------------------------------ the buffer

int32_t GetNextCarBufferKaraoke(const char* text, char* out, int8_t utf8) {
  // Returns the byte length of the first character, or 0 on an empty or null text; out, if given,
  // receives it and needs room for n + 1 bytes. In UTF-8 a lead byte from 0xC0 up allows 2, 3 or 4
  // bytes but stops at the first non-continuation byte, e.g. 0xC3 0xA9 gives 2. Otherwise each
  // byte is a character.
  if (out) out[0] = 0;
  if (!text || !text[0]) return 0;
  int32_t n = 1;
  const uint8_t c = uint8_t(text[0]);
  if (utf8 && c >= 0xC0) {
    const int32_t voulu = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    while (n < voulu && (uint8_t(text[n]) & 0xC0) == 0x80) n++;
  }
  if (out) {
    std::memcpy(out, text, size_t(n));
    out[n] = 0;
  }
  return n;
}

namespace {

// The played rows' written bars and passes, read once for a walk over every
// cell of a line: the walk then steps from row to row instead of counting the
// rows before each cell again.
struct LignesJouees {
  std::vector<int32_t> mesures;   // each row's written bar
  std::vector<int32_t> passages;  // the rows of the same bar before it
  // Example: bars {0, 1, 0, 1, 2} give passes {0, 0, 1, 1, 0}. Rows mapping to a negative bar keep
  // pass 0.
  explicit LignesJouees(Partition** score) {
    const int32_t n = std::max<int32_t>(0, GetNbMesuresJouees(score));
    mesures.resize(size_t(n));
    passages.assign(size_t(n), 0);
    int32_t plus = -1;
    for (int32_t p = 0; p < n; p++) {
      mesures[size_t(p)] = CalculeIndexMesureSelonRupture(score, p);
      plus = std::max(plus, mesures[size_t(p)]);
    }
    // Sized by the largest bar found, so each bar's counter exists.
    std::vector<int32_t> vus(size_t(plus + 1), 0);
    for (int32_t p = 0; p < n; p++)
      if (mesures[size_t(p)] >= 0) passages[size_t(p)] = vus[size_t(mesures[size_t(p)])]++;
  }
};

// ActiveBufferTexte; `ligneJouee`, when known, is the cell's played row.
int16_t ActiveCellule(BufferTexteKaraoke* buffer, uint8_t place, const int32_t* ligneJouee);

// ChangeMesureEditeKaraoke; with `lignes`, `ligneJouee` is the buffer's
// played row, moved on with it.
int16_t CelluleSuivante(BufferTexteKaraoke* buffer, uint8_t place, const LignesJouees* lignes, int32_t* ligneJouee);

}  // namespace

// No played row is known here, so the cell's row is worked out from its bar and verse.
int16_t ActiveBufferTexte(BufferTexteKaraoke* buffer, uint8_t place) { return ActiveCellule(buffer, place, nullptr); }

namespace {

// Loads the cell (mesure, passage) into the buffer: its text, its style and its column marks. With
// place, it also works out its screen rectangles. Returns 1 only when the bar has at least one
// column.
int16_t ActiveCellule(BufferTexteKaraoke* buffer, uint8_t place, const int32_t* ligneJouee) {
  if (!buffer || !buffer->portee || !(*buffer->portee)->partition) return 0;
  Portee** staff = buffer->portee;
  Partition** score = (*staff)->partition;
  const int16_t bar = int16_t(buffer->mesure);
  const int16_t verse = int16_t(buffer->passage);
  if (place) {
    // Screen geometry only: this system has no editor to place on a page.
    Document* document = (*score)->document;
    const int16_t rangee =
        buffer->ligne == kLigneTexteParoles ? CvtPassageKaraokeEnLigneAffichage(staff, bar, verse) : verse;
    Rect& r = buffer->rectCellule;
    r.left = int16_t(CvtTempsEnPosEcr(document, CvtMesureEnTemps(score, bar)));
    r.right = int16_t(CvtMesureEnPosEcrDebutMesure(document, bar + 1));
    // Example: hauteurLigne 16 on row 2 gives 34 before zoom, below the staff top and the line's
    // offset.
    r.top = int16_t((*staff)->yHaut + buffer->enreg.decalageHaut + Zoom(buffer->enreg.hauteurLigne * rangee + 2));
    r.bottom = int16_t(r.top + Zoom(buffer->enreg.hauteurLigne));
    buffer->largeurMesure = CvtMesureEnTaillePixelEcran(score, bar);
    buffer->rectMarge = r;
    buffer->rectMarge.left = int16_t(r.left - CalculeMargeDebutMesureEcran(score, bar));
  }
  buffer->nbTaquets = CalculeTableauTaquetKaraokeMesure(buffer->taquets, staff, buffer->enreg.modeTaquets,
                                                        buffer->enreg.parametreTaquets, bar, place, 1, 1);
  // An empty cell takes the style the same verse ended the bar before in.
  TextStyle style = buffer->enreg.styleCellule;
  // This read serves only for its style; the text it leaves is replaced by the read of the cell
  // itself.
  if (bar > 0) GetTexteKaraokeCellule(staff, uint32_t(buffer->ligne), int16_t(bar - 1), verse, buffer->texte, &style);
  GetTexteKaraokeCellule(staff, uint32_t(buffer->ligne), bar, verse, buffer->texte, &style);
  buffer->style = style;
  // The known row avoids recounting the played rows before this cell.
  buffer->indexJoue = int16_t(ligneJouee ? *ligneJouee : CvtPosMesurePassageEnMesureJouee(score, bar, verse));
  return buffer->nbTaquets > 0 ? 1 : 0;
}

}  // namespace

// Separators after the first nbTaquets - 1 become joining forms ('-' to '=', ' ' to '^'), except
// one at the very end; '_' is counted but kept. Example with 2 columns: "a b c d " becomes "a
// b^c^d ".
void ValideBuffer(BufferTexteKaraoke* buffer) {
  if (!buffer || !buffer->portee) return;
  char* t = buffer->texte;
  const int32_t n = int32_t(strnlen(t, sizeof buffer->texte - 1));
  // Syllables beyond the last column join it; a final separator stays.
  int32_t vus = 0;
  for (int32_t p = 0; p < n; p++) {
    if (!IsSeparateur(t[p])) continue;
    if (vus++ < buffer->nbTaquets - 1 || p + 1 >= n) continue;
    if (t[p] == '-') t[p] = '=';
    else if (t[p] == ' ') t[p] = '^';
  }
  // The cell keeps its runs: the changes keep every byte in place and text
  // added at the end takes the last run's style.
  // The cell is looked up once for the read and the write.
  const int32_t index = CvtCelluleKaraokeEnIndexTexte(buffer->portee, uint32_t(buffer->ligne), int16_t(buffer->mesure),
                                                      int16_t(buffer->passage));
  // Only the style prefix of the old cell, GetStringStyleSize bytes, is kept; the edited raw text
  // is put after it.
  const char* ancien = GetTexteStyleIndexTexte(buffer->portee, index, nullptr);
  std::string cellule(ancien, size_t(GetStringStyleSize(ancien)));
  cellule.append(t, size_t(n));
  SetTexteKaraokeCelluleIndex(buffer->portee, index, int16_t(buffer->mesure), int16_t(buffer->passage),
                              uint32_t(buffer->ligne), cellule.c_str(), &buffer->style);
}

int16_t ChangeMesureEditeKaraoke(BufferTexteKaraoke* buffer, uint8_t place) {
  return CelluleSuivante(buffer, place, nullptr, nullptr);
}

namespace {

// Outside repeated lyrics, it moves to the next bar's verse 0 and returns 0 past the last bar. For
// repeated lyrics, it walks the played rows forward. It skips rows with no bar and hidden cells,
// and the verse is the number of earlier rows of the same bar. Returns 0 when no row is left.
int16_t CelluleSuivante(BufferTexteKaraoke* buffer, uint8_t place, const LignesJouees* lignes, int32_t* ligneJouee) {
  if (!buffer || !buffer->portee || !(*buffer->portee)->partition) return 0;
  Portee** staff = buffer->portee;
  Partition** score = (*staff)->partition;
  const int16_t nbMesures = (*score)->nbMesures;
  if (buffer->ligne != kLigneTexteParoles || !(*score)->tabCvtMesure) {
    if (buffer->mesure + 1 >= nbMesures) return 0;
    buffer->mesure++;
    buffer->passage = 0;
  } else {
    const int32_t n = GetNbMesuresJouees(score);
    // The precomputed rows are used only when they match the current played-row count.
    const bool connues = lignes && ligneJouee && int32_t(lignes->mesures.size()) == n;
    int32_t p = connues ? *ligneJouee : CvtPosMesurePassageEnMesureJouee(score, buffer->mesure, buffer->passage);
    if (p < 0) p = 0;
    for (;;) {
      p++;
      if (p >= n) return 0;
      const int32_t b = connues ? lignes->mesures[size_t(p)] : CalculeIndexMesureSelonRupture(score, p);
      if (b < 0 || b >= nbMesures) continue;
      int32_t v = 0;
      if (connues) v = lignes->passages[size_t(p)];
      else
        for (int32_t q = 0; q < p; q++) v += CalculeIndexMesureSelonRupture(score, q) == b ? 1 : 0;
      if (!IsCelluleKaraokeVisible(staff, int16_t(b), int16_t(v))) continue;
      buffer->mesure = uint16_t(b);
      buffer->passage = uint16_t(v);
      break;
    }
    // The cell's row: the v-th of its bar's rows is this one.
    if (connues) {
      *ligneJouee = p;
      // The known row is passed on, so ActiveCellule does not work it out again.
      ActiveCellule(buffer, place, ligneJouee);
      return 1;
    }
  }
  ActiveBufferTexte(buffer, place);
  return 1;
}

}  // namespace

// Walks every visible cell of the line and writes back any cell it changes. A cell whose last byte
// is not a separator gets a space. Extra separators are turned into joining forms from the end
// backward. Missing ones are added as '-' after a final '-', otherwise as spaces.
void ConsolideTextePortee(Portee** staff, int16_t line) {
  const LigneTexte* ligne = Ligne(staff, line);
  if (!ligne || !(*staff)->partition || (*(*staff)->partition)->nbMesures <= 0) return;
  // A zeroed block; the 4 columns are replaced by ActiveCellule's count for each cell.
  std::vector<uint8_t> bloc(sizeof(BufferTexteKaraoke), 0);
  BufferTexteKaraoke* buffer = reinterpret_cast<BufferTexteKaraoke*>(bloc.data());
  buffer->document = (*(*staff)->partition)->document;
  buffer->ligne = line;
  buffer->actif = 1;
  buffer->enreg = *ligne;
  buffer->portee = staff;
  buffer->nbTaquets = 4;
  buffer->celluleAccords = line == kLigneTexteAccords && (*staff)->nomsAccordsAuto ? 1 : 0;
  Travail72 travail;
  bool suite = true;
  Partition** score = (*staff)->partition;
  // Bar 0, verse 0 may be a hidden cell; then the walk starts at the next visible one.
  const bool premiereVisible =
      line != kLigneTexteParoles || !(*score)->tabCvtMesure || IsCelluleKaraokeVisible(staff, 0, 0);
  // The lyrics' walk follows the played rows: read once, with the row of
  // the first cell (bar 0, verse 0).
  const bool joue = line == kLigneTexteParoles && (*score)->tabCvtMesure;
  const LignesJouees lignes(joue ? score : nullptr);
  int32_t ligneJouee = CvtPosMesurePassageEnMesureJouee(score, 0, 0);
  const LignesJouees* parcours = joue ? &lignes : nullptr;
  if (premiereVisible) ActiveCellule(buffer, 0, joue ? &ligneJouee : nullptr);
  else suite = CelluleSuivante(buffer, 0, parcours, &ligneJouee) != 0;
  while (suite) {
    char* t = buffer->texte;
    int32_t n = int32_t(strnlen(t, sizeof buffer->texte - 1));
    // A bar without a column keeps its cell as it is: fitting it to none
    // would join every syllable of it.
    if (n > 0 && buffer->nbTaquets > 0) {
      bool change = false;
      // The space is added only while a byte is left for the terminator.
      if (!IsSeparateur(t[n - 1]) && n < int32_t(sizeof buffer->texte) - 1) {
        t[n++] = ' ';
        t[n] = 0;
        change = true;
      }
      int32_t s = 0;
      for (int32_t p = 0; p < n;) {
        if (IsSeparateur(t[p])) s++;
        // Counting steps by whole characters, and a zero result still moves one byte, so the loop
        // always ends.
        p += std::max<int32_t>(1, GetNextCarBufferKaraoke(t + p, nullptr, int8_t(buffer->enreg.utf8)));
      }
      const int32_t c = buffer->nbTaquets;
      // Example with 2 columns: "a b c d " holds 4 separators; the two before the last become '^',
      // giving "a b^c^d ".
      if (s > c) {
        int32_t reste = s - c;
        for (int32_t p = n - 2; p >= 0 && reste > 0; p--) {
          if (t[p] == '_' || t[p] == ' ') t[p] = '^', reste--;
          else if (t[p] == '-') t[p] = '=', reste--;
        }
        change = true;
      } else if (s < c) {
        const char ajout = t[n - 1] == '-' ? '-' : ' ';
        for (int32_t k = s; k < c && n < int32_t(sizeof buffer->texte) - 1; k++) t[n++] = ajout;
        t[n] = 0;
        change = true;
      }
      if (change) ValideBuffer(buffer);
    }
    suite = CelluleSuivante(buffer, 0, parcours, &ligneJouee) != 0;
  }
  CalculePassageTextesPortee(staff);
}

// ------------------------------------------------------------ switching and re-layout

void InverseEtatPorteeKaraoke(Portee** staff, uint8_t redraw) {
  (void)redraw;  // nothing is shown on a screen here
  // Turning the lyrics off makes every lyrics cell a free text. Turning them on makes the free
  // texts lying on a cell's place into cells. A text matches when its time span holds the bar
  // start plus 16 and its band holds row*h + 4, or, with no row height, when its haut equals the
  // row.
  if (!staff || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  const uint8_t allume = (*staff)->ligneParolesAffichee ? 0 : 1;
  (*staff)->ligneParolesAffichee = allume;
  (*staff)->karaoke = allume;
  if (!allume) {
    int32_t n = 0;
    Texte* t = GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++)
      if (t[i].ligne == kLigneTexteParoles) t[i].ligne = kLigneTexteLibre;
    (*staff)->chante = IsPorteeLyrastel(staff) ? 1 : 0;
    (*staff)->langueVoix = 0;
    return;
  }
  (*staff)->lignesTexte[0].echelleIdeale = 1;
  // The plain texts lying on a cell's place become that cell.
  const int32_t h = (*staff)->lignesTexte[0].hauteurLigne;
  const std::vector<int16_t> ordre = OrdreJoue(score, kLigneTexteParoles);
  std::vector<int16_t> compteur(size_t(std::max<int16_t>((*score)->nbMesures, 0)), 0);
  for (int16_t b : ordre) {
    if (b < 0) continue;
    const int16_t v = compteur[size_t(b)]++;
    const int32_t rangee = CvtPassageKaraokeEnLigneAffichage(staff, b, v);
    // Example: h 16 on row 2 gives y 36.
    const int32_t y = rangee * h + 4;
    const int32_t temps = CvtMesureEnTemps(score, b) + 16;
    int32_t n = 0;
    Texte* t = GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      if (t[i].ligne != kLigneTexteLibre || t[i].debut > temps || t[i].fin < temps) continue;
      if (h > 0 ? (t[i].haut > y || t[i].bas <= y) : t[i].haut != rangee) continue;
      t[i].ligne = kLigneTexteParoles;
      // Only the first matching text becomes the cell.
      break;
    }
  }
  CalculePassageTextesPortee(staff);
  SetStyleCellulesKaraoke(staff, kLigneTexteParoles, 0);
  MetsEnFormePorteeKaraoke(staff, kLigneTexteParoles);
  (*staff)->chante = 1;
  if (!(*staff)->voixParam) {
    CreeVoixParDefaut(staff);
    const Instrument* instrument =
        (*staff)->instrument >= 0 ? GetInstrument(score, int16_t((*staff)->instrument)) : nullptr;
    if (instrument && (*staff)->voixParam && instrument->transposition != 0) {
      VoixParam* v = reinterpret_cast<VoixParam*>(*(*staff)->voixParam);
      const int16_t t = instrument->transposition;
      // Division truncates toward zero: 14 gives octave 1 and 2 semitones, and -14 gives octave -1
      // and -2 semitones.
      v->decalageOctave = int16_t(t / 12);
      v->decalageDemiTon = int16_t(t - 12 * (t / 12));
    }
    (*staff)->chante = IsLyrastel() ? 1 : 0;
    LyrastelPorteeACalculer(staff);
  }
  SetDefaultLignesBaseKaraoke(staff);
  CheckHauteurPortee(staff);
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
}

// For the lyrics, the cells are read out as raw text with slashes and fed back in the line's cell
// style. The cells are thus rebuilt in the current played order. Other lines only get their height
// measured. Returns CheckHauteurPortee's result, or 0 without a score.
int16_t MetsEnFormePorteeKaraoke(Portee** staff, int16_t line) {
  if (!staff || !(*staff)->partition) return 0;
  Partition** score = (*staff)->partition;
  if (GetLigneTextePortee(staff, uint32_t(line))) {
    if (line == kLigneTexteParoles) {
      Travail72 travail;
      // Slashes and caret keep every cell's markup and joining forms intact through the round
      // trip.
      ExtendedTE te = CreeTexteKaraoke(staff, line, 1, 1, nullptr, 0, 0, 0);
      CalculeHauteurCelluleLigneTexte(staff, line);
      if (te) {
        char* texte = CvtExtendedTEHandleToTextData(te, 0, nullptr);
        ExtendedTEDispose(te);
        if (texte) {
          InjecteTexteCompletDansPorteeKaraoke(staff, line, texte, int32_t(std::strlen(texte)),
                                               &(*staff)->lignesTexte[0].styleCellule, 0);
          DisposeTextData(texte);
        }
      }
    } else {
      CalculeHauteurCelluleLigneTexte(staff, line);
    }
    RemetsPorteesEnFormeQuandRuptureChange(score);
    // The lyrics line got its ideal scale with its text.
    if (line != kLigneTexteParoles && (Ligne(staff, line)->echelleIdeale || IsModeZorodava(score, staff)))
      CalculeEchelleIdealePorteeKaraoke(0, staff, line);
  }
  return CheckHauteurPortee(staff);
}

// ------------------------------------------------------------ verse rows

void DoActionCellulesParoles(Partition** score, Portee** staff, int16_t action, int16_t first, int16_t last,
                             int16_t row) {
  // The whole lyrics text is read out before the row tables change and fed back in afterward, so
  // the cells follow the new verse rows.
  if (!score || !staff || !GetLigneTextePortee(staff, kLigneTexteParoles)) return;
  const int16_t nbMesures = (*score)->nbMesures;
  if (first < 0 || first >= nbMesures) return;
  // The range is limited to the score: last at least first and at most the last bar.
  last = std::clamp(last, first, int16_t(nbMesures - 1));
  char* texte = nullptr;
  {
    Travail72 travail;
    ExtendedTE te = CreeTexteKaraoke(staff, kLigneTexteParoles, 1, 1, nullptr, 0, 0, 0);
    if (te) {
      texte = CvtExtendedTEHandleToTextData(te, 0, nullptr);
      ExtendedTEDispose(te);
    }
  }
  // Entries at both ends keep the edit inside the range; a new one shows
  // nothing of its own.
  for (const int16_t b : {first, int16_t(last + 1)})
    if (b < nbMesures && CvtNumMesureEnIndxTabTonalite(staff, b) < 0)
      FixeTonaliteEtClefMesure(score, staff, b, nullptr, nullptr, 0, 0, 0, -1);
  for (int16_t b = first; b <= last; b++) {
    const int16_t k = CvtNumMesureEnIndxTabTonalite(staff, b);
    if (k < 0) continue;
    int32_t n = 0;
    EltTabTonalite* e = GetEltsTabTonalite(staff, &n);
    if (!e || k >= n) continue;
    int16_t* lut = e[k].lignesKaraoke;
    // A table without mapping shows verse v on row v.
    if (lut[0] == 0 && lut[1] == 0)
      for (int16_t v = 0; v < kNbPassagesKaraoke; v++) lut[v] = v;
    ModifieLutKaraoke(lut, action, row);
  }
  if (texte) {
    InjecteTexteCompletDansPorteeKaraoke(staff, kLigneTexteParoles, texte, int32_t(std::strlen(texte)), nullptr, 0);
    DisposeTextData(texte);
  }
  GarbageEltTabTonalite(staff);
}

// lut maps each verse to its row, with a negative value meaning hidden (~v stores verse v hidden).
// Insert shifts verses with row >= row down one: {0,1,2,3} with row 1 gives {0,2,3,4}. Delete
// hides the verse on row and moves later ones up: {0,-2,1,2}. Compact renumbers shown rows from 0.
// Show-all puts each hidden verse after the previous row: {0,-2,1,2} gives {0,1,2,3}.
void ModifieLutKaraoke(int16_t* lut, int16_t action, int16_t row) {
  if (!lut) return;
  const int n = kNbPassagesKaraoke;
  switch (action) {
    case kActionCellulesInsereLigne: {
      int v = 0;
      while (v < n && lut[v] < row) v++;
      for (; v < n; v++)
        if (lut[v] >= 0) lut[v]++;
      break;
    }
    case kActionCellulesSupprimeLigne: {
      int v = 0;
      while (v < n && lut[v] < row) v++;
      if (v < n && lut[v] == row) lut[v] = int16_t(~v), v++;
      for (; v < n; v++)
        if (lut[v] >= 0) lut[v]--;
      break;
    }
    case kActionCellulesCompacte: {
      int16_t r = 0;
      for (int v = 0; v < n; v++)
        if (lut[v] >= 0) lut[v] = r++;
      break;
    }
    case kActionCellulesToutAffiche: {
      int16_t montres = 0;
      for (int v = 0; v < n; v++) {
        if (lut[v] < 0) {
          lut[v] = int16_t(v > 0 ? lut[v - 1] + 1 : 0);
          montres++;
        } else {
          lut[v] = int16_t(lut[v] + montres);
        }
      }
      break;
    }
    default: break;
  }
}
