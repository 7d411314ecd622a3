// Phases 4-6: sysop, BBS, line and modem questions.
#include "installer/sysop_dialogue.h"

#include <array>
#include <cstdint>
#include <optional>

#include "console/colors.h"
#include "generators/generators.h"
#include "installer/number_text.h"
#include "installer/questions.h"
#include "platform/names/dos_names.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"
#include "rundata/install_settings.h"
#include "rundata/line_list.h"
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
void ProposePorts(std::string_view com_answer, std::string& io_text, std::string& irq_text) {
  for (const PortProposal& proposal : kPortProposals) {
    if (!com_answer.empty() && com_answer[0] == proposal.com) {
      io_text = proposal.io;
      irq_text = proposal.irq;
    }
  }
}

// Asks line n of `lines`. The proposed IO-Port is not the line's own: it is `io_text`, the
// previous line's answer (empty before line 1), unless the COM port answer proposes one;
// the answer is left there for the next line.
void AskOneLine(LineTable& lines, int n, std::string& io_text) {
  LineConfig line = SelectLine(lines, n);
  const std::string number = std::to_string(n);
  std::string irq_text = std::to_string(line.Irq);
  PutLine();
  UseColor(kYellow);
  SayLine(" Line " + number + " Parameter:");

  const std::string com_text = Ask(" Com-Port       : ", std::to_string(line.ComPort), 2);
  ProposePorts(com_text, io_text, irq_text);
  const std::string baud_text = Ask(" Baudrate       : ", std::to_string(line.Baud), 6);
  io_text = Ask(" IO-Port        : ", io_text, 4);
  irq_text = Ask(" IRQ            : ", irq_text, 2);
  const std::string init_text = Ask(" Init-String    : ", line.InitString, 40);
  const std::string answer_text = Ask(" Answer-String  : ", line.AnswerString, 40);

  // Invalid numbers are stored as 0 without a message.
  line.ComPort = static_cast<std::uint8_t>(DecimalValue(com_text.substr(0, 1)).value_or(0));
  line.Baud = DecimalValue(baud_text).value_or(0);
  line.IoBase = static_cast<std::uint16_t>(HexValue(io_text).value_or(0));
  line.Irq = static_cast<std::uint8_t>(DecimalValue(irq_text).value_or(0));
  line.InitString = init_text.substr(0, kMaxModemString);
  line.AnswerString = answer_text.substr(0, kMaxModemString);
  StoreLine(lines, n, line);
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

void AskSysopAccount(InstallSettings& settings) {
  DiscardTypeAhead();
  for (;;) {
    settings.SysopFirstName = Ask(" Ihr Vorname                  : ", "", 15);
    settings.SysopLastName = Ask(" Ihr Nachname                 : ", "", 15);
    settings.SysopUserName = Ask(" Ihr User-Name in der Box     : ", "", 15);
    settings.SysopPassword = Ask(" Ihr Passwort in der Box      : ", "", 15, false);
    settings.BoxName = Ask(" Der Name der Box             : ", "", 30);
    if (settings.SysopFirstName.size() < 2 || settings.SysopLastName.size() < 2 ||
        settings.SysopUserName.size() < 3 || settings.SysopPassword.size() < 3) {
      PutLine();
      SayLine(" Namen und PW müssen mindestens 3 Zeichen lang sein!");
      continue;
    }
    if (IsForbiddenUserName(settings.SysopUserName)) {
      PutLine();
      SayLine(" Ungültiger Username!");
      continue;
    }
    break;
  }
  UpcaseFirstLetter(settings.SysopFirstName);
  UpcaseFirstLetter(settings.SysopLastName);
  UpcaseFirstLetter(settings.SysopUserName);

  settings.LineCountText = Ask(" Anzahl der Telefon-Lines,1-99: ", "1", 2);

  UseColor(kLightCyan);
  Say(" Suche Laufwerke...             ");
  PutChar('\r');
  std::string drives = ListLargeDrives();
  settings.BoxDrives = std::string(Trimmed(Ask(" Alle Box-Festplatten (C: D:) : ", drives, 40)));
  if (settings.BoxDrives.size() < 2 || settings.BoxDrives.back() != ':') {
    SayLine(" Ungueltige Eingabe! ");
    EndRun(0);
  }

  const int count = ClampedLineCount(settings.LineCountText);
  settings.LineCountText = std::to_string(count);
  settings.LineCount = static_cast<std::int16_t>(count);

  settings.AllowGuest = AnswerMeansYes(Ask(" Gast-Account zulassen        : ", "JA", 4));
  settings.AllowNewUsers = AnswerMeansYes(Ask(" Neue User zulassen           : ", "JA", 4));
}

void WriteFirstBatches(const InstallSettings& settings) {
  WriteFaxBatch(settings);
  WritePackBatches(settings);
  WriteHookFiles(settings);
}

void AskLineParameters(const InstallSettings& settings, LineTable& lines) {
  for (int k = 0; k < settings.LineCount; ++k) {
    if (MaxAvail() < kMinHeapPerLine) {
      PutLine();
      SayLine(" Nicht genug Speicher frei für Line: " + std::to_string(k));
      Delay(3000);
      EndRun(0);
    }
    AddLine(lines, DefaultLineConfig());
  }
  std::string io_text;  // carried from line to line
  for (int n = 1; n <= settings.LineCount; ++n) AskOneLine(lines, n, io_text);
}

}  // namespace telkaro
