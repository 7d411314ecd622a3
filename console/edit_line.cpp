// The one-line input field through which every question is answered.
//
// The field holds Text (at most 255 characters) and Pos, the 1-based insertion position
// (length + 1 means after the last character); the screen cursor stands Pos - 1 columns
// right of the start of the field. Keys pass two stages: the key reader turns an extended
// key into an ANSI cursor sequence (PendingKeySequence, e.g. ESC [ D for Left), which is
// then turned into an edit command ("POSD"). Every screen update is emitted as text with
// ANSI sequences through WriteAnsi, so the same path serves keys that arrive as sequences.
// The editor draws its own blinking block and keeps the hardware cursor hidden.
#include "console/edit_line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/write_ansi.h"
#include "platform/terminal/clock.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"

namespace telkaro {
namespace {

constexpr char kBel = 7;
constexpr char kEsc = 27;
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kDelCode = 127;
constexpr char kBlock = static_cast<char>(254);  // the small filled square of code page 437
constexpr char kExtendedPlaceholder = 'E';
constexpr std::size_t kCapacity = 255;  // a counted string

// The block is drawn for 7 ticks and hidden for 7 ticks of the system clock.
constexpr int kBlankAtTick = 7;
constexpr int kDrawAtTick = 14;

struct Field {
  std::string text;
  int pos = 1;
  int pos_at_key = 1;
  int max_len = 0;
  bool echo = true;
  FieldEnding ending = FieldEnding::kEnter;
};

int Length(const Field& field) {
  return static_cast<int>(field.text.size());
}

void Emit(std::string text) {
  WriteAnsi(text);
}

// A part of the text as the screen shows it: itself, or one "*" per character.
// How a part of the value is drawn. A typed BEL stays in the value and sounds the tone
// when typed, but is drawn as a blank: it must hold its column, or the screen cursor would
// fall behind the position and later edits would write into the prompt before the field.
std::string Shown(const Field& field, std::string_view part) {
  if (!field.echo) return std::string(part.size(), '*');
  std::string shown(part);
  for (char& c : shown) {
    if (c == kBel) c = ' ';
  }
  return shown;
}

// The tone a typed BEL sounds (through WriteAnsi), nothing for every other key.
std::string ToneOf(const Field& field, char key) {
  return field.echo && key == kBel ? std::string(1, kBel) : std::string();
}

bool IsAcceptedKey(std::uint8_t key) {
  if (key >= 32 && key <= 126) return true;
  switch (key) {
    case 7:
    case 8:
    case 13:
    case 17:
    case 23:
    case 25:
    case 225:  // ß
    case 148:  // ö
    case 132:  // ä
    case 129:  // ü
    case 154:  // Ü
    case 142:  // Ä
    case 153:  // Ö
      return true;
    default:
      return false;
  }
}

// The third character of the ANSI sequence an extended key stands for; 0 for keys the
// editor does not use.
char SequenceLetterOfScanCode(std::uint8_t scan_code) {
  switch (scan_code) {
    case 75:
      return 'D';  // Left
    case 77:
      return 'C';  // Right
    case 72:
      return 'A';  // Up
    case 80:
      return 'B';  // Down
    case 71:
      return 'H';  // Home
    case 79:
      return 'K';  // End
    case 83:
      return kDelCode;  // Del
    default:
      return 0;
  }
}

// Reads one key and filters it: an accepted ordinary key is returned as itself, a known
// extended key sets `pending` and returns the placeholder, anything else returns 0.
char ReadFilteredKey(std::string& pending) {
  const std::uint8_t key = ReadKey();
  if (key == 0) {
    const char letter = SequenceLetterOfScanCode(ReadKey());
    if (letter == 0) return 0;
    pending = {kEsc, '[', letter};
    return kExtendedPlaceholder;
  }
  return IsAcceptedKey(key) ? static_cast<char>(key) : 0;
}

// Draws one character at the noted position (on the screen only, the cursor left there)
// and hides the hardware cursor again.
void DrawAt(int column, int row, std::uint8_t character) {
  GotoXY(column, row);
  DrawAtCursor(character);
  HideCursor();
}

// Waits for an accepted key while blinking the block at the cursor: the text's character
// shown again after 7 BIOS ticks, the block drawn again 7 later, then every 6 and 7 ticks.
// The wait sleeps until the next change or a key. The clock is read between key tests,
// since a key script only types its next key after the program has waited. When the key
// is taken the cell shows the text's character again, so the cursor leaves no gap behind.
char ReadEditKey(std::string& pending) {
  pending.clear();
  const int column = WhereX();
  const int row = WhereY();
  const std::uint8_t under = CharacterAtCursor();
  DrawAt(column, row, static_cast<std::uint8_t>(kBlock));
  bool blanked = false;
  long next_change = BiosTicks() + kBlankAtTick;
  char key = 0;
  for (;;) {
    if (KeyPressedWithin(MillisecondsUntilTick(next_change))) {
      key = ReadFilteredKey(pending);
      if (key != 0) break;
      continue;
    }
    GetTime();
    const long now = BiosTicks();
    // A count far below the next change went past midnight.
    if (now < next_change && next_change - now <= kDrawAtTick) continue;
    blanked = !blanked;
    DrawAt(column, row, blanked ? under : static_cast<std::uint8_t>(kBlock));
    next_change = now + (blanked ? kDrawAtTick - kBlankAtTick : kBlankAtTick - 1);
  }
  DrawAt(column, row, under);
  return key;
}

void DeleteBeforeCursor(Field& field) {
  if (field.pos > Length(field)) {
    Emit("\b \b");
    field.text.pop_back();
  } else {
    field.text.erase(static_cast<std::size_t>(field.pos - 2), 1);
    const std::string tail = Shown(field, std::string_view(field.text).substr(field.pos - 2));
    Emit("\x1b[D\x1b[s" + tail + " \x1b[u");
  }
  --field.pos;
}

void InsertKey(Field& field, char key) {
  field.text.insert(static_cast<std::size_t>(field.pos - 1), 1, key);
  if (Length(field) > field.max_len) field.text.resize(static_cast<std::size_t>(field.max_len));
  const std::string_view text = field.text;
  const std::string tail =
      field.pos <= Length(field) ? Shown(field, text.substr(field.pos - 1)) : std::string();
  Emit(ToneOf(field, key) + "\x1b[s" + tail + "\x1b[u\x1b[C");
  ++field.pos;
  if (field.pos > field.max_len + 1) {
    field.pos = field.max_len + 1;
    Emit("\x1b[D");
  }
}

void AppendKey(Field& field, char key) {
  if (field.pos > field.max_len) return;  // the field is full
  field.text.push_back(key);
  Emit(ToneOf(field, key) + Shown(field, std::string_view(&key, 1)));
  ++field.pos;
}

// Turns a pending ESC [ x sequence into its edit command and carries it out. Returns the
// key the command leaves: CR when it ends the field, else the placeholder.
char RunSequenceCommand(Field& field, const std::string& pending) {
  const char letter = pending[2];
  switch (letter) {
    case 'C':
      ++field.pos;
      break;
    case 'D':
      --field.pos;
      break;
    case 'H':
      field.pos = 1;
      break;
    case 'K':
      field.pos = 79;
      break;
    default:
      break;
  }
  switch (letter) {
    case 'A':  // "POSA"
      field.ending = FieldEnding::kUp;
      return kEnter;
    case 'B':  // "POSB"
      field.ending = FieldEnding::kDown;
      return kEnter;
    case 'C':  // "POSC"
      if (field.pos <= Length(field) + 1) {
        Emit("\x1b[C");
      } else if (field.pos < field.max_len) {
        // Right at the end grows the value by a blank.
        Emit(" ");
        field.text.push_back(' ');
      } else {
        --field.pos;
      }
      break;
    case 'D':  // "POSD"
      if (field.pos >= 1) {
        Emit("\x1b[D");
      } else {
        field.pos = 1;
      }
      break;
    case kDelCode:  // "POSE": removes the character under the cursor
      if (!field.text.empty() && field.pos <= Length(field)) {
        Emit("\x1b[C");
        field.pos = field.pos_at_key + 1;
        DeleteBeforeCursor(field);
      }
      break;
    case 'H':  // "POSH"
      if (field.pos_at_key > 1) Emit("\x1b[" + std::to_string(field.pos_at_key - 1) + "D");
      field.pos = 1;
      break;
    case 'K':  // "POSK"
      if (Length(field) >= field.pos_at_key) {
        Emit("\x1b[" + std::to_string(Length(field) - field.pos_at_key + 1) + "C");
      }
      field.pos = Length(field) + 1;
      break;
    default:
      break;
  }
  return kExtendedPlaceholder;
}

}  // namespace

EditedLine EditLine(std::string_view default_text, int max_len, bool echo) {
  Field field;
  field.text = std::string(default_text.substr(0, kCapacity));
  field.pos = Length(field) + 1;
  // The value is a counted string: more than 255 characters cannot be typed.
  field.max_len = max_len < 0 ? 0 : (max_len > static_cast<int>(kCapacity) ? kCapacity : max_len);
  field.echo = echo;

  // The default is plain output, an ESC in it shown as a caret.
  for (char c : field.text) PutChar(static_cast<std::uint8_t>(c == kEsc ? '^' : c));

  std::string pending;
  char key = 0;
  do {
    field.pos_at_key = field.pos;
    key = ReadEditKey(pending);
    if (pending.size() == 3 && pending[1] == '[') {
      key = RunSequenceCommand(field, pending);
      continue;
    }
    if (key == kEnter) break;
    if (key == kBackspace) {
      if (field.pos > 1) DeleteBeforeCursor(field);
    } else if (field.pos <= Length(field)) {
      InsertKey(field, key);
    } else {
      AppendKey(field, key);
    }
  } while (key != kEnter);
  return {std::move(field.text), field.ending};
}

}  // namespace telkaro
