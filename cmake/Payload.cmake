# The installer's payload (installer/Payload.h): the build's programs, libraries and samples, and
# each program and library of the legacy build that VELMIX_LEGACY_BUILD_DIR (by default
# build-legacy/ of the sources) holds when the payload is packed. The installer takes the legacy
# build only from those files: an item whose legacy files are missing (the programs, when
# build-legacy/ built only the libraries) is refused, never filled with this build's files.
# Target velmix_payload writes ${VELMIX_PAYLOAD_FILE}, beside the installer.
set(VELMIX_LEGACY_BUILD_DIR "${PROJECT_SOURCE_DIR}/build-legacy" CACHE PATH
    "The legacy (SSE2) build whose files the installer's payload carries when they exist")
set(VELMIX_PAYLOAD_FILE "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/VelmixPayload.vxp")
set(VELMIX_PAYLOAD_LIST "${CMAKE_BINARY_DIR}/payload/files.txt")

set(velmix_payload_programs Velmix VelmixDrRender Gantrel VelmixRemove)
set(velmix_payload_libraries Velmix_Release VelmixLib_Release VelmixMax_Release VelmixMaxUtils_Release)
set(velmix_payload_lines "LICENCE.txt=${PROJECT_SOURCE_DIR}/installer/Licence.txt")
list(APPEND velmix_payload_lines "normal/samples/=${PROJECT_SOURCE_DIR}/samples/")
set(velmix_payload_legacy_files "")
foreach(target IN LISTS velmix_payload_programs)
  list(APPEND velmix_payload_lines "normal/bin/$<TARGET_FILE_NAME:${target}>=$<TARGET_FILE:${target}>")
  list(APPEND velmix_payload_lines "?legacy/bin/$<TARGET_FILE_NAME:${target}>=${VELMIX_LEGACY_BUILD_DIR}/bin/$<TARGET_FILE_NAME:${target}>")
  if(EXISTS "${VELMIX_LEGACY_BUILD_DIR}/bin/${target}")
    list(APPEND velmix_payload_legacy_files "${VELMIX_LEGACY_BUILD_DIR}/bin/${target}")
  endif()
endforeach()
foreach(target IN LISTS velmix_payload_libraries)
  list(APPEND velmix_payload_lines "normal/lib/$<TARGET_FILE_NAME:${target}>=$<TARGET_FILE:${target}>")
  list(APPEND velmix_payload_lines "?legacy/lib/$<TARGET_FILE_NAME:${target}>=${VELMIX_LEGACY_BUILD_DIR}/lib/$<TARGET_FILE_NAME:${target}>")
  if(EXISTS "${VELMIX_LEGACY_BUILD_DIR}/lib/lib${target}.so")
    list(APPEND velmix_payload_legacy_files "${VELMIX_LEGACY_BUILD_DIR}/lib/lib${target}.so")
  endif()
endforeach()
list(JOIN velmix_payload_lines "\n" velmix_payload_text)
file(GENERATE OUTPUT ${VELMIX_PAYLOAD_LIST} CONTENT "${velmix_payload_text}\n")
file(GLOB_RECURSE velmix_payload_samples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/*)

add_custom_command(OUTPUT ${VELMIX_PAYLOAD_FILE}
  COMMAND VelmixPack ${VELMIX_PAYLOAD_FILE} ${VELMIX_PAYLOAD_LIST}
  DEPENDS VelmixPack ${velmix_payload_programs} ${velmix_payload_libraries} ${VELMIX_PAYLOAD_LIST}
          ${PROJECT_SOURCE_DIR}/installer/Licence.txt ${velmix_payload_samples} ${velmix_payload_legacy_files}
  COMMENT "Packing the installer's payload"
  VERBATIM)
add_custom_target(velmix_payload ALL DEPENDS ${VELMIX_PAYLOAD_FILE})

# The guide's examples (README.md, docs/) install with the installer.
if(TARGET VelmixGuide_tests)
  add_dependencies(VelmixGuide_tests VelmixInstaller VelmixRemove velmix_payload)
endif()
