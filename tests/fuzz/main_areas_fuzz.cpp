// Fuzz target: reading the main-area list FILEBASE.HPT. The input is written as that file
// on a temporary drive and read; then the table is written back and read again.
//
// Checked: slot 0 stays the unnamed used slot; names are at most 50 characters and come
// from the file; no I/O error is left pending for the run's next check (a bad line is
// skipped silently); and the list the installer writes from the table reads back as the
// same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbsdata/bbs_records.h"
#include "bbsdata/file_base.h"
#include "platform/files/dos_error.h"
#include "rundata/install_settings.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

test::TempPc& Pc() {
  static test::TempPc pc("C");
  static const bool started = [] {
    fuzz::SilenceTranscript();
    pc.Write('C', "BOX/FILEBASE/FILEBASE.HPT", "");
    pc.Start();
    return true;
  }();
  (void)started;
  return pc;
}

void CheckTable(const MainAreaTable& areas, std::string_view file) {
  FUZZ_CHECK(PendingIoError() == 0, "no I/O error is left pending");
  FUZZ_CHECK(areas.slots[0].used && areas.slots[0].name.empty(), "slot 0 is used and has no name");
  for (int slot = 1; slot < kMainAreaSlots; ++slot) {
    const std::string& name = areas.slots[slot].name;
    FUZZ_CHECK(name.size() <= kMainAreaNameCapacity, "a main-area name fits its record");
    FUZZ_CHECK(file.find(name) != std::string_view::npos, "a main-area name comes from the file");
  }
}

}  // namespace
}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  test::TempPc& pc = Pc();
  InstallSettings settings;
  settings.BoxPath = "C:\\BOX";
  const std::string file(reinterpret_cast<const char*>(data), size);
  pc.Write('C', "BOX/FILEBASE/FILEBASE.HPT", file);
  const MainAreaTable first = ReadMainAreas(settings);
  CheckTable(first, file);

  WriteMainAreas(settings, first);
  ClearIoError();
  const MainAreaTable again = ReadMainAreas(settings);
  CheckTable(again, pc.Read('C', "BOX/FILEBASE/FILEBASE.HPT"));
  for (int slot = 0; slot < kMainAreaSlots; ++slot) {
    FUZZ_CHECK(again.slots[slot].name == first.slots[slot].name,
               "the written list reads back as the same table");
  }
  return 0;
}
