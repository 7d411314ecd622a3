// The line table: line 0 is a placeholder, the table grows by appends and lines are
// never removed during a run.
#include "rundata/line_list.h"

#include <string>

namespace telkaro {

namespace {

// A string field keeps at most its capacity.
LineConfig Stored(LineConfig config) {
  if (config.InitString.size() > kLineStringCapacity) config.InitString.resize(kLineStringCapacity);
  if (config.AnswerString.size() > kLineStringCapacity) {
    config.AnswerString.resize(kLineStringCapacity);
  }
  return config;
}

}  // namespace

void AddLine(LineTable& table, LineConfig config) {
  if (table.lines.empty()) table.lines.emplace_back();  // placeholder line 0
  table.lines.push_back(Stored(std::move(config)));
}

const LineConfig& SelectLine(const LineTable& table, int n) {
  static const LineConfig kNeutral;
  if (table.lines.empty()) return kNeutral;
  if (n < 0) return table.lines.front();
  const auto index = static_cast<std::size_t>(n);
  return index < table.lines.size() ? table.lines[index] : table.lines.back();
}

void StoreLine(LineTable& table, int n, LineConfig config) {
  if (n < 0) return;
  const auto index = static_cast<std::size_t>(n);
  if (table.lines.empty()) table.lines.emplace_back();
  if (index >= table.lines.size()) {
    const LineConfig last = table.lines.back();
    table.lines.resize(index + 1, last);
  }
  table.lines[index] = Stored(std::move(config));
}

std::string IoPortText(std::uint16_t io_base) {
  switch (io_base) {
    case 0x2F8:
      return "2F8";
    case 0x3E8:
      return "3E8";
    case 0x2E8:
      return "2E8";
    default:  // 0x3F8 and every address outside the standard four
      return "3F8";
  }
}

LineTexts LineToText(int number, const LineConfig& config) {
  return {std::to_string(number), std::to_string(config.ComPort), std::to_string(config.Irq),
          std::to_string(config.Baud), IoPortText(config.IoBase)};
}

}  // namespace telkaro
