/*
 * Guesses the language of lyrics from letter n-grams counted per language in a letter tree kept
 * per thread. A loader calls InitLangageTree, then FixeCompteNGram for each n-gram, which builds
 * branches through GetTreeBranch; scoring only walks existing branches. DetermineIndexLangageTexte
 * turns UTF-8 into kept upper-case letters, shortens repeated runs, and sums
 * BayesDetermineCallback's log frequencies per language; the highest nonzero score wins.
 * DetermineLangagePortee feeds it a staff's karaoke text.
 */
#include "text/LangageParoles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/Partition.h"
#include "model/Portee.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "sound/ServicesSon.h"
#include "stafftypes/PorteeKaraoke.h"
#include "system/PortLayer.h"
#include "text/ExtendedTE.h"
#include "text/TextEncodings.h"

namespace {

// Children sit packed in one relocatable handle, so their count is its size over the entry size; a
// node without a handle has none.
int32_t NbEnfants(const LangageNode* node) {
  return node->children ? (int32_t)(GetHandleSize(node->children) / (Size)sizeof(LangageNode)) : 0;
}

// Linear search; the returned pointer is only good until this children handle is resized.
LangageNode* Enfant(LangageNode* node, UniChar c) {
  int32_t n = NbEnfants(node);
  LangageNode* kids = n ? reinterpret_cast<LangageNode*>(*node->children) : nullptr;
  for (int32_t i = 0; i < n; i++) {
    if (kids[i].character == c) return &kids[i];
  }
  return nullptr;
}

// The node of an n-gram when the tree has it; scoring adds no nodes, so that
// reading texts does not grow the tree.
LangageNode* TrouveBranche(const UniChar* ngram, int32_t length) {
  LangageNode* node = &etatLangageParoles().gTree.root;
  for (int32_t i = 0; i < length && node; i++) node = Enfant(node, ngram[i]);
  // A zero length would return the root, so it gives null instead.
  return length > 0 ? node : nullptr;
}

// Frees depth-first but never the node itself: the root is embedded in the state and every other
// node lives inside its parent's handle.
void LibereNoeud(LangageNode* node) {
  int32_t n = NbEnfants(node);
  for (int32_t i = 0; i < n; i++) LibereNoeud(&reinterpret_cast<LangageNode*>(*node->children)[i]);
  DisposeHandle(node->children);
  if (node->counts) DisposePtr(reinterpret_cast<Ptr>(node->counts));
  node->children = nullptr;
  node->counts = nullptr;
}

// Upper-case ASCII letters and code points from 0x80 up, minus 0x2000 to 0x2BFF; digits, spaces
// and ASCII punctuation are dropped.
bool EstLettreGardee(UniChar c) {
  if (c >= 'A' && c <= 'Z') return true;
  return c >= 0x80 && !(c >= 0x2000 && c <= 0x2BFF);
}

uint32_t Paire(UniChar a, UniChar b) { return (uint32_t)a << 16 | b; }

}  // namespace

LangageNode* GetTreeBranch(const UniChar* ngram, int32_t length) {
  auto& eLangageParoles = etatLangageParoles();
  if (length <= 0) return nullptr;
  LangageNode* node = &eLangageParoles.gTree.root;
  for (int32_t i = 0; i < length; i++) {
    // gNbNode goes up each time a node gets its children handle.
    if (!node->children) {
      node->children = NewHandle(0);
      if (!node->children) return nullptr;
      eLangageParoles.gNbNode++;
    }
    LangageNode* next = Enfant(node, ngram[i]);
    if (!next) {
      LangageNode fresh{ngram[i], nullptr, nullptr};
      // Appending may move the handle's block, so the new child's address is read from the handle
      // afterwards.
      if (PtrAndHand(&fresh, node->children, sizeof fresh) != noErr) return nullptr;
      next = &reinterpret_cast<LangageNode*>(*node->children)[NbEnfants(node) - 1];
    }
    node = next;
  }
  return node;
}

bool InitLangageTree(int32_t languageCount, int32_t smoothing) {
  auto& eLangageParoles = etatLangageParoles();
  // Freed first, so a count out of range leaves an empty tree with no languages.
  DisposeLangageTree();
  if (languageCount < 0 || languageCount > kLangageMaxLangues) return false;
  eLangageParoles.gTree.languageCount = languageCount;
  eLangageParoles.gTree.smoothing = smoothing;
  return true;
}

bool FixeCompteNGram(const UniChar* ngram, int32_t length, const int32_t* counts) {
  auto& eLangageParoles = etatLangageParoles();
  if (eLangageParoles.gTree.languageCount <= 0 || !counts) return false;
  LangageNode* node = GetTreeBranch(ngram, length);
  if (!node) return false;
  if (!node->counts) {
    // Allocated once per node at the language count of that moment; later calls overwrite it.
    node->counts = reinterpret_cast<int32_t*>(NewPtr((Size)sizeof(int32_t) * eLangageParoles.gTree.languageCount));
    if (!node->counts) return false;
  }
  memcpy(node->counts, counts, sizeof(int32_t) * (size_t)eLangageParoles.gTree.languageCount);
  return true;
}

void DisposeLangageTree() {
  auto& eLangageParoles = etatLangageParoles();
  LibereNoeud(&eLangageParoles.gTree.root);
  eLangageParoles.gTree.languageCount = 0;
  eLangageParoles.gTree.smoothing = 0;
  eLangageParoles.gNbNode = 0;
}

int16_t BayesDetermineCallback(const UniChar* ngram, float* scores, int32_t smoothing) {
  int32_t length = 0;
  while (ngram[length]) length++;
  // Single letters floor a zero count at a tiny value; longer n-grams use the tree's smoothing.
  const float epsilon = length == 1 ? 0.00001f : (float)smoothing;
  const int32_t nbLangues = std::min(etatLangageParoles().gTree.languageCount, kLangageMaxLangues);
  LangageNode* node = TrouveBranche(ngram, length);
  // The same -100 for every language keeps the ranking but moves the scores off 0.
  if (!node || !node->counts) {
    for (int32_t k = 0; k < nbLangues; k++) scores[k] += -100.0f;
    return 1;
  }
  float s = 0;
  // Each language then gains log(count/total), zeros replaced by epsilon: counts 3 and 1 give s=4,
  // log(0.75) and log(0.25).
  for (int32_t k = 0; k < nbLangues; k++) s += node->counts[k] ? (float)node->counts[k] : epsilon;
  // With all counts zero and a smoothing of 0 the scores are left as they are rather than divided
  // by zero.
  if (s == 0) return 1;
  for (int32_t k = 0; k < nbLangues; k++) {
    float v = node->counts[k] ? (float)node->counts[k] : epsilon;
    scores[k] += std::log(v / s);
  }
  return 1;
}

void RemoveRepeatsUnichars(UniChar* text) {
  if (!text) return;
  int32_t n = 0;
  while (text[n]) n++;
  if (n < 2) return;
  // Pair counts: sorted keys with their counts, found by binary search.
  std::vector<uint32_t> keys((size_t)n - 1);
  for (int32_t i = 0; i + 1 < n; i++) keys[(size_t)i] = Paire(text[i], text[i + 1]);
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> distinct;
  std::vector<int32_t> counts;
  for (uint32_t k : keys) {
    if (distinct.empty() || distinct.back() != k) {
      distinct.push_back(k);
      counts.push_back(0);
    }
    counts.back()++;
  }
  auto count = [&](uint32_t k) -> int32_t& {
    return counts[(size_t)(std::lower_bound(distinct.begin(), distinct.end(), k) - distinct.begin())];
  };
  // A pair is frequent when seen at least n/20 times, never fewer than 4: 200 letters give 10.
  const int32_t threshold = std::max(n / 20, 4);
  int32_t length = n;
  int32_t r = -1;
  // r is the start of the current run of frequent pairs; each frequent pair spends one of its
  // counts, so its later copies fall below the threshold.
  for (int32_t i = 0; i + 1 < length; i++) {
    int32_t& c = count(Paire(text[i], text[i + 1]));
    if (c < threshold) {
      // A run of two or more frequent pairs loses characters r to i-2 and the text from i-1,
      // terminator included, moves to r: r=3, i=6 drops two and the scan resumes at r+2. A run
      // still open at the end stays whole.
      if (r >= 0 && i - r >= 2) {
        int32_t removed = i - 1 - r;
        memmove(text + r, text + i - 1, sizeof(UniChar) * (size_t)(length - (i - 1) + 1));
        length -= removed;
        i = r + 1;
      }
      r = -1;
    } else {
      c--;
      if (r < 0) r = i;
    }
  }
}

int32_t DetermineIndexLangageTexte(const char* text, int32_t length, float* scoreOut) {
  auto& eLangageParoles = etatLangageParoles();
  if (scoreOut) *scoreOut = 0;
  if (!text || length <= 0) return -1;
  int32_t units = 0;
  EncodedStr u = UTFTextToUnicode(text, 0, length, &units);
  if (!u) return -1;
  std::vector<UniChar> letters;
  letters.reserve((size_t)units + 1);
  const UniChar* src = reinterpret_cast<const UniChar*>(u);
  for (int32_t i = 0; i < units; i++) {
    UniChar c = UnicodeCharMajuscule(src[i]);
    if (EstLettreGardee(c)) letters.push_back(c);
  }
  DisposeEncodedStr(u);
  // The terminator lets RemoveRepeatsUnichars and the count below find the end.
  letters.push_back(0);
  RemoveRepeatsUnichars(letters.data());
  int32_t n = 0;
  while (letters[(size_t)n]) n++;
  // Without languages every score stays 0: nothing to weigh.
  if (n <= 4 || eLangageParoles.gTree.languageCount <= 0) return -1;

  float scores[kLangageMaxLangues] = {};
  const UniChar* c = letters.data();
  // Each start from 0 to n-5 adds the 1-, 2- and 3-letter n-grams, and the 4-letter one only when
  // all four letters are A to Z; the zeros left in gram terminate each n-gram.
  for (int32_t i = 0; i <= n - 5; i++) {
    UniChar gram[5] = {c[i], 0, 0, 0, 0};
    BayesDetermineCallback(gram, scores, eLangageParoles.gTree.smoothing);
    gram[1] = c[i + 1];
    BayesDetermineCallback(gram, scores, eLangageParoles.gTree.smoothing);
    gram[2] = c[i + 2];
    BayesDetermineCallback(gram, scores, eLangageParoles.gTree.smoothing);
    bool ascii = true;
    for (int32_t k = 0; k < 4; k++) ascii = ascii && c[i + k] >= 'A' && c[i + k] <= 'Z';
    if (ascii) {
      gram[3] = c[i + 3];
      BayesDetermineCallback(gram, scores, eLangageParoles.gTree.smoothing);
    }
  }
  int32_t best = -1;
  for (int32_t k = 0; k < std::min(eLangageParoles.gTree.languageCount, kLangageMaxLangues); k++) {
    // A score of exactly 0 is never chosen; ties keep the lower index.
    if (scores[k] != 0 && (best < 0 || scores[k] > scores[best])) best = k;
  }
  if (best >= 0 && scoreOut) *scoreOut = scores[best];
  return best;
}

uint16_t DetermineLangageTexte(const char* text, int32_t length, float* scoreOut) {
  int32_t index = DetermineIndexLangageTexte(text, length, scoreOut);
  return index < 0 ? 0 : LYGetLanguageIDByIndex(index);
}

uint16_t DetermineLangagePortee(Portee** staff) {
  if (!staff || !*staff) return 0;
  // The port is set to the score's document while the karaoke text is built, then restored.
  CGrafPtr saved = nullptr;
  GetPort(&saved);
  Partition** score = (*staff)->partition;
  CarboniseSetPortDocument(score && *score ? (*score)->document : nullptr);
  uint16_t id = 0;
  ExtendedTE te = CreeTexteKaraoke(staff, 1, 0, 0, nullptr, 0, 0, 0);
  if (te) {
    Handle h = ExtendedTEGetText(te);
    if (h && (*te)->teLength > 0) id = DetermineLangageTexte(*h, (*te)->teLength, nullptr);
    ExtendedTEDispose(te);
  }
  SetPort(saved);
  return id;
}
