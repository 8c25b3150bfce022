#include "platform/memory/LargeBlocks.h"

#include <malloc.h>

namespace ambio::platform {

void returnLargeBlocksWhenFreed() {
  // Setting the threshold also stops glibc from moving it (and the trim threshold) on its own.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptHeapTopBytes));
}

}  // namespace ambio::platform
