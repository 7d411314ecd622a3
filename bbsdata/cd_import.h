// The CD area import of CD mode: the area list (CdListFile of the settings) names, line by line,
// a CD directory or description list, a sub-area name and a main-area name; every file of
// each description list (FILES.BBS by default) becomes a FileEntry of that sub area.
//
// Both lists are outside input: any line is taken apart within its own bytes, paths are
// only ever used on the mapped drives through the platform, and the import writes nothing
// but the file base and the directories BoxPath\FAREAnnn.
#pragma once

#include <string>
#include <string_view>

#include "bbsdata/bbs_records.h"
#include "rundata/install_settings.h"
#include "services/text_utils.h"

namespace telkaro {

// One line of the area list with its area path completed.
struct AreaListLine {
  std::string list_path;       // the description list, e.g. E:\DOS\UTIL\FILES.BBS
  std::string area_directory;  // its directory without the trailing "\", e.g. E:\DOS\UTIL
  std::string sub_area_name;   // as written, spaces before the "|" included
  std::string main_area_name;  // the rest of the line; empty: the line is no area
};

// Splits an area-list line; `drive` is the drive letter put in front of the area path.
AreaListLine ParseAreaListLine(std::string_view line, char drive);

// Sets the name (upper-cased, at most 12 characters) and the three description lines (at
// most 40 characters each) of `entry` from one line of a description list.
void ParseFilesBbsLine(std::string_view line, FileEntry& entry);

// Fills `main_areas` (afresh), the area files and FILEBASE.XXU from the CD, showing the progress
// at the cursor row; entries of files missing from the CD carry `today`. Stops for no error
// and shows none but one: area lines after the last sub-area number the names can hold
// (kLastSubAreaNumber) are left out, and the closing lines say which.
void ImportCdAreas(const InstallSettings& settings, const DateTexts& today,
                   MainAreaTable& main_areas);

}  // namespace telkaro
