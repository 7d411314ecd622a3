// Speed of the CD area import on a host folder: a CD of 200 areas whose description
// lists name 100,000 existing files (and a tenth of it, 10,000), imported side by side
// with a baseline that only reads every list and looks every named file up once.
//
// Prints the figures on standard error; exits 1 when the import takes more than 3x its baseline or
// the 100,000 lines cost more than 12x the 10,000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbsdata/cd_import.h"
#include "bbsdata/file_base.h"
#include "console/colors.h"
#include "installer/install_settings.h"
#include "platform/console_io.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"
#include "services/file_utils.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

constexpr int kAreas = 200;
constexpr int kLinesPerArea = 500;  // 100,000 in all
// Rounds per measurement (the best counts): the short run needs more against noise.
constexpr int kShortRounds = 21;
constexpr int kLongRounds = 5;

std::string Number(int n, int width) {
  std::string text = std::to_string(n);
  return std::string(width - std::min<int>(width, text.size()), '0') + text;
}

// E:\Annn\Fnnnnn.ZIP for every line, FULL.BBS naming all of an area's files and
// TENTH.BBS the first tenth; area lists FULL.TXT and TENTH.TXT.
void MakeCd(const std::filesystem::path& cd) {
  std::ofstream full_list(cd / "FULL.TXT", std::ios::binary);
  std::ofstream tenth_list(cd / "TENTH.TXT", std::ios::binary);
  int file_number = 0;
  for (int area = 1; area <= kAreas; ++area) {
    const std::string dir = "A" + Number(area, 3);
    std::filesystem::create_directories(cd / dir);
    const std::string main = "MAIN" + std::to_string(area % 16);
    full_list << dir << "\\FULL.BBS Bereich " << area << " | " << main << "\r\n";
    tenth_list << dir << "\\TENTH.BBS Bereich " << area << " | " << main << "\r\n";
    std::ofstream full(cd / dir / "FULL.BBS", std::ios::binary);
    std::ofstream tenth(cd / dir / "TENTH.BBS", std::ios::binary);
    for (int line = 0; line < kLinesPerArea; ++line, ++file_number) {
      const std::string name = "F" + Number(file_number, 6) + ".ZIP";
      std::ofstream(cd / dir / name, std::ios::binary) << std::string(file_number % 7000, 'x');
      const std::string text = name + " [3] Beschreibung einer Datei auf der CD mit Nummer " +
                               std::to_string(file_number) + " und etwas mehr Text\r\n";
      full << text;
      if (line < kLinesPerArea / 10) tenth << text;
    }
  }
}

// Reads the area list and every description list, looks every named file up once.
std::size_t Baseline(const std::string& area_list) {
  std::size_t found_count = 0;
  TextReader areas = ResetText(area_list);
  std::string line;
  while (ReadLine(areas, line)) {
    const AreaListLine area = ParseAreaListLine(line, 'E');
    TextReader list = ResetText(area.list_path);
    std::string entry;
    FindData found;
    while (ReadLine(list, entry)) {
      const std::string name = entry.substr(0, entry.find(' '));
      if (FindFirst(area.area_directory + "\\" + name, kAttrAnyFile, found)) {
        ++found_count;
        FindClose(found);
      }
    }
    CloseText(list);
  }
  CloseText(areas);
  IoResult();
  return found_count;
}

void Import(const std::string& area_list) {
  Settings.CdMode = true;
  Settings.CdListFile = area_list;
  GotoXY(1, 1);
  FillFileBase();
}

template <typename Action>
double Seconds(Action&& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double baseline = 1e9, import = 1e9;
};

// The best of several rounds, baseline and import alternating.
Figures Measure(const std::string& area_list, std::size_t expected_files, int rounds) {
  Figures best;
  for (int round = 0; round < rounds; ++round) {
    std::size_t found = 0;
    best.baseline = std::min(best.baseline, Seconds([&] { found = Baseline(area_list); }));
    if (found != expected_files) {
      std::fprintf(stderr, "baseline found %zu of %zu files\n", found, expected_files);
    }
    DeleteByMask("C:\\BOX\\FILEBASE\\*.*");  // a fresh file base, as on a first install
    best.import = std::min(best.import, Seconds([&] { Import(area_list); }));
  }
  return best;
}

int Run() {
  test::TempPc pc("C;E");
  std::filesystem::create_directories(pc.Folder('C') / "BOX" / "FILEBASE");
  std::fprintf(stderr, "making the CD (%d files)...\n", kAreas * kLinesPerArea);
  MakeCd(pc.Folder('E'));
  pc.Start({});
  ResetSettings();
  ScreenBackground = 1;
  Settings.BoxPath = "C:\\BOX";
  Settings.SysopUserName = "SYSOP";

  const Figures tenth = Measure("E:\\TENTH.TXT", kAreas * kLinesPerArea / 10, kShortRounds);
  const Figures full = Measure("E:\\FULL.TXT", kAreas * kLinesPerArea, kLongRounds);
  const double full_ratio = full.import / full.baseline;
  const double tenth_ratio = tenth.import / tenth.baseline;
  const double growth = full.import / tenth.import;
  std::fprintf(stderr,
               "cd_import  10,000 lines: import %.3f s, baseline %.3f s, ratio %.2f (limit 3)\n",
               tenth.import, tenth.baseline, tenth_ratio);
  std::fprintf(stderr,
               "cd_import 100,000 lines: import %.3f s, baseline %.3f s, ratio %.2f (limit 3)\n",
               full.import, full.baseline, full_ratio);
  std::fprintf(stderr, "cd_import 100,000 / 10,000 lines: %.2f (limit 12)\n", growth);
  const bool ok = full_ratio <= 3 && tenth_ratio <= 3 && growth <= 12;
  std::fprintf(stderr, "cd_import %s\n", ok ? "ok" : "TOO SLOW");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace telkaro

// The import's screen transcript goes to standard output; the figures to standard error.
int main() {
  return telkaro::Run();
}
