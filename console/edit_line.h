// The line editor through which every question is answered.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

// Edits `default_text` in place at the cursor and returns the text when Enter (or Up or
// Down, which set their flag) ends the field.
std::string EditLine(std::string_view default_text, int max_len, bool echo, bool& up_pressed,
                     bool& down_pressed);

}  // namespace telkaro
