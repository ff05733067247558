// A library the leak-check probe loads with dlopen: one thread-local word,
// so each thread that touches it gets a block of its own from the loader,
// as the GL driver's libraries do.

#include <cstddef>
#include <cstdlib>

namespace {

thread_local void* t_slot = nullptr;

}  // namespace

// Where the calling thread's word lives (its block starts there).
extern "C" void* TlsProbeSlotAddress() { return &t_slot; }

// Keeps a new heap block of `size` bytes in the calling thread's word only.
extern "C" void TlsProbeFillSlot(size_t size) { t_slot = std::malloc(size); }
