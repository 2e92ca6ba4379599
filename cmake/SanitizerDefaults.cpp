// Linked into every test program of the sanitizer build: tests of allocation failure need a huge
// malloc to return null (std::bad_alloc) instead of stopping the process.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// fontconfig keeps its configuration and font caches for the life of the process (text drawn into
// bitmaps finds its fonts through it); they are never freed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
