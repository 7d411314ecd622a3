// The padding of terminfo strings (see terminfo_padding.h).
#include "platform/terminal/terminfo_padding.h"

namespace telkaro {
namespace {

bool IsDigit(char character) {
  return character >= '0' && character <= '9';
}

}  // namespace

std::string WithoutPadding(std::string_view sequence) {
  std::string out;
  std::size_t at = 0;
  while (at < sequence.size()) {
    if (sequence[at] != '$') {
      out += sequence[at++];
      continue;
    }
    ++at;
    if (at == sequence.size() || sequence[at] != '<') {
      out += '$';
      if (at < sequence.size()) out += sequence[at++];
      continue;
    }
    ++at;
    if (at == sequence.size() || (!IsDigit(sequence[at]) && sequence[at] != '.') ||
        sequence.find('>', at) == std::string_view::npos) {
      out += "$<";
      continue;
    }
    while (at < sequence.size() && IsDigit(sequence[at])) ++at;
    if (at < sequence.size() && sequence[at] == '.') {
      ++at;
      while (at < sequence.size() && IsDigit(sequence[at])) ++at;
    }
    while (at < sequence.size() && (sequence[at] == '*' || sequence[at] == '/')) ++at;
    if (at < sequence.size()) ++at;  // the closing '>', or what stands in its place
  }
  return out;
}

}  // namespace telkaro
