/*
 * Opens the shaping library once per process, on the first call, and binds each call named in
 * TAMREL_SHAPER_CALLS by its symbol name. If the library cannot be opened, or any one symbol is
 * missing, every caller gets null. The flag records whether all symbols were bound, so it can be
 * read without opening the library.
 */
#include "platform/Shaper.h"

#include <dlfcn.h>

#include <atomic>
#include <type_traits>

namespace {
std::atomic<bool> ouvert{false};
}  // namespace

const ShaperCalls* Shaper() {
  static const ShaperCalls* const calls = []() -> const ShaperCalls* {
    void* lib = dlopen(TAMREL_SHAPER_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return nullptr;
    static ShaperCalls c;
    bool all = true;
    auto get = [lib, &all](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
      all &= slot != nullptr;
    };
#define TAMREL_SHAPER_GET(name) get(c.name, #name);
    TAMREL_SHAPER_CALLS(TAMREL_SHAPER_GET)
#undef TAMREL_SHAPER_GET
    ouvert.store(all, std::memory_order_release);
    return all ? &c : nullptr;
  }();
  return calls;
}

bool ShaperOpened() { return ouvert.load(std::memory_order_acquire); }
