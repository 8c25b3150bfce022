#pragma once
// Large allocations given back to the system as soon as they are freed.
//
// glibc maps each block above a threshold (128 KB at start) from the system on its own, but each
// time such a block is freed it raises the threshold to that block's size, up to 32 MB. After the
// first few calibration buffers were freed, the next ones (recordings, spectra, impulse
// responses of several megabytes each) came from the heaps of whichever pool threads allocated
// them, and freed they stayed there, scattered among small live blocks: a calibration left more
// than 100 MB behind that the process never used again. With the threshold fixed, blocks of
// 256 KB and more are always mapped on their own and unmapped when freed; everything smaller
// keeps glibc's heaps as before.
//
// Fixing the threshold also fixes the trim threshold at glibc's 128 KB, and a save of the user
// defaults (a trim-fader drag writes one per step) frees more than that at the top of the heap:
// every step gave it back and took it again (three brk calls, a TLB flush and fresh zeroed pages
// each time). A heap keeps up to 1 MB free at its top instead; large blocks are mapped apart.
namespace ambio::platform {

inline constexpr unsigned long kLargeBlockBytes = 256 * 1024;
inline constexpr unsigned long kKeptHeapTopBytes = 1024 * 1024;

// Call once, first thing in main(), before any thread starts.
void returnLargeBlocksWhenFreed();

}  // namespace ambio::platform
