// Linked into every test program of the sanitizer builds, and into the programs the tests run. Each sanitizer runtime asks only for its
// own hooks.

// Tests of allocation failure need a huge malloc to return null (std::bad_alloc) instead of
// stopping the process.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// A race report names the library of the other access only when that access's stack can be
// restored from the thread's history; with the default history, Embree's reads during a scene
// build were often lost by the time the scene was freed, so its suppression (below) did not
// apply. Four doubles the default twice (about 4 MB per thread).
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1:second_deadlock_stack=1:history_size=4";
}

// fontconfig keeps its configuration and font caches for the life of the process (text drawn into
// bitmaps finds its fonts through it); only FcFini, which a library cannot call while others in the
// process may use fontconfig, frees them, and parts of them are reached through offsets rather than
// pointers, so the leak checker cannot see that they are still in use.
// Embree builds and runs its acceleration structures on the task arenas of TBB, and both
// synchronise through atomics of their own uninstrumented code: accesses made from their threads or
// to memory they hand over look unordered to the race detector. The same holds for the reference
// count of an exception carried between threads by std::exception_ptr (libstdc++): the thread that
// drops the last reference frees the exception another thread has finished reading. TBB's own
// objects, written by its threads, are destroyed by exit handlers after those threads are gone
// (their stacks no longer restorable, so only the exit handler names the report).
// A suppression is matched against the stacks of a report's accesses only, not against the stacks
// that created its threads: a race whose earlier access has lost its stack (a bounds callback run
// on a TBB thread long before the scene it read is destroyed) names no library here. That
// hand-over is told to the checker where it happens instead (core/scene/embree/EmbreeBuildSync.h).
// The dynamic loader allocates a thread's block of a loaded library's thread-local storage at its
// first use and frees it when the thread ends; the checker does not see the loader's own ordering,
// so a new thread's block at the address of a finished thread's looks like a race. OpenEXR reads
// and writes lines on its own thread pool, whose hand-over is likewise out of the checker's sight.
// wxWidgets' base library makes a few of its objects on first use as function-local statics (the
// lock of its list of threads' log flags, first taken when an image decodes off the toolkit's main
// thread): a later thread finds one made through the guard's fast path, an acquiring load in the
// uninstrumented library, so its lock of the object looks unordered with the object's making.
// Only reports whose one access is the making of a wx mutex are left out (not every access made
// in that library), as every other access the checker sees there is ours to order.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libembree3.so\n"
           "race:libtbb.so\n"
           "race:libtbbmalloc.so\n"
           "race:std::__exception_ptr::exception_ptr::_M_release\n"
           "race:cxa_at_exit_wrapper\n"
           "race:_dl_deallocate_tls\n"
           "race:libOpenEXR-3_1.so\n"
           "race:libIlmThread-3_1.so\n"
           "race:wxMutex::wxMutex\n";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Programs whose standard error a test reads must not gain the checker's report of the
// suppressions above.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
