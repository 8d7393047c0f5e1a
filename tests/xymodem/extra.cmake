# The engine's tests share a scripted peer, and the interop tests run lrzsz
# behind the project's line relay.
if(TARGET test_xymodem)
  target_sources(test_xymodem PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scripted_peer.cpp)
  add_dependencies(test_xymodem bench_line_relay)
  target_compile_definitions(test_xymodem PRIVATE QUOLAN_LINE_RELAY="$<TARGET_FILE:bench_line_relay>")
endif()
