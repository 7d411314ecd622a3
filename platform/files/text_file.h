// Text files as the installer reads and writes them: code page 437 bytes, one line per
// record. Writers end every line with CR LF and write no end-of-file character.
// Readers accept CR LF, LF or a lone CR as a line end, stop at a Ctrl-Z (the DOS end of
// text) and deliver at most 255 characters of a line, dropping the rest of it.
//
// Errors go to the pending DOS error code. A write that does not fully fit on the drive
// records error 29, so StopOnIoError catches a full disk while text is written. Lines go
// to the host through WriteAllOrFault (dos_files.h): a file's lines are collected and written
// in large pieces, with the same bytes on the drive and the same error pending.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/dos_files.h"

namespace telkaro {

struct TextWriter {
  FileHandle file = kNoFile;
};

// Creates (or truncates) the file; on failure the writer stays closed and writes to it
// do nothing.
TextWriter RewriteText(std::string_view path);
void WriteText(TextWriter& writer, std::string_view text);
void WriteLine(TextWriter& writer, std::string_view text = {});  // text + CR LF
void CloseText(TextWriter& writer);

struct TextReader {
  FileHandle file = kNoFile;
  // The bytes read and not yet delivered: buffer[position, filled). The buffer is made at
  // the first read and not cleared, so a small file touches only what it fills.
  std::unique_ptr<char[]> buffer;
  std::size_t filled = 0;
  std::size_t position = 0;
  bool at_end = false;
};

// Opens an existing file read-only (mode 40h); on failure the reader is at its end.
TextReader ResetText(std::string_view path);
// Reads the next line into `line` (at most 255 characters); false at the end of the
// file. A final line without a line end is still delivered.
bool ReadLine(TextReader& reader, std::string& line);
bool AtEndOfText(TextReader& reader);
void CloseText(TextReader& reader);

}  // namespace telkaro
