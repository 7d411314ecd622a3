// Shared file operations of the installation run and the generators.
#pragma once

#include <string>
#include <string_view>

namespace telkaro {

// The window row of the copy and diskette messages (the bottom screen row below the title
// row); the phases clear it once a copy is done.
inline constexpr int kStatusRow = 24;

void CopyFile(std::string_view source, std::string_view dest, bool allow_rename);

// How a copy ended, for callers that remove the source afterwards: only kCopied leaves a
// complete copy beside a source that may now be deleted.
enum class CopyOutcome {
  kSkipped,     // source and destination are one file: nothing done, nothing shown
  kRenamed,     // moved by a rename on the same drive: the source name is gone
  kCopied,      // the destination holds every byte of the source
  kIncomplete,  // no source, no destination, or the destination filled up
};
// CopyFile, telling how it ended.
CopyOutcome CopyFileWithOutcome(std::string_view source, std::string_view dest, bool allow_rename);
void MoveFiles(std::string_view mask, std::string_view dest_dir);
void DeleteByMask(std::string_view mask);
// 0 when an entry matches, otherwise the DOS error code (2, 3, 18).
int FileExists(std::string_view path);
// Searches the hard disks for `file_name`, first the drive of `source_path` (the
// installer's own directory) when it is one; sets `found_dir` and reports the result.
void FindOnDrives(std::string_view source_path, std::string_view file_name, std::string& found_dir);
// Until `file_name` is in `source_path` (the installer's own directory, on a diskette):
// asks for the diskette on the status row; any key but Enter ends the run.
void WaitForDisk(std::string_view source_path, std::string_view file_name);
// Ends the run with "IO-Fehler !" and exit 0 when an I/O error is pending.
void StopOnIoError();

}  // namespace telkaro
