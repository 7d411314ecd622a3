// The plan text of a preview and the line diff it shows.
#include "preview/run_plan.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/names/cp437.h"

namespace telkaro {

namespace {

constexpr std::size_t kContext = 3;
constexpr std::size_t kMaxDiffCells = 4'000'000;  // beyond this: all old lines out, all new in
constexpr std::size_t kGroupAbove = 3;            // more files than this in a folder: one line

// Marks a last line without a line end, so that it differs from the same line with one
// (0xFF never occurs in UTF-8).
constexpr char kNoLineEnd = '\xff';

struct Lines {
  std::vector<std::string> lines;
};

Lines SplitLines(std::string_view text) {
  Lines result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool complete = end != std::string_view::npos;
    if (!complete) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    result.lines.push_back(Utf8OfCp437(line));
    if (!complete) result.lines.back() += kNoLineEnd;
    start = end + 1;
  }
  return result;
}

enum class Op { kKeep, kRemove, kAdd };

// The edit script from the longest common subsequence of lines.
std::vector<Op> EditScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<Op> ops;
  if ((n + 1) * (m + 1) > kMaxDiffCells) {
    ops.assign(n, Op::kRemove);
    ops.insert(ops.end(), m, Op::kAdd);
    return ops;
  }
  // common[i][j]: length of the longest common subsequence of a[i..] and b[j..].
  std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[at(i, j)] = a[i] == b[j] ? common[at(i + 1, j + 1)] + 1
                                      : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ops.push_back(Op::kKeep);
      ++i;
      ++j;
    } else if (i < n && (j == m || common[at(i + 1, j)] >= common[at(i, j + 1)])) {
      ops.push_back(Op::kRemove);  // as diff: removed lines before added ones
      ++i;
    } else {
      ops.push_back(Op::kAdd);
      ++j;
    }
  }
  return ops;
}

std::string Range(std::size_t start, std::size_t count) {
  // As diff -u: a range of no lines names the line before it.
  const std::size_t first = count == 0 ? start : start + 1;
  return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

std::string Bytes(std::int64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string FolderForDisplay(char letter, const std::string& relative) {
  const std::string dos = DosFormForDisplay(letter, relative);
  return dos.back() == '\\' ? dos : dos + "\\";
}

struct Line {
  std::string sort_key;
  std::string text;
};

void AddLine(std::vector<Line>& lines, const std::string& key, char mark, const std::string& name,
             const std::string& detail) {
  std::string text = "  ";
  text += mark;
  text += " " + name;
  if (!detail.empty()) {
    text += std::string(name.size() < 28 ? 28 - name.size() : 1, ' ');
    text += detail;
  }
  lines.push_back(Line{key, text + "\n"});
}

// Which medium of a set a section is about: "" for a drive of one folder.
std::string MediumNote(std::size_t medium, std::size_t media) {
  if (media < 2) return "";
  return " (medium " + std::to_string(medium + 1) + " of " + std::to_string(media) + ")";
}

std::string Count(std::size_t files, std::int64_t bytes) {
  return std::to_string(files) + (files == 1 ? " file, " : " files, ") + Bytes(bytes);
}

std::string DriveSection(const DriveChanges& drive) {
  std::vector<Line> lines;
  const char letter = drive.letter;
  std::map<std::string, std::vector<const FileChange*>> created_by_folder;
  std::map<std::string, std::vector<const FileChange*>> deleted_by_folder;
  for (const FileChange& file : drive.created_files) {
    created_by_folder[Parent(file.path)].push_back(&file);
  }
  for (const FileChange& file : drive.deleted_files) {
    deleted_by_folder[Parent(file.path)].push_back(&file);
  }
  const auto total = [](const std::vector<const FileChange*>& files, bool old_sizes) {
    std::int64_t bytes = 0;
    for (const FileChange* file : files) bytes += old_sizes ? file->old_size : file->new_size;
    return bytes;
  };
  for (const std::string& folder : drive.created_folders) {
    const auto files = created_by_folder.find(folder);
    const std::string detail =
        files == created_by_folder.end()
            ? "new folder, empty"
            : "new folder, " + Count(files->second.size(), total(files->second, false));
    if (files != created_by_folder.end()) created_by_folder.erase(files);
    AddLine(lines, folder + "/", '+', FolderForDisplay(letter, folder), detail);
  }
  for (const auto& [folder, files] : created_by_folder) {
    if (files.size() > kGroupAbove) {
      AddLine(lines, folder + "/", '+', FolderForDisplay(letter, folder),
              "new: " + Count(files.size(), total(files, false)));
      continue;
    }
    for (const FileChange* file : files) {
      AddLine(lines, file->path, '+', DosFormForDisplay(letter, file->path), Bytes(file->new_size));
    }
  }
  for (const FileRename& rename : drive.renamed_files) {
    AddLine(lines, rename.from, '>', DosFormForDisplay(letter, rename.from),
            "renamed to " + DosFormForDisplay(letter, rename.to) +
                (rename.replaced ? ", replacing it" : ""));
  }
  for (const FileChange& file : drive.changed_files) {
    AddLine(lines, file.path, '~', DosFormForDisplay(letter, file.path),
            std::to_string(file.old_size) + " -> " + Bytes(file.new_size));
  }
  for (const auto& [folder, files] : deleted_by_folder) {
    if (files.size() > kGroupAbove) {
      AddLine(lines, folder + "/", '-', FolderForDisplay(letter, folder),
              "deleted: " + Count(files.size(), total(files, true)));
      continue;
    }
    for (const FileChange* file : files) {
      AddLine(lines, file->path, '-', DosFormForDisplay(letter, file->path), Bytes(file->old_size));
    }
  }
  for (const std::string& folder : drive.deleted_folders) {
    AddLine(lines, folder + "/", '-', FolderForDisplay(letter, folder), "folder deleted");
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.sort_key < b.sort_key; });
  std::string text;
  for (const Line& line : lines) text += line.text;
  return text;
}

}  // namespace

std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        const std::string& old_label, const std::string& new_label) {
  const Lines a = SplitLines(old_text);
  const Lines b = SplitLines(new_text);
  if (a.lines == b.lines) return "";
  const std::vector<Op> ops = EditScript(a.lines, b.lines);
  std::string text = "--- " + old_label + "\n+++ " + new_label + "\n";
  std::size_t k = 0;
  // Positions in a and b at each op.
  std::vector<std::size_t> pos_a(ops.size() + 1);
  std::vector<std::size_t> pos_b(ops.size() + 1);
  for (std::size_t s = 0; s < ops.size(); ++s) {
    pos_a[s + 1] = pos_a[s] + (ops[s] != Op::kAdd ? 1 : 0);
    pos_b[s + 1] = pos_b[s] + (ops[s] != Op::kRemove ? 1 : 0);
  }
  while (k < ops.size()) {
    if (ops[k] == Op::kKeep) {
      ++k;
      continue;
    }
    // A hunk: from kContext lines before this change to kContext lines after the last
    // change that lies within 2 * kContext kept lines of the one before it.
    const std::size_t start = k >= kContext ? k - kContext : 0;
    std::size_t end = k;
    while (end < ops.size()) {
      std::size_t next = end;
      while (next < ops.size() && ops[next] != Op::kKeep) ++next;
      std::size_t kept = next;
      while (kept < ops.size() && ops[kept] == Op::kKeep) ++kept;
      if (kept == ops.size() || kept - next > 2 * kContext) {
        end = std::min(next + kContext, ops.size());
        break;
      }
      end = kept;
    }
    text += "@@ -" + Range(pos_a[start], pos_a[end] - pos_a[start]) + " +" +
            Range(pos_b[start], pos_b[end] - pos_b[start]) + " @@\n";
    for (std::size_t s = start; s < end; ++s) {
      const bool from_a = ops[s] != Op::kAdd;
      const std::size_t line = from_a ? pos_a[s] : pos_b[s];
      const Lines& source = from_a ? a : b;
      text += ops[s] == Op::kKeep ? ' ' : ops[s] == Op::kRemove ? '-' : '+';
      const std::string& shown = source.lines[line];
      if (!shown.empty() && shown.back() == kNoLineEnd) {
        text += shown.substr(0, shown.size() - 1) + "\n\\ No newline at end of file\n";
      } else {
        text += shown + "\n";
      }
    }
    k = end;
  }
  return text;
}

std::string PlanText(const std::vector<DriveChanges>& changes,
                     const std::vector<AutoexecDiff>& autoexec, bool preview,
                     const std::string& how_it_ended, bool cut_short) {
  std::string text = preview ? "Preview (" + how_it_ended + "): nothing was written. " +
                                   (cut_short ? "Until then a real run would have changed:\n"
                                              : "A real run would change:\n")
                             : "The run (" + how_it_ended + ") changed:\n";
  for (const DriveChanges& drive : changes) {
    text += std::string(1, drive.letter) + ": " + drive.drive_folder.string() +
            MediumNote(drive.medium, drive.media) + "\n";
    const std::string section = DriveSection(drive);
    text += section.empty() ? "  (nothing)\n" : section;
  }
  for (const AutoexecDiff& diff : autoexec) {
    const std::string name =
        std::string(1, diff.letter) + ":\\AUTOEXEC.BAT" + MediumNote(diff.medium, diff.media);
    if (diff.too_large) {
      text += "\n" + name + " is too large to show as a diff.\n";
      continue;
    }
    const std::string body = UnifiedDiff(
        diff.old_text, diff.new_text, diff.existed_before ? name + " (now)" : "/dev/null",
        diff.exists_after ? name + " (after the run)" : "/dev/null");
    if (!body.empty()) text += "\n" + body;
  }
  return text;
}

}  // namespace telkaro
