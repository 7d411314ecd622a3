// Baseline of the tree search: a plain readdir walk of a host folder for a file name
// (compared ignoring ASCII case), stopping at the first hit. Uses no telkaro code.
// Usage: baseline_readdir_walk FOLDER NAME [NAME…]   (one walk per name, in turn)
// Exit status 0 when every name was found, 1 otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool Walk(int folder_fd, const char* name) {
  DIR* directory = fdopendir(folder_fd);
  if (directory == nullptr) {
    close(folder_fd);
    return false;
  }
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(directory);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.' &&
        (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
      continue;
    }
    if (entry->d_type == DT_DIR) {
      const int inner = openat(dirfd(directory), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (inner >= 0) found = Walk(inner, name);
    } else if (entry->d_type == DT_REG && strcasecmp(entry->d_name, name) == 0) {
      found = true;
    }
  }
  closedir(directory);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: baseline_readdir_walk FOLDER NAME [NAME...]\n");
    return 2;
  }
  bool all = true;
  for (int i = 2; i < argc; ++i) {
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0 || !Walk(root, argv[i])) all = false;
  }
  return all ? 0 : 1;
}
