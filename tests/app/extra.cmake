# The end-to-end tests run the real program: build it with them.
if(TARGET test_app AND TARGET quolan)
  add_dependencies(test_app quolan)
endif()
# The signal end-to-end test runs the signal benchmark, which runs the relay.
if(TARGET test_app)
  add_dependencies(test_app bench_signal_end bench_line_relay)
endif()
