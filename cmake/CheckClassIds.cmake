# Every class id and interface id of the host side is written once (CTest runs it, see the root
# CMakeLists.txt):
#   cmake -DROOT=<source root> -P cmake/CheckClassIds.cmake
#   cmake -DROOT=<fixture tree> -DEXPECT=<value;value;...> -P cmake/CheckClassIds.cmake
# The first form fails when a value is written twice and names each place; the second fails
# unless exactly the values listed are (the check of the check itself), each as
# "Class_ID 0x<a>:0x<b>" or "Interface_ID 0x<a>:0x<b>" (lower-case hexadecimal, no leading zeros).
#
# A value is written where a Class_ID or Interface_ID is made of two numbers: a named constant
# (`constexpr Class_ID NAME(a, b)`, `Interface_ID ID{a, b}`) or a bare one (`Class_ID(a, b)`).
# Every other place uses the constant. Read: host/, hostplugin/, hostutils/, but no tests, fuzz
# targets or test helpers (*_test.cpp, *_nettest.cpp, *_fuzz.cpp, *Testing.h, testing/
# folders), whose made-up classes and pinned values are their own. Class ids and interface ids
# are counted apart; the empty id (0, 0) is no class's.
#
# Pi is Math::PI (base/geometry/MathConstants.h), written once: a literal of pi, of a multiple
# or fraction of it, or of the degree-radian factors in the same files is a break too, reported
# as "pi literal <file>".
#
# SHARED_VALUES lists the values the host gives to two classes of different superclasses (a class
# is its superclass and its id): each entry is the names, "|"-separated, of the constants that
# may share one value; any other place writing it again is a break.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckClassIds: ROOT (the source tree) is not given")
endif()

set(SHARED_VALUES
    "DERIVOB_CID|STANDARD_MATERIAL_CID"
    "CHECKER_TEXMAP_CID|MULTI_MATERIAL_CID"
    "STDUV_CID|TOP_BOTTOM_CID")

set(globs "")
foreach(top host hostplugin hostutils)
  list(APPEND globs ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
endforeach()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${globs})
list(FILTER files EXCLUDE REGEX "(_test|_nettest|_fuzz)\\.cpp$|Testing\\.h$|(^|/)testing/")
list(SORT files)

set(number "(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*")
set(pattern "(^|[^A-Za-z0-9_])(Class_ID|Interface_ID)[ \t]*([A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t]*${number}[ \t]*,[ \t]*${number}[ \t]*[)}]")

set(values "")
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} lines REGEX "_ID")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "${pattern}" found "${line}")
    foreach(one IN LISTS found)
      string(REGEX MATCH "${pattern}" unused "${one}")
      set(kind ${CMAKE_MATCH_2})
      set(name "${CMAKE_MATCH_3}")
      math(EXPR a "${CMAKE_MATCH_4}" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR b "${CMAKE_MATCH_5}" OUTPUT_FORMAT HEXADECIMAL)
      if(a STREQUAL "0x0" AND b STREQUAL "0x0")
        continue()
      endif()
      set(value "${kind} ${a}:${b}")
      string(MAKE_C_IDENTIFIER "${value}" key)
      if(NOT DEFINED places_${key})
        list(APPEND values "${value}")
        set(places_${key} "")
        set(names_${key} "")
      endif()
      if(name STREQUAL "")
        set(name "(bare)")
      endif()
      list(APPEND places_${key} "${file} ${name}")
      list(APPEND names_${key} "${name}")
    endforeach()
  endforeach()
endforeach()

set(repeated "")
set(report "")
set(pi_pattern "(^|[^0-9.])(3\\.14159|6\\.28318|1\\.570796|0\\.318309|0\\.159154|57\\.2957|0\\.0174532|0\\.0174533)")
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} lines REGEX "${pi_pattern}")
  if(lines)
    list(APPEND repeated "pi literal ${file}")
    list(GET lines 0 first)
    string(STRIP "${first}" first)
    string(APPEND report "\n  ${file} writes pi as a number (${first}): use Math::PI")
  endif()
endforeach()
foreach(value IN LISTS values)
  string(MAKE_C_IDENTIFIER "${value}" key)
  list(LENGTH places_${key} count)
  if(count LESS 2)
    continue()
  endif()
  set(names ${names_${key}})
  list(SORT names)
  list(JOIN names "|" joined)
  if(joined IN_LIST SHARED_VALUES)
    continue()
  endif()
  list(APPEND repeated "${value}")
  list(JOIN places_${key} ", " where)
  string(APPEND report "\n  ${value} is written ${count} times: ${where}")
endforeach()

if(DEFINED EXPECT)
  set(expected ${EXPECT})
  list(SORT expected)
  list(SORT repeated)
  if(NOT expected STREQUAL repeated)
    message(FATAL_ERROR "CheckClassIds: expected the values written twice to be\n  ${expected}\nbut found\n  ${repeated}${report}")
  endif()
  list(LENGTH repeated count)
  message(STATUS "CheckClassIds: the ${count} planted repeats are found, and no other")
elseif(repeated)
  message(FATAL_ERROR "CheckClassIds: class or interface ids written more than once (name the value once "
                      "in host/objects/HostTypes.h, hostutils/contract/HostClassIds.h or PluginContract.h and use "
                      "the constant), or pi written as a number:${report}")
else()
  list(LENGTH values count)
  message(STATUS "CheckClassIds: ${count} class and interface ids, each written once")
endif()
