# The Wine suite reads the program's shots with the end-to-end suite's helpers.
target_sources(test_wine PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_support.cpp)
# The hello suite installs the Windows build and cross-builds a program against it.
target_compile_definitions(test_wine PRIVATE PAKRO_CMAKE_COMMAND="${CMAKE_COMMAND}")
# The sprites suite checks the example's frame as the examples suite does.
target_sources(test_wine PRIVATE ${CMAKE_SOURCE_DIR}/tests/examples/example_run.cpp)
