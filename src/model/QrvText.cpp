/*
 * Manages each staff's list of text records (free texts and lyric or chord cells), held in one
 * resizable handle; each record owns its own string handle. Textes returns the live array, clamped
 * to both the stored count and the handle's size. Creating and deleting records resize that
 * handle, so pointers into it must be fetched again after any such call. A lyric cell is found by
 * bar and verse: PointCellule turns these into a tick at mid-bar and a probe row, and a record
 * holds the cell when that point lies inside its tick span and row band. IndexCellulesTexte keeps
 * one line's cells sorted by start, with running maximum ends, so that lookups avoid a full scan;
 * it must be told of every add, remove or rewrite.
 */
#include "model/QrvText.h"

#include <algorithm>
#include <cstring>

#include "model/AncresObjets.h"
#include "model/CvtTemps.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvTextInterne.h"
#include "model/Ruban.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/Vues.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextData.h"
#include "text/TextEncodings.h"
#include "text/UTFText.h"

namespace {

// The list's count is a signed 16-bit field of the staff.
constexpr int32_t kMaxTextes = 32767;

// The count is the smaller of nbTextes and the number of whole records the handle holds, so a
// count larger than the handle never reads past it. A missing handle or a count of zero or less
// gives null and 0.
Texte* Textes(Portee** staff, int32_t* count) {
  Portee* p = *staff;
  if (!p->textes || p->nbTextes <= 0) {
    *count = 0;
    return nullptr;
  }
  const int32_t n = GetHandleSize(p->textes) / int32_t(sizeof(Texte));
  *count = p->nbTextes < n ? p->nbTextes : n;
  return reinterpret_cast<Texte*>(*p->textes);
}

// A copy of the string into the handle (a new handle when null).
bool CopieChaine(Handle* h, const char* text) {
  // The length includes the terminator, and a null text is stored as the empty string. Strings
  // longer than 0x3FFFFFFF bytes are refused.
  const size_t n = std::strlen(text ? text : "") + 1;
  if (n > size_t(0x3FFFFFFF)) return false;
  if (!*h) {
    *h = NewHandle(Size(n));
    if (!*h) return false;
  } else if (!RetailleHandle(*h, Size(n))) {
    return false;
  }
  std::memcpy(**h, text ? text : "", n);
  return true;
}

// Removes the records whose flag is set, freeing their strings, in one pass.
template <typename Pred>
void SupprimeTextesSi(Portee** staff, Pred pred) {
  // Compacts the list in place and keeps its order: k is the next slot to write, and pred sees
  // each record's original index. For example, with n=4 and i=1 removed, records 2 and 3 move to
  // slots 1 and 2 and k ends at 3.
  int32_t n;
  Texte* t = Textes(staff, &n);
  if (!t) return;
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    if (pred(t[i], i)) {
      if (t[i].texte) DisposeHandle(t[i].texte);
    } else {
      if (k != i) t[k] = t[i];
      k++;
    }
  }
  // When nothing was removed, the count and handle are left untouched.
  if (k == n) return;
  (*staff)->nbTextes = int16_t(k);
  RetailleHandle((*staff)->textes, Size(k) * Size(sizeof(Texte)));
}

// The row a cell of display row d is looked for at. Cells are stored from
// row x h + 2 to row x h + 2 + h; a row height below 3 has no room for the
// usual probe 2 points inside the cell, so the stored top is probed, and a
// line not laid out yet (h = 0) keeps its cells by row number.
int32_t RangeeRecherche(int32_t d, int32_t h) {
  // For example, d=3 and h=10 probe row 34, inside the stored band 32 to 42. With h=2 the probe is
  // the stored top, 3*2+2=8. Hidden rows (negative d) are returned unchanged.
  if (d < 0 || h == 0) return d;
  if (h < 3) return d * h + 2;
  return d * h + 4;
}

// The display row of a lyric cell, from its top.
int32_t LigneAffichageCellule(const Texte& t, int32_t h) {
  // This reverses the storage layout. With h=0 the top is the row number itself, and a negative
  // top reads as 0. With h below 3 the +2 is taken off first, so a top of 8 with h=2 gives row 3.
  // Otherwise, for h of 3 or more, a top of 32 with h=10 gives 3, because the +2 vanishes in the
  // division.
  if (h == 0) return t.haut > 0 ? t.haut : 0;
  if (t.haut < -65535) return 0;
  if (t.haut >= 0 && h < 3) return (t.haut - 2) / h;
  return t.haut / h;
}

// The verse whose display row in the bar is the (negative) row of a hidden
// cell, -1 when none.
int16_t VersetCache(Portee** staff, int16_t bar, int32_t row) {
  // Scans the bar's karaoke table for the verse mapped to that row; the lowest verse wins, and a
  // missing table gives -1.
  const int16_t* lut = CvtMesureEnLutLigneKaraoke(staff, bar);
  if (!lut) return -1;
  for (int16_t v = 0; v < kNbPassagesCellule; v++)
    if (lut[v] == row) return v;
  return -1;
}

}  // namespace

// Truncation backs off over UTF-8 continuation bytes (10xxxxxx) so that no character is split. For
// example, "abé" with max=4 would keep 3 bytes, but byte 3 is a continuation, so "ab" is written.
// The output is terminated whenever out is non-null and max is positive.
void CopieBorneeUTF8(char* out, const char* text, int32_t max) {
  if (!out || max <= 0) return;
  int32_t n = text ? int32_t(std::strlen(text)) : 0;
  if (n > max - 1) {
    n = max - 1;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) n--;
  }
  if (n > 0) std::memcpy(out, text, size_t(n));
  out[n] = 0;
}

// The handle's bytes are returned only if a zero byte lies within the handle's size; otherwise ""
// is returned. The pointer points into the handle and goes stale once the handle is resized.
const char* ChaineTexteEnreg(Handle h) {
  if (!h || !*h) return "";
  const int32_t n = GetHandleSize(h);
  if (n <= 0 || std::memchr(*h, 0, size_t(n)) == nullptr) return "";
  return *h;
}

// ---------------------------------------------------------------- the list

Texte* GetTextesPortee(Portee** staff, int32_t* count) {
  int32_t n = 0;
  Texte* t = staff ? Textes(staff, &n) : nullptr;
  if (count) *count = n;
  return t;
}

// The string is copied before the array grows, so that if growing fails the new string is disposed
// and the list is unchanged. The new record is zeroed, belongs to the staff view, and its index is
// the old count.
int32_t CreeNewTexte(Portee** staff, const char* text) {
  if (!staff) return -1;
  int32_t n;
  Textes(staff, &n);
  if (n >= kMaxTextes) return -1;
  Handle chaine = nullptr;
  if (!CopieChaine(&chaine, text)) return -1;
  if (!(*staff)->textes) (*staff)->textes = NewHandle(0);
  if (!(*staff)->textes || !RetailleHandle((*staff)->textes, Size(n + 1) * Size(sizeof(Texte)))) {
    DisposeHandle(chaine);
    return -1;
  }
  Texte& t = reinterpret_cast<Texte*>(*(*staff)->textes)[n];
  std::memset(&t, 0, sizeof t);
  t.idVue = kIdVuePortee;
  t.texte = chaine;
  (*staff)->nbTextes = int16_t(n + 1);
  return n;
}

// A negative index creates a record, and an index at or past the count fails. The whole record is
// copied except its string handle: record->texte is ignored so that two records never share a
// string.
int32_t SetEnregTexte(Portee** staff, int32_t index, const Texte* record, const char* text) {
  if (!staff || !record) return -1;
  int32_t n;
  Textes(staff, &n);
  if (index >= n) return -1;
  const bool nouveau = index < 0;
  if (nouveau) {
    index = CreeNewTexte(staff, text);
    if (index < 0) return -1;
  }
  // The pointer is taken only after CreeNewTexte, because that call resizes the array.
  Texte* t = reinterpret_cast<Texte*>(*(*staff)->textes) + index;
  Handle chaine = t->texte;
  *t = *record;
  t->texte = chaine;
  if (!nouveau && !CopieChaine(&t->texte, text)) return -1;
  return index;
}

// Later records shift down by one. Any held index above this one (as in
// IndexCellulesTexte::Retire) must be moved down to match.
void DeleteTexte(Portee** staff, int32_t index) {
  int32_t n = 0;
  if (staff) Textes(staff, &n);
  if (index < 0 || index >= n) {
    BigBadError("QrvText", 1);
    return;
  }
  SupprimeTextesSi(staff, [&](const Texte&, int32_t i) { return i == index; });
}

// Each record's string is freed before the array itself; the staff is then left with no handle and
// a count of 0.
void DisposeTextes(Portee** staff) {
  if (!staff) return;
  int32_t n;
  Texte* t = Textes(staff, &n);
  for (int32_t i = 0; i < n; i++)
    if (t[i].texte) DisposeHandle(t[i].texte);
  if ((*staff)->textes) DisposeHandle((*staff)->textes);
  (*staff)->textes = nullptr;
  (*staff)->nbTextes = 0;
}

int16_t CompareTextes(const Texte* a, const Texte* b) {
  if (a->debut != b->debut) return a->debut < b->debut ? -1 : 1;
  if (a->haut != b->haut) return a->haut < b->haut ? -1 : 1;
  if (a->bas != b->bas) return a->bas < b->bas ? -1 : 1;
  return 0;
}

// Sorts by start, then top, then bottom. The stable sort keeps list order among equal keys, but
// record indices change, so any index held from before is out of date.
void PrepareTextesPortee(Portee** staff) {
  if (!staff) return;
  int32_t n;
  Texte* t = Textes(staff, &n);
  if (n < 2) return;
  std::stable_sort(t, t + n, [](const Texte& a, const Texte& b) { return CompareTextes(&a, &b) < 0; });
}

// Ranges are inclusive. A record from 10 to 20 against the range 12 to 15 has neither end inside
// it, but it matches because it covers the whole range.
bool IsSectTexte(Portee** staff, int32_t index, int32_t from, int32_t to) {
  int32_t n = 0;
  const Texte* t = staff ? Textes(staff, &n) : nullptr;
  if (index < 0 || index >= n) return false;
  const Texte& x = t[index];
  return (x.debut >= from && x.debut <= to) || (x.fin >= from && x.fin <= to) || (x.debut <= from && x.fin >= to);
}

void DisposeTextesKaraoke(Portee** staff, uint32_t line) {
  if (staff) SupprimeTextesSi(staff, [&](const Texte& t, int32_t) { return t.ligne == line; });
}

// Records whose text is empty once style markup is removed are dropped. So are records with no
// string or no terminator, since ChaineTexteEnreg gives "" for them.
void PurgeTextesVides(Portee** staff) {
  if (!staff) return;
  SupprimeTextesSi(staff,
                   [](const Texte& t, int32_t) { return *GetTexteBrutTexteStyle(ChaineTexteEnreg(t.texte)) == 0; });
}

void SetStyle(const Texte* record) {
  if (!record) return;
  // Only the low seven bits of face reach the text drawing; bit 0x80 does not.
  TextLookZoom(nullptr, record->style.font, record->style.size, int16_t(record->style.face & 0x7F));
  RGBForeColor(&record->style.color);
}

int32_t CreeObjetTexte(Portee** staff, const char* text, int16_t font, int16_t size, uint8_t face, int32_t tick,
                       int32_t top, float angle) {
  auto& eDonneesModeGraphique = etatDonneesModeGraphique();
  if (!staff || !text) return -1;
  // Sizes are kept in 72-dpi points: measure at 72 dpi.
  const int16_t dpi = GetDpiDest();
  // The caller's dpi is restored at the end, and font, face and size are reset to 0, so measuring
  // leaves the drawing state as the caller had it.
  SetDpiDest(72);
  SetTextFontSize(font, size == 0 ? 12 : size);
  FontInfo info{};
  GetFontInfo(&info);
  TextFace(face & 0x7F);
  int32_t extra = 4;
  // A text containing "$X" adds the frame on both sides: a quarter of the frame thickness plus the
  // margin, twice, plus 4. The default thickness is used when the mode's own is 0 or less.
  if (std::strstr(text, "$X") != nullptr)
    extra = 2 * ((eDonneesModeGraphique.GModeGraphique.epaisseurCadreTexte > 0
                      ? eDonneesModeGraphique.GModeGraphique.epaisseurCadreTexte
                      : kMGEpaisseurCadreTexte) /
                     4 +
                 kMGMargeCadreTexte) +
            4;
  const char* plain = GetTexteBrutTexteStyle(text);
  const int32_t largeur = UTFTextWidth(nullptr, plain, 0, int32_t(std::strlen(plain))) + extra;
  Texte t{};
  t.debut = tick;
  // The pixel width becomes a duration for the end tick. The sum is done in 64 bits and saturated,
  // so a late tick cannot wrap.
  t.fin = Sature32(int64_t(tick) + CvtPixelEcranEnDuree((*staff)->partition, largeur));
  t.haut = top;
  t.bas = Sature32(int64_t(top) + info.ascent + extra);
  t.angle = int32_t(angle);
  t.style.font = font;
  t.style.size = size;
  t.style.face = face;
  t.idVue = kIdVuePortee;
  TextFont(0);
  TextFace(0);
  TextSize(0);
  SetDpiDest(dpi);
  // Index -1 makes a new record; the result is its index, or -1 on failure.
  return SetEnregTexte(staff, -1, &t, text);
}

// ------------------------------------------------------------- lyric cells

namespace {

// Where a cell of the line is looked for: the middle of its bar and the row
// probed in it; false when the staff does not show the line.
bool PointCellule(Portee** staff, uint32_t line, int16_t bar, int16_t verse, int64_t* milieu, int32_t* rangee) {
  // Only a displayed line yields a cell. The middle is computed in 64 bits: the bar's start plus
  // half its duration.
  const LigneTexte* ligne = GetLigneTextePortee(staff, line);
  if (!ligne || bar < 0) return false;
  Partition** score = (*staff)->partition;
  *milieu = int64_t(CvtMesureEnTemps(score, bar)) + CvtMesureEnDureeMesure(score, bar) / 2;
  *rangee = RangeeRecherche(CvtPassageKaraokeEnLigneAffichage(staff, bar, verse), ligne->hauteurLigne);
  return true;
}

bool DansCellule(const Texte& t, uint32_t line, int64_t milieu, int32_t rangee) {
  // The tick test includes both ends, while the row test is half-open, from haut up to but not
  // including bas.
  return t.ligne == line && t.debut <= milieu && milieu <= t.fin && t.haut <= rangee && rangee < t.bas;
}

// The order of the filed cells: by start, then by index.
bool AvantEntree(int32_t debutA, int32_t indexA, int32_t debutB, int32_t indexB) {
  // Ties on start are broken by index, so each entry has a unique key and the binary searches in
  // Classe and Declasse land on the exact entry.
  return debutA != debutB ? debutA < debutB : indexA < indexB;
}

}  // namespace

// This is a linear scan where the first index wins; IndexCellulesTexte::Cherche returns that same
// lowest index.
int32_t CvtCelluleKaraokeEnIndexTexte(Portee** staff, uint32_t line, int16_t bar, int16_t verse) {
  int64_t milieu;
  int32_t rangee;
  if (!PointCellule(staff, line, bar, verse, &milieu, &rangee)) return -1;
  int32_t n;
  const Texte* t = Textes(staff, &n);
  for (int32_t i = 0; i < n; i++)
    if (DansCellule(t[i], line, milieu, rangee)) return i;
  return -1;
}

IndexCellulesTexte::IndexCellulesTexte(Portee** staff, uint32_t line) : staff_(staff), ligne_(line) { Construit(); }

// cles_ holds one key for every record of the staff, whatever its line, so that positions match
// list indices. entrees_ holds only this line's cells. The stable sort keeps index order among
// equal starts, which agrees with AvantEntree.
void IndexCellulesTexte::Construit() {
  entrees_.clear();
  cles_.clear();
  int32_t n = 0;
  const Texte* t = staff_ ? Textes(staff_, &n) : nullptr;
  cles_.reserve(size_t(n));
  for (int32_t i = 0; i < n; i++) {
    const bool dans = t[i].ligne == ligne_;
    cles_.push_back({t[i].debut, t[i].fin, dans});
    if (dans) entrees_.push_back({t[i].debut, t[i].fin, i});
  }
  std::stable_sort(entrees_.begin(), entrees_.end(),
                   [](const Entree& a, const Entree& b) { return a.debut < b.debut; });
  FinsDepuis(0);
}

// finMax_[k] is the largest end among entries 0 to k; entries before k keep their values. For
// example, ends 5, 3, 9 give 5, 5, 9.
void IndexCellulesTexte::FinsDepuis(size_t k) {
  finMax_.resize(entrees_.size());
  for (; k < entrees_.size(); k++) finMax_[k] = k > 0 ? std::max(finMax_[k - 1], entrees_[k].fin) : entrees_[k].fin;
}

// upper_bound on the (start, index) key gives the sorted slot, and the running maxima are
// recomputed from that slot on.
void IndexCellulesTexte::Classe(int32_t index) {
  const Cle& c = cles_[size_t(index)];
  const auto p = std::upper_bound(entrees_.begin(), entrees_.end(), c, [&](const Cle& x, const Entree& e) {
    return AvantEntree(x.debut, index, e.debut, e.index);
  });
  const size_t k = size_t(p - entrees_.begin());
  entrees_.insert(p, {c.debut, c.fin, index});
  FinsDepuis(k);
}

// The search uses the start still stored in cles_, so this must run before the key is overwritten,
// as Reecrit does. If no entry has this index, nothing changes.
void IndexCellulesTexte::Declasse(int32_t index) {
  const Cle& c = cles_[size_t(index)];
  const auto p = std::lower_bound(entrees_.begin(), entrees_.end(), c, [&](const Entree& e, const Cle& x) {
    return AvantEntree(e.debut, e.index, x.debut, index);
  });
  if (p == entrees_.end() || p->index != index) return;
  const size_t k = size_t(p - entrees_.begin());
  entrees_.erase(p);
  FinsDepuis(k);
}

int32_t IndexCellulesTexte::Cherche(int16_t bar, int16_t verse) {
  int64_t milieu;
  int32_t rangee;
  if (!PointCellule(staff_, ligne_, bar, verse, &milieu, &rangee)) return -1;
  int32_t n;
  const Texte* t = Textes(staff_, &n);
  // A change in the record count means the list changed without this index being told, so
  // everything is rebuilt.
  if (size_t(n) != cles_.size()) {
    Construit();
    t = Textes(staff_, &n);
  }
  // Walked back from the last record starting at or before the middle, as
  // long as one at or before it may still reach the middle.
  const auto p = std::upper_bound(entrees_.begin(), entrees_.end(), milieu,
                                  [](int64_t m, const Entree& e) { return m < e.debut; });
  int32_t trouve = -1;
  // The walk stops once no entry at or before k ends at or after the middle. For example, with
  // starts 0, 6, 20, ends 5, 8, 25 and middle 22, k=2 is tested, and at k=1 finMax is 8, so the
  // walk stops.
  for (size_t k = size_t(p - entrees_.begin()); k-- > 0 && finMax_[k] >= milieu;) {
    const int32_t i = entrees_[k].index;
    // The i<n test skips any entry naming a record past the current list.
    if (i < n && (trouve < 0 || i < trouve) && DansCellule(t[i], ligne_, milieu, rangee)) trouve = i;
  }
  return trouve;
}

// Only the record just appended (index equal to the key count) is handled incrementally; any other
// index rebuilds the whole index.
void IndexCellulesTexte::Ajoute(int32_t index) {
  int32_t n;
  const Texte* t = Textes(staff_, &n);
  if (index < 0 || index != int32_t(cles_.size()) || index >= n) {
    Construit();
    return;
  }
  const bool dans = t[index].ligne == ligne_;
  cles_.push_back({t[index].debut, t[index].fin, dans});
  if (dans) Classe(index);
}

// After the entry is removed, indices above it shift down to match the list after DeleteTexte;
// this costs one pass over the entries.
void IndexCellulesTexte::Retire(int32_t index) {
  if (index < 0 || index >= int32_t(cles_.size())) {
    Construit();
    return;
  }
  if (cles_[size_t(index)].dans) Declasse(index);
  cles_.erase(cles_.begin() + index);
  for (Entree& e : entrees_)
    if (e.index > index) e.index--;
}

// An unchanged key costs nothing. A changed one is removed under its old key and filed again under
// the new one.
void IndexCellulesTexte::Reecrit(int32_t index) {
  int32_t n;
  const Texte* t = Textes(staff_, &n);
  if (index < 0 || index >= n || index >= int32_t(cles_.size())) {
    Construit();
    return;
  }
  const Cle c{t[index].debut, t[index].fin, t[index].ligne == ligne_};
  Cle& ancienne = cles_[size_t(index)];
  if (c.debut == ancienne.debut && c.fin == ancienne.fin && c.dans == ancienne.dans) return;
  if (ancienne.dans) Declasse(index);
  cles_[size_t(index)] = c;
  if (c.dans) Classe(index);
}

// The cell spans the whole bar, from its first tick to one before the next bar's start. For
// example, d=2 and h=12 give rows 26 to 38. Fields not set here, such as the view and the string,
// stay as out had them.
bool CelluleKaraoke(Portee** staff, int16_t bar, int16_t verse, uint32_t line, const TextStyle* style, Texte* out,
                    int32_t* row) {
  const LigneTexte* ligne = GetLigneTextePortee(staff, line);
  if (!ligne || bar < 0 || bar >= kMaxMesures || verse < 0) return false;
  const int32_t h = ligne->hauteurLigne;
  Partition** score = (*staff)->partition;
  out->debut = CvtMesureEnTemps(score, bar);
  out->fin = CvtMesureEnTemps(score, bar + 1) - 1;
  const int32_t d = CvtPassageKaraokeEnLigneAffichage(staff, bar, verse);
  // Without a row height yet, rows are kept by number, as hidden ones are:
  // the line's layout turns them into bands.
  if (d < 0 || h == 0) {
    out->haut = d;
    out->bas = d + 1;
  } else {
    out->haut = d * h + 2;
    out->bas = out->haut + h;
  }
  out->cache = d < 0 ? 1 : 0;
  out->passage = verse;
  if (style) out->style = *style;
  out->style.face |= kFaceTexteTransparent;
  out->ligne = line;
  if (row) *row = d;
  return true;
}

int32_t SetTexteKaraokeCellule(Portee** staff, int16_t bar, int16_t verse, uint32_t line, const char* text,
                               const TextStyle* style) {
  // The existing cell's index is looked up first, and is -1 when there is none.
  if (!GetLigneTextePortee(staff, line) || bar < 0 || bar >= kMaxMesures || verse < 0) return -1;
  return SetTexteKaraokeCelluleIndex(staff, CvtCelluleKaraokeEnIndexTexte(staff, line, bar, verse), bar, verse, line,
                                     text, style);
}

// Text that is empty once markup is removed deletes the cell and returns -1. Otherwise the
// existing record, or a new one using the line's cell style, gets its geometry from
// CelluleKaraoke. Either way, lyrics trigger a recomputation and the staff is marked modified.
int32_t SetTexteKaraokeCelluleIndex(Portee** staff, int32_t index, int16_t bar, int16_t verse, uint32_t line,
                                    const char* text, const TextStyle* style) {
  const LigneTexte* ligne = GetLigneTextePortee(staff, line);
  if (!ligne || bar < 0 || bar >= kMaxMesures || verse < 0) return -1;
  int32_t resultat = -1;
  if (!text || *GetTexteBrutTexteStyle(text) == 0) {
    if (index >= 0) DeleteTexte(staff, index);
  } else {
    Texte t{};
    if (index >= 0) {
      t = reinterpret_cast<const Texte*>(*(*staff)->textes)[index];
    } else {
      t.idVue = kIdVuePortee;
      t.style = ligne->styleCellule;
    }
    if (CelluleKaraoke(staff, bar, verse, line, style, &t, nullptr)) resultat = SetEnregTexte(staff, index, &t, text);
  }
  if (line == kLigneTexteParoles) LyrastelPorteeACalculer(staff);
  FixePorteeModifiee();
  return resultat;
}

const char* GetTexteStyleKaraokeCellule(Portee** staff, uint32_t line, int16_t bar, int16_t verse, TextStyle* style) {
  return GetTexteStyleIndexTexte(staff, CvtCelluleKaraokeEnIndexTexte(staff, line, bar, verse), style);
}

// A missing cell gives "" and leaves style untouched.
const char* GetTexteStyleIndexTexte(Portee** staff, int32_t index, TextStyle* style) {
  int32_t n = 0;
  const Texte* textes = staff ? Textes(staff, &n) : nullptr;
  if (!textes || index < 0 || index >= n) return "";
  const Texte& t = textes[index];
  if (style) *style = t.style;
  return ChaineTexteEnreg(t.texte);
}

char* GetTexteKaraokeCellule(Portee** staff, uint32_t line, int16_t bar, int16_t verse, char* out, TextStyle* style) {
  if (!out) return out;
  // The plain text, without style markup, is copied, bounded by kTailleTexteCellule without
  // splitting a UTF-8 character.
  CopieBorneeUTF8(out, GetTexteBrutTexteStyle(GetTexteStyleKaraokeCellule(staff, line, bar, verse, style)),
                  kTailleTexteCellule);
  return out;
}

// Bracketed parts are removed in place, for example "la[x]la" becomes "lala". A '[' with no
// closing ']' ends the text there, so "ab[c" becomes "ab".
char* GetTexteKaraokeCelluleStrippe(Portee** staff, uint32_t line, int16_t bar, int16_t verse, char* out,
                                    TextStyle* style) {
  if (!GetTexteKaraokeCellule(staff, line, bar, verse, out, style)) return out;
  char* w = out;
  for (const char* r = out; *r; r++) {
    if (*r == '[') {
      const char* fin = std::strchr(r, ']');
      if (!fin) break;
      r = fin;
    } else {
      *w++ = *r;
    }
  }
  *w = 0;
  return out;
}

char* GetTexteCharSetKaraokeCellule(Portee** staff, uint32_t line, int16_t bar, int16_t verse, char* out,
                                    TextStyle* style, int32_t encoding) {
  if (!out) return out;
  char plain[kTailleTexteCellule];
  GetTexteKaraokeCellule(staff, line, bar, verse, plain, style);
  int32_t n = 0;
  EncodedStr e = UTFToStr(plain, encoding, &n);
  // The encoded bytes are capped at two below the buffer size so that two zero bytes always
  // follow. A failed conversion gives an empty result.
  if (n > kTailleTexteCellule - 2) n = kTailleTexteCellule - 2;
  if (!e || n < 0) n = 0;
  if (n > 0) std::memcpy(out, e, size_t(n));
  out[n] = out[n + 1] = 0;
  DisposeEncodedStr(e);
  return out;
}

ExtendedStylHandle GetStyleHandleKaraokeCellule(Portee** staff, uint32_t line, int16_t bar, int16_t verse) {
  const int32_t i = CvtCelluleKaraokeEnIndexTexte(staff, line, bar, verse);
  if (i < 0) return nullptr;
  Handle h = reinterpret_cast<const Texte*>(*(*staff)->textes)[i].texte;
  // No cell, or an empty string, gives null.
  if (!h || ChaineTexteEnreg(h)[0] == 0) return nullptr;
  return CvtTextDataToStyleHandle(*h);
}

void CalculePassageTextesPortee(Portee** staff) {
  if (!staff || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  const int32_t h = (*staff)->lignesTexte[0].hauteurLigne;
  int32_t n;
  Texte* t = Textes(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    if (t[i].ligne != kLigneTexteParoles) continue;
    const int16_t bar = CvtTempsEnMesure(score, t[i].debut);
    // A hidden verse keeps its own (negative) row, which no division by the
    // row height reads back: its verse is the one the bar's table hides there.
    const int16_t cache = t[i].haut < 0 ? VersetCache(staff, bar, t[i].haut) : int16_t(-1);
    if (cache >= 0) {
      t[i].passage = cache;
      continue;
    }
    const int32_t d = LigneAffichageCellule(t[i], h);
    // The display row is clamped to the 16-bit range before it is turned back into a verse.
    t[i].passage = CvtLigneAffichageKaraokeEnPassage(staff, bar, int16_t(std::clamp<int32_t>(d, -32768, 32767)));
    // The pointer is fetched again after each conversion, so a handle moved during that call does
    // not leave it stale.
    t = Textes(staff, &n);
  }
}

void CalculePassageTextesPartition(Partition** score) {
  if (!score) return;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) CalculePassageTextesPortee((*score)->portees[i]);
}

// ------------------------------------------------------------------- edits

void DeleteMesuresTextesPortee(Portee** staff, int16_t first, int16_t count) {
  // Texts starting in the removed bars are dropped, and later ones move back by the removed
  // duration. For example, with s=1920 and e=3840, a text at 4000 moves to 2080. A text starting
  // before s is left as it is.
  if (!staff || !(*staff)->partition || first < 0 || count < 1) return;
  Partition** score = (*staff)->partition;
  const int32_t s = CvtMesureEnTemps(score, first);
  const int32_t e = CvtMesureEnTemps(score, first + count);
  SupprimeTextesSi(staff, [&](const Texte& t, int32_t) { return t.debut >= s && t.debut < e; });
  int32_t n;
  Texte* t = Textes(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    if (t[i].debut < e) continue;
    t[i].debut -= e - s;
    t[i].fin = Sature32(int64_t(t[i].fin) - (e - s));
  }
}

// Only free texts are converted to an anchor note and an offset. The pointer is fetched again
// after each conversion, because that call can move the list.
void PreservePositionTextesDivers(Partition** score, int16_t mode) {
  if (!score) return;
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    int32_t n;
    Textes(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      Texte* t = Textes(staff, &n) + i;
      if (t->ligne != kLigneTexteLibre) continue;
      int32_t decalage = 0;
      const int32_t debut = t->debut;
      const int32_t ancre = AireAbsolueToRelative(score, staff, false, debut, mode != 0, &decalage);
      t = Textes(staff, &n) + i;
      t->noteAncre = uint32_t(ancre);
      t->decalageAncre = decalage;
    }
  }
}

// Only the free texts were made relative: cells of the text lines are rebuilt
// from their syllables, and other lines keep their ticks.
void RestaurePositionTextesDivers(Partition** score, int16_t mode) {
  if (!score) return;
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    int32_t n;
    Textes(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      // The record is copied because the conversion can move the list. The duration is kept: a
      // text from 100 to 160 moved to 400 ends at 460.
      Texte t = Textes(staff, &n)[i];
      if (t.ligne != kLigneTexteLibre) continue;
      int32_t debut = t.debut;
      AireRelativeToAbsolue(score, staff, false, mode != 0, int32_t(t.noteAncre), t.decalageAncre, &debut);
      Texte* x = Textes(staff, &n) + i;
      x->fin = Sature32(int64_t(debut) + (int64_t(t.fin) - t.debut));
      x->debut = debut;
    }
  }
}

// A line is returned only while it is displayed: lyrics use slot 0 and chords slot 1, and any
// other line gives null.
LigneTexte* GetLigneTextePortee(Portee** staff, uint32_t line) {
  if (!staff || !*staff) return nullptr;
  Portee* p = *staff;
  if (line == kLigneTexteParoles && p->ligneParolesAffichee) return &p->lignesTexte[0];
  if (line == kLigneTexteAccords && p->ligneAccordsAffichee) return &p->lignesTexte[1];
  return nullptr;
}
