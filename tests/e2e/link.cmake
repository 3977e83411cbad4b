# The hostile-folder suite writes PNG chunks with their CRC.
find_package(ZLIB REQUIRED)
target_link_libraries(test_e2e PRIVATE ZLIB::ZLIB)
