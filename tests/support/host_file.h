// Whole host files for the tests and benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace telkaro::test {

// The file's bytes; "" when it is missing or cannot be read.
std::string ReadHostFile(const std::filesystem::path& path);
// Replaces the file with `bytes`, creating the folders on its way.
void WriteHostFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace telkaro::test
