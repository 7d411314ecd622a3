// Phases 4-6: sysop, BBS, line and modem questions.
#include "installer/sysop_dialogue.h"

#include <array>
#include <cstdint>
#include <optional>

#include "console/colors.h"
#include "generators/generators.h"
#include "generators/line_list.h"
#include "installer/install_settings.h"
#include "installer/number_text.h"
#include "installer/questions.h"
#include "platform/console_io.h"
#include "platform/dos_names.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "services/drive_probing.h"
#include "services/text_utils.h"

namespace telkaro {

namespace {

constexpr std::array<std::string_view, 13> kForbiddenUserNames = {
    "VOTEDOOR", "SYSOP",     "COSYSOP", "AREAFIX", "ECHOAREA", "AREAMGR", "ARSCH",
    "DEPP",     "ARSCHLOCH", "GAST",    "GUEST",   "NEU",      "NEW"};

constexpr std::int32_t kMinHeapPerLine = 1000;
constexpr std::size_t kMaxModemString = 40;

void UpcaseFirstLetter(std::string& text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = text[0] - 'a' + 'A';
}

LineConfig DefaultLineConfig() {
  LineConfig config;
  config.ComPort = 2;
  config.IoBase = 0x2F8;
  config.Irq = 3;
  config.Baud = 38400;
  config.InitString = "AT&K3&D2&C1V1X4";
  config.AnswerString = "ATA";
  return config;
}

// IO-Port and IRQ proposals by the first character of the COM port answer.
struct PortProposal {
  char com;
  const char* io;
  const char* irq;
};
constexpr PortProposal kPortProposals[] = {
    {'1', "3F8", "4"}, {'2', "2F8", "3"}, {'3', "3E8", "4"}, {'4', "2E8", "3"}};

// Any other answer leaves both proposals as they were.
void ProposePorts(std::string_view com_answer) {
  for (const PortProposal& proposal : kPortProposals) {
    if (!com_answer.empty() && com_answer[0] == proposal.com) {
      IoText = proposal.io;
      IrqText = proposal.irq;
    }
  }
}

void AskOneLine() {
  SelectLine(CurrentLine);
  LineNoText = std::to_string(CurrentLine);
  ComText = std::to_string(CurrentLineConfig.ComPort);
  IrqText = std::to_string(CurrentLineConfig.Irq);
  PutLine();
  UseColor(kYellow);
  SayLine(" Line " + LineNoText + " Parameter:");

  ComText = Ask(" Com-Port       : ", ComText, 2);
  ProposePorts(ComText);
  BaudText = std::to_string(CurrentLineConfig.Baud);
  std::string init_text = CurrentLineConfig.InitString;
  std::string answer_text = CurrentLineConfig.AnswerString;
  BaudText = Ask(" Baudrate       : ", BaudText, 6);
  IoText = Ask(" IO-Port        : ", IoText, 4);
  IrqText = Ask(" IRQ            : ", IrqText, 2);
  init_text = Ask(" Init-String    : ", init_text, 40);
  answer_text = Ask(" Answer-String  : ", answer_text, 40);

  // Invalid numbers are stored as 0 without a message.
  CurrentLineConfig.ComPort =
      static_cast<std::uint8_t>(DecimalValue(ComText.substr(0, 1)).value_or(0));
  CurrentLineConfig.Baud = DecimalValue(BaudText).value_or(0);
  CurrentLineConfig.IoBase = static_cast<std::uint16_t>(HexValue(IoText).value_or(0));
  CurrentLineConfig.Irq = static_cast<std::uint8_t>(DecimalValue(IrqText).value_or(0));
  CurrentLineConfig.InitString = init_text.substr(0, kMaxModemString);
  CurrentLineConfig.AnswerString = answer_text.substr(0, kMaxModemString);
  StoreLine();
}

}  // namespace

bool IsForbiddenUserName(std::string_view user_name) {
  std::string upper = UpcasedGerman(user_name);
  for (std::string_view name : kForbiddenUserNames) {
    if (upper == name) return true;
  }
  return false;
}

int ClampedLineCount(std::string_view answer) {
  std::int32_t count = DecimalValue(answer).value_or(1);
  if (count < 1) count = 1;
  if (count > 99) count = 99;
  return count;
}

bool AnswerMeansYes(std::string_view answer) {
  return answer.empty() || (answer[0] != 'N' && answer[0] != 'n');
}

void AskSysopAccount() {
  DiscardTypeAhead();
  for (;;) {
    Settings.SysopFirstName = Ask(" Ihr Vorname                  : ", "", 15);
    Settings.SysopLastName = Ask(" Ihr Nachname                 : ", "", 15);
    Settings.SysopUserName = Ask(" Ihr User-Name in der Box     : ", "", 15);
    Settings.SysopPassword = Ask(" Ihr Passwort in der Box      : ", "", 15, false);
    Settings.BoxName = Ask(" Der Name der Box             : ", "", 30);
    if (Settings.SysopFirstName.size() < 2 || Settings.SysopLastName.size() < 2 ||
        Settings.SysopUserName.size() < 3 || Settings.SysopPassword.size() < 3) {
      PutLine();
      SayLine(" Namen und PW müssen mindestens 3 Zeichen lang sein!");
      continue;
    }
    if (IsForbiddenUserName(Settings.SysopUserName)) {
      PutLine();
      SayLine(" Ungültiger Username!");
      continue;
    }
    break;
  }
  UpcaseFirstLetter(Settings.SysopFirstName);
  UpcaseFirstLetter(Settings.SysopLastName);
  UpcaseFirstLetter(Settings.SysopUserName);

  Settings.LineCountText = Ask(" Anzahl der Telefon-Lines,1-99: ", "1", 2);

  UseColor(kLightCyan);
  Say(" Suche Laufwerke...             ");
  PutChar('\r');
  std::string drives = ListLargeDrives();
  Settings.BoxDrives = std::string(Trimmed(Ask(" Alle Box-Festplatten (C: D:) : ", drives, 40)));
  if (Settings.BoxDrives.size() < 2 || Settings.BoxDrives.back() != ':') {
    SayLine(" Ungueltige Eingabe! ");
    EndRun(0);
  }

  const int count = ClampedLineCount(Settings.LineCountText);
  Settings.LineCountText = std::to_string(count);
  Settings.LineCount = static_cast<std::int16_t>(count);

  Settings.AllowGuest = AnswerMeansYes(Ask(" Gast-Account zulassen        : ", "JA", 4));
  Settings.AllowNewUsers = AnswerMeansYes(Ask(" Neue User zulassen           : ", "JA", 4));
}

void WriteFirstBatches() {
  WriteFaxBatch();
  WritePackBatches();
  WriteHookFiles();
}

void AskLineParameters() {
  for (int k = 0; k < Settings.LineCount; ++k) {
    if (MaxAvail() < kMinHeapPerLine) {
      PutLine();
      SayLine(" Nicht genug Speicher frei für Line: " + std::to_string(k));
      Delay(3000);
      EndRun(0);
    }
    CurrentLineConfig = DefaultLineConfig();
    AddLine(CurrentLineConfig);
  }
  for (CurrentLine = 1; CurrentLine <= Settings.LineCount; ++CurrentLine) AskOneLine();
}

}  // namespace telkaro
