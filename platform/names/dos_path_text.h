// DOS path text: the drive of a path, its last part and directory part, the folding of "."
// and "..", a path made absolute against the current directory and the canonical form in
// which two spellings of one path compare equal. Every part of the program that takes a
// DOS path's text apart uses these; none needs the host (the current directory is handed
// in). The name rules themselves are in dos_names.h; resolving a path on the drives is
// dos_path.h.
//
// Paths are code page 437 bytes with "\" as the separator. A drive is "X:" at the start:
// DOS takes the colon as the mark of a drive whatever byte stands before it, and whether
// that byte is a letter is DriveNumber's question.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telkaro {

// Drives.

// The number of a drive letter in either case, 1 for A to 26 for Z; 0 for any other byte
// (DOS's German upper-casing makes no other byte a letter A-Z).
int DriveNumber(char letter);
// The letter of drive number 1-26: 'A' for 1.
char DriveLetter(int drive);
// True when `path` begins with a drive, "X:" ("C:", "C:\BOX", "c:foo", also "1:X").
bool HasDrive(std::string_view path);
// The number of the drive `path` begins with; 0 when it begins with none or with a
// byte that is no letter ("1:X").
int DriveOfPath(std::string_view path);

// The last part and the directory part.

// Where the last part of `path` begins: after its last "\", else after a drive at its
// start, else at 0. This is DOS's own rule (a command line's argument, a find mask):
// "C:\BOX\MENU1.ME" -> 7, "A:X" -> 2, "X" -> 0, "C:" -> 2.
std::size_t LastPartStart(std::string_view path);
// Where the last part begins by the rule of a CD's area list, which takes the name and
// extension off its paths: after the last "\" or ":", wherever the colon stands. It
// differs from LastPartStart only for a ":" in the last part, which no DOS name holds:
// "D:\CD\A.B:C" gives "C" here and "A.B:C" there.
std::size_t LastPartStartAfterAnyColon(std::string_view path);
// The text up to LastPartStart: "C:\BOX\MENU1.ME" -> "C:\BOX\", "A:X" -> "A:", "X" -> "",
// "C:\" -> "C:\", "\\" -> "\\".
std::string DirectoryPart(std::string_view path);
// The text from LastPartStart: "C:\BOX\MENU1.ME" -> "MENU1.ME", "" for "C:\DOS\".
std::string NamePart(std::string_view path);
// True when nothing follows the directory part: "", "C:", "C:\", "C:\DOS\", which DOS
// searches for an empty name. "\:" is taken as the drive "\" alone here, though
// LastPartStart, looking for the last "\" first, leaves ":" as its last part.
bool HasEmptyLastPart(std::string_view path);
// The extension of the last part without its dot, upper case; "" when it has none.
std::string ExtensionOf(std::string_view path);
// The path without the extension of its last part: "C:\A.B\MENU1.ME" -> "C:\A.B\MENU1".
std::string WithoutExtension(std::string_view path);

// Folding "." and "..".

// The components between backslashes of a path's text without its drive, empty ones (a
// leading, doubled or trailing backslash) skipped. They view `text`.
std::vector<std::string_view> DosPathComponents(std::string_view text);
// Folds one component onto the components before it when it is "." (dropped) or ".."
// (takes the last one away; with none, at the root, it stays there) and returns true;
// false for any other component, which the caller checks and appends.
bool FoldDotComponent(std::string_view component, std::vector<std::string>& components);
// `path` with "." and empty components dropped and each ".." folded as above. The drive
// and a leading "\" stay as written: "C:\BOX\.." gives "C:\", "C:BOX\..\X" gives "C:X".
std::string FoldedPath(std::string_view path);

// Absolute and canonical paths, against `current_directory`: the current drive's current
// directory in the form CurrentDirectory gives ("C:\BOX", "C:\" at the root).

// A path without a drive gets the current drive ("\X" -> "C:\X"), a relative one the
// current directory in front ("X" -> "C:\BOX\X"). A path that names a drive is left as
// written, a relative one too ("A:X", and "C:X" on the current drive, which thus goes on
// naming the drive's current directory of the time it is used). Neither upper-cased nor
// folded.
std::string AbsoluteDosPath(std::string_view path, std::string_view current_directory);
// The form in which two spellings of one path compare equal: upper-cased, made absolute
// and folded (FoldedPath). Unlike AbsoluteDosPath, a relative path on the current drive
// ("C:X") is taken against the current directory; one on another drive ("A:X\..") is only
// upper-cased, since the text does not tell that drive's current directory.
std::string CanonicalDosPath(std::string_view path, std::string_view current_directory);

}  // namespace telkaro
