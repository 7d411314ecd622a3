// The file base of the BBS in BoxPath\FILEBASE: main areas (FILEBASE.HPT), sub areas
// (FILEBASE.UNT / FILEBASE.U__, FILEBASE.XXU), the area files FBmmmsss.BAS of FileEntry
// records and the empty FILEBASE.XXN.
//
// BuildFileBase runs ReadMainAreas, FillFileBase, WriteMainAreas and WriteSubAreaList in
// this order; the main-area table is its own in between.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bbsdata/bbs_records.h"
#include "rundata/install_settings.h"
#include "services/text_utils.h"

namespace telkaro {

// FILEBASE.HPT with "001----- IBM" and FILEBASE.UNT with the one default sub area.
void WriteInitialAreaLists(const InstallSettings& settings);
void BuildFileBase(const InstallSettings& settings);
// The table from FILEBASE.HPT (slot 0 taken); a missing file gives an empty table.
MainAreaTable ReadMainAreas(const InstallSettings& settings);
// Empties FILEBASE.XXN and fills the area files and FILEBASE.XXU: from BoxPath\IBMDFUE
// normally, from the CD in CD mode (which starts `areas` afresh). Entries carry `today`.
void FillFileBase(const InstallSettings& settings, const DateTexts& today, MainAreaTable& areas);
void WriteMainAreas(const InstallSettings& settings, const MainAreaTable& areas);
// Empties FILEBASE.UNT and writes the list of FILEBASE.XXU to FILEBASE.U__.
void WriteSubAreaList(const InstallSettings& settings);
// The slot 1..16 of the main area of that name (added when new), or -1 when all are taken.
int FindOrAddMainArea(MainAreaTable& areas, std::string_view name);
// Makes sure the area file exists; an existing one is left unchanged. Errors are ignored.
void CreateAreaFile(const InstallSettings& settings, std::uint16_t sub_area,
                    std::uint16_t main_area);

// The largest sub-area number whose area file and FAREAnnn directory have DOS names: the
// names hold three digits of it.
constexpr std::uint16_t kLastSubAreaNumber = 999;
// "FB", main area and sub area as three digits each, "." (FB001001.).
std::string AreaFileName(std::uint16_t sub_area, std::uint16_t main_area);
// BoxPath\FILEBASE\ + AreaFileName + "BAS".
std::string AreaFilePath(const InstallSettings& settings, std::uint16_t sub_area,
                         std::uint16_t main_area);
// 99 characters: "*" at position 100 - n, "-" everywhere else.
std::string AreaMask(std::uint16_t n);
// A number in decimal, extended on the left with "0" to three digits.
std::string ThreeDigits(unsigned number);
// BoxPath\FILEBASE\ + name.
std::string FileBasePath(const InstallSettings& settings, std::string_view name);

}  // namespace telkaro
