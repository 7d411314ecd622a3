// Baseline of the CD area import: a plain C++ import written for the comparison (it uses no
// telkaro code). It reads the area list, opens each area's folder once, reads its
// description list, looks each named file up with one fstatat in that folder and writes
// one 273-byte file-base record per line (name, date, three description lines, uploader,
// sub area, directory, size) to an area file FBmmmsss.BAS, in blocks of 64 KiB.
// Usage: baseline_cd_import [--list-folders] CD_FOLDER AREA_LIST OUT_FOLDER
// The area list's paths are relative to CD_FOLDER with backslashes. Names are matched as
// written (the benchmark's CD is in upper case); with --list-folders each area folder is
// listed once and names are matched without case through that listing, as an importer
// must do on a CD whose names it does not know the case of.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

namespace {

void PutCounted(unsigned char* record, std::size_t offset, std::size_t capacity,
                const std::string& text) {
  const std::size_t length = std::min(capacity, text.size());
  record[offset] = static_cast<unsigned char>(length);
  std::copy_n(text.data(), length, record + offset + 1);
}

void PutWord(unsigned char* record, std::size_t offset, unsigned value) {
  record[offset] = static_cast<unsigned char>(value & 0xFF);
  record[offset + 1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}

std::string DateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", local.tm_mday % 100, (local.tm_mon + 1) % 100,
                local.tm_year % 100);
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The folder's names by their upper-case form.
std::unordered_map<std::string, std::string> FolderListing(int folder_fd) {
  std::unordered_map<std::string, std::string> names;
  const int fd = dup(folder_fd);
  DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) names.emplace(Upper(entry->d_name), entry->d_name);
  closedir(folder);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const bool list_folders = argc == 5 && std::string(argv[1]) == "--list-folders";
  if (list_folders) ++argv, --argc;
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: baseline_cd_import [--list-folders] CD_FOLDER AREA_LIST OUT_FOLDER\n");
    return 2;
  }
  const std::string cd = argv[1], out = argv[3];
  const std::string today = DateText(std::time(nullptr));
  std::ifstream areas(argv[2], std::ios::binary);
  std::map<std::string, unsigned> main_areas;
  std::string line;
  unsigned sub_area = 0;
  std::size_t files = 0;
  while (std::getline(areas, line)) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    const std::size_t path_end = line.find(' ');
    std::string path = line.substr(0, path_end);
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::string sub_name = Trimmed(line.substr(path_end, bar - path_end));
    const auto [main_at, added] = main_areas.emplace(Trimmed(line.substr(bar + 1)), 0);
    if (added) main_at->second = static_cast<unsigned>(main_areas.size());
    ++sub_area;
    const std::size_t slash = path.rfind('/');
    const std::string folder = cd + "/" + path.substr(0, slash);
    const std::string directory = "E:\\" + line.substr(0, line.substr(0, path_end).rfind('\\'));
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unordered_map<std::string, std::string> listing;
    if (list_folders && folder_fd >= 0) listing = FolderListing(folder_fd);
    std::ifstream list(cd + "/" + path, std::ios::binary);
    char name[32];
    std::snprintf(name, sizeof name, "/FB%03u%03u.BAS", main_at->second, sub_area);
    const int area_fd = open((out + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string block;
    std::string entry;
    while (std::getline(list, entry)) {
      if (!entry.empty() && entry.back() == '\r') entry.pop_back();
      unsigned char record[273] = {};
      std::string file_name = entry.substr(0, std::min<std::size_t>(entry.find(' '), 12));
      file_name = Upper(file_name);
      std::size_t text = entry.find_first_not_of(' ', entry.find(' '));
      if (text != std::string::npos && entry[text] == '[') {
        text = entry.find_first_not_of(' ', entry.find(' ', text));
      }
      const std::string description = text == std::string::npos ? "" : entry.substr(text);
      struct stat info {};
      unsigned size_kb = 1;
      std::string file_date = today;
      const std::string* host_name = &file_name;
      if (list_folders) {
        const auto found = listing.find(file_name);
        host_name = found == listing.end() ? nullptr : &found->second;
      }
      if (host_name != nullptr && fstatat(folder_fd, host_name->c_str(), &info, 0) == 0) {
        size_kb = std::max<unsigned>(1, static_cast<unsigned>(info.st_size / 1000) & 0xFFFF);
        file_date = DateText(info.st_mtime);
      }
      PutCounted(record, 0, 12, file_name);
      PutCounted(record, 13, 8, file_date);
      for (std::size_t i = 0; i < 3; ++i) {
        PutCounted(record, 22 + 41 * i, 40,
                   description.substr(std::min(description.size(), 40 * i)));
      }
      PutCounted(record, 145, 30, "SYSOP");
      PutCounted(record, 176, 8, today);
      PutWord(record, 185, sub_area);
      PutCounted(record, 187, 79, directory);
      PutWord(record, 267, size_kb);
      record[271] = record[272] = 1;
      block.append(reinterpret_cast<const char*>(record), sizeof record);
      if (block.size() >= 64 * 1024) {
        if (write(area_fd, block.data(), block.size()) < 0) return 1;
        block.clear();
      }
      ++files;
    }
    if (write(area_fd, block.data(), block.size()) < 0) return 1;
    close(area_fd);
    if (folder_fd >= 0) close(folder_fd);
  }
  std::printf("%zu files in %u areas\n", files, sub_area);
  return 0;
}
