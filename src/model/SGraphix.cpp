/*
 * Keeps each staff's graphics as a handle of Graphique records with a 16-bit count beside it, and
 * does the bookkeeping around them: growing and shrinking the array, freeing each record's data
 * and cached image, sorting, finding page areas and natural frames, and moving or dropping records
 * when bars are deleted. Every routine reads the array through GetGraphiquesPortee, which limits
 * the count to what the handle holds. Any call that can resize or move memory makes earlier
 * pointers stale, so loops fetch the array again after such calls. Preserve and restore calls come
 * in nested pairs, counted on the score, and only the outermost pair converts positions.
 */
#include "model/SGraphix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/AncresObjets.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "platform/Memory.h"
#include "platform/Resources.h"
#include "system/Couleurs.h"
#include "system/Handles.h"
#include "system/Offscreens.h"
#include "system/PictConversion.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "system/Strings.h"
#include "text/UTFText.h"

// The count beside the list is 16-bit.
constexpr int32_t kMaxGraphiques = 32767;
// What the image conversion is handed besides the data; it does not read it.
constexpr int32_t kConversionImage = 254;

// The range is symmetric, so -32768 never comes out: 40000 gives 32767 and -40000 gives -32767.
static int16_t Borne16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

bool IsImage(const Graphique* g) {
  return g->typeDonnees >= kGraphiqueImageDebut && g->typeDonnees <= kGraphiqueImageFin;
}

// The non-const overload forwards to the const one, so both apply the same bounds.
Graphique* GetGraphiquesPortee(Portee** staff, int32_t* count) {
  const Portee* const* lue = staff;
  return const_cast<Graphique*>(GetGraphiquesPortee(lue, count));
}

// A stored count larger than the handle's capacity is cut to that capacity, and a negative count
// becomes 0. An allocated but empty handle still gives null.
const Graphique* GetGraphiquesPortee(const Portee* const* staff, int32_t* count) {
  int32_t n = 0;
  if (staff && (*staff)->graphiques) {
    n = (*staff)->nbGraphiques;
    int32_t cap = int32_t(GetHandleSize((*staff)->graphiques) / Size(sizeof(Graphique)));
    if (n > cap) n = cap;
    if (n < 0) n = 0;
  }
  if (count) *count = n;
  return n > 0 ? reinterpret_cast<const Graphique*>(*(*staff)->graphiques) : nullptr;
}

// The handle is created empty the first time and then grown by one record. The count cannot
// overflow int16_t because n stays below kMaxGraphiques.
int32_t NewGraphique(Portee** staff) {
  if (!staff) return -1;
  int32_t n;
  GetGraphiquesPortee(staff, &n);
  if (n >= kMaxGraphiques) return -1;
  if (!(*staff)->graphiques) (*staff)->graphiques = NewHandle(0);
  // When the resize fails, the count and the existing records are left unchanged.
  if (!(*staff)->graphiques || !RetailleHandle((*staff)->graphiques, Size(n + 1) * Size(sizeof(Graphique)))) return -1;
  std::memset(reinterpret_cast<Graphique*>(*(*staff)->graphiques) + n, 0, sizeof(Graphique));
  (*staff)->nbGraphiques = int16_t(n + 1);
  return n;
}

// Clearing donnees means a second call on the same record frees nothing twice.
static void LibereContenu(Graphique* g) {
  if (g->donnees) DisposeHandle(g->donnees);
  g->donnees = nullptr;
  DisposeImage(&g->image);
}

// An index out of range is reported and changes nothing. Otherwise every later record moves down
// one slot, so indices taken after `index` drop by one.
void DeleteGraphique(Portee** staff, int32_t index) {
  int32_t n;
  Graphique* g = GetGraphiquesPortee(staff, &n);
  if (!g || index < 0 || index >= n) {
    BigBadError("SGraphix", 1);
    return;
  }
  LibereContenu(g + index);
  std::memmove(g + index, g + index + 1, size_t(n - index - 1) * sizeof(Graphique));
  RetailleHandle((*staff)->graphiques, Size(n - 1) * Size(sizeof(Graphique)));
  (*staff)->nbGraphiques = int16_t(n - 1);
}

// Each record's data and image are freed before the handle itself is released.
void DisposeGraphiques(Portee** staff) {
  if (!staff) return;
  int32_t n;
  Graphique* g = GetGraphiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) LibereContenu(g + i);
  LibereHandle(&(*staff)->graphiques);
  (*staff)->nbGraphiques = 0;
}

int16_t CompareGraphiques(const Graphique* a, const Graphique* b) {
  if (a->debut != b->debut) return a->debut < b->debut ? -1 : 1;
  if (a->haut < b->haut) return -1;
  if (a->bas > b->bas) return 1;
  return 0;
}

void PrepareGraphiquesPortee(Portee** staff) {
  int32_t n;
  Graphique* g = GetGraphiquesPortee(staff, &n);
  if (n < 2) return;
  // The sort works on a copy and writes the whole array back byte for byte, so handles and images
  // stay with their records.
  std::vector<Graphique> tri(g, g + n);
  // The comparison is not a strict order for every pair of records; a stable
  // merge sort stays within its range whatever it answers.
  std::stable_sort(tri.begin(), tri.end(),
                   [](const Graphique& a, const Graphique& b) { return CompareGraphiques(&a, &b) < 0; });
  std::memcpy(GetGraphiquesPortee(staff, &n), tri.data(), size_t(n) * sizeof(Graphique));
}

// A null out returns false without writing. A bad index returns false and writes an all-zero Rect.
bool CalculeAireGraphiqueEcran(Document* document, const Portee* const* staff, int32_t index, int32_t xOffset,
                               Rect* out) {
  int32_t n;
  const Graphique* list = GetGraphiquesPortee(staff, &n);
  if (!out) return false;
  if (!list || index < 0 || index >= n) {
    *out = Rect{0, 0, 0, 0};
    return false;
  }
  const Graphique& g = list[index];
  const AireObjet aire{g.debut, g.fin, g.haut, g.bas};
  bool resultat = true;
  if (xOffset < 0) {
    BigRect ruban;
    CalculeAireObjetRuban(staff, &aire, g.ancrePixel != 0, g.decalageGauche, g.decalageDroite, &ruban);
    CvtAireRubanEnAireEcran(document, &ruban, out);
    // Pixel-anchored ends store piano-roll pixels times 32. The span is zoomed and then divided by
    // 32 to get the on-screen width from the left edge.
    if (g.ancrePixel) out->right = Borne16(int64_t(out->left) + Zoom(Sature32(int64_t(g.fin) - g.debut)) / 32);
  } else {
    resultat = CvtAireObjetEnAireEcran(document, staff, xOffset, &aire, g.decalageGauche, g.decalageDroite,
                                       g.ancrePixel != 0, out);
  }
  // An empty area still gets a Rect that shows and can be hit.
  if (out->right < out->left + 2) out->right = Borne16(int64_t(out->left) + 2);
  if (out->bottom < out->top + 4) out->bottom = Borne16(int64_t(out->top) + 4);
  return resultat;
}

// A resource of the picture library, as a handle of the caller's; null when
// the library is not open or lacks it. The current resource file is kept.
Handle RessourceBibliotheque(ResType type, int16_t id) {
  // The current resource file is switched to the library only for the lookup and is restored
  // before returning.
  auto& eSGraphix = etatSGraphix();
  if (eSGraphix.idOrvantaGrafFile < 0) return nullptr;
  const int16_t courant = CurResFile();
  UseResFile(eSGraphix.idOrvantaGrafFile);
  Handle h = PlatformGetResourceCopy(type, id, true);
  UseResFile(courant);
  return h;
}

void SetRotationPictGraphique(Graphique* g, int16_t rotation) {
  if (!g) return;
  g->rotation = rotation;
  DisposeImage(&g->image);
}

bool GetRecPictGraphique(Graphique* g, Rect* out) {
  if (!out) return false;
  // Setting 32 x 32 first means every failing path leaves that default in out.
  SetRect(out, 0, 0, 32, 32);
  if (!g) return false;
  if (g->donnees) {
    if (IsImage(g)) {
      // The image is decoded once, with the record's rotation, and cached.
      // SetRotationPictGraphique drops it so that this call makes it again.
      if (!g->image)
        g->image = ConvertDataToOffscreen(int16_t(g->typeDonnees), g->donnees, kConversionImage, g->rotation);
      if (!g->image) return false;
      GetAireImage(g->image, out);
      return true;
    }
    if (g->typeDonnees == kGraphiquePicture) {
      CarboniseGetPicFrame(g->donnees, out);
      return true;
    }
    return false;
  }
  // A line object without data has a fixed 120 x 8 frame.
  if (g->idPicture == kIdGraphiqueLigne) {
    SetRect(out, 0, 0, 120, 8);
    return true;
  }
  // The first four bytes are read as two little-endian 16-bit values, width and height: bytes 0x40
  // 0x01 0x20 0x00 give 320 x 32. A resource shorter than four bytes falls through to the PICT
  // lookup.
  if (Handle tpic = RessourceBibliotheque(FourCC("Tpic"), g->idPicture)) {
    bool ok = GetHandleSize(tpic) >= 4;
    if (ok) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(*tpic);
      SetRect(out, 0, 0, int16_t(b[0] | (b[1] << 8)), int16_t(b[2] | (b[3] << 8)));
    }
    DisposeHandle(tpic);
    if (ok) return true;
  }
  if (Handle pic = RessourceBibliotheque(FourCC("PICT"), g->idPicture)) {
    CarboniseGetPicFrame(pic, out);
    DisposeHandle(pic);
    return true;
  }
  return false;
}

// Nothing happens when count is zero or negative.
void DeleteMesureGraphiques(Portee** staff, int32_t bar, int32_t count) {
  if (!staff || count <= 0) return;
  Partition** score = (*staff)->partition;
  // t0 and t1 are the ticks where the deleted range starts and ends. Records that start before t0
  // are untouched even when they reach into the range.
  const int32_t t0 = CvtMesureEnTemps(score, bar);
  const int32_t t1 = CvtMesureEnTemps(score, bar + count);
  // Pixel-anchored graphics are compared with bar numbers x 10000.
  const int64_t b0 = int64_t(bar) * 10000, b1 = int64_t(bar + count) * 10000, db = int64_t(count) * 10000;
  int32_t n;
  GetGraphiquesPortee(staff, &n);
  int32_t i = 0;
  while (i < n) {
    // The reference is fetched again on every pass because DeleteGraphique resizes the handle.
    Graphique& g = GetGraphiquesPortee(staff, &n)[i];
    bool supprime = false;
    if (g.id != 0) {
    } else if (g.ancrePixel) {
      if (g.debut >= b1) {
        g.debut = Sature32(g.debut - db);
        g.fin = Sature32(g.fin - db);
      } else if (g.debut >= b0) {
        supprime = true;
      }
    } else if (g.debut >= t1) {
      // Because debut >= t1, the moved start stays at or after t0. For example, with t0 1000 and
      // t1 3000, a record at 3500..4000 becomes 1500..2000, while one starting at 2000 is deleted.
      g.debut -= t1 - t0;
      g.fin = Sature32(int64_t(g.fin) - (t1 - t0));
    } else if (g.debut >= t0) {
      supprime = true;
    }
    if (supprime) {
      // The next record moves into this index: it is examined next.
      DeleteGraphique(staff, i);
      GetGraphiquesPortee(staff, &n);
    } else {
      i++;
    }
  }
}

void PreservePositionGraphiques(Partition** score, int16_t mode) {
  if (!score) return;
  // Only the call that raises the nesting level from 0 to 1 stores positions. Inner calls just
  // count.
  if (++(*score)->niveauPreservePositions != 1) return;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n;
    GetGraphiquesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Graphique& g = GetGraphiquesPortee(staff, &n)[i];
      const bool pixel = g.ancrePixel != 0;
      int32_t decalage = 0;
      // The start is split into an anchor and an offset relative to the notes. Both are stored bit
      // for bit in unsigned fields.
      const int32_t ancre = AireAbsolueToRelative(score, staff, pixel, g.debut, mode != 0, &decalage);
      // The record is fetched again after the conversion call rather than reusing g.
      Graphique& h = GetGraphiquesPortee(staff, &n)[i];
      h.ancrePreserve = uint32_t(ancre);
      h.decalagePreserve = uint32_t(decalage);
    }
  }
}

void RestaurePositionGraphiques(Partition** score, int16_t mode) {
  if (!score) return;
  // A restore without its preserve leaves the counter at 0, so that the next
  // pair still converts.
  if ((*score)->niveauPreservePositions <= 0) {
    (*score)->niveauPreservePositions = 0;
    return;
  }
  // Only the outermost restore converts back. Every restore with a matching preserve lowers the
  // level by one.
  if ((*score)->niveauPreservePositions == 1) {
    for (int16_t p = 0; p < (*score)->nbPortees; p++) {
      Portee** staff = (*score)->portees[p];
      int32_t n;
      GetGraphiquesPortee(staff, &n);
      for (int32_t i = 0; i < n; i++) {
        const Graphique& g = GetGraphiquesPortee(staff, &n)[i];
        int32_t debut = g.debut;
        AireRelativeToAbsolue(score, staff, g.ancrePixel != 0, mode != 0, int32_t(g.ancrePreserve),
                              int32_t(g.decalagePreserve), &debut);
        Graphique& h = GetGraphiquesPortee(staff, &n)[i];
        // The span is kept by moving the end by as much as the start: debut 100 and fin 400,
        // restored to 250, gives fin 550.
        h.fin = Sature32(int64_t(h.fin) - h.debut + debut);
        h.debut = debut;
      }
    }
  }
  (*score)->niveauPreservePositions--;
}

Graphique* GetGraphiqueFromID(Portee** staff, uint32_t id) {
  // Graphics without a mark have id 0, so that value never matches.
  if (id == 0) return nullptr;
  int32_t n;
  Graphique* g = GetGraphiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++)
    if (g[i].id == id) return g + i;
  return nullptr;
}

void DeleteGraphiqueFromID(Portee** staff, uint32_t id) {
  Graphique* g = GetGraphiqueFromID(staff, id);
  if (!g) return;
  int32_t n;
  // The index comes from the pointer difference against the same, unmoved array.
  DeleteGraphique(staff, int32_t(g - GetGraphiquesPortee(staff, &n)));
}

void DeleteRelatedGraphiques(Portee** staff, int32_t effect) {
  int32_t n;
  ParamEffet* e = GetParamEffetsPortee(staff, &n);
  // An index out of range, or an effect record marked free, deletes nothing.
  if (!e || effect < 0 || effect >= n || e[effect].libre) return;
  int32_t nm = GetNbMarks(e[effect].marks);
  for (int32_t i = 0; i < nm; i++) {
    // Read through the handle each time: deleting a graphic may move memory.
    e = GetParamEffetsPortee(staff, &n);
    // The mark count is checked again on each pass, so the loop stops if the marks handle goes
    // away or shrinks.
    if (!e[effect].marks || i >= GetNbMarks(e[effect].marks)) break;
    const Mark& m = reinterpret_cast<const Mark*>(*e[effect].marks)[i];
    if (m.code == kMarkLienGraphique && m.idGraphique) DeleteGraphiqueFromID(staff, m.idGraphique);
  }
}
