# The probe program that the terminal test runs under tmux.
add_executable(screen_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/screen/screen_probe.cpp)
target_link_libraries(screen_probe PRIVATE platform_screen platform_dos)
if(TARGET test_platform_screen)
  add_dependencies(test_platform_screen screen_probe)
endif()
if(TARGET test_platform_screen)
  target_compile_definitions(test_platform_screen PRIVATE SCREEN_PROBE_PATH="$<TARGET_FILE:screen_probe>")
endif()
