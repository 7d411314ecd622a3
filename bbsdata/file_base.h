// The file base of the BBS in BoxPath\FILEBASE: main areas (FILEBASE.HPT), sub areas
// (FILEBASE.UNT / FILEBASE.U__, FILEBASE.XXU), the area files FBmmmsss.BAS of FileEntry
// records and the empty FILEBASE.XXN.
//
// BuildFileBase runs ReadMainAreas, FillFileBase, WriteMainAreas and WriteSubAreaList in
// this order; the main areas are held in MainAreas (bbs_records.h) in between.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

// FILEBASE.HPT with "001----- IBM" and FILEBASE.UNT with the one default sub area.
void WriteInitialAreaLists();
void BuildFileBase();
// Clears MainAreas and fills it from FILEBASE.HPT; a missing file leaves it empty.
void ReadMainAreas();
// Empties FILEBASE.XXN and fills the area files and FILEBASE.XXU: from BoxPath\IBMDFUE
// normally, from the CD in CD mode.
void FillFileBase();
void WriteMainAreas();
// Empties FILEBASE.UNT and writes the list of FILEBASE.XXU to FILEBASE.U__.
void WriteSubAreaList();
// The slot 1..16 of the main area of that name (added when new), or -1 when all are taken.
int FindOrAddMainArea(std::string_view name);
// Makes sure the area file exists; an existing one is left unchanged. Errors are ignored.
void CreateAreaFile(std::uint16_t sub_area, std::uint16_t main_area);

// "FB", main area and sub area as three digits each, "." (FB001001.).
std::string AreaFileName(std::uint16_t sub_area, std::uint16_t main_area);
// BoxPath\FILEBASE\ + AreaFileName + "BAS".
std::string AreaFilePath(std::uint16_t sub_area, std::uint16_t main_area);
// 99 characters: "*" at position 100 - n, "-" everywhere else.
std::string AreaMask(std::uint16_t n);
// A number in decimal, extended on the left with "0" to three digits.
std::string ThreeDigits(unsigned number);
// BoxPath\FILEBASE\ + name.
std::string FileBasePath(std::string_view name);

}  // namespace telkaro
