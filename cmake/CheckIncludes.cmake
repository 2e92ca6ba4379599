# The layering's include rules, checked over a source tree (CTest runs it, see the root
# CMakeLists.txt):
#   cmake -DROOT=<source root> -P cmake/CheckIncludes.cmake
#   cmake -DROOT=<fixture tree> -DEXPECT=<file;file;...> -P cmake/CheckIncludes.cmake
# The first form fails when any file breaks a rule and names each break; the second fails unless
# exactly the files listed break one (the check of the rules themselves).
#
# Rules of the host side, for every file (tests and test helpers too):
# - hostutils/ (the utilities plug-in) includes nothing of hostplugin/ (the renderer plug-in);
# - hostplugin/ includes of hostutils/ only the plug-ins' contract (hostutils/contract/, header
#   only) and the plug-in framework (hostutils/PluginTemplate/);
# - host/ (the host layer below both plug-ins) includes nothing of hostplugin/, hostutils/ or core/.
#
# Rules, for every file but tests, fuzz targets and test helpers (*_test.cpp, *_nettest.cpp,
# *_fuzz.cpp, *Testing.h):
# - hosts (standalone/, hostplugin/, hostutils/, host/, nodeserver/) include nothing of the core
#   but core/api/;
# - core/api/ includes nothing of the core but core/api/;
# - the core's folders form the layers of CORE_LAYERS, from the bottom up: a folder includes of
#   the core only its own layer and the layers below it (the folders of one layer may include each
#   other); core/core reaches core/ui, the other folder of its layer, only through the window
#   interfaces (core/common/CoreWindows.h); a core folder in no layer breaks the rule until it is
#   given one;
# - the renderer plug-in's folders form the layers of HOSTPLUGIN_LAYERS in the same way: a folder
#   of hostplugin/ includes of hostplugin/ only its own layer and the layers below it, a folder in
#   no layer breaks the rule until it is given one, and hostplugin/testing/ (the tests' helpers) is
#   included by tests only; tests, test helpers and hostplugin/testing/ itself may include anything
#   of hostplugin/;
# - wxWidgets is included only in the window folders: base/widgets, base/platform/gui, core/ui,
#   the standalone's standalone/frameBuffers, the node server's nodeserver/window, the host layer's
#   host/window and the colour mapper's gradient window (hostutils/ColorMapperTex/GradientWindow*).
#   The base library's own wrappers of the toolkit's
#   non-window services listed in WX_SERVICE_FILES predate the rule; new toolkit code goes to
#   base/platform/gui.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckIncludes: ROOT (the source tree) is not given")
endif()

set(HOST_FOLDERS standalone hostplugin hostutils host nodeserver)
# The layers of the core's folders, from the bottom up; "." is the files directly in core/. The
# render kernel is three layers: the scene with its materials and lights and the shading context
# (scene), the lights' solvers (directLighting) and the shading core with the scene tracer
# (shading); the layers below the shading layer trace through its interface
# (core/structs/Tracing.h).
set(CORE_LAYERS api common structs randomSamplers cameras scene directLighting shading components gi
    "shaders,misc,." renderers distributedRender "core,ui")
# The layers of the renderer plug-in's folders, from the bottom up; "." is the files directly in
# hostplugin/. At the bottom the plug-in's helpers and the settings; then the side that works with
# the core library (velmixApi: the environment with the cores, frame buffers and logger, the
# render job, the data on core instances, the shading contexts host maps are evaluated in, the
# frame-buffer windows, and the renderer and its scripting interface as interfaces); the
# substitute maps, which those shading contexts evaluate; the scene translation with the map
# bridge (parsers); the render elements; the settings dialog (ui); the render flows (core); and
# at the top the objects the host creates and calls (maxApi: the renderer class, its parameter
# block and class descriptor, the scripting interface's implementation, the plug-in's entry).
# The layers below maxApi reach the renderer and the scripting interface only through
# velmixApi/ProductRenderer.h and velmixApi/VelmixFpInterface.h.
set(HOSTPLUGIN_LAYERS . settings velmixApi mapSubstitutions parsers renderElements ui core maxApi)
set(WINDOW_FOLDERS base/widgets/ base/platform/gui/ core/ui/ standalone/frameBuffers/ nodeserver/window/ host/window/
    hostutils/ColorMapperTex/GradientWindow)
set(WX_SERVICE_FILES
    base/common/AssertDialog.cpp base/common/AssertDialog.h
    base/image/ImageWriter.cpp base/image/ImageWx.cpp base/image/WxImageHandlers.cpp base/image/WxImageHandlers.h
    base/system/GdiUtils.cpp base/system/GdiUtils.h base/system/Lib.cpp)

set(globs "")
foreach(top base core ${HOST_FOLDERS})
  list(APPEND globs ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.inc)
endforeach()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${globs})
list(SORT files)

set(breaks "")
set(breaking_files "")

# Adds one break of a rule by file.
macro(add_break file target rule)
  list(APPEND breaks "${file}: #include ${target}: ${rule}")
  list(APPEND breaking_files ${file})
endmacro()

# The folder of a path below its top folder ("." for the top folder's own files).
function(folder_below_top out path)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts depth)
  set(folder ".")
  if(depth GREATER 2)
    list(GET parts 1 folder)
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The index in the list of layers (CORE_LAYERS or HOSTPLUGIN_LAYERS) of a folder's layer, -1 for a
# folder in none.
function(layer_of out folder layers)
  set(result -1)
  set(index 0)
  foreach(layer IN LISTS ${layers})
    string(REPLACE "," ";" members "${layer}")
    if(folder IN_LIST members)
      set(result ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# True when path starts with one of the prefixes.
function(starts_with_any out path)
  set(result FALSE)
  foreach(prefix IN LISTS ARGN)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(file IN LISTS files)
  set(is_test FALSE)
  if(file MATCHES "(_test|_nettest|_fuzz)\\.cpp$|Testing\\.h$")
    set(is_test TRUE)
  endif()
  math(EXPR checked "${checked} + 1")
  string(REPLACE "/" ";" parts "${file}")
  list(GET parts 0 top)
  folder_below_top(own_folder "${file}")
  set(core_folder "")
  if(top STREQUAL "core")
    set(core_folder "${own_folder}")
    layer_of(own_layer "${core_folder}" CORE_LAYERS)
  endif()
  set(plugin_folder "")
  if(top STREQUAL "hostplugin")
    set(plugin_folder "${own_folder}")
    layer_of(own_plugin_layer "${plugin_folder}" HOSTPLUGIN_LAYERS)
  endif()

  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*$" "\\1" target "${line}")
    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" path "${target}")

    # The host side's rules, for tests too.
    if(top STREQUAL "hostutils" AND path MATCHES "^hostplugin/")
      add_break(${file} ${target} "hostutils/ includes nothing of hostplugin/")
    elseif(top STREQUAL "hostplugin" AND path MATCHES "^hostutils/"
           AND NOT path MATCHES "^hostutils/(contract|PluginTemplate)/")
      add_break(${file} ${target}
                "hostplugin/ includes of hostutils/ only hostutils/contract/ and hostutils/PluginTemplate/")
    elseif(top STREQUAL "host" AND path MATCHES "^(hostplugin|hostutils|core)/")
      add_break(${file} ${target} "host/ includes nothing of hostplugin/, hostutils/ or core/")
    endif()
    if(is_test)
      continue()
    endif()
    if(path MATCHES "^wx/")
      starts_with_any(in_window_folder "${file}" ${WINDOW_FOLDERS})
      if(NOT in_window_folder AND NOT file IN_LIST WX_SERVICE_FILES)
        add_break(${file} ${target} "wxWidgets outside the window folders")
      endif()
      continue()
    endif()
    if(top STREQUAL "hostplugin" AND path MATCHES "^hostplugin/")
      if(plugin_folder STREQUAL "testing")
        continue()
      endif()
      folder_below_top(target_folder "${path}")
      layer_of(target_layer "${target_folder}" HOSTPLUGIN_LAYERS)
      set(own_name "hostplugin/${plugin_folder}/")
      set(target_name "hostplugin/${target_folder}/")
      if(plugin_folder STREQUAL ".")
        set(own_name "hostplugin/ (top level)")
      endif()
      if(target_folder STREQUAL ".")
        set(target_name "hostplugin/ (top level)")
      endif()
      if(target_folder STREQUAL "testing")
        add_break(${file} ${target} "hostplugin/testing/ is included by tests only")
      elseif(own_plugin_layer EQUAL -1)
        add_break(${file} ${target} "${own_name} is in no layer of HOSTPLUGIN_LAYERS (cmake/CheckIncludes.cmake)")
      elseif(target_layer EQUAL -1)
        add_break(${file} ${target} "${target_name} is in no layer of HOSTPLUGIN_LAYERS (cmake/CheckIncludes.cmake)")
      elseif(target_layer GREATER own_plugin_layer)
        add_break(${file} ${target} "${own_name} does not include ${target_name}, a layer above it")
      endif()
      continue()
    endif()
    if(NOT path MATCHES "^core/")
      continue()
    endif()
    folder_below_top(target_folder "${path}")

    if(top IN_LIST HOST_FOLDERS)
      if(NOT target_folder STREQUAL "api")
        add_break(${file} ${target} "a host includes only core/api/ of the core")
      endif()
    elseif(core_folder STREQUAL "api")
      if(NOT target_folder STREQUAL "api")
        add_break(${file} ${target} "core/api/ includes nothing else of the core")
      endif()
    elseif(top STREQUAL "core")
      layer_of(target_layer "${target_folder}" CORE_LAYERS)
      if(own_layer EQUAL -1)
        add_break(${file} ${target} "core/${core_folder}/ is in no layer of CORE_LAYERS (cmake/CheckIncludes.cmake)")
      elseif(target_layer EQUAL -1)
        add_break(${file} ${target} "core/${target_folder}/ is in no layer of CORE_LAYERS (cmake/CheckIncludes.cmake)")
      elseif(target_layer GREATER own_layer)
        add_break(${file} ${target} "core/${core_folder}/ does not include core/${target_folder}/, a layer above it")
      elseif(core_folder STREQUAL "core" AND target_folder STREQUAL "ui")
        add_break(${file} ${target} "core/ui/ is reached through core/common/CoreWindows.h")
      endif()
    endif()
  endforeach()
endforeach()

if(DEFINED EXPECT)
  list(REMOVE_DUPLICATES breaking_files)
  set(expected ${EXPECT})
  list(SORT expected)
  list(SORT breaking_files)
  if(NOT breaking_files STREQUAL expected)
    string(REPLACE ";" "\n  " found "${breaks}")
    message(FATAL_ERROR "CheckIncludes: expected breaks in\n  ${expected}\nfound\n  ${found}")
  endif()
  list(LENGTH breaks count)
  message(STATUS "CheckIncludes: the ${count} planted breaks were found, nothing else")
elseif(breaks)
  string(REPLACE ";" "\n  " found "${breaks}")
  message(FATAL_ERROR "CheckIncludes: includes that break the layering:\n  ${found}")
else()
  message(STATUS "CheckIncludes: ${checked} files follow the include rules")
endif()
