# The hostile-folder suite writes PNG chunks with their CRC.
find_package(ZLIB REQUIRED)
target_link_libraries(test_e2e PRIVATE ZLIB::ZLIB)
# The build-tree suite configures fresh trees with the same CMake.
target_compile_definitions(test_e2e PRIVATE PAKRO_CMAKE_COMMAND="${CMAKE_COMMAND}")
