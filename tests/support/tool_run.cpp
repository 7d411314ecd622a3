// Child processes, ZIP archives and files for the tool tests (see tool_run.h).
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/process/child_process.h"
#include "tests/support/program_request.h"

namespace telkaro::test {
namespace fs = std::filesystem;

ToolResult RunTool(const fs::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const fs::path& working_folder) {
  char out_name[] = "/tmp/telkaro-tool-out-XXXXXX";
  char err_name[] = "/tmp/telkaro-tool-err-XXXXXX";
  const int out_fd = mkostemp(out_name, O_CLOEXEC);
  const int err_fd = mkostemp(err_name, O_CLOEXEC);
  SpawnRequest request = ProgramRequest(program, arguments, environment, working_folder);
  request.output = out_fd;
  request.error = err_fd;
  request.group = ChildGroup::kOurs;
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  int wait_status = W_EXITCODE(failure.step == SpawnStep::kFolder ? 126 : 127, 0);
  if (child.Started()) wait_status = child.Reap();
  close(out_fd);
  close(err_fd);
  ToolResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.out = ReadHostFile(out_name);
  result.err = ReadHostFile(err_name);
  fs::remove(out_name);
  fs::remove(err_name);
  return result;
}

ToolResult RunInterpreter(const TempPc& pc, const std::string& dos_directory,
                          const std::string& command_line) {
  fs::path folder = pc.Folder(dos_directory[0]);
  std::string rest = dos_directory.substr(2);
  std::stringstream parts(rest);
  for (std::string part; std::getline(parts, part, '\\');) {
    if (!part.empty()) folder /= part;
  }
  fs::create_directories(folder);
  return RunTool(
      TELKARO_COMMAND_PROGRAM, {command_line},
      {{"TELKARO_DRIVES", pc.config().drive_map_text}, {"TELKARO_DOSDIR", dos_directory}}, folder);
}

void WriteZip(const fs::path& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
  fs::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, content] : members) {
    // libzip reads the buffer at zip_close and frees it then.
    void* copy = std::malloc(content.size() + 1);
    std::memcpy(copy, content.data(), content.size());
    zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) < 0) {
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::map<std::string, std::string> ReadZip(const fs::path& path) {
  std::map<std::string, std::string> members;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) throw std::runtime_error("not a ZIP archive: " + path.string());
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    members[stat.name] = content;
  }
  zip_discard(archive);
  return members;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path DistributionSource() {
  return TELKARO_DISTRIBUTION_SOURCE;
}

}  // namespace telkaro::test
