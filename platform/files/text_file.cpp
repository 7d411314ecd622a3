// Text files of code page 437 lines: CR LF written, CR LF / LF / CR read, Ctrl-Z ends.
#include "platform/files/text_file.h"

#include <algorithm>

namespace telkaro {

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kReadChunk = 16384;
constexpr char kEndOfText = 0x1A;

void WriteAll(TextWriter& writer, std::string_view bytes) {
  if (writer.file == kNoFile || bytes.empty()) return;
  WriteAllOrFault(writer.file, bytes.data(), bytes.size());
}

// Makes at least one unread byte available; false at the end of the file.
bool Fill(TextReader& reader) {
  if (reader.position < reader.filled) return true;
  reader.filled = 0;
  reader.position = 0;
  if (reader.at_end || reader.file == kNoFile) {
    reader.at_end = true;
    return false;
  }
  if (!reader.buffer) reader.buffer.reset(new char[kReadChunk]);
  const std::size_t got = ReadFile(reader.file, reader.buffer.get(), kReadChunk);
  reader.filled = got;
  if (got == 0) {
    reader.at_end = true;
    return false;
  }
  return true;
}

}  // namespace

TextWriter RewriteText(std::string_view path) {
  return TextWriter{CreateFile(path)};
}

void WriteText(TextWriter& writer, std::string_view text) {
  WriteAll(writer, text);
}

void WriteLine(TextWriter& writer, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  WriteAll(writer, line);
}

void CloseText(TextWriter& writer) {
  if (writer.file != kNoFile) CloseFile(writer.file);
  writer.file = kNoFile;
}

TextReader ResetText(std::string_view path) {
  TextReader reader;
  reader.file = OpenFile(path, kOpenReadOnly);
  reader.at_end = reader.file == kNoFile;
  return reader;
}

bool ReadLine(TextReader& reader, std::string& line) {
  line.clear();
  if (!Fill(reader) || reader.buffer[reader.position] == kEndOfText) {
    reader.at_end = true;
    return false;
  }
  while (Fill(reader)) {
    // The run of line characters in the buffer is taken at once (up to kMaxLine kept).
    const char* const begin = reader.buffer.get() + reader.position;
    const char* const end = reader.buffer.get() + reader.filled;
    const char* stop = begin;
    while (stop != end && *stop != '\n' && *stop != '\r' && *stop != kEndOfText) ++stop;
    const auto run = static_cast<std::size_t>(stop - begin);
    line.append(begin, std::min(run, kMaxLine - line.size()));
    reader.position += run;
    if (stop == end) continue;
    const char c = *stop;
    if (c == kEndOfText) {
      reader.at_end = true;  // the line before it is still delivered
      return true;
    }
    ++reader.position;
    if (c == '\r' && Fill(reader) && reader.buffer[reader.position] == '\n') ++reader.position;
    return true;
  }
  return true;  // a final line without a line end
}

bool AtEndOfText(TextReader& reader) {
  if (!Fill(reader)) return true;
  return reader.buffer[reader.position] == kEndOfText;
}

void CloseText(TextReader& reader) {
  if (reader.file != kNoFile) CloseFile(reader.file);
  reader.file = kNoFile;
  reader.buffer.reset();
  reader.filled = 0;
  reader.position = 0;
  reader.at_end = true;
}

}  // namespace telkaro
