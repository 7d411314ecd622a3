// The menu sources of the BBS, made from the templates of the distribution: every path
// line (one that starts with a caret and a double quote) gets the absolute menu directory
// inserted after those two characters, so the menus find their files wherever the BBS
// lives. MEN.BAT then converts the sources into menu files.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "generators/generated_file.h"
#include "generators/generator_constants.h"
#include "generators/generators.h"
#include "platform/files/dos_error.h"
#include "rundata/install_settings.h"

namespace telkaro {

namespace {

bool IsPathLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '^' && line[1] == '"';
}

// Copies one template into its sources, line by line.
void MakeMenuSources(const InstallSettings& settings, std::string_view template_name,
                     std::initializer_list<std::string_view> names) {
  const std::string menu_dir = InBoxPath(settings, "MENUES\\");
  TextReader in = ResetText(menu_dir + std::string(template_name));
  std::vector<TextWriter> outs;
  for (std::string_view name : names) outs.push_back(RewriteText(menu_dir + std::string(name)));
  if (PendingIoError() != 0) {
    // Leave nothing open behind the stop.
    CloseText(in);
    for (TextWriter& out : outs) CloseText(out);
  }
  StopOnIoError();

  std::string line;
  while (ReadLine(in, line)) {
    if (IsPathLine(line)) {
      line.insert(2, menu_dir);
      if (line.size() > kMenuLineCapacity) line.resize(kMenuLineCapacity);
    }
    for (TextWriter& out : outs) WriteLine(out, line);
  }

  CloseText(in);
  for (TextWriter& out : outs) CloseText(out);
  StopOnIoError();
}

}  // namespace

void PrepareMenus(const InstallSettings& settings) {
  MakeMenuSources(settings, "MENU1.XXX", {"MENU1.ME", "MENU2.ME"});
  MakeMenuSources(settings, "MENU9.XXX", {"MENU9.ME"});
}

}  // namespace telkaro
