// How the process's allocator treats large blocks.
#pragma once

namespace platform {

// Blocks of a megabyte and more (packet bodies, read buffers) go back to the
// system when freed. Left alone, the allocator raises that limit after the
// first such block and then keeps freed ones in its arenas, so a burst of
// large packets would stay resident for the rest of the run. Call it first
// thing in main.
void ReturnLargeBlocksToTheSystem();

}  // namespace platform
