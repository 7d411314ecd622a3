// Terminfo padding left out: each case as written, and as ncurses' own tputs sends it on a
// terminal whose padding sends no bytes (line speed 0).
#include "platform/terminal/terminfo_padding.h"

#include <gtest/gtest.h>

#include <string>

// terminfo last: <term.h> defines many short lower-case macros.
#include <curses.h>
#include <term.h>
#include <termcap.h>

namespace telkaro {
namespace {

std::string* tputs_target = nullptr;
int AppendForTputs(int character) {
  tputs_target->push_back(static_cast<char>(character));
  return character;
}

TEST(TerminfoPadding, LeftOutAsTputsLeavesItOut) {
  struct Case {
    const char* sequence;
    const char* sent;
  };
  const Case cases[] = {
      {"\x1b[H", "\x1b[H"},
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"$<5>a$<2.5*/>b$<.5>c", "abc"},
      {"$<12.34>d$</5>", "d$</5>"},  // one decimal counts; "/" before a digit starts nothing
      {"$<5/*//>e", "e"},
      {"$<5x>y>", ">y>"},  // the character after the digits is taken for the closing one
      {"$<x>", "$<x>"},    // no delay: as it stands
      {"$<5", "$<5"},      // no closing '>'
      {"$<>", "$<>"},
      {"$$<5>", "$$<5>"},  // "$" and the character after it are sent as they are
      {"a$", "a$"},
      {"5$<5>", "5"},
  };
  int setup_error = 0;
  if (setupterm(const_cast<char*>("xterm-256color"), STDOUT_FILENO, &setup_error) != OK) {
    GTEST_SKIP() << "no terminfo entry for xterm-256color";
  }
  ospeed = 0;  // padding sends no pad characters
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutPadding(c.sequence), c.sent) << c.sequence;
    std::string sent;
    tputs_target = &sent;
    tputs(c.sequence, 1, AppendForTputs);
    EXPECT_EQ(sent, c.sent) << c.sequence << ": as tputs sends it";
  }
  del_curterm(cur_term);
}

}  // namespace
}  // namespace telkaro
