// The ANSI interpreter behind all cursor movement and redrawing, plus the signal tone and
// the hidden hardware cursor.
//
// WriteAnsi works on the front of its text: sequences are recognised in four forms, tried
// longest first (long form ESC[p1;...;pnX, then ESC[cX, ESC[X and ESC X), each only if enough
// characters remain after the previous form took its share, so one step can carry out several
// sequences that follow each other directly. A sequence that no form recognises loses only its
// ESC; the rest of it is printed as ordinary text. The interpreter keeps two values for the
// whole run: the saved cursor (ESC[s / ESC[u) and whether bold was switched on, so that a
// later colour in the same or a following sequence stays bright. They are kept in the
// console's record (platform/terminal/host_console.h), so each simulated PC starts afresh.
#include "console/write_ansi.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/terminal/console_io.h"
#include "platform/terminal/host_console.h"

namespace telkaro {
namespace {

constexpr char kEsc = 27;
constexpr char kBel = 7;

// The long form keeps this many parameters; further ones are read and checked like the
// others but have no effect.
constexpr int kMaxParameters = 5;
// Numbers above this make the long form unrecognised.
constexpr int kMaxParameterValue = 80;

// The interpreter's memory, in the console's record (reset with each simulated PC).
AnsiMemory& Memory() {
  return TheConsole().ansi;
}

// ANSI colour index -> console colour.
constexpr std::array<int, 8> kColorOrder = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int ClampColumn(int column) {
  return column < 1 ? 1 : (column > 80 ? 80 : column);
}
int ClampRow(int row) {
  return row < 1 ? 1 : (row > 25 ? 25 : row);
}

// The console ignores targets outside the window; the clamp only keeps the numbers sane.
void GotoClamped(int column, int row) {
  GotoXY(ClampColumn(column), ClampRow(row));
}

// A relative move by `distance` in the direction of `letter` (A up, B down, C right, D left).
// Returns false (not recognised) when the target equals the current position.
bool MoveRelative(char letter, int distance) {
  int column = WhereX();
  int row = WhereY();
  int target_column = column;
  int target_row = row;
  switch (letter) {
    case 'A':
      target_row -= distance;
      break;
    case 'B':
      target_row += distance;
      break;
    case 'C':
      target_column += distance;
      break;
    case 'D':
      target_column -= distance;
      break;
    default:
      return false;
  }
  if (target_column == column && target_row == row) return false;
  GotoClamped(target_column, target_row);
  return true;
}

void ResetColors() {
  TextColor(7);
  TextBackground(0);
  Memory().bold_on = false;
}

void BoldOnNow() {
  HighVideo();
  Memory().bold_on = true;
}

void Inverse() {
  TextColor(0);
  TextBackground(7);
}

// One parameter of a long-form colour sequence.
void ApplyColorParameter(int value) {
  if (value == 0) {
    ResetColors();
  } else if (value == 1) {
    BoldOnNow();
  } else if (value == 7) {
    Inverse();
  } else if (value >= 30 && value <= 37) {
    TextColor(kColorOrder[value - 30]);
  } else if (value >= 40 && value <= 47) {
    TextBackground(kColorOrder[value - 40]);
  }
  if (Memory().bold_on) HighVideo();
}

// ESC [ parameters letter, with up to kMaxParameters numbers separated by ';' or ','.
bool TryLongForm(std::string_view& rest) {
  if (rest.size() <= 4 || rest[0] != kEsc || rest[1] != '[') return false;
  std::string_view r = rest.substr(2);
  std::array<int, kMaxParameters> parameters{};
  int count = 0;
  if (r[0] == ';' && r.size() > 2) {
    r.remove_prefix(1);
    count = 1;  // an empty first parameter, which stays 0
  }
  char final_letter = 0;
  for (;;) {
    std::size_t digits = 0;
    int value = 0;
    while (digits < r.size() && IsDigit(r[digits])) {
      if (value <= kMaxParameterValue) value = value * 10 + (r[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits >= r.size()) return false;
    if (value > kMaxParameterValue) return false;
    if (count < kMaxParameters) parameters[count] = value;
    ++count;
    r.remove_prefix(digits);
    if ((r[0] == ';' || r[0] == ',') && r.size() > 2) {
      r.remove_prefix(1);
      continue;
    }
    final_letter = r[0];
    break;
  }
  const std::size_t length = rest.size() - r.size() + 1;
  const int p1 = parameters[0];
  const int p2 = parameters[1];
  switch (final_letter) {
    case 'H':
    case 'f':
      GotoClamped(p2 == 0 ? 1 : p2, p1 == 0 ? 1 : p1);
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      if (!MoveRelative(final_letter, p1)) return false;
      break;
    case 'm': {
      const int kept = count < kMaxParameters ? count : kMaxParameters;
      for (int i = 0; i < kept; ++i) ApplyColorParameter(parameters[i]);
      break;
    }
    default:
      return false;
  }
  rest.remove_prefix(length);
  return true;
}

// ESC [ c x: ESC[2J, ESC[dK, ESC[0m / ESC[1m / ESC[7m, ESC[dA..D and ESC[dH.
bool TryFourCharacterForm(std::string_view& rest) {
  if (rest.size() <= 3 || rest[0] != kEsc || rest[1] != '[') return false;
  const char c = rest[2];
  const char x = rest[3];
  if (c == '2' && x == 'J') {
    ClearWindow();
  } else if (x == 'K' && IsDigit(c)) {
    ClearToEndOfRow();
  } else if (x == 'm') {
    if (c == '0') {
      ResetColors();
    } else if (c == '1') {
      BoldOnNow();
    } else if (c == '7') {
      Inverse();
    } else {
      return false;
    }
  } else if (IsDigit(c) && (x == 'A' || x == 'B' || x == 'C' || x == 'D')) {
    if (!MoveRelative(x, c - '0')) return false;
  } else if (IsDigit(c) && x == 'H') {
    const int row = c - '0';
    if (row == WhereY() && WhereX() == 1) return false;
    GotoClamped(1, row);
  } else {
    return false;
  }
  rest.remove_prefix(4);
  return true;
}

// ESC [ x: ESC[K, ESC[A..D (one step, not clamped), ESC[s and ESC[u.
bool TryThreeCharacterForm(std::string_view& rest) {
  if (rest.size() <= 2 || rest[0] != kEsc || rest[1] != '[') return false;
  const int column = WhereX();
  const int row = WhereY();
  switch (rest[2]) {
    case 'K':
      ClearToEndOfRow();
      break;
    case 'A':
      GotoXY(column, row - 1);
      break;
    case 'B':
      GotoXY(column, row + 1);
      break;
    case 'C':
      GotoXY(column + 1, row);
      break;
    case 'D':
      GotoXY(column - 1, row);
      break;
    case 's':
      Memory().saved_column = column;
      Memory().saved_row = row;
      break;
    case 'u':
      GotoClamped(Memory().saved_column, Memory().saved_row);
      break;
    default:
      return false;
  }
  rest.remove_prefix(3);
  return true;
}

// ESC M (up), ESC D (down), ESC E (start of the next row); a target outside the window
// leaves the cursor where it is.
bool TryTwoCharacterForm(std::string_view& rest) {
  if (rest.size() <= 1 || rest[0] != kEsc) return false;
  const int column = WhereX();
  const int row = WhereY();
  switch (rest[1]) {
    case 'M':
      GotoXY(column, row - 1);
      break;
    case 'D':
      GotoXY(column, row + 1);
      break;
    case 'E':
      GotoXY(1, row + 1);
      break;
    default:
      return false;
  }
  rest.remove_prefix(2);
  return true;
}

// One interpretation step on the front of `rest`: a BEL, then the sequence forms longest
// first, each length test made on what the previous form left. Reports whether anything
// was consumed.
bool InterpretStep(std::string_view& rest) {
  if (rest.empty()) return false;
  bool consumed = false;
  if (rest[0] == kBel) {
    rest.remove_prefix(1);
    SignalTone();
    consumed = true;
  }
  if (rest.empty() || rest[0] != kEsc) return consumed;
  if (TryLongForm(rest)) consumed = true;
  if (TryFourCharacterForm(rest)) consumed = true;
  if (TryThreeCharacterForm(rest)) consumed = true;
  if (TryTwoCharacterForm(rest)) consumed = true;
  return consumed;
}

}  // namespace

void WriteAnsi(std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    while (!rest.empty() && InterpretStep(rest)) {
    }
    if (!rest.empty() && (rest[0] == kEsc || rest[0] == kBel)) rest.remove_prefix(1);
    while (!rest.empty() && rest[0] != kEsc && rest[0] != kBel) {
      PutChar(static_cast<std::uint8_t>(rest[0]));
      rest.remove_prefix(1);
    }
  }
  text.clear();
}

void SignalTone() {
  Sound(1000);
  Delay(40);
  Sound(800);
  Delay(40);
  NoSound();
}

void HideCursor() {
  SetBrightBackgrounds(true);
  SetHardwareCursor(25, 0);
}

}  // namespace telkaro
