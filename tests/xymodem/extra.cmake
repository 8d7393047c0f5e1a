# The engine's tests share a scripted peer, and the interop tests need the
# project's own relay between the ptys.
if(TARGET test_xymodem)
  target_sources(test_xymodem PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scripted_peer.cpp)
endif()
