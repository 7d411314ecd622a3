// Lays out the benchmarks' large test trees quickly (the files are empty or sparse, so a
// million of them take inodes but hardly any disk blocks). Uses no telkaro code.
//   make_bench_tree tree FOLDER FILES
//     FILES empty files of 100 per folder, in folders Tnnn\Snnnn spread over 100 tops.
//   make_bench_tree cd FOLDER AREAS LINES [empty]
//     a CD of AREAS area folders Annn holding LINES files in all (sparse, of varied size;
//     with "empty" all empty, as a CD image can hold a million of them),
//     each area with FULL.BBS naming all its files and ONE.BBS naming the first; the area
//     lists FULL.LST and ONE.LST name every area's FULL.BBS and ONE.BBS.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void MakeFile(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || (size > 0 && ftruncate(fd, size) != 0)) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

std::string Numbered(const char* format, long n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "tree" && argc == 4) {
    const std::string root = argv[2];
    const long files = std::atol(argv[3]);
    MakeFolder(root);
    for (long n = 0; n < files; ++n) {
      const long folder = n / 100;
      const std::string top = root + Numbered("/T%03ld", folder % 100);
      const std::string sub = top + Numbered("/S%04ld", folder / 100);
      if (n % 100 == 0) {
        if (folder < 100) MakeFolder(top);
        MakeFolder(sub);
      }
      MakeFile(sub + Numbered("/F%07ld.DAT", n), 0);
    }
    return 0;
  }
  if (kind == "cd" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "empty"))) {
    const bool empty = argc == 6;
    const std::string root = argv[2];
    const long areas = std::atol(argv[3]), lines = std::atol(argv[4]);
    MakeFolder(root);
    std::string full_list, one_list;
    long n = 0;
    for (long area = 1; area <= areas; ++area) {
      const std::string name = Numbered("A%03ld", area);
      MakeFolder(root + "/" + name);
      const std::string tail =
          " Bereich " + std::to_string(area) + " | MAIN" + std::to_string(area % 16) + "\r\n";
      full_list += name + "\\FULL.BBS" + tail;
      one_list += name + "\\ONE.BBS" + tail;
      std::string full, one;
      const long last = lines * area / areas;
      for (bool first = true; n < last; ++n, first = false) {
        const std::string file = Numbered("F%07ld.ZIP", n);
        MakeFile(root + "/" + name + "/" + file, empty ? 0 : n * 7919 % 7000000);
        const std::string line = file + " [3] Beschreibung einer Datei auf der CD mit Nummer " +
                                 std::to_string(n) + " und etwas mehr Text\r\n";
        full += line;
        if (first) one += line;
      }
      WriteText(root + "/" + name + "/FULL.BBS", full);
      WriteText(root + "/" + name + "/ONE.BBS", one);
    }
    WriteText(root + "/FULL.LST", full_list);
    WriteText(root + "/ONE.LST", one_list);
    return 0;
  }
  std::fprintf(stderr,
               "usage: make_bench_tree tree FOLDER FILES | cd FOLDER AREAS LINES [empty]\n");
  return 2;
}
