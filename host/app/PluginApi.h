#pragma once
// The C interface every plug-in library exports, with default visibility, for the host to find
// by name after loading it with dlopen:
//
//   LibDescription   -> const MCHAR*   text describing the library
//   LibNumberClasses -> int            number of classes the host should list
//   LibClassDesc(i)  -> ClassDesc*     descriptor of class i (0 .. LibNumberClasses - 1)
//   LibVersion       -> ULONG          the host version the library was built for
//   LibInitialize    -> int            start-up after loading; non-zero on success
//   LibShutdown      -> int            shut-down before unloading
//   CanAutoDefer     -> ULONG          non-zero: the host may defer loading
//
// Plug-ins build with hidden visibility and mark these with VELMIX_PLUGIN_EXPORT, so that two
// plug-ins never resolve each other's symbols.

#include "host/objects/HostTypes.h"

#define VELMIX_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Velmix::Host {

class ClassDesc;

using LibDescriptionFunction = const MCHAR* (*)();
using LibNumberClassesFunction = int (*)();
using LibClassDescFunction = ClassDesc* (*)(int);
using LibVersionFunction = ULONG (*)();
using LibInitializeFunction = int (*)();
using LibShutdownFunction = int (*)();
using CanAutoDeferFunction = ULONG (*)();

/// The module handle of the library that contains address (its load address); null when none.
HINSTANCE ModuleOfAddress(const void* address);

} // namespace Velmix::Host
