// Linked into every test program of the sanitizer build: tests of allocation failure need a huge
// malloc to return null (std::bad_alloc) instead of stopping the process.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
