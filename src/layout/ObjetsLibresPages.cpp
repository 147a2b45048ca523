/*
 * Places the free objects of the score's current view on its pages, and reports where
 * page-anchored texts and images will stand before the pages are final. Each object's anchor kind
 * and page value choose its pages. Place adds the object to every chosen page that exists.
 * CadresTextesPage evaluates only the anchors that do not depend on the final page count, and
 * HautObjetsPiedDePage keeps those frames that lie in a page's lower half.
 * AjouteSystemesObjetsLibresDocument runs on the paginated score: it adds the pages objects name,
 * then places the front objects and then the back ones.
 */
#include "layout/ObjetsLibresPages.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "layout/MiseEnPage.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ObjetsLibres.h"
#include "model/Partition.h"
#include "model/Vues.h"
#include "platform/Memory.h"

namespace {

int32_t NbPages(Partition** score) {
  // A score without a pages handle counts 0 pages, so every page index is out of range and nothing
  // is placed.
  return (*score)->pages ? GetHandleSize((*score)->pages) / int32_t(sizeof(Page)) : 0;
}

const ObjetLibre& Objet(Partition** score, int16_t i) {
  return reinterpret_cast<const ObjetLibre*>(*(*score)->objetsLibres)[i];
}

// The object's anchor kind, page value and in-front byte.
uint32_t Ancrage(const ObjetLibre& o) { return o.valeur2; }
// A negative page value counts as 0, so "from" and "up to" anchors with one start at the first
// page.
int32_t ValeurPage(const ObjetLibre& o) { return std::max<int32_t>(o.page, 0); }
bool DevantMusique(const ObjetLibre& o) { return o.flags[0] != 0; }

// Places one object on every page its anchor names.
void Place(Document* document, MiseEnPage* setup, const PrInfo* info, int16_t index, int32_t pagesMusique,
           int16_t devant) {
  Partition** score = document->partitionCourante;
  const ObjetLibre o = Objet(score, index);
  const int32_t n = NbPages(score), v = ValeurPage(o);
  auto sur = [&](int32_t page) {
    // Pages outside [0, n) are dropped silently, so an anchor naming a missing page places
    // nothing.
    if (page >= 0 && page < n) AjouteObjetLibreSysteme(document, setup, info, index, int16_t(page), devant);
  };
  switch (Ancrage(o)) {
    case kPageObjetValeur: sur(v); return;
    // Example: with 5 pages and value 1 this gives page 3; a value of 5 or more clamps to page 0.
    case kPageObjetAvantDerniere: sur(std::max(n - 1 - v, 0)); return;
    // Counted from the music's last page: 0 is that page itself.
    case kPageObjetApresMusique: sur(std::max(pagesMusique - 1 + v, 0)); return;
    // The three single-page anchors return above; the remaining kinds test each page in the loop
    // below.
    default: break;
  }
  // Page indexes start at 0, so "odd" anchors take pages 1, 3, 5 and so on.
  for (int32_t p = 0; p < n; p++) {
    bool oui;
    switch (Ancrage(o)) {
      case kPageObjetToutes: oui = true; break;
      case kPageObjetImpaires: oui = (p & 1) != 0; break;
      case kPageObjetPaires: oui = (p & 1) == 0; break;
      case kPageObjetDepuis: oui = p >= v; break;
      case kPageObjetJusqua: oui = p <= v; break;
      default: oui = false; break;
    }
    if (oui) sur(p);
  }
}

}  // namespace

void CadresTextesPage(Document* document, MiseEnPage* setup, const PrInfo* printInfo, int32_t page,
                      std::vector<Rect>* cadres) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!cadres) return;
  cadres->clear();
  if (!score || !printInfo || page < 0) return;
  for (int16_t i = 0, nb = NbObjetsLibres(score); i < nb; i++) {
    const ObjetLibre o = Objet(score, i);
    if (o.type != kObjetLibreTexte && o.type != kObjetLibreImage) continue;
    if (!IsObjetLibreDansVueCourante(document, o.idVue) || !IsObjetLibrePlace(document, o)) continue;
    const int32_t v = ValeurPage(o);
    bool sur;
    switch (Ancrage(o)) {
      case kPageObjetValeur: sur = page == v; break;
      case kPageObjetToutes: sur = true; break;
      case kPageObjetImpaires: sur = (page & 1) != 0; break;
      case kPageObjetPaires: sur = (page & 1) == 0; break;
      case kPageObjetDepuis: sur = page >= v; break;
      case kPageObjetJusqua: sur = page <= v; break;
      default: sur = false; break;  // named from the page count, not known yet
    }
    if (!sur) continue;
    const Rect r = CadreObjetLibrePage(setup, printInfo, o);
    // A frame whose bottom is not below its top is left out of the list.
    if (r.bottom > r.top) cadres->push_back(r);
  }
}

int32_t HautObjetsPiedDePage(Document* document, MiseEnPage* setup, const PrInfo* printInfo, int32_t page) {
  int32_t haut = INT32_MAX;
  if (!printInfo) return haut;
  // Example: a page from 0 to 792 gives 396, so a frame with top 700 counts and one with top 300
  // does not.
  const int32_t milieu = (int32_t(printInfo->page.top) + printInfo->page.bottom) / 2;
  std::vector<Rect> cadres;
  CadresTextesPage(document, setup, printInfo, page, &cadres);
  for (const Rect& r : cadres)
    if (r.top > milieu) haut = std::min<int32_t>(haut, r.top);
  return haut;
}

int16_t AjouteSystemesObjetsLibresDocument(Document* document, MiseEnPage* setup, const PrInfo* printInfo,
                                           Rect* pageRect) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return 0;
  const int16_t nb = NbObjetsLibres(score);
  // With no objects, or with missing print info or page rectangle, the page count is returned and
  // nothing is added.
  if (nb == 0 || !printInfo || !pageRect) return int16_t(NbPages(score));
  // Taken before any page is added, so "after music" anchors count from the music's last page.
  // Example: 4 music pages and value 2 want 6 pages, and Place puts the object on page 4 - 1 + 2 =
  // 5.
  const int32_t pagesMusique = NbPages(score);
  for (int16_t i = 0; i < nb; i++) {
    const ObjetLibre& o = Objet(score, i);
    if (!IsObjetLibreDansVueCourante(document, o.idVue)) continue;
    int32_t voulues = 0;
    if (Ancrage(o) == kPageObjetApresMusique) voulues = ValeurPage(o) + pagesMusique;
    else if (Ancrage(o) == kPageObjetValeur) voulues = ValeurPage(o) + 1;
    // The clamp bounds the loop below when a page value is huge.
    voulues = std::min<int32_t>(voulues, kMaxPagesObjetsLibres);
    // A failed page addition stops the growth for this object, and the loop moves on to the next
    // one.
    while (NbPages(score) < voulues)
      if (AjoutePage(score, setup, printInfo, pageRect) < 0) break;
  }
  for (int16_t i = 0; i < nb; i++)
    if (IsObjetLibreDansVueCourante(document, Objet(score, i).idVue) && DevantMusique(Objet(score, i)))
      Place(document, setup, printInfo, i, pagesMusique, 1);
  // Objects behind the music are placed from the last to the first, with devant 0.
  for (int16_t i = int16_t(nb - 1); i >= 0; i--)
    if (IsObjetLibreDansVueCourante(document, Objet(score, i).idVue) && !DevantMusique(Objet(score, i)))
      Place(document, setup, printInfo, i, pagesMusique, 0);
  return int16_t(NbPages(score));
}
