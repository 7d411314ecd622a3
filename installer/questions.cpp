// Prompts and answers through the line editor, in the run's colours.
#include "installer/questions.h"

#include "console/colors.h"
#include "console/edit_line.h"
#include "platform/terminal/console_io.h"
#include "platform/files/cp437.h"

namespace telkaro {

namespace {
// The editor reports Up and Down through these; the run passes the same two each time and
// never looks at them, so Up and Down end a field like Enter.
bool up_pressed = false;
bool down_pressed = false;
}  // namespace

void Say(std::string_view utf8) {
  PutText(Cp437(utf8));
}

void SayLine(std::string_view utf8) {
  PutLine(Cp437(utf8));
}

std::string EditAnswer(std::string_view default_text, int max_len, bool echo) {
  return EditLine(default_text, max_len, echo, up_pressed, down_pressed);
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
