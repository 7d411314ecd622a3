// The line parameter list: a singly linked list of LineNode that starts with the
// placeholder line 0 and grows by appends; nodes are never removed during a run.
#include "generators/line_list.h"

#include <string>

#include "generators/generator_constants.h"

namespace telkaro {

LineListState LineList;
LineConfig CurrentLineConfig;
std::int16_t CurrentLine = 0;
std::string LineNoText, ComText, IrqText, BaudText, IoText;

namespace {

// A string field keeps at most its capacity.
LineConfig Stored(LineConfig config) {
  if (config.InitString.size() > kLineStringCapacity) config.InitString.resize(kLineStringCapacity);
  if (config.AnswerString.size() > kLineStringCapacity) {
    config.AnswerString.resize(kLineStringCapacity);
  }
  return config;
}

// Links a new node behind `last` (the last node) and leaves the cursor on it.
void AppendBehind(LineNode* last, const LineConfig& config) {
  auto* node = new LineNode;
  node->Index = static_cast<std::int16_t>(last->Index + 1);
  node->Config = Stored(config);
  last->Next = node;
  LineList.Cursor = node;
}

}  // namespace

void AddLine(LineConfig config) {
  // `config` is already a copy, so passing CurrentLineConfig itself is safe.
  if (LineList.Head == nullptr) LineList.Head = new LineNode;  // placeholder line 0
  LineNode* last = LineList.Head;
  while (last->Next != nullptr) last = last->Next;
  AppendBehind(last, config);
}

void SelectLine(std::int16_t line) {
  LineList.Cursor = LineList.Head;
  if (LineList.Head == nullptr) return;
  for (int i = 0; i <= line; ++i) {
    CurrentLineConfig = LineList.Cursor->Config;
    if (i == line) break;
    if (LineList.Cursor->Next != nullptr) {
      LineList.Cursor = LineList.Cursor->Next;
    } else {
      // Past the end: the list grows with copies of its last line.
      AppendBehind(LineList.Cursor, CurrentLineConfig);
    }
  }
}

void StoreLine() {
  if (LineList.Cursor != nullptr) LineList.Cursor->Config = Stored(CurrentLineConfig);
}

void LineToText() {
  SelectLine(CurrentLine);
  LineNoText = std::to_string(CurrentLine);
  ComText = std::to_string(CurrentLineConfig.ComPort);
  IrqText = std::to_string(CurrentLineConfig.Irq);
  BaudText = std::to_string(CurrentLineConfig.Baud);
  switch (CurrentLineConfig.IoBase) {
    case 0x2F8:
      IoText = "2F8";
      break;
    case 0x3E8:
      IoText = "3E8";
      break;
    case 0x2E8:
      IoText = "2E8";
      break;
    default:  // 0x3F8 and every address outside the standard four
      IoText = "3F8";
      break;
  }
}

void ResetLineList() {
  LineNode* node = LineList.Head;
  while (node != nullptr) {
    LineNode* next = node->Next;
    delete node;
    node = next;
  }
  LineList = LineListState{};
  CurrentLineConfig = LineConfig{};
  CurrentLine = 0;
  LineNoText.clear();
  ComText.clear();
  IrqText.clear();
  BaudText.clear();
  IoText.clear();
}

}  // namespace telkaro
