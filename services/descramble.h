// The scrambling of the distribution's archive parts and the copy that undoes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telkaro {

constexpr std::size_t kScrambleBlockSize = 8192;

// Transforms one block in place; positions restart at the first key character per block.
void DescrambleBlock(std::uint8_t* bytes, std::size_t count);
void ScrambleBlock(std::uint8_t* bytes, std::size_t count);  // the inverse, for the builder

void DescrambleCopy(std::string_view source, std::string_view dest, bool delete_source);

}  // namespace telkaro
