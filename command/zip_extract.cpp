// ZIP extraction into the current DOS directory (see zip_extract.h).
#include "command/zip_extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "command/path_kind.h"
#include "command/tool_output.h"
#include "command/zip_reader.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"

namespace telkaro::tools {
namespace {

struct Member {
  std::size_t index = 0;
  std::string path;  // DOS path relative to the current directory
  bool is_directory = false;
};

// Creates every directory level of `path` (relative, backslashes) that is missing.
bool MakeDirectories(const std::string& path) {
  std::size_t position = 0;
  while (position <= path.size()) {
    std::size_t end = path.find('\\', position);
    if (end == std::string::npos) end = path.size();
    std::string prefix = path.substr(0, end);
    const PathKind kind = KindOfPath(prefix);
    if (kind == PathKind::kFile) {
      Complain("cannot create directory " + prefix + ": a file of that name exists");
      return false;
    }
    if (kind == PathKind::kNothing && !MakeDirectory(prefix)) {
      Complain("cannot create directory " + prefix + ": " + DosErrorText(IoResult()));
      return false;
    }
    ClearIoError();
    position = end + 1;
  }
  return true;
}

// Writes one member; false after reporting what went wrong (a partial file is removed).
bool WriteMember(const ZipArchive& archive, const Member& member) {
  const std::string directory = DirectoryPart(member.path);  // "" or ending in "\"
  if (!directory.empty() && !MakeDirectories(directory.substr(0, directory.size() - 1))) {
    return false;
  }
  ZipMemberReader source;
  if (!source.Start(archive, member.index)) {
    Complain("cannot read " + member.path + ": " + source.error());
    return false;
  }
  FileHandle out = CreateFile(member.path);
  if (out == kNoFile) {
    Complain("cannot create " + member.path + ": " + DosErrorText(IoResult()));
    return false;
  }
  // Large members go in blocks of 1 MiB (fewer window updates of the inflater and fewer
  // writes), small ones in a buffer of their size; it is not cleared, only written into.
  const std::size_t block = std::clamp<std::size_t>(archive.entries[member.index].size, 1, 1 << 20);
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[block]);
  std::string failure;
  while (failure.empty()) {
    const long got = source.Read(buffer.get(), block);
    if (got < 0) {
      failure = "damaged archive member: " + source.error();
      break;
    }
    if (got == 0) break;
    std::size_t count = static_cast<std::size_t>(got);
    if (WriteFile(out, buffer.get(), count) != count) {
      int code = IoResult();
      failure = code != 0 ? DosErrorText(code) : "disk full";
    }
  }
  CloseFile(out);
  if (int code = IoResult(); code != 0 && failure.empty()) failure = DosErrorText(code);
  if (!failure.empty()) {
    DeleteFile(member.path);
    ClearIoError();
    Complain("cannot write " + member.path + ": " + failure + "; the partial file was removed");
    return false;
  }
  return true;
}

bool Selected(const std::string& path, const std::vector<std::string>& masks,
              std::vector<bool>& mask_used) {
  if (masks.empty()) return true;
  bool selected = false;
  std::string name = NamePart(path);
  for (std::size_t i = 0; i < masks.size(); ++i) {
    bool has_directory = masks[i].find('\\') != std::string::npos;
    bool matches = has_directory ? UpcasedGerman(masks[i]) == path : MatchesDosMask(masks[i], name);
    if (matches) {
      selected = true;
      mask_used[i] = true;
    }
  }
  return selected;
}

}  // namespace

std::string SafeMemberPath(std::string_view zip_name, bool& is_directory, std::string& reason) {
  is_directory = false;
  if (zip_name.empty()) {
    reason = "empty member name";
    return {};
  }
  if (zip_name.front() == '/' || zip_name.front() == '\\') {
    reason = "absolute path";
    return {};
  }
  if (zip_name.find(':') != std::string_view::npos) {
    reason = "drive letter or device in the name";
    return {};
  }
  std::string_view rest = zip_name;
  if (rest.back() == '/' || rest.back() == '\\') {
    is_directory = true;
    rest.remove_suffix(1);
  }
  std::string path;
  std::size_t position = 0;
  while (true) {
    std::size_t end = rest.find_first_of("/\\", position);
    std::string_view component = rest.substr(
        position, end == std::string_view::npos ? std::string_view::npos : end - position);
    if (component == "..") {
      reason = "climbs out of the directory with \"..\"";
      return {};
    }
    if (component.empty() || component == "." || !IsValidDosName(component)) {
      reason = "\"" + std::string(component) + "\" is not a DOS 8.3 name";
      return {};
    }
    if (IsDosDeviceName(component)) {
      reason = "\"" + std::string(component) + "\" is a DOS device";
      return {};
    }
    if (!path.empty()) path += '\\';
    path += UpcasedGerman(component);
    if (end == std::string_view::npos) break;
    position = end + 1;
  }
  return path;
}

int ExtractZip(const ExtractRequest& request) {
  // The archive is opened through the platform (beneath its drive's folder); the reader
  // reads a descriptor of its own on that file.
  const FileHandle handle = request.open_archive != kNoFile
                                ? request.open_archive
                                : OpenFile(request.archive, kOpenReadOnly);
  const int fd = handle == kNoFile ? -1 : fcntl(HostDescriptorOf(handle), F_DUPFD_CLOEXEC, 0);
  if (handle != kNoFile) CloseFile(handle);
  ClearIoError();
  if (fd < 0) {
    Complain("cannot find " + request.archive);
    return 1;
  }
  ZipArchive archive;
  if (std::string error; !OpenZipArchive(fd, archive, error)) {
    Complain(request.archive + " is not a readable ZIP archive: " + error);
    return 1;
  }

  // Check every name first: a refused name refuses the whole archive.
  std::vector<Member> members;
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const std::string& raw = archive.entries[i].name;
    Member member;
    member.index = i;
    std::string reason;
    member.path = SafeMemberPath(raw, member.is_directory, reason);
    if (member.path.empty()) {
      Complain(request.archive + " refused: member \"" + raw + "\" (" + reason +
               "); nothing was extracted");
      return 1;
    }
    members.push_back(member);
  }

  std::vector<std::string> masks;
  for (const std::string& mask : request.members) masks.push_back(UpcasedGerman(mask));
  std::vector<bool> mask_used(masks.size(), false);
  int status = 0;
  int written = 0;
  for (const Member& member : members) {
    if (!Selected(member.path, masks, mask_used)) continue;
    if (member.is_directory) {
      if (!MakeDirectories(member.path)) return 1;
      continue;
    }
    const PathKind kind = KindOfPath(member.path);
    if (kind == PathKind::kDirectory) {
      Complain("cannot write " + member.path + ": a directory of that name exists");
      return 1;
    }
    if (kind == PathKind::kFile && !request.overwrite) {
      Complain(member.path + " exists and was kept (-o overwrites)");
      status = 1;
      continue;
    }
    Say("  Inflating: " + member.path);
    if (!WriteMember(archive, member)) {
      Complain(std::to_string(written) + " file(s) of " + request.archive +
               " were written before the failure");
      return 1;
    }
    ++written;
  }
  for (std::size_t i = 0; i < masks.size(); ++i) {
    if (!mask_used[i]) {
      Complain(masks[i] + " is not in " + request.archive);
      status = 1;
    }
  }
  return status;
}

}  // namespace telkaro::tools
