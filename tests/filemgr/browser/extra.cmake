# The tests of the browser (test_filemgr) and of Get Remote and Put Remote
# (test_app) play the peer's server with the engine tests' scripted sender
# and receiver.
foreach(target test_filemgr test_app)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xymodem/scripted_peer.cpp)
  endif()
endforeach()
