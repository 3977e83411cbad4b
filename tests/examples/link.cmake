# The example programs are run from the build tree with the end-to-end suite's helpers.
target_sources(test_examples PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_support.cpp)
add_dependencies(test_examples sprites pack_view high_score shared_counter launcher pakro-pack)
