# The corpus replay runs the fuzz targets themselves.
if(TARGET test_fuzz)
  include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
  target_sources(test_fuzz PRIVATE ${QUOLAN_FUZZ_SOURCES})
endif()
