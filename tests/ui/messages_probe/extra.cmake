# The probe program that the message windows' terminal test runs under tmux.
add_executable(messages_probe ${CMAKE_CURRENT_SOURCE_DIR}/ui/messages_probe/messages_probe.cpp)
target_link_libraries(messages_probe PRIVATE ui ui_toolkit platform_screen platform_dos app_settings)
if(TARGET test_ui)
  add_dependencies(test_ui messages_probe)
  target_compile_definitions(test_ui PRIVATE MESSAGES_PROBE_PATH="$<TARGET_FILE:messages_probe>")
endif()
