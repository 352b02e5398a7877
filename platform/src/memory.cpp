#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void ReturnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
  // A fixed threshold also ends the allocator's own raising of it.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace platform
