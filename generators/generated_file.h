// How the generators write a text file: create it anew, check, write the lines, close,
// check. A failed create, write or close ends the run through StopOnIoError.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/files/text_file.h"
#include "rundata/install_settings.h"
#include "services/file_utils.h"

namespace telkaro {

// BoxPath + "\" + name.
std::string InBoxPath(const InstallSettings& settings, std::string_view name);
// The drive of the BBS as a batch line: the first character of BoxPath and ":".
std::string BoxDriveLine(const InstallSettings& settings);

// Writes fixed lines, given as UTF-8, in code page 437.
void WriteFixedLines(TextWriter& out, std::initializer_list<std::string_view> lines);

// Creates `path`, checks, lets `body` write the lines, closes and checks again.
template <typename Body>
void WriteCheckedFile(std::string_view path, Body&& body) {
  TextWriter out = RewriteText(path);
  StopOnIoError();
  body(out);
  CloseText(out);
  StopOnIoError();
}

// A file of fixed lines only.
void WriteFixedFile(std::string_view path, std::initializer_list<std::string_view> lines);

}  // namespace telkaro
