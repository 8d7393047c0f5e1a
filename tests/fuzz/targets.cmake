# The fuzz targets and what they stand on, for the corpus replay of the test
# suite (extra.cmake) and for the libFuzzer build (CMakeLists.txt).
set(QUOLAN_FUZZ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_targets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block0_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listing_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hp48_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_noise_target.cpp
  # the line-noise target's peer
  ${CMAKE_CURRENT_LIST_DIR}/../xymodem/scripted_peer.cpp)
