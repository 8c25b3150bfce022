# Small LV2 bundles the plug-in tests load through LV2_PATH: each becomes a folder
# <name>.lv2 in the build's tests/lv2 folder, holding its module and its Turtle files.
# Plug-ins that crash or hang their host go to tests/lv2-crash instead, which only the tests that
# want them put on their LV2_PATH.
set(AMBIO_LV2_DIR ${PROJECT_BINARY_DIR}/tests/lv2)
set(AMBIO_LV2_CRASH_DIR ${PROJECT_BINARY_DIR}/tests/lv2-crash)
set(AMBIO_LV2_SOURCES ${CMAKE_CURRENT_LIST_DIR})
# Included by the plug-in tests and by the fuzz targets; the bundles are made once.
if(TARGET ambio_test_lv2)
  return()
endif()
function(ambio_lv2_bundle name)
  cmake_parse_arguments(B "" "SOURCE;DIR" "TTL" ${ARGN})
  if(NOT B_DIR)
    set(B_DIR ${AMBIO_LV2_DIR})
  endif()
  set(bundle ${B_DIR}/${name}.lv2)
  add_library(${name} MODULE ${AMBIO_LV2_SOURCES}/${B_SOURCE})
  target_include_directories(${name} PRIVATE ${LILV_INCLUDE_DIRS})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${bundle} C_VISIBILITY_PRESET hidden)
  # LV2's callbacks have fixed signatures; a test plug-in ignores most of their arguments.
  target_compile_options(${name} PRIVATE -Wno-unused-parameter)
  foreach(ttl ${B_TTL})
    configure_file(${AMBIO_LV2_SOURCES}/${ttl} ${bundle}/${ttl} COPYONLY)
  endforeach()
  configure_file(${AMBIO_LV2_SOURCES}/${name}.manifest.ttl ${bundle}/manifest.ttl COPYONLY)
endfunction()

ambio_lv2_bundle(ambio_test_gain SOURCE gain.c TTL gain.ttl)
ambio_lv2_bundle(ambio_test_stereo SOURCE stereo.c TTL stereo.ttl)
ambio_lv2_bundle(ambio_test_broken SOURCE broken.c TTL broken.ttl)
ambio_lv2_bundle(ambio_test_state SOURCE state.c TTL state.ttl)
ambio_lv2_bundle(ambio_test_worker SOURCE worker.c TTL worker.ttl)
ambio_lv2_bundle(ambio_test_crash SOURCE crash.c TTL crash.ttl DIR ${AMBIO_LV2_CRASH_DIR})
ambio_lv2_bundle(ambio_test_hang SOURCE hang.c TTL hang.ttl DIR ${AMBIO_LV2_CRASH_DIR})
# A manifest alone, one that lilv itself cannot read without crashing.
configure_file(${AMBIO_LV2_SOURCES}/ambio_test_unreadable.manifest.ttl
               ${AMBIO_LV2_CRASH_DIR}/ambio_test_unreadable.lv2/manifest.ttl COPYONLY)

# Every test binary that loads plug-ins depends on the bundles being built.
add_custom_target(ambio_test_lv2 DEPENDS ambio_test_gain ambio_test_stereo ambio_test_broken ambio_test_state ambio_test_worker)
