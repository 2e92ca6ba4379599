#pragma once
// A hint to start loading the cache line of an address, for data a thread is about to touch that
// is unlikely to be in its cache. An asm statement: the compiler keeps it even where it judges
// the surrounding code free of effects (it drops such __builtin_prefetch calls in loops).

namespace Velmix {

inline void prefetchLine(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

} // namespace Velmix
