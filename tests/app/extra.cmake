# The end-to-end tests run the real program: build it with them.
if(TARGET test_app AND TARGET quolan)
  add_dependencies(test_app quolan)
endif()
