// The serial parameters of every telephone line, held in a list for the whole run.
//
// Line 0 is a neutral placeholder that exists as soon as the list holds anything. The
// dialogue fills the list; the start batch and serial configuration read it back.
#pragma once

#include <cstdint>
#include <string>

namespace telkaro {

struct LineConfig {
  std::uint8_t ComPort = 0;
  std::uint16_t IoBase = 0;
  std::uint8_t Irq = 0;
  std::int32_t Baud = 0;
  std::string InitString;    // at most 40 characters
  std::string AnswerString;  // at most 40 characters
};

struct LineNode {
  std::int16_t Index = 0;
  LineConfig Config;
  LineNode* Next = nullptr;
};

struct LineListState {
  LineNode* Head = nullptr;
  LineNode* Cursor = nullptr;
};

extern LineListState LineList;
extern LineConfig CurrentLineConfig;
extern std::int16_t CurrentLine;
extern std::string LineNoText, ComText, IrqText, BaudText, IoText;

void AddLine(LineConfig config);
void SelectLine(std::int16_t line);
void StoreLine();
void LineToText();
// Empties the list and the text fields (program start; tests).
void ResetLineList();

}  // namespace telkaro
