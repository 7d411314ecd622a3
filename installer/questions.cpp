// Prompts and answers through the line editor, in the run's colours.
#include "installer/questions.h"

#include "console/colors.h"
#include "console/edit_line.h"
#include "platform/names/cp437.h"
#include "platform/terminal/console_io.h"

namespace telkaro {

void Say(std::string_view utf8) {
  PutText(Cp437(utf8));
}

void SayLine(std::string_view utf8) {
  PutLine(Cp437(utf8));
}

// The run asks no question twice: Up and Down end a field like Enter.
std::string EditAnswer(std::string_view default_text, int max_len, bool echo) {
  return EditLine(default_text, max_len, echo).text;
}

std::string Ask(std::string_view prompt, std::string_view default_text, int max_len, bool echo) {
  UseColor(kLightCyan);
  Say(prompt);
  UseColor(kWhite);
  std::string answer = EditAnswer(default_text, max_len, echo);
  PutLine();
  return answer;
}

}  // namespace telkaro
