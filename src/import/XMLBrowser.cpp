// MusicXML element tree: builder over expat, request matching and accessors.
//
// Speed: a large orchestral file has tens of thousands of elements and the
// importer asks hundreds of requests of it. Everything the tree owns lives in
// one arena freed at once; tag and attribute names are interned, so each
// element carries a shared name and every interned name keeps the list of its
// elements in document order: a request whose returned element has a plain
// name only visits elements of that name. Open elements collect their text and
// children in per-depth buffers that are reused, and the finished arrays are
// copied once, exactly sized, into the arena.
#include "import/XMLBrowser.h"

#include <expat.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "system/BudgetRequete.h"
#include "system/Reporters.h"
#include "text/TextEncodings.h"

namespace {

// ---------------------------------------------------------------------------
// The tree's memory

struct NameEntry {
  char* name;
  std::vector<XMLElt*> elts;  // elements of this name, document order
  uint32_t compte = 0;        // elements counted while parsing, listed once at the end
  // The names that last came first inside an element of this name and next
  // after one: a score repeats the same order of children note after note, so
  // a start tag is mostly settled by one comparison, without hashing.
  NameEntry* premierEnfant = nullptr;
  NameEntry* suivant = nullptr;
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (const Block& b : blocks_) {
      if (b.mapped) munmap(b.p, b.size);
      else std::free(b.p);
    }
  }

  // Bytes taken from the system so far, for the tree's budget.
  size_t Total() const { return total_; }

  // Every element, name, attribute and text comes through here: the common
  // case stays a few instructions in the caller.
  void* Alloc(size_t n) {
    n = (n + 7) & ~size_t(7);
    if (__builtin_expect(n > left_, 0)) return AllocNewBlock(n);
    void* p = cur_;
    cur_ += n;
    left_ -= n;
    return p;
  }

  char* Copy(const char* s, size_t n) {
    char* d = static_cast<char*>(Alloc(n + 1));
    if (!d) return nullptr;
    std::memcpy(d, s, n);
    d[n] = 0;
    return d;
  }

 private:
  struct Block {
    char* p;
    size_t size;
    bool mapped;
  };

  // n (rounded) does not fit in the current block.
  void* AllocNewBlock(size_t n) {
    const size_t block = total_ < kGrandBloc ? kBlock : kGrandBloc;
    if (n > block / 4) {
      // Large pieces (long texts) get a block of their own, so the current
      // block's free space is not wasted.
      return NewBlock(n);
    }
    char* b = NewBlock(block);
    if (!b) return nullptr;
    cur_ = b + n;
    left_ = block - n;
    return b;
  }

  char* NewBlock(size_t size) {
    // Its place first: a list that cannot grow takes no block to lose.
    blocks_.push_back(Block{nullptr, 0, false});
    char* b = nullptr;
    bool mapped = false;
    if (size >= kGrandBloc) {
      // A large tree's blocks come with their pages in one call: filled from
      // end to end, they would otherwise cost a page fault per 4 KiB.
      void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (m != MAP_FAILED) b = static_cast<char*>(m), mapped = true;
    }
    if (!b) b = static_cast<char*>(std::malloc(size));
    if (!b) {
      blocks_.pop_back();
      return nullptr;
    }
    blocks_.back() = Block{b, size, mapped};
    total_ += size;
    return b;
  }

  static constexpr size_t kBlock = 64 * 1024;
  // The blocks of a tree past its first such size (a large score's).
  static constexpr size_t kGrandBloc = size_t(2) << 20;
  std::vector<Block> blocks_;
  char* cur_ = nullptr;
  size_t left_ = 0;
  size_t total_ = 0;
};

}  // namespace

struct XMLTreeStore {
  Arena arena;
  std::vector<NameEntry*> entries;
  std::vector<XMLElt*> flat;  // grows while parsing; root->elts points into it

  ~XMLTreeStore() {
    for (NameEntry* e : entries) delete e;
  }

  // Names are few (a score uses a few hundred) and looked up once per tag and
  // attribute: a small open-addressing table, hashed and compared in one pass
  // over the name.
  struct Slot {
    uint32_t hash;
    uint32_t len;
    NameEntry* entry;
  };
  std::vector<Slot> table = std::vector<Slot>(512);

  static uint32_t Hash(const char* s, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<uint8_t>(s[i])) * 16777619u;
    return h;
  }

  Slot* Probe(const char* s, size_t n, uint32_t h) {
    size_t mask = table.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& slot = table[i];
      if (!slot.entry) return &slot;
      if (slot.hash == h && slot.len == n && std::memcmp(slot.entry->name, s, n) == 0) return &slot;
    }
  }

  NameEntry* Find(std::string_view key) { return Probe(key.data(), key.size(), Hash(key.data(), key.size()))->entry; }

  // The plain names last asked of an element's children, by the address of
  // the asking text: readers ask the same few literals of every note. The
  // text is compared again, so a reused buffer never answers for another name.
  struct Recent {
    const char* request = nullptr;
    NameEntry* entry = nullptr;
  };
  // Slots by a mix of the whole address: the literals of every reader lie
  // side by side, and slots taken from a few of its bits made them evict one
  // another on every note.
  static size_t Casier(const char* request, int bits) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(request) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  Recent recent[512];
  Recent& RecentFor(const char* request) { return recent[Casier(request, 9)]; }

  // The same for plain names no element has (readers ask every note for
  // children most notes lack): the text is kept, as no entry holds it.
  struct Absent {
    const char* request = nullptr;
    char text[24] = {};
  };
  Absent absent[128];
  Absent& AbsentFor(const char* request) { return absent[Casier(request, 7)]; }

  NameEntry* Intern(const char* s) {
    // Length and hash in one pass: every start tag comes through here.
    uint32_t h = 2166136261u;
    size_t n = 0;
    for (; s[n]; n++) h = (h ^ static_cast<uint8_t>(s[n])) * 16777619u;
    Slot* slot = Probe(s, n, h);
    if (slot->entry) return slot->entry;
    // The entry's address is kept just before its name, so that an
    // element's entry is found from its name without hashing it again.
    auto* place = static_cast<char*>(arena.Alloc(sizeof(NameEntry*) + n + 1));
    if (!place || n > UINT32_MAX) return nullptr;
    char* copy = place + sizeof(NameEntry*);
    std::memcpy(copy, s, n);
    copy[n] = 0;
    NameEntry* e = new NameEntry{copy, {}};
    std::memcpy(place, &e, sizeof e);
    entries.push_back(e);
    *slot = {h, static_cast<uint32_t>(n), e};
    if (entries.size() * 2 > table.size()) Grow();
    return e;
  }

  // The entry of an interned name (an element's, never a renamed copy's).
  static NameEntry* EntryOf(const char* name) {
    NameEntry* e;
    std::memcpy(&e, name - sizeof(NameEntry*), sizeof e);
    return e;
  }

  // Each name's list of elements, made once the tree is whole: exactly sized,
  // where growing a list at every element copied it again and again. Renamed
  // copies of broken elements are in no list: no request can match them.
  void ListeParNom() {
    for (NameEntry* e : entries) e->elts.reserve(e->compte);
    for (XMLElt* elt : flat)
      if (elt->name && elt->name[0] != '*') EntryOf(elt->name)->elts.push_back(elt);
  }

  void Grow() {
    std::vector<Slot> old(table.size() * 2);
    old.swap(table);
    size_t mask = table.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.entry) continue;
      size_t i = slot.hash & mask;
      while (table[i].entry) i = (i + 1) & mask;
      table[i] = slot;
    }
  }
};

// ---------------------------------------------------------------------------
// Builder state: one tree under construction at a time.

namespace {

struct BuildFrame {
  XMLElt* elt = nullptr;
  std::vector<XMLElt*> children;
  std::vector<char> text;
  bool hasText = false;
};

struct Builder {
  XMLRootElt* root = nullptr;
  XML_Parser parser = nullptr;     // the parser running now (main or private)
  std::vector<BuildFrame> frames;  // frames[0] is the root record
  bool failed = false;             // out of memory or over budget while building
  const char* reason = nullptr;    // why, when the parser itself did not fail
  size_t memoryLimit = 0;          // tree bytes allowed for this text
  size_t openText = 0;             // bytes held by the open elements' texts
};

// Per element beyond the arena: its place in the flat list and in its name's
// list (the children arrays are in the arena).
constexpr size_t kSurcoutElement = 2 * sizeof(XMLElt*);
// The clock is read once per this many steps: an element is one, a text
// piece one per kOctetsParPas bytes besides (a long text costs its length).
constexpr uint32_t kPasHorloge = 4096;
constexpr size_t kOctetsParPas = 64;
// The direct reader reads the clock once per this many bytes of text it
// runs through without a handler call (a long text, comment or value).
constexpr size_t kOctetsEntreHorloges = size_t(1) << 18;

// Character references left in a text after the parser's own decoding (a
// double-escaped "&amp;#233;") are decoded as HTML text, as the exporters that
// write them expect. Texts without '&' are already final. The HTML reading of
// bytes above 126 is UTF-8 for the call and goes back to what it was.
void XMLDecodeTextReferences(std::vector<char>& text) {
  if (!std::memchr(text.data(), '&', text.size()) || text.size() > 0x7fffffff) return;
  int32_t previous = GetHTMLDefault8BitEncoding();
  SetHTMLDefault8BitEncoding(kEncodingUTF8);
  int32_t len = 0;
  EncodedStr e =
      ChangeTextEncoding(text.data(), 0, static_cast<int32_t>(text.size()), kEncodingHTML, kEncodingUTF8, &len);
  SetHTMLDefault8BitEncoding(previous);
  if (!e) return;  // out of memory: the text stays as the parser gave it
  text.assign(e, e + (len > 0 ? len : 0));
  DisposeEncodedStr(e);
}

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  Builder xmlStack;
  size_t xmlStackSize = 0;
  uint8_t gNoTextWhenChild = 0;
  XMLBudget gBudget = kXMLBudgetDefaut;
  uint32_t gPasHorloge = 0;
  std::vector<XMLElt*> gResults;
  std::vector<const XMLElt*> gWalk;
  // The tree of the last parent asked about: readers ask of the children of
  // one element after another, and the walk to the root is then skipped.
  // Forgotten whenever a tree is freed, so no address is ever taken for
  // another tree's.
  const XMLElt* parentVu = nullptr;
  XMLTreeStore* storeVu = nullptr;
  // Texts read by the general parser; whether the direct reader comes first.
  uint32_t lecturesGenerales = 0;
  bool lectureDirecte = true;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Out of memory while building: the parse stops and the tree is dropped.
void BuildFailed() {
  auto& etatU = etatUnite();
  if (!etatU.xmlStack.failed) Printf("GrowPtr error: no memory for the element tree\n");
  if (!etatU.xmlStack.reason) etatU.xmlStack.reason = "out of memory building the element tree";
  etatU.xmlStack.failed = true;
  if (etatU.xmlStack.parser) XML_StopParser(etatU.xmlStack.parser, XML_FALSE);
}

// A budget of the request is used up: the parse stops with that reason.
void BudgetFailed(const char* reason) {
  auto& etatU = etatUnite();
  if (!etatU.xmlStack.reason) etatU.xmlStack.reason = reason;
  BuildFailed();
}

size_t TreeBytes() {
  auto& etatU = etatUnite();
  const XMLTreeStore* store = etatU.xmlStack.root->store;
  return store->arena.Total() + store->flat.size() * kSurcoutElement + etatU.xmlStack.openText;
}

// The tree's memory, and now and then the request's clock (`pas`: the steps
// of the work just done).
bool WithinBudget(size_t pas = 1) {
  auto& etatU = etatUnite();
  if (TreeBytes() > etatU.xmlStack.memoryLimit) {
    BudgetFailed("the element tree is over its memory budget");
    return false;
  }
  etatU.gPasHorloge += uint32_t(std::min<size_t>(pas, kPasHorloge));
  if (etatU.gPasHorloge >= kPasHorloge) {
    etatU.gPasHorloge = 0;
    if (DelaiRequeteDepasse()) {
      BudgetFailed(kRaisonHorsDelai);
      return false;
    }
  }
  return true;
}

// Parser callbacks run inside the C parser: nothing may unwind through it.
template <typename F>
void Guarded(F&& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    BuildFailed();
  }
}

bool IsBlankByte(char c) {
  // Blank means a control character or space; bytes of multi-byte UTF-8
  // characters are text.
  return static_cast<unsigned char>(c) <= 32;
}

bool IsBlankRun(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!IsBlankByte(s[i])) return false;
  return true;
}

void PushElt(XMLElt* elt) {
  auto& etatU = etatUnite();
  if (etatU.xmlStackSize == etatU.xmlStack.frames.size()) etatU.xmlStack.frames.emplace_back();
  BuildFrame& f = etatU.xmlStack.frames[etatU.xmlStackSize++];
  f.elt = elt;
  f.children.clear();
  f.text.clear();
  f.hasText = false;
}

// Line ends become a single CR each: CR LF, LF CR, lone CR and lone LF.
size_t FoldLineEnds(char* s, size_t n) {
  size_t w = 0;
  char prev = 0;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if ((c == '\n' && prev == '\r') || (c == '\r' && prev == '\n')) {
      // second byte of a pair: dropped
    } else if (c == '\n' || c == '\r') {
      s[w++] = '\r';
    } else {
      s[w++] = c;
    }
    prev = c;
  }
  return w;
}

// Closes the frame on top of the stack: the element's text and children are
// committed to the tree, exactly sized.
void FinishTopFrame() {
  auto& etatU = etatUnite();
  BuildFrame& f = etatU.xmlStack.frames[etatU.xmlStackSize - 1];
  XMLElt* elt = f.elt;
  Arena& arena = etatU.xmlStack.root->store->arena;
  etatU.xmlStack.openText -= std::min(etatU.xmlStack.openText, f.text.size());
  if (f.hasText) {
    std::vector<char>& t = f.text;
    if (!t.empty()) XMLDecodeTextReferences(t);
    size_t n = t.empty() ? 0 : FoldLineEnds(t.data(), t.size());
    elt->text = arena.Copy(t.data(), n);
    if (!elt->text) BuildFailed();
  }
  if (!f.children.empty()) {
    size_t n = f.children.size();
    auto** c = static_cast<XMLElt**>(arena.Alloc(n * sizeof(XMLElt*)));
    if (c) {
      std::memcpy(c, f.children.data(), n * sizeof(XMLElt*));
      elt->children = c;
      elt->nbChildren = static_cast<int32_t>(n);
    } else {
      BuildFailed();
    }
  }
  etatU.xmlStackSize--;
}

// ---------------------------------------------------------------------------
// Parser callbacks

void XMLStartBody(void*, const XML_Char* name, const XML_Char** atts) {
  auto& etatU = etatUnite();
  XMLRootElt* root = etatU.xmlStack.root;
  XMLTreeStore* store = root->store;
  if (etatU.xmlStack.failed || !WithinBudget()) return;
  if (store->flat.size() >= static_cast<size_t>(etatU.gBudget.eltsMax)) {
    BudgetFailed("the document has more elements than a score may have");
    return;
  }
  // The root record's frame is on the stack too: depth counts the elements.
  if (etatU.xmlStackSize > static_cast<size_t>(etatU.gBudget.profondeurMax)) {
    BudgetFailed("the document's elements are nested deeper than a score may be");
    return;
  }
  auto* elt = static_cast<XMLElt*>(store->arena.Alloc(sizeof(XMLElt)));
  BuildFrame& parent = etatU.xmlStack.frames[etatU.xmlStackSize - 1];
  // The entry that guessed this name: the previous sibling's, or the
  // parent's when this is the first child. Renamed copies ('*', never a
  // name the parser passes) carry no entry.
  NameEntry** devine = nullptr;
  if (!parent.children.empty()) {
    const char* avant = parent.children.back()->name;
    if (avant[0] && avant[0] != '*') devine = &XMLTreeStore::EntryOf(avant)->suivant;
  } else if (parent.elt->name && parent.elt->name[0] != '*') {
    devine = &XMLTreeStore::EntryOf(parent.elt->name)->premierEnfant;
  }
  NameEntry* entry = devine && *devine && std::strcmp((*devine)->name, name) == 0 ? *devine : store->Intern(name);
  if (devine) *devine = entry;
  if (!elt || !entry) {
    BuildFailed();
    return;
  }
  std::memset(elt, 0, sizeof(XMLElt));
  elt->index = static_cast<uint32_t>(store->flat.size());
  elt->name = entry->name;
  store->flat.push_back(elt);
  entry->compte++;

  int n = 0;
  while (atts[2 * n]) n++;
  if (n > 0) {
    auto* a = static_cast<XMLAttr*>(store->arena.Alloc(n * sizeof(XMLAttr)));
    if (!a) {
      BuildFailed();
      return;
    }
    for (int i = 0; i < n; i++) {
      NameEntry* an = store->Intern(atts[2 * i]);
      a[i].name = an ? an->name : nullptr;
      a[i].value = store->arena.Copy(atts[2 * i + 1], std::strlen(atts[2 * i + 1]));
      if (!a[i].name || !a[i].value) {
        BuildFailed();
        return;
      }
    }
    elt->attributes = a;
    elt->nbAttributes = n;
  }

  elt->parent = parent.elt;
  parent.children.push_back(elt);
  if (etatU.gNoTextWhenChild && parent.hasText && IsBlankRun(parent.text.data(), parent.text.size())) {
    etatU.xmlStack.openText -= std::min(etatU.xmlStack.openText, parent.text.size());
    parent.text.clear();
    parent.hasText = false;
  }
  PushElt(elt);
}

void XMLEndBody(void*, const XML_Char* name) {
  auto& etatU = etatUnite();
  if (etatU.xmlStack.failed || etatU.xmlStackSize <= 1) return;
  XMLElt* elt = etatU.xmlStack.frames[etatU.xmlStackSize - 1].elt;
  if (elt->name != name && std::strcmp(elt->name, name) != 0) {
    // An element left open by broken private content: renamed so that no
    // request finds it. Its name is shared with others, so it gets a copy.
    char* copy = etatU.xmlStack.root->store->arena.Copy(elt->name, std::strlen(elt->name));
    if (copy) {
      if (copy[0]) copy[0] = '*';
      elt->name = copy;
    }
  }
  FinishTopFrame();
}

void XMLTextBody(void*, const XML_Char* s, int len) {
  auto& etatU = etatUnite();
  if (etatU.xmlStack.failed || len <= 0 || etatU.xmlStackSize == 0) return;
  BuildFrame& f = etatU.xmlStack.frames[etatU.xmlStackSize - 1];
  if (etatU.gNoTextWhenChild && !f.children.empty() && IsBlankRun(s, static_cast<size_t>(len))) return;
  etatU.xmlStack.openText += static_cast<size_t>(len);
  if (!WithinBudget(1 + static_cast<size_t>(len) / kOctetsParPas)) return;
  f.text.insert(f.text.end(), s, s + len);
  f.hasText = true;
}

void XMLStart(void* u, const XML_Char* name, const XML_Char** atts) {
  Guarded([&] { XMLStartBody(u, name, atts); });
}
void XMLEnd(void* u, const XML_Char* name) {
  Guarded([&] { XMLEndBody(u, name); });
}
void XMLText(void* u, const XML_Char* s, int len) {
  Guarded([&] { XMLTextBody(u, s, len); });
}

void XMLProcessInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
  auto& etatU = etatUnite();
  if (etatU.xmlStack.failed || std::strcmp(target, "Tamrel") != 0) return;
  XML_Parser p = XML_ParserCreate(nullptr);
  if (!p) return;
  XML_SetUserData(p, userData);
  XML_SetStartElementHandler(p, XMLStart);
  XML_SetEndElementHandler(p, XMLEnd);
  XML_SetCharacterDataHandler(p, XMLText);
  size_t depth = etatU.xmlStackSize;
  size_t len = std::strlen(data);
  XML_Parser outer = etatU.xmlStack.parser;
  etatU.xmlStack.parser = p;
  if (len > 0x7fffffff || XML_Parse(p, data, static_cast<int>(len), 1) == XML_STATUS_ERROR) {
    if (!etatU.xmlStack.failed)
      Collapse("%s at line %d in private tag", XML_ErrorString(XML_GetErrorCode(p)),
               static_cast<int>(XML_GetCurrentLineNumber(p)));
  }
  etatU.xmlStack.parser = outer;
  XML_ParserFree(p);
  // Broken content may leave elements open; they are closed here so that the
  // main document's end tags close its own elements.
  Guarded([&] {
    while (etatU.xmlStackSize > depth) FinishTopFrame();
  });
  if (etatU.xmlStack.failed) BuildFailed();
}

// A score written measure by measure (each measure holding a piece of every
// part) is turned part by part, as every reader of the tree asks for it: one
// part per id, in the order the ids first come, holding a measure for each
// measure that held a piece of it (the measure's attributes, the piece's
// children). The pieces' and measures' own elements leave the tree; the
// elements are numbered again in document order. Few elements are added (a
// part per id), and the tree's budgets are checked again after.
void PartiesParMesures(XMLRootElt* root) {
  auto& etatU = etatUnite();
  XMLTreeStore* store = root->store;
  XMLElt* score = nullptr;
  for (int32_t i = 0; i < root->head.nbChildren && !score; i++)
    if (!std::strcmp(root->head.children[i]->name, "score-timewise")) score = root->head.children[i];
  if (!score) return;
  NameEntry* nomScore = store->Intern("score-partwise");
  NameEntry* nomPart = store->Intern("part");
  NameEntry* nomMesure = store->Intern("measure");
  if (!nomScore || !nomPart || !nomMesure) return BuildFailed();

  // The parts by id, first come first.
  struct Partie {
    const XMLElt* premiere;  // gives the part its attributes
    int32_t nbMesures;
    XMLElt* elt;
  };
  std::vector<Partie> parties;
  std::unordered_map<std::string_view, size_t> rangs;
  int32_t autres = 0;
  const auto idDe = [](const XMLElt* e) {
    const char* id = XMLGetAttributeValue(e, "id");
    return std::string_view(id ? id : "");
  };
  for (int32_t i = 0; i < score->nbChildren; i++) {
    const XMLElt* m = score->children[i];
    if (m->name != nomMesure->name) {
      autres++;
      continue;
    }
    for (int32_t j = 0; j < m->nbChildren; j++) {
      const XMLElt* p = m->children[j];
      if (p->name != nomPart->name) continue;
      auto [it, nouveau] = rangs.try_emplace(idDe(p), parties.size());
      if (nouveau) parties.push_back({p, 0, nullptr});
      parties[it->second].nbMesures++;
    }
  }

  Arena& arena = store->arena;
  const auto nouvelElt = [&](const char* nom, const XMLElt* attributsDe, XMLElt* parent) {
    auto* e = static_cast<XMLElt*>(arena.Alloc(sizeof(XMLElt)));
    if (!e) return e;
    std::memset(e, 0, sizeof(XMLElt));
    e->name = const_cast<char*>(nom);
    e->attributes = attributsDe->attributes;
    e->nbAttributes = attributsDe->nbAttributes;
    e->parent = parent;
    return e;
  };
  for (Partie& p : parties) {
    p.elt = nouvelElt(nomPart->name, p.premiere, score);
    auto** c = static_cast<XMLElt**>(arena.Alloc(size_t(p.nbMesures) * sizeof(XMLElt*)));
    if (!p.elt || !c) return BuildFailed();
    p.elt->children = c;
  }
  auto** enfants = static_cast<XMLElt**>(arena.Alloc((size_t(autres) + parties.size()) * sizeof(XMLElt*)));
  if (!enfants && autres + parties.size() > 0) return BuildFailed();
  int32_t n = 0;
  for (int32_t i = 0; i < score->nbChildren; i++) {
    XMLElt* m = score->children[i];
    if (m->name != nomMesure->name) {
      enfants[n++] = m;
      continue;
    }
    for (int32_t j = 0; j < m->nbChildren; j++) {
      const XMLElt* piece = m->children[j];
      if (piece->name != nomPart->name) continue;
      Partie& p = parties[rangs.find(idDe(piece))->second];
      XMLElt* mesure = nouvelElt(nomMesure->name, m, p.elt);
      if (!mesure) return BuildFailed();
      mesure->children = piece->children;
      mesure->nbChildren = piece->nbChildren;
      for (int32_t k = 0; k < mesure->nbChildren; k++) mesure->children[k]->parent = mesure;
      p.elt->children[p.elt->nbChildren++] = mesure;
    }
  }
  for (Partie& p : parties) enfants[n++] = p.elt;
  score->children = enfants;
  score->nbChildren = n;
  score->name = nomScore->name;

  // Document order again, counted by name for the lists.
  for (NameEntry* e : store->entries) e->compte = 0;
  store->flat.clear();
  std::vector<XMLElt*> pile;
  for (int32_t i = root->head.nbChildren - 1; i >= 0; i--) pile.push_back(root->head.children[i]);
  while (!pile.empty()) {
    XMLElt* e = pile.back();
    pile.pop_back();
    e->index = static_cast<uint32_t>(store->flat.size());
    store->flat.push_back(e);
    if (e->name[0] && e->name[0] != '*') XMLTreeStore::EntryOf(e->name)->compte++;
    for (int32_t i = e->nbChildren - 1; i >= 0; i--) pile.push_back(e->children[i]);
  }
  if (store->flat.size() > static_cast<size_t>(etatU.gBudget.eltsMax))
    BudgetFailed("the document has more elements than a score may have");
  else if (TreeBytes() > etatU.xmlStack.memoryLimit) BudgetFailed("the element tree is over its memory budget");
}

void ResetBuilder() {
  auto& etatU = etatUnite();
  etatU.xmlStack.root = nullptr;
  etatU.xmlStack.parser = nullptr;
  etatU.xmlStack.failed = false;
  etatU.xmlStack.reason = nullptr;
  etatU.xmlStack.openText = 0;
  etatU.xmlStackSize = 0;
  // Open-element buffers may have grown large on a long text: give them back.
  etatU.xmlStack.frames.clear();
  etatU.xmlStack.frames.shrink_to_fit();
}

}  // namespace

// ---------------------------------------------------------------------------
// Building and disposing

namespace {

// The text to parse: a handle's bytes, or an open file (read piece by piece
// by the general parser, whole by the direct reader, and never held beside the
// finished tree).
struct SourceXML {
  const char* bytes = nullptr;
  FILE* file = nullptr;
  size_t size = 0;
};

constexpr int kMorceauFichier = 1 << 20;

void CopieErreur(char* errText, const char* reason) {
  if (errText) std::snprintf(errText, kXMLErrTextSize, "%s", reason);
}

// Feeds the whole text to the parser; false on a parse error, a read error
// or a stop.
bool Alimente(XML_Parser p, const SourceXML& src) {
  auto& etatU = etatUnite();
  if (!src.file) {
    // In pieces too: the parser copies what it is given into its own buffer,
    // which would otherwise grow to a second copy of the whole text.
    for (size_t done = 0;;) {
      const size_t n = std::min(src.size - done, static_cast<size_t>(kMorceauFichier));
      const bool fin = done + n == src.size;
      if (XML_Parse(p, src.bytes + done, static_cast<int>(n), fin) == XML_STATUS_ERROR) return false;
      if (fin) return true;
      done += n;
      if (DelaiRequeteDepasse()) {
        BudgetFailed(kRaisonHorsDelai);
        return false;
      }
    }
  }
  if (std::fseek(src.file, 0, SEEK_SET) != 0) {
    if (!etatU.xmlStack.reason) etatU.xmlStack.reason = "the file could not be read";
    return false;
  }
  for (;;) {
    void* buf = XML_GetBuffer(p, kMorceauFichier);
    if (!buf) {
      BuildFailed();
      return false;
    }
    const size_t n = std::fread(buf, 1, kMorceauFichier, src.file);
    if (n < static_cast<size_t>(kMorceauFichier) && std::ferror(src.file)) {
      if (!etatU.xmlStack.reason) etatU.xmlStack.reason = "the file could not be read";
      return false;
    }
    const bool fin = n < static_cast<size_t>(kMorceauFichier);
    if (XML_ParseBuffer(p, static_cast<int>(n), fin) == XML_STATUS_ERROR) return false;
    if (fin) return true;
    if (DelaiRequeteDepasse()) {
      BudgetFailed(kRaisonHorsDelai);
      return false;
    }
  }
}

// ---------------------------------------------------------------------------
// The direct reader
//
// Nearly every score is UTF-8 text of elements, attributes, comments, a
// document type without its own declarations and the five entities. The
// direct reader reads such a text in one pass, without the general parser's
// hashing of every name, its position tracking and its entity accounting
// (together some two thirds of a large score's parse), and calls the same
// handlers with the same pieces of text: the tree is the same. Whatever else
// it meets (another encoding, a declaration subset, a CDATA section, a
// processing instruction, a name outside ASCII, any error) it hands the
// whole text to the general parser, whose reading and messages stand; it
// accepts nothing that parser would refuse.

enum class LectureDirecte : uint8_t {
  Lue,      // the whole text is in the tree
  Arretee,  // a handler stopped it (memory, a budget): its reason stands
  Rendue,   // for the general parser
};

// Bytes that continue a run of character data at once: printable ASCII but
// '<', '&' and ']', and the tab.
struct TableDonnees {
  bool simple[256] = {};
  constexpr TableDonnees() {
    for (int c = 0x20; c < 0x80; c++) simple[c] = c != '<' && c != '&' && c != ']';
    simple[int('\t')] = true;
  }
};
constexpr TableDonnees kDonnees;

// The ASCII characters of names: 1 those that may start one, 2 the others.
struct TableNoms {
  uint8_t classe[256] = {};
  constexpr TableNoms() {
    for (int c = 0; c < 128; c++) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':') classe[c] = 1;
      else if ((c >= '0' && c <= '9') || c == '-' || c == '.') classe[c] = 2;
    }
  }
};
constexpr TableNoms kNoms;

bool BlancXML(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool DebutNomASCII(char c) { return kNoms.classe[static_cast<unsigned char>(c)] == 1; }
bool SuiteNomASCII(char c) { return kNoms.classe[static_cast<unsigned char>(c)] != 0; }

// The length of the well-formed UTF-8 character of two to four bytes at p, 0
// when it is not one or not a character of the text (a surrogate, U+FFFE,
// U+FFFF).
size_t LongueurUTF8(const unsigned char* p, const unsigned char* fin) {
  const size_t reste = static_cast<size_t>(fin - p);
  const auto suite = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return reste >= 2 && suite(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (reste < 3 || !suite(p[1]) || !suite(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    if (c == 0xED && p[1] > 0x9F) return 0;
    if (c == 0xEF && p[1] == 0xBF && p[2] > 0xBD) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (reste < 4 || !suite(p[1]) || !suite(p[2]) || !suite(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Where the general parser, fed kMorceauFichier bytes at a time, ends the
// piece of a run of character data that starts at `debut` and goes on past
// the end `borne` of its buffer: before a character cut by the buffer's end,
// before a ']' that might open "]]>", else at the end. At `debut` itself it
// waits for the next buffer and gives no piece.
size_t CoupeMorceau(const unsigned char* t, size_t debut, size_t borne) {
  const auto longueur = [](unsigned char c) -> size_t { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; };
  size_t p = debut;
  if (t[p] == ']') {
    if (p + 1 == borne) return debut;
    if (t[p + 1] == ']' && p + 2 == borne) return debut;
    p++;
  } else {
    if (p + longueur(t[p]) > borne) return debut;
    p += longueur(t[p]);
  }
  while (p < borne) {
    if (t[p] == ']') {
      if (borne - p < 2 || (t[p + 1] == ']' && borne - p < 3)) return p;
      p++;
      continue;
    }
    if (p + longueur(t[p]) > borne) return p;
    p += longueur(t[p]);
  }
  return borne;
}

class LecteurDirect {
 public:
  LecteurDirect(const char* texte, size_t taille, XMLRootElt* racine)
      : debut_(texte),
        p_(texte),
        fin_(texte + taille),
        marque_(texte),
        racine_(racine),
        arrete_(etatUnite().xmlStack.failed) {}

  LectureDirecte Lis() {
    if (fin_ - p_ >= 3 && Octet(0) == 0xEF && Octet(1) == 0xBB && Octet(2) == 0xBF) p_ += 3;
    if (Suit("<?xml") && !Declaration()) return LectureDirecte::Rendue;
    // Before the root: blanks, comments and one document type.
    bool doctype = false;
    for (;;) {
      SauteBlancs();
      if (Suit("<!--")) {
        if (!Commentaire()) return Echec();
      } else if (!doctype && Suit("<!DOCTYPE")) {
        if (!Doctype()) return LectureDirecte::Rendue;
        doctype = true;
      } else {
        break;
      }
    }
    if (fin_ - p_ < 2 || *p_ != '<' || !DebutNomASCII(p_[1])) return LectureDirecte::Rendue;
    const LectureDirecte contenu = Contenu();
    if (contenu != LectureDirecte::Lue) return contenu;
    // After it: blanks and comments.
    for (;;) {
      SauteBlancs();
      if (p_ == fin_) return LectureDirecte::Lue;
      if (!Suit("<!--") || !Commentaire()) return Echec();
    }
  }

 private:
  unsigned char Octet(size_t i) const { return static_cast<unsigned char>(p_[i]); }
  bool Suit(const char* s) const {
    const size_t n = std::strlen(s);
    return static_cast<size_t>(fin_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  bool Lit(const char* s) {
    if (!Suit(s)) return false;
    p_ += std::strlen(s);
    return true;
  }
  void SauteBlancs() {
    while (p_ < fin_ && BlancXML(*p_)) p_++;
  }
  bool Arrete() const { return arrete_; }
  // A reading that cannot go on: stopped when a handler or the clock stopped
  // it, else for the general parser.
  LectureDirecte Echec() const { return Arrete() ? LectureDirecte::Arretee : LectureDirecte::Rendue; }

  // The request's clock, read at most once per kOctetsEntreHorloges bytes of
  // a long run the handlers do not see; false when it ran out (the reading
  // then stops with that reason).
  bool Horloge() {
    if (p_ < marque_) return true;
    marque_ = static_cast<size_t>(fin_ - p_) > kOctetsEntreHorloges ? p_ + kOctetsEntreHorloges : fin_;
    if (!DelaiRequeteDepasse()) return true;
    BudgetFailed(kRaisonHorsDelai);
    return false;
  }
  // The end of the next stretch of a run: the clock is read between them.
  const char* Etape() const {
    return static_cast<size_t>(fin_ - p_) > kOctetsEntreHorloges ? p_ + kOctetsEntreHorloges : fin_;
  }

  // S? '=' S? and an opening quote, returned.
  char Egal() {
    SauteBlancs();
    if (p_ == fin_ || *p_ != '=') return 0;
    p_++;
    SauteBlancs();
    if (p_ == fin_ || (*p_ != '"' && *p_ != '\'')) return 0;
    return *p_++;
  }

  // The declaration of version 1.0 in UTF-8 (said or not), standalone or not.
  bool Declaration() {
    p_ += 5;
    const char* avant = p_;
    SauteBlancs();
    if (p_ == avant || !Lit("version")) return false;
    char q = Egal();
    if (!q || !Lit("1.0") || p_ == fin_ || *p_++ != q) return false;
    avant = p_;
    SauteBlancs();
    if (p_ > avant && Lit("encoding")) {
      q = Egal();
      if (!q || fin_ - p_ < 6 || (p_[0] | 0x20) != 'u' || (p_[1] | 0x20) != 't' || (p_[2] | 0x20) != 'f' ||
          p_[3] != '-' || p_[4] != '8' || p_[5] != q)
        return false;
      p_ += 6;
      avant = p_;
      SauteBlancs();
    }
    if (p_ > avant && Lit("standalone")) {
      q = Egal();
      if (!q || !(Lit("yes") || Lit("no")) || p_ == fin_ || *p_++ != q) return false;
      SauteBlancs();
    }
    return Lit("?>");
  }

  // A name of ASCII letters, digits and . - _ :
  bool Nom() {
    if (p_ == fin_ || !DebutNomASCII(*p_)) return false;
    while (++p_ < fin_ && SuiteNomASCII(*p_)) {
    }
    return p_ < fin_;
  }

  // A quoted literal of printable ASCII; a public identifier's own characters.
  bool Litteral(bool publicId) {
    if (p_ == fin_ || (*p_ != '"' && *p_ != '\'')) return false;
    const char q = *p_++;
    for (; p_ < fin_ && *p_ != q; p_++) {
      const char c = *p_;
      if (publicId) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        (c != 0 && std::strchr(" \r\n-'()+,./:=?;!*#@$_%", c));
        if (!ok) return false;
      } else if (c < 0x20 || c > 0x7E) {
        return false;
      }
    }
    return p_++ < fin_;
  }

  // <!DOCTYPE name, an external identifier or none, and no subset of its own.
  bool Doctype() {
    p_ += 9;
    const char* avant = p_;
    SauteBlancs();
    if (p_ == avant || !Nom()) return false;
    avant = p_;
    SauteBlancs();
    if (p_ > avant && (Suit("SYSTEM") || Suit("PUBLIC"))) {
      const bool publicId = *p_ == 'P';
      p_ += 6;
      avant = p_;
      SauteBlancs();
      if (p_ == avant) return false;
      if (publicId) {
        if (!Litteral(true)) return false;
        avant = p_;
        SauteBlancs();
        if (p_ == avant) return false;
      }
      if (!Litteral(false)) return false;
      SauteBlancs();
    }
    return Lit(">");
  }

  // <!-- ... --> without "--" inside.
  bool Commentaire() {
    p_ += 4;
    while (p_ < fin_) {
      if (!Horloge()) return false;
      const unsigned char c = Octet(0);
      if (c == '-' && fin_ - p_ >= 2 && p_[1] == '-') {
        if (fin_ - p_ < 3 || p_[2] != '>') return false;
        p_ += 3;
        return true;
      }
      if (c >= 0x80) {
        const size_t n = LongueurUTF8(reinterpret_cast<const unsigned char*>(p_), Fin());
        if (!n) return false;
        p_ += n;
      } else if (c < 0x20 && !BlancXML(char(c))) {
        return false;
      } else {
        p_++;
      }
    }
    return false;
  }

  const unsigned char* Fin() const { return reinterpret_cast<const unsigned char*>(fin_); }

  // A reference at p_ ('&'): its character's UTF-8 bytes into out.
  bool Reference(char out[4], size_t* n) {
    const char* s = p_ + 1;
    if (s < fin_ && *s == '#') {
      uint32_t v = 0;
      const bool hexa = ++s < fin_ && *s == 'x';
      if (hexa) s++;
      const char* chiffres = s;
      for (; s < fin_ && *s != ';'; s++) {
        int d;
        const char c = *s;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hexa && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hexa && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * (hexa ? 16 : 10) + uint32_t(d);
        if (v >= 0x110000) return false;
      }
      if (s == chiffres || s == fin_) return false;
      const bool caractere = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                             (v >= 0xE000 && v <= 0xFFFD) || v >= 0x10000;
      if (!caractere) return false;
      if (v < 0x80) {
        out[0] = char(v);
        *n = 1;
      } else if (v < 0x800) {
        out[0] = char(0xC0 | (v >> 6));
        out[1] = char(0x80 | (v & 0x3F));
        *n = 2;
      } else if (v < 0x10000) {
        out[0] = char(0xE0 | (v >> 12));
        out[1] = char(0x80 | ((v >> 6) & 0x3F));
        out[2] = char(0x80 | (v & 0x3F));
        *n = 3;
      } else {
        out[0] = char(0xF0 | (v >> 18));
        out[1] = char(0x80 | ((v >> 12) & 0x3F));
        out[2] = char(0x80 | ((v >> 6) & 0x3F));
        out[3] = char(0x80 | (v & 0x3F));
        *n = 4;
      }
      p_ = s + 1;
      return true;
    }
    static constexpr struct {
      const char* nom;
      char c;
    } kEntites[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& e : kEntites) {
      const size_t l = std::strlen(e.nom);
      if (static_cast<size_t>(fin_ - s) >= l && std::memcmp(s, e.nom, l) == 0) {
        out[0] = e.c;
        *n = 1;
        p_ = s + l;
        return true;
      }
    }
    return false;
  }

  // A piece of character data to the handler, cut where the general parser
  // cuts it at the ends of its buffers (the handler drops blank pieces of an
  // element with children, so the pieces matter).
  bool Donnees(const char* s, const char* e) {
    const auto* t = reinterpret_cast<const unsigned char*>(debut_);
    size_t a = static_cast<size_t>(s - debut_);
    const size_t b = static_cast<size_t>(e - debut_);
    for (size_t borne = (a / kMorceauFichier + 1) * kMorceauFichier; borne < b; borne += kMorceauFichier) {
      const size_t coupe = CoupeMorceau(t, a, borne);
      if (coupe > a) {
        if (!Texte(debut_ + a, coupe - a)) return false;
        a = coupe;
      }
    }
    return Texte(debut_ + a, b - a);
  }
  bool Texte(const char* s, size_t n) {
    XMLText(racine_, s, static_cast<int>(n));
    return !Arrete();
  }

  // A start tag at p_; *vide when it closes itself.
  LectureDirecte Ouvrante(bool* vide) {
    p_++;
    const char* nom = p_;
    if (!Nom()) return LectureDirecte::Rendue;
    tampon_.assign(nom, p_);
    tampon_.push_back(0);
    debuts_.clear();
    for (;;) {
      const char* avant = p_;
      SauteBlancs();
      if (p_ == fin_) return LectureDirecte::Rendue;
      if (*p_ == '>') {
        p_++;
        *vide = false;
        break;
      }
      if (*p_ == '/') {
        if (fin_ - p_ < 2 || p_[1] != '>') return LectureDirecte::Rendue;
        p_ += 2;
        *vide = true;
        break;
      }
      // An attribute: after a blank, named once.
      const char* nomAttr = p_;
      if (p_ == avant || !Nom()) return LectureDirecte::Rendue;
      const size_t longueur = static_cast<size_t>(p_ - nomAttr);
      for (size_t i = 0; i < debuts_.size(); i += 2)
        if (std::strlen(tampon_.data() + debuts_[i]) == longueur &&
            std::memcmp(tampon_.data() + debuts_[i], nomAttr, longueur) == 0)
          return LectureDirecte::Rendue;
      debuts_.push_back(tampon_.size());
      tampon_.insert(tampon_.end(), nomAttr, p_);
      tampon_.push_back(0);
      const char q = Egal();
      if (!q) return LectureDirecte::Rendue;
      debuts_.push_back(tampon_.size());
      // The value: blanks and line ends one space each, references decoded.
      for (;;) {
        const char* s = p_;
        const char* etape = Etape();
        while (p_ < etape && kDonnees.simple[Octet(0)] && *p_ != q && *p_ != '\t') p_++;
        tampon_.insert(tampon_.end(), s, p_);
        if (p_ == fin_) return LectureDirecte::Rendue;
        if (p_ == etape) {
          if (!Horloge()) return LectureDirecte::Arretee;
          continue;
        }
        const unsigned char c = Octet(0);
        if (c == static_cast<unsigned char>(q)) {
          p_++;
          break;
        }
        if (c == '\t' || c == '\n') {
          tampon_.push_back(' ');
          p_++;
        } else if (c == '\r') {
          tampon_.push_back(' ');
          p_ += fin_ - p_ >= 2 && p_[1] == '\n' ? 2 : 1;
        } else if (c == '&') {
          char r[4];
          size_t n;
          if (!Reference(r, &n)) return LectureDirecte::Rendue;
          tampon_.insert(tampon_.end(), r, r + n);
        } else if (c == ']') {
          if (fin_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') return LectureDirecte::Rendue;
          tampon_.push_back(']');
          p_++;
        } else if (c >= 0x80) {
          const size_t n = LongueurUTF8(reinterpret_cast<const unsigned char*>(p_), Fin());
          if (!n) return LectureDirecte::Rendue;
          tampon_.insert(tampon_.end(), p_, p_ + n);
          p_ += n;
        } else {
          return LectureDirecte::Rendue;  // '<' or a control character
        }
      }
      tampon_.push_back(0);
    }
    atts_.clear();
    for (size_t d : debuts_) atts_.push_back(tampon_.data() + d);
    atts_.push_back(nullptr);
    XMLStart(racine_, tampon_.data(), atts_.data());
    return Arrete() ? LectureDirecte::Arretee : LectureDirecte::Lue;
  }

  // An end tag at p_ ("</"), which must close the open element.
  LectureDirecte Fermante() {
    auto& etatU = etatUnite();
    p_ += 2;
    const char* nom = p_;
    if (!Nom()) return LectureDirecte::Rendue;
    const size_t longueur = static_cast<size_t>(p_ - nom);
    SauteBlancs();
    if (p_ == fin_ || *p_ != '>') return LectureDirecte::Rendue;
    p_++;
    const char* ouvert = etatU.xmlStack.frames[etatU.xmlStackSize - 1].elt->name;
    if (std::strncmp(ouvert, nom, longueur) != 0 || ouvert[longueur] != 0) return LectureDirecte::Rendue;
    XMLEnd(racine_, ouvert);
    return Arrete() ? LectureDirecte::Arretee : LectureDirecte::Lue;
  }

  // The root element, from its start tag to its end tag.
  LectureDirecte Contenu() {
    size_t profondeur = 0;
    for (;;) {
      const char* s = p_;
      for (const char* etape = Etape();; etape = Etape()) {
        while (p_ < etape) {
          const unsigned char c = Octet(0);
          if (kDonnees.simple[c]) {
            p_++;
          } else if (c >= 0x80) {
            const size_t n = LongueurUTF8(reinterpret_cast<const unsigned char*>(p_), Fin());
            if (!n) return LectureDirecte::Rendue;
            p_ += n;
          } else if (c == ']') {
            if (fin_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') return LectureDirecte::Rendue;
            p_++;
          } else {
            break;
          }
        }
        // A run longer than a stretch: the clock, then on.
        if (p_ < etape || p_ == fin_) break;
        if (!Horloge()) return LectureDirecte::Arretee;
      }
      if (p_ > s && !Donnees(s, p_)) return LectureDirecte::Arretee;
      if (p_ == fin_) return LectureDirecte::Rendue;
      const char c = *p_;
      if (c == '\n' || c == '\r') {
        p_ += c == '\r' && fin_ - p_ >= 2 && p_[1] == '\n' ? 2 : 1;
        if (!Texte("\n", 1)) return LectureDirecte::Arretee;
      } else if (c == '&') {
        char r[4];
        size_t n;
        if (!Reference(r, &n)) return LectureDirecte::Rendue;
        if (!Texte(r, n)) return LectureDirecte::Arretee;
      } else if (c == '<' && fin_ - p_ >= 2 && p_[1] == '/') {
        const LectureDirecte l = Fermante();
        if (l != LectureDirecte::Lue) return l;
        if (--profondeur == 0) return LectureDirecte::Lue;
      } else if (c == '<' && Suit("<!--")) {
        if (!Commentaire()) return Echec();
      } else if (c == '<') {
        bool vide = false;
        const LectureDirecte l = Ouvrante(&vide);
        if (l != LectureDirecte::Lue) return l;
        if (vide) {
          XMLEnd(racine_, etatUnite().xmlStack.frames[etatUnite().xmlStackSize - 1].elt->name);
          if (Arrete()) return LectureDirecte::Arretee;
          if (profondeur == 0) return LectureDirecte::Lue;
        } else {
          profondeur++;
        }
      } else {
        return LectureDirecte::Rendue;  // a control character
      }
    }
  }

  const char* debut_;
  const char* p_;
  const char* fin_;
  const char* marque_;  // where the clock is read next
  XMLRootElt* racine_;
  const bool& arrete_;          // a handler stopped the reading
  std::vector<char> tampon_;    // the open tag's name and attributes, each ended by 0
  std::vector<size_t> debuts_;  // where each attribute's name and value start in it
  std::vector<const char*> atts_;
};

// The whole text through the direct reader: a file is read whole first (it
// is held only while its tree is made).
LectureDirecte LisDirectement(const SourceXML& src, XMLRootElt* root) {
  if (src.bytes) return LecteurDirect(src.bytes, src.size, root).Lis();
  std::unique_ptr<char[]> texte(new (std::nothrow) char[src.size ? src.size : 1]);
  if (!texte || std::fseek(src.file, 0, SEEK_SET) != 0) return LectureDirecte::Rendue;
  // In pieces, on the request's clock: a large file takes a while to read.
  for (size_t lu = 0; lu < src.size;) {
    if (DelaiRequeteDepasse()) {
      BudgetFailed(kRaisonHorsDelai);
      return LectureDirecte::Arretee;
    }
    const size_t n = std::min(src.size - lu, static_cast<size_t>(4 * kMorceauFichier));
    if (std::fread(texte.get() + lu, 1, n, src.file) != n) return LectureDirecte::Rendue;
    lu += n;
  }
  return LecteurDirect(texte.get(), src.size, root).Lis();
}

// One parse of the whole text into a new tree, by the direct reader when
// `rendue` is given (set when it hands the text over, and then no tree), else
// by the general parser.
XMLRootElt* ParseUne(const SourceXML& src, const char* encoding, char* errText, XML_Error* code, bool* rendue) {
  auto& etatU = etatUnite();
  *code = XML_ERROR_NONE;
  ResetBuilder();
  const size_t multiple = src.size > etatU.gBudget.arbreMax / etatU.gBudget.multiple
                              ? etatU.gBudget.arbreMax
                              : src.size * etatU.gBudget.multiple;
  etatU.xmlStack.memoryLimit = std::min(etatU.gBudget.arbreMax, std::max(etatU.gBudget.arbrePlancher, multiple));
  auto* root = static_cast<XMLRootElt*>(std::calloc(1, sizeof(XMLRootElt)));
  if (!root) {
    CopieErreur(errText, "out of memory building the element tree");
    return nullptr;
  }
  try {
    root->store = new XMLTreeStore;
  } catch (const std::bad_alloc&) {
    root->store = nullptr;
  }
  etatU.xmlStack.root = root;
  if (root->store) {
    Guarded([&] {
      // Room for an element every 12 bytes: a score writes one every 30 or
      // so, a file of bare notes one every 14. Room never touched costs
      // address space only, where each doubling copied the list into fresh
      // pages.
      const size_t place = std::min(src.size / 12, static_cast<size_t>(std::max(etatU.gBudget.eltsMax, 0)));
      root->store->flat.reserve(place + 16);
      PushElt(&root->head);
    });
  }

  bool ok = false;
  if (rendue) {
    const LectureDirecte lecture =
        root->store && !etatU.xmlStack.failed ? LisDirectement(src, root) : LectureDirecte::Arretee;
    if (lecture == LectureDirecte::Rendue) {
      *rendue = true;
      ResetBuilder();
      XMLBrowserDispose(root);
      return nullptr;
    }
    ok = lecture == LectureDirecte::Lue;
    if (!ok)
      CopieErreur(errText, etatU.xmlStack.reason ? etatU.xmlStack.reason : "out of memory building the element tree");
  }
  XML_Parser p = !rendue && root->store && !etatU.xmlStack.failed ? XML_ParserCreate(encoding) : nullptr;
  if (p) {
    etatU.lecturesGenerales++;
    etatU.xmlStack.parser = p;
    XML_SetUserData(p, root);
    XML_SetStartElementHandler(p, XMLStart);
    XML_SetEndElementHandler(p, XMLEnd);
    XML_SetCharacterDataHandler(p, XMLText);
    XML_SetProcessingInstructionHandler(p, XMLProcessInstruction);
    ok = Alimente(p, src);
    if (!ok && etatU.xmlStack.reason) {
      CopieErreur(errText, etatU.xmlStack.reason);
    } else if (!ok && errText) {
      *code = XML_GetErrorCode(p);
      std::snprintf(errText, kXMLErrTextSize, "%s at line %d", XML_ErrorString(*code),
                    static_cast<int>(XML_GetCurrentLineNumber(p)));
    }
    XML_ParserFree(p);
  } else if (!rendue) {
    CopieErreur(errText, "out of memory building the element tree");
  }
  if (ok && !etatU.xmlStack.failed) {
    Guarded([&] {
      while (etatU.xmlStackSize > 0) FinishTopFrame();
      if (!etatU.xmlStack.failed) PartiesParMesures(root);
      if (!etatU.xmlStack.failed) root->store->ListeParNom();
    });
    ok = !etatU.xmlStack.failed;
    if (!ok)
      CopieErreur(errText, etatU.xmlStack.reason ? etatU.xmlStack.reason : "out of memory building the element tree");
  } else {
    ok = false;
  }
  ResetBuilder();
  if (!ok) {
    XMLBrowserDispose(root);
    return nullptr;
  }
  // The lists keep their room: fitting them would copy each once more, into
  // memory never touched yet, for a tree that lives one import.
  XMLTreeStore* store = root->store;
  root->nbElts = static_cast<int32_t>(store->flat.size());
  root->elts = store->flat.empty() ? nullptr : store->flat.data();
  return root;
}

// One parse of the whole text into a new tree: by the direct reader when it
// can, else by the general parser. `encoding` overrides the document's own
// declaration when given (the general parser's alone). On failure *code is
// the general parser's error (none when a budget or the memory stopped it).
XMLRootElt* Parse(const SourceXML& src, const char* encoding, char* errText, XML_Error* code) {
  if (!encoding && etatUnite().lectureDirecte) {
    bool rendue = false;
    XMLRootElt* root = ParseUne(src, nullptr, errText, code, &rendue);
    if (!rendue) return root;
  }
  return ParseUne(src, encoding, errText, code, nullptr);
}

}  // namespace

XMLBudget XMLGetBudget() { return etatUnite().gBudget; }

void XMLSetBudget(const XMLBudget& budget) {
  auto& etatU = etatUnite();
  etatU.gBudget = budget;
  if (etatU.gBudget.multiple < 1) etatU.gBudget.multiple = 1;
}

uint32_t XMLLecturesGenerales() { return etatUnite().lecturesGenerales; }

void XMLSetLectureDirecte(bool oui) { etatUnite().lectureDirecte = oui; }

XMLRootElt* BrowseXMLFile(Handle text, FILE* file, char* errText, uint8_t noTextWhenChild) {
  auto& etatU = etatUnite();
  if (errText) errText[0] = 0;
  SourceXML src;
  if (text) {
    src.bytes = *text;
    src.size = static_cast<size_t>(GetHandleSize(text));
  } else if (file) {
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
    if (end < 0) {
      CopieErreur(errText, "the file could not be read");
      return nullptr;
    }
    src.file = file;
    src.size = static_cast<size_t>(end);
  } else {
    return nullptr;
  }
  // Refused before a byte is parsed: its tree could only be larger.
  if (src.size > etatU.gBudget.texteMax) {
    CopieErreur(errText, "the MusicXML text is larger than a score may be");
    return nullptr;
  }

  etatU.gNoTextWhenChild = noTextWhenChild;
  XML_Error code;
  XMLRootElt* root = Parse(src, nullptr, errText, &code);
  if (!root && code == XML_ERROR_INCORRECT_ENCODING) {
    // Some exporters declare UTF-16 and write 8-bit text: read such a file as
    // UTF-8, else as Latin-1, rather than refuse it; the first error stays
    // the one reported when neither reading works.
    for (const char* encoding : {"UTF-8", "ISO-8859-1"}) {
      char autre[kXMLErrTextSize];
      root = Parse(src, encoding, autre, &code);
      if (root) {
        if (errText) errText[0] = 0;
        break;
      }
    }
  }
  return root;
}

void XMLBrowserDispose(XMLRootElt* root) {
  if (!root) return;
  auto& etatU = etatUnite();
  etatU.parentVu = nullptr;
  etatU.storeVu = nullptr;
  delete root->store;
  std::free(root);
}

// ---------------------------------------------------------------------------
// Request matching

namespace {

bool NameEquals(const char* name, const char* s, int32_t n) {
  return std::strncmp(name, s, static_cast<size_t>(n)) == 0 && name[n] == 0;
}

bool ValueEquals(const char* value, const char* s, int32_t n) { return NameEquals(value, s, n); }

bool HasAttr(const XMLAttr* attrs, int32_t count, const char* r, int32_t a, int32_t aEnd, bool withValue, int32_t v,
             int32_t vEnd) {
  for (int32_t i = 0; i < count; i++) {
    if (!NameEquals(attrs[i].name, r + a, aEnd - a)) continue;
    if (!withValue || ValueEquals(attrs[i].value, r + v, vEnd - v)) return true;
  }
  return false;
}

bool TextTest(const char* text, const char* t, int32_t n) {
  if (!text) return false;
  bool leading = n > 0 && t[0] == '*';
  bool trailing = n > 1 && t[n - 1] == '*';
  if (leading) t++, n--;
  if (trailing) n--;
  size_t len = std::strlen(text);
  size_t un = static_cast<size_t>(n);
  if (leading && trailing) return std::string_view(text, len).find(std::string_view(t, un)) != std::string_view::npos;
  if (leading) return len >= un && std::memcmp(text + len - un, t, un) == 0;
  if (trailing) return len >= un && std::memcmp(text, t, un) == 0;
  return len == un && std::memcmp(text, t, un) == 0;
}

int32_t SegmentEnd(const char* r, int32_t s, int32_t end) {
  while (s < end && r[s] != '/') s++;
  return s;
}

// Name and tests of one segment [s, segEnd).
bool MatchSegment(const XMLElt* e, const char* r, int32_t s, int32_t segEnd) {
  if (!e->name) return false;  // the root record is no element
  if (s < segEnd && r[s] == '@') s++;
  bool neg = false;
  if (s < segEnd && r[s] == '!') neg = true, s++;
  int32_t p = s;
  while (p < segEnd && r[p] != '<' && r[p] != '[') p++;
  bool same = NameEquals(e->name, r + s, p - s);
  if (same == neg) return false;
  while (p < segEnd) {
    char open = r[p++];
    bool tneg = false;
    if (p < segEnd && r[p] == '!') tneg = true, p++;
    if (open == '<') {
      int32_t a = p;
      while (p < segEnd && r[p] != '=' && r[p] != '>') p++;
      if (p >= segEnd) return false;
      int32_t aEnd = p, v = 0, vEnd = 0;
      bool withValue = r[p] == '=';
      if (withValue) {
        v = ++p;
        while (p < segEnd && r[p] != '>') p++;
        if (p >= segEnd) return false;
        vEnd = p;
      }
      p++;
      bool has = HasAttr(e->attributes, e->nbAttributes, r, a, aEnd, withValue, v, vEnd) ||
                 HasAttr(e->userAttributes, e->nbUserAttributes, r, a, aEnd, withValue, v, vEnd);
      if (has == tneg) return false;
    } else if (open == '[') {
      int32_t t = p;
      while (p < segEnd && r[p] != ']') p++;
      if (p >= segEnd) return false;
      bool ok = TextTest(e->text, r + t, p - t);
      p++;
      if (ok == tneg) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool IsFirstSegment(const char* r, int32_t reqStart, int32_t s) {
  return s == reqStart || (s == reqStart + 1 && r[reqStart] == '@');
}

// The segments before s, matched against the parent, grandparent and so on.
bool MatchAncestors(const XMLElt* e, const char* r, int32_t reqStart, int32_t s) {
  while (!IsFirstSegment(r, reqStart, s)) {
    int32_t prevEnd = s - 1;
    if (r[prevEnd] == '@') prevEnd--;
    int32_t prevStart = prevEnd;
    while (prevStart > reqStart && r[prevStart - 1] != '/') prevStart--;
    e = e->parent;
    if (!e || !e->name) return false;
    if (!MatchSegment(e, r, prevStart, prevEnd)) return false;
    s = prevStart;
  }
  return true;
}

bool MatchFrom(const XMLElt* e, const char* r, int32_t reqStart, int32_t s, int32_t end);

// The rest of the request after a segment, matched against the children.
bool MatchDescendants(const XMLElt* e, const char* r, int32_t segEnd, int32_t end) {
  if (segEnd >= end) return true;
  int32_t rest = segEnd + 1;
  int32_t q = rest;
  if (q < end && r[q] == '@') q++;
  bool all = q < end && r[q] == '!';
  for (int32_t i = 0; i < e->nbChildren; i++) {
    bool m = MatchFrom(e->children[i], r, rest, rest, end);
    if (all && !m) return false;
    if (!all && m) return true;
  }
  return all;
}

bool MatchFrom(const XMLElt* e, const char* r, int32_t reqStart, int32_t s, int32_t end) {
  int32_t segEnd = SegmentEnd(r, s, end);
  return MatchSegment(e, r, s, segEnd) && MatchAncestors(e, r, reqStart, s) && MatchDescendants(e, r, segEnd, end);
}

// Where the marked segment begins: just after the first '@' that starts a
// segment, else 0.
int32_t MarkedStart(const char* r, int32_t end) {
  for (int32_t i = 0; i < end; i++)
    if (r[i] == '@' && (i == 0 || r[i - 1] == '/')) return i + 1;
  return 0;
}

// The marked segment's plain name, when the request asks for one (no '!').
bool MarkedName(const char* r, int32_t s, int32_t end, std::string_view* name) {
  if (s < end && r[s] == '!') return false;
  int32_t p = s;
  while (p < end && r[p] != '<' && r[p] != '[' && r[p] != '/') p++;
  *name = std::string_view(r + s, static_cast<size_t>(p - s));
  return true;
}

XMLRootElt* RootOf(const XMLElt* e) {
  while (e->parent) e = e->parent;
  // The head is the root record's first member.
  return reinterpret_cast<XMLRootElt*>(const_cast<XMLElt*>(e));
}

XMLTreeStore* StoreOf(XMLElt* e) {
  auto& etatU = etatUnite();
  if (e->parent && e->parent == etatU.parentVu) return etatU.storeVu;
  XMLTreeStore* store = RootOf(e)->store;
  etatU.parentVu = e->parent;
  etatU.storeVu = store;
  return store;
}

XMLElt** TakeResults(int32_t* count) {
  auto& etatU = etatUnite();
  int32_t n = static_cast<int32_t>(etatU.gResults.size());
  if (count) *count = 0;
  if (n == 0) return nullptr;
  auto** a = static_cast<XMLElt**>(std::malloc(etatU.gResults.size() * sizeof(XMLElt*)));
  if (!a) {
    etatU.gResults.clear();
    return nullptr;
  }
  std::memcpy(a, etatU.gResults.data(), etatU.gResults.size() * sizeof(XMLElt*));
  etatU.gResults.clear();
  if (count) *count = n;
  return a;
}

// Depth-first collector: a matching element is taken and its subtree is not
// searched further. Iterative, so deep documents cannot exhaust the C stack.
void RecurseGetElts(const XMLElt* start, const char* r, int32_t marked, int32_t end, const char* wanted) {
  auto& etatU = etatUnite();
  etatU.gWalk.clear();
  etatU.gWalk.push_back(start);
  while (!etatU.gWalk.empty()) {
    const XMLElt* e = etatU.gWalk.back();
    etatU.gWalk.pop_back();
    if ((!wanted || e->name == wanted) && EltMatchComplexRequest(e, r, marked, end)) {
      etatU.gResults.push_back(const_cast<XMLElt*>(e));
      continue;
    }
    for (int32_t i = e->nbChildren - 1; i >= 0; i--) etatU.gWalk.push_back(e->children[i]);
  }
}

// The entry of the interned name a plain marked segment asks for: null when
// any name may match; *none is set when no element of the tree can match.
const NameEntry* WantedName(const XMLRootElt* root, const char* r, int32_t marked, int32_t end, bool* none) {
  *none = false;
  std::string_view name;
  if (!MarkedName(r, marked, end, &name)) return nullptr;
  NameEntry* entry = root->store ? root->store->Find(name) : nullptr;
  if (!entry) *none = true;
  return entry;
}

// The document-order index of the last element of e's subtree: a subtree's
// elements have consecutive indexes, from e's own.
uint32_t LastIndexBelow(const XMLElt* e) {
  while (e->nbChildren > 0) e = e->children[e->nbChildren - 1];
  return e->index;
}

// Subtrees of at most this many elements below their top are walked.
constexpr uint32_t kPetitSousArbre = 128;

// The same results as RecurseGetElts when the marked name is known: only the
// elements of that name inside start's range of indexes are tried, instead of
// every element of the subtree.
void CollectBelowByName(const XMLElt* start, const char* r, int32_t marked, int32_t end, const NameEntry* wanted) {
  auto& etatU = etatUnite();
  if (start->name == wanted->name && EltMatchComplexRequest(start, r, marked, end)) {
    etatU.gResults.push_back(const_cast<XMLElt*>(start));
    return;
  }
  const uint32_t last = LastIndexBelow(start);
  const std::vector<XMLElt*>& elts = wanted->elts;
  auto it = std::upper_bound(elts.begin(), elts.end(), start->index,
                             [](uint32_t index, const XMLElt* e) { return index < e->index; });
  // A match's own subtree is not searched, as in the walk.
  bool taken = false;
  uint32_t takenLast = 0;
  for (; it != elts.end() && (*it)->index <= last; ++it) {
    const XMLElt* e = *it;
    if (taken && e->index <= takenLast) continue;
    if (e->name != wanted->name || !EltMatchComplexRequest(e, r, marked, end)) continue;
    etatU.gResults.push_back(const_cast<XMLElt*>(e));
    taken = true;
    takenLast = LastIndexBelow(e);
  }
}

}  // namespace

bool EltMatchComplexRequest(const XMLElt* elt, const char* request, int32_t segStart, int32_t end) {
  if (!elt || !request) return false;
  return MatchFrom(elt, request, 0, segStart, end);
}

namespace {

// Top-down walk for requests with ancestor segments: from the elements that
// match the segment at s, down through the children that match each next
// segment, to the marked one. Each result has a single chain of ancestors, so
// nothing is found twice.
void CollectDown(const XMLElt* e, const char* r, int32_t s, int32_t marked, int32_t end) {
  int32_t next = SegmentEnd(r, s, end) + 1;
  if (next > end) return;
  if (next + 1 == marked && r[next] == '@') next = marked;
  bool last = next == marked;
  int32_t nextEnd = SegmentEnd(r, next, end);
  for (int32_t i = 0; i < e->nbChildren; i++) {
    const XMLElt* c = e->children[i];
    if (!MatchSegment(c, r, next, nextEnd)) continue;
    if (!last) CollectDown(c, r, next, marked, end);
    else if (MatchDescendants(c, r, nextEnd, end)) etatUnite().gResults.push_back(const_cast<XMLElt*>(c));
  }
}

void GetEltsFromTree(XMLRootElt* root, const char* request);

// Result lists grow on the heap: out of memory gives no result, as for a
// request that matches nothing.
template <typename F>
XMLElt** Collected(int32_t* count, F&& collect) {
  auto& etatU = etatUnite();
  if (count) *count = 0;
  etatU.gResults.clear();
  try {
    collect();
  } catch (const std::bad_alloc&) {
    etatU.gResults.clear();
    etatU.gWalk.clear();
    return nullptr;
  }
  return TakeResults(count);
}

}  // namespace

XMLElt** XMLGetElts(XMLRootElt* root, const char* request, int32_t* count) {
  if (count) *count = 0;
  if (!root || !request || !root->store) return nullptr;
  return Collected(count, [&] { GetEltsFromTree(root, request); });
}

namespace {

void GetEltsFromTree(XMLRootElt* root, const char* request) {
  auto& etatU = etatUnite();
  int32_t end = static_cast<int32_t>(std::strlen(request));
  int32_t marked = MarkedStart(request, end);
  std::string_view name, first;
  bool plainMarked = MarkedName(request, marked, end, &name);
  NameEntry* entry = plainMarked ? root->store->Find(name) : nullptr;
  if (plainMarked && !entry) return;
  NameEntry* top = nullptr;
  if (marked > 1 && MarkedName(request, 0, end, &first)) {
    top = root->store->Find(first);
    if (!top) return;
  }
  if (top && (!entry || top->elts.size() < entry->elts.size())) {
    // Fewer candidates at the top of the path ("part<id=P3>/measure/@note"
    // visits one part's notes, not every note of the score).
    int32_t firstEnd = SegmentEnd(request, 0, end);
    for (XMLElt* e : top->elts)
      if (e->name == top->name && MatchSegment(e, request, 0, firstEnd)) CollectDown(e, request, 0, marked, end);
    // Nested elements of the same name can reach their results out of order.
    for (size_t i = 1; i < etatU.gResults.size(); i++) {
      if (etatU.gResults[i - 1]->index > etatU.gResults[i]->index) {
        std::sort(etatU.gResults.begin(), etatU.gResults.end(),
                  [](XMLElt* a, XMLElt* b) { return a->index < b->index; });
        break;
      }
    }
  } else if (entry) {
    for (XMLElt* e : entry->elts)
      if (e->name == entry->name && MatchFrom(e, request, 0, marked, end)) etatU.gResults.push_back(e);
  } else {
    for (int32_t i = 0; i < root->nbElts; i++)
      if (MatchFrom(root->elts[i], request, 0, marked, end)) etatU.gResults.push_back(root->elts[i]);
  }
}

// Appends the depth-first matches below each element in turn.
void GetEltsBelow(XMLElt* const* elts, int32_t n, const char* request) {
  int32_t end = static_cast<int32_t>(std::strlen(request));
  int32_t marked = MarkedStart(request, end);
  const XMLRootElt* root = nullptr;
  const NameEntry* wanted = nullptr;
  bool none = false;
  for (int32_t i = 0; i < n; i++) {
    if (!elts[i]) continue;
    const XMLRootElt* r = RootOf(elts[i]);
    if (r != root) {
      root = r;
      wanted = WantedName(root, request, marked, end, &none);
    }
    if (none) continue;
    // A small subtree (a bar's) is walked: its elements lie together, while
    // the search of the name's list reads elements from all over the tree.
    // The root record's head has no index of its own: it is walked too.
    if (wanted && elts[i]->name && LastIndexBelow(elts[i]) - elts[i]->index > kPetitSousArbre)
      CollectBelowByName(elts[i], request, marked, end, wanted);
    else RecurseGetElts(elts[i], request, marked, end, wanted ? wanted->name : nullptr);
  }
}

}  // namespace

XMLElt** XMLGetEltsInChild(XMLElt* elt, const char* request, int32_t* count) {
  if (count) *count = 0;
  if (!elt || !request) return nullptr;
  return Collected(count, [&] { GetEltsBelow(&elt, 1, request); });
}

XMLElt** XMLGetEltsInList(XMLElt** elts, int32_t n, const char* request, int32_t* count) {
  if (count) *count = 0;
  if (!elts || n <= 0 || !request) return nullptr;
  return Collected(count, [&] { GetEltsBelow(elts, n, request); });
}

XMLElt* XMLGetChild(XMLElt* elt, const char* request, int32_t n) {
  if (!elt || !request || n < 0) return nullptr;
  auto nieme = [elt](const NameEntry* entry, int32_t n) -> XMLElt* {
    for (int32_t i = 0; i < elt->nbChildren; i++)
      if (elt->children[i]->name == entry->name && n-- == 0) return elt->children[i];
    return nullptr;
  };
  // No child, no match, whatever the request.
  if (elt->nbChildren == 0) return nullptr;
  XMLTreeStore* store = StoreOf(elt);
  if (store) {
    const XMLTreeStore::Recent& r = store->RecentFor(request);
    if (r.request == request && std::strcmp(r.entry->name, request) == 0) return nieme(r.entry, n);
    const XMLTreeStore::Absent& a = store->AbsentFor(request);
    if (a.request == request && std::strcmp(a.text, request) == 0) return nullptr;
  }
  int32_t end = static_cast<int32_t>(std::strlen(request));
  // Most requests are one plain name, asked of every note: the children's
  // names are interned, so one lookup and pointer comparisons answer it. A
  // name the tree never interned matches nothing but the renamed copies of
  // broken elements, whose names start with '*'.
  if (end > 0 && std::strcspn(request, "/@!<[") == static_cast<size_t>(end)) {
    NameEntry* entry = store ? store->Find(std::string_view(request, static_cast<size_t>(end))) : nullptr;
    if (entry) {
      store->RecentFor(request) = {request, entry};
      return nieme(entry, n);
    }
    if (request[0] != '*') {
      // Element names are all interned while parsing: a name missing now
      // stays missing for the tree's life.
      if (store && static_cast<size_t>(end) < sizeof(XMLTreeStore::Absent::text)) {
        XMLTreeStore::Absent& a = store->AbsentFor(request);
        a.request = request;
        std::memcpy(a.text, request, static_cast<size_t>(end) + 1);
      }
      return nullptr;
    }
  }
  int32_t marked = MarkedStart(request, end);
  for (int32_t i = 0; i < elt->nbChildren; i++) {
    if (EltMatchComplexRequest(elt->children[i], request, marked, end) && n-- == 0) return elt->children[i];
  }
  return nullptr;
}

void XMLDisposeElts(XMLElt** elts) { std::free(elts); }

// ---------------------------------------------------------------------------
// Accessors

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decimal integer at the start of s: optional sign then digits. No number
// in a score means anything beyond a hundred million, so the value is clamped
// to that range here, once, and every user may negate, offset or scale it by
// a small factor without overflowing.
int32_t ReadLong(const char* s) {
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  if (*s < '0' || *s > '9') return kXMLAbsentLong;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    if (v <= kXMLMaxLong) v = v * 10 + (*s - '0');
  }
  if (v > kXMLMaxLong) v = kXMLMaxLong;
  return static_cast<int32_t>(neg ? -v : v);
}

// Decimal floating-point number at the start of s, independent of the locale.
float ReadFloat(const char* s) {
  while (IsSpace(*s)) s++;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  if (*s == '+' || *s == '-') return kXMLAbsentFloat;
  float v = 0;
  auto res = std::from_chars(s, s + std::strlen(s), v, std::chars_format::general);
  // Infinities, NaN and huge values are clamped like integers, so that no
  // conversion to an integer type can overflow.
  if (res.ec != std::errc() || res.ptr == s || !(v == v)) return kXMLAbsentFloat;
  if (v > float(kXMLMaxLong)) v = float(kXMLMaxLong);
  return neg ? -v : v;
}

}  // namespace

const char* XMLGetAttributeValue(const XMLElt* elt, const char* name) {
  if (!elt || !name) return nullptr;
  for (int32_t i = 0; i < elt->nbAttributes; i++)
    if (XMLNameIs(elt->attributes[i].name, name)) return elt->attributes[i].value;
  for (int32_t i = 0; i < elt->nbUserAttributes; i++)
    if (XMLNameIs(elt->userAttributes[i].name, name)) return elt->userAttributes[i].value;
  return nullptr;
}

int32_t XMLGetAttributeLong(const XMLElt* elt, const char* name) {
  const char* v = XMLGetAttributeValue(elt, name);
  return v ? ReadLong(v) : kXMLAbsentLong;
}

float XMLGetAttributeFloat(const XMLElt* elt, const char* name) {
  const char* v = XMLGetAttributeValue(elt, name);
  return v ? ReadFloat(v) : kXMLAbsentFloat;
}

const char* XMLGetText(const XMLElt* elt) { return elt ? elt->text : nullptr; }

int32_t XMLGetTextLong(const XMLElt* elt) {
  const char* t = XMLGetText(elt);
  if (!t) return kXMLAbsentLong;
  while (IsSpace(*t)) t++;
  return ReadLong(t);
}

float XMLGetTextFloat(const XMLElt* elt) {
  const char* t = XMLGetText(elt);
  return t ? ReadFloat(t) : kXMLAbsentFloat;
}

const char* XMLAddUserAttr(XMLElt* elt, const char* name, const char* value) {
  if (!elt || !name || !value) return nullptr;
  XMLTreeStore* store = StoreOf(elt);
  if (!store) return nullptr;
  char* copy = store->arena.Copy(value, std::strlen(value));
  if (!copy) return nullptr;
  for (int32_t i = 0; i < elt->nbAttributes; i++) {
    if (XMLNameIs(elt->attributes[i].name, name)) {
      elt->attributes[i].value = copy;
      return copy;
    }
  }
  // Readers give the same few literals for every note: their entries are
  // remembered by address, as for child requests.
  NameEntry* n = nullptr;
  XMLTreeStore::Recent& recent = store->RecentFor(name);
  if (recent.request == name && std::strcmp(recent.entry->name, name) == 0) {
    n = recent.entry;
  } else {
    try {
      n = store->Intern(name);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (n) recent = {name, n};
  }
  // The array's room is the count rounded up to a power of two, at least 4:
  // readers add a few attributes to every note, and a copy per addition
  // filled the arena with dead arrays.
  int32_t count = elt->nbUserAttributes;
  if (!n) return nullptr;
  XMLAttr* a = elt->userAttributes;
  if (count == 0 || (count >= 4 && (count & (count - 1)) == 0)) {
    a = static_cast<XMLAttr*>(store->arena.Alloc(size_t(count == 0 ? 4 : 2 * count) * sizeof(XMLAttr)));
    if (!a) return nullptr;
    if (count > 0) std::memcpy(a, elt->userAttributes, count * sizeof(XMLAttr));
  }
  a[count].name = n->name;
  a[count].value = copy;
  elt->userAttributes = a;
  elt->nbUserAttributes = count + 1;
  return copy;
}

const char* XMLAddUserAttrLong(XMLElt* elt, const char* name, int32_t value) {
  char buf[16];
  *std::to_chars(buf, buf + sizeof buf - 1, value).ptr = '\0';
  return XMLAddUserAttr(elt, name, buf);
}
