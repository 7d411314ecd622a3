// The question pattern shared by every dialogue of the run: prompt in light cyan, answer
// typed in white through the line editor, a line end after it. Also the plain output
// helpers that turn the program's UTF-8 texts into code page 437 on the way out.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

// Writes `utf8` (turned into code page 437) at the cursor, without / with a line end.
void Say(std::string_view utf8);
void SayLine(std::string_view utf8 = {});

// Prompt (UTF-8) in light cyan, then white, then EditLine with the default and maximum
// length; writes a line end and returns the typed text (code page 437).
std::string Ask(std::string_view prompt, std::string_view default_text, int max_len,
                bool echo = true);

// The line editor alone; Up and Down end the field as Enter does.
std::string EditAnswer(std::string_view default_text, int max_len, bool echo = true);

}  // namespace telkaro
