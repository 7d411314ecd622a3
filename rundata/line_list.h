// The serial parameters of every telephone line, held in a table for the whole run.
//
// Line 0 is a neutral placeholder that exists as soon as the table holds anything. The
// dialogue fills the table; the start batch and serial configuration read it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telkaro {

// Capacity of the modem command strings of a line.
constexpr std::size_t kLineStringCapacity = 40;

struct LineConfig {
  std::uint8_t ComPort = 0;
  std::uint16_t IoBase = 0;
  std::uint8_t Irq = 0;
  std::int32_t Baud = 0;
  std::string InitString;    // at most 40 characters
  std::string AnswerString;  // at most 40 characters
};

// lines[n] is line n; lines[0] the placeholder.
struct LineTable {
  std::vector<LineConfig> lines;
};

// Appends a line (the placeholder first when the table is empty); strings are cut to
// their capacity.
void AddLine(LineTable& table, LineConfig config);
// Line n. The table reads as if it went on with copies of its last line; an empty table
// reads as neutral lines.
const LineConfig& SelectLine(const LineTable& table, int n);
// Replaces line n (strings cut to their capacity); a table too short for it first grows
// with copies of its last line.
void StoreLine(LineTable& table, int n, LineConfig config);

// The text form of a line as the batches and the dialogue show it.
struct LineTexts {
  std::string LineNoText;
  std::string ComText;
  std::string IrqText;
  std::string BaudText;  // no leading zeros
  std::string IoText;    // one of the four standard port addresses
};
LineTexts LineToText(int number, const LineConfig& config);
// The port address as text: 2F8, 3E8, 2E8, and 3F8 for that one and every other address.
std::string IoPortText(std::uint16_t io_base);

}  // namespace telkaro
