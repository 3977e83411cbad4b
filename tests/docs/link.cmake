# The public headers are read as a consumer gets them: the suite installs the build tree
# with the same CMake.
target_compile_definitions(test_docs PRIVATE PAKRO_CMAKE_COMMAND="${CMAKE_COMMAND}")
