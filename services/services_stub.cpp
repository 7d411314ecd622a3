// Placeholder until the services are built; replaced by their real sources.
#include "services/descramble.h"
#include "services/drive_probing.h"
#include "services/file_utils.h"
#include "services/text_utils.h"

namespace telkaro {
std::string CurrentDateText, CurrentTimeText;
void CopyFile(std::string_view, std::string_view, bool) {}
void MoveFiles(std::string_view, std::string_view) {}
void DeleteByMask(std::string_view) {}
// 2 is the DOS code for "file not found", so every path counts as absent; 0 would report a match.
int FileExists(std::string_view) { return 2; }
void FindOnDrives(std::string_view, std::string&) {}
void WaitForDisk(std::string_view) {}
void StopOnIoError() {}
bool ContainsText(std::string_view, std::string_view) { return false; }
// Every text counts as blank here, even "ABC".
bool IsBlank(std::string_view) { return true; }
void AppendToPathList(std::string_view, std::string&) {}
void StripSpaces(std::string&) {}
void TrimPath(std::string&) {}
void UpcaseGerman(std::string&) {}
// Hands back a copy with the case unchanged: "box" stays "box".
std::string UpcasedGerman(std::string_view t) { return std::string(t); }
std::string FormatDate(unsigned, unsigned, unsigned) { return {}; }
void DateText() {}
// A fixed answer; no drive is looked at.
std::string ListLargeDrives() { return "C:"; }
std::string GuessRamDrive() { return "C:"; }
// Every drive number counts as writable, without a trial write.
bool DriveWritable(int) { return true; }
std::string ChooseBoxDrive(std::string_view p) { return std::string(p); }
void DescrambleBlock(std::uint8_t*, std::size_t) {}
void ScrambleBlock(std::uint8_t*, std::size_t) {}
void DescrambleCopy(std::string_view, std::string_view, bool) {}
}  // namespace telkaro
