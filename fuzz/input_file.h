// Fuzz targets whose reader takes a path: each input is written to one private temporary
// file, made once per process, and that path is handed to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

const std::string& fuzz_input_path();
void fuzz_write_input(const uint8_t* data, size_t size);
