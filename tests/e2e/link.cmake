# The hostile-folder suite writes PNG chunks with their CRC.
find_package(ZLIB REQUIRED)
target_link_libraries(test_e2e PRIVATE ZLIB::ZLIB)
# The build-tree suite configures fresh trees with the same CMake.
target_compile_definitions(test_e2e PRIVATE PAKRO_CMAKE_COMMAND="${CMAKE_COMMAND}")
# The programs suite runs examples/hello from the build tree; the install suite installs the
# build tree and builds hello against the package with this C++ compiler and pkg-config.
add_dependencies(test_e2e hello pakro-pack)
target_compile_definitions(test_e2e PRIVATE PAKRO_HELLO_PATH="$<TARGET_FILE:hello>"
                           PAKRO_CXX_COMPILER="${CMAKE_CXX_COMPILER}"
                           PAKRO_PKG_CONFIG="${PKG_CONFIG_EXECUTABLE}")
