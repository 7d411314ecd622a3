// The line editor through which every question is answered.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

// The key that ended a field: Enter, or Up or Down, which end it as Enter does.
enum class FieldEnding { kEnter, kUp, kDown };

struct EditedLine {
  std::string text;
  FieldEnding ending = FieldEnding::kEnter;
};

// Edits `default_text` in place at the cursor and returns the text and the key that ended
// the field.
EditedLine EditLine(std::string_view default_text, int max_len, bool echo);

}  // namespace telkaro
