// Baseline of the whole installation: one process written for the comparison (it uses no
// telkaro code, only the scrambling's key constants) that does the installation's file
// work. It descrambles each archive part from the diskette into C:\BOX, unzips it there
// (with a member reader of its own on zlib; built with BASELINE_LIBZIP, with libzip) and
// deletes it, then makes the directory tree, moves and copies the extras,
// unzips the inner archives and copies the generated files from a reference installation.
// Usage: baseline_installation A_FOLDER C_FOLDER REFERENCE_FOLDER
//   REFERENCE_FOLDER holds BOX (a finished installation's C:\BOX) and AUTOEXEC.NEU.
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef BASELINE_LIBZIP
#include <zip.h>
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "services/descramble_key.h"

namespace {

constexpr std::size_t kBlock = 8192;

std::array<unsigned char, kBlock> ShiftTable() {
  std::array<unsigned char, kBlock> table{};
  for (std::size_t i = 0; i < kBlock; ++i) {
    const char key = telkaro::kScrambleKey[i % telkaro::kScrambleKey.size()];
    const int index = key == ' ' ? 26 : key - 'A';
    table[i] = static_cast<unsigned char>((telkaro::kScrambleOffsets[index] + 256) % 256);
  }
  return table;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "baseline_installation: %s\n", what.c_str());
  std::exit(1);
}

void Descramble(const std::string& from, const std::string& to) {
  static const auto shift = ShiftTable();
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) Fail("cannot descramble " + from);
  std::vector<unsigned char> buffer(8 * kBlock);
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) Fail("cannot read " + from);
    if (got == 0) break;
    // Block by block, so that the compiler vectorises the subtraction.
    for (ssize_t start = 0; start < got; start += kBlock) {
      const ssize_t length = std::min<ssize_t>(kBlock, got - start);
      unsigned char* block = buffer.data() + start;
      for (ssize_t i = 0; i < length; ++i) {
        block[i] = static_cast<unsigned char>(block[i] - shift[static_cast<std::size_t>(i)]);
      }
    }
    if (write(out, buffer.data(), got) != got) Fail("cannot write " + to);
  }
  close(in);
  close(out);
}

#ifdef BASELINE_LIBZIP
// Extracts `members` (all when empty) of the archive into the folder `into`.
void Unzip(const std::string& archive_path, const std::string& into,
           const std::vector<std::string>& members = {}) {
  int error = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) Fail("cannot open " + archive_path);
  std::vector<char> buffer(1024 * 1024);  // the installer's extraction block
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (!members.empty()) {
      bool wanted = false;
      for (const std::string& member : members) wanted = wanted || member == name;
      if (!wanted) continue;
    }
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    const std::string path = into + "/" + name;
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file == nullptr || out < 0) Fail("cannot extract " + name);
    for (zip_int64_t got; (got = zip_fread(file, buffer.data(), buffer.size())) > 0;) {
      if (write(out, buffer.data(), got) != got) Fail("cannot write " + path);
    }
    zip_fclose(file);
    close(out);
  }
  zip_discard(archive);
}
#else
// The strong form: a member reader of its own on zlib. The central directory is read from
// the archive's end, each member streamed from its local header through inflate (or copied
// when stored) with its CRC checked; the buffers are not zeroed.
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void ReadAt(int fd, unsigned char* into, std::size_t length, off_t offset,
            const std::string& what) {
  if (pread(fd, into, length, offset) != static_cast<ssize_t>(length)) Fail("cannot read " + what);
}

constexpr std::size_t kIoBlock = 256 * 1024;

void Unzip(const std::string& archive_path, const std::string& into,
           const std::vector<std::string>& members = {}) {
  const int fd = open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) Fail("cannot open " + archive_path);
  // The end record lies in the last 64 KiB + 22 bytes.
  const off_t tail_size = std::min<off_t>(status.st_size, 65535 + 22);
  std::unique_ptr<unsigned char[]> tail(new unsigned char[static_cast<std::size_t>(tail_size)]);
  ReadAt(fd, tail.get(), static_cast<std::size_t>(tail_size), status.st_size - tail_size,
         archive_path);
  off_t end = -1;
  for (off_t i = tail_size - 22; i >= 0; --i) {
    if (Le32(tail.get() + i) == 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) Fail("no end record in " + archive_path);
  const std::uint16_t count = Le16(tail.get() + end + 10);
  const std::uint32_t directory_size = Le32(tail.get() + end + 12);
  const std::uint32_t directory_offset = Le32(tail.get() + end + 16);
  std::unique_ptr<unsigned char[]> directory(new unsigned char[directory_size]);
  ReadAt(fd, directory.get(), directory_size, directory_offset, archive_path);
  std::unique_ptr<unsigned char[]> in(new unsigned char[kIoBlock]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kIoBlock]);
  std::size_t at = 0;
  for (std::uint16_t n = 0; n < count; ++n) {
    const unsigned char* entry = directory.get() + at;
    if (at + 46 > directory_size || Le32(entry) != 0x02014b50) Fail("bad directory");
    const std::uint16_t method = Le16(entry + 10);
    const std::uint32_t crc = Le32(entry + 16);
    std::uint32_t left = Le32(entry + 20);  // compressed size
    const std::uint16_t name_length = Le16(entry + 28);
    const std::string name(reinterpret_cast<const char*>(entry + 46), name_length);
    const std::uint32_t local = Le32(entry + 42);
    at += 46 + name_length + Le16(entry + 30) + Le16(entry + 32);
    if (!members.empty() && std::find(members.begin(), members.end(), name) == members.end()) {
      continue;
    }
    unsigned char header[30];
    ReadAt(fd, header, sizeof header, local, archive_path);
    off_t offset = local + 30 + Le16(header + 26) + Le16(header + 28);
    const std::string path = into + "/" + name;
    const int target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (target < 0) Fail("cannot extract " + name);
    z_stream stream{};
    if (method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK) Fail("inflateInit2");
    uLong sum = crc32(0, nullptr, 0);
    int state = Z_OK;
    while (left > 0 || (method == 8 && state != Z_STREAM_END)) {
      const std::size_t chunk = std::min<std::size_t>(left, kIoBlock);
      if (chunk > 0) ReadAt(fd, in.get(), chunk, offset, archive_path);
      offset += static_cast<off_t>(chunk);
      left -= static_cast<std::uint32_t>(chunk);
      if (method == 0) {
        sum = crc32(sum, in.get(), static_cast<uInt>(chunk));
        if (write(target, in.get(), chunk) != static_cast<ssize_t>(chunk)) Fail("cannot write");
        continue;
      }
      stream.next_in = in.get();
      stream.avail_in = static_cast<uInt>(chunk);
      do {
        stream.next_out = out.get();
        stream.avail_out = kIoBlock;
        state = inflate(&stream, Z_NO_FLUSH);
        if (state != Z_OK && state != Z_STREAM_END) Fail("bad data in " + name);
        const std::size_t made = kIoBlock - stream.avail_out;
        sum = crc32(sum, out.get(), static_cast<uInt>(made));
        if (write(target, out.get(), made) != static_cast<ssize_t>(made)) Fail("cannot write");
      } while (stream.avail_out == 0 && state != Z_STREAM_END);
      if (chunk == 0 && state != Z_STREAM_END) Fail("truncated " + name);
    }
    if (method == 8) inflateEnd(&stream);
    if (sum != crc) Fail("CRC mismatch in " + name);
    close(target);
  }
  close(fd);
}
#endif

std::vector<std::string> Glob(const std::string& pattern) {
  glob_t found{};
  std::vector<std::string> paths;
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  globfree(&found);
  if (paths.empty()) Fail("nothing matches " + pattern);
  return paths;
}

std::string Target(const std::string& source, const std::string& dest) {
  if (dest.back() != '/') return dest;
  return dest + source.substr(source.rfind('/') + 1);
}

void Copy(const std::string& source, const std::string& dest) {
  for (const std::string& from : Glob(source)) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string to = Target(from, dest);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) Fail("cannot copy " + from);
    char buffer[64 * 1024];
    for (ssize_t got; (got = read(in, buffer, sizeof buffer)) > 0;) {
      if (write(out, buffer, got) != got) Fail("cannot write " + to);
    }
    close(in);
    close(out);
  }
}

void Move(const std::string& source, const std::string& dest) {
  for (const std::string& from : Glob(source)) {
    if (rename(from.c_str(), Target(from, dest).c_str()) != 0) Fail("cannot move " + from);
  }
}

void Remove(const std::string& pattern) {
  for (const std::string& path : Glob(pattern)) unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: baseline_installation A_FOLDER C_FOLDER REFERENCE_FOLDER");
  const std::string a = argv[1], c = argv[2], ref = argv[3];
  const std::string box = c + "/BOX/", rbox = ref + "/BOX/";
  mkdir(box.c_str(), 0755);
  for (const char* n : {"1", "2", "3", "4"}) {
    const std::string program = box + "QVX325_" + n + ".EXE";
    Descramble(a + "/QVX325_" + n + ".IDX", program);
    Unzip(program, box);
    unlink(program.c_str());
  }
  Copy(ref + "/AUTOEXEC.NEU", c + "/AUTOEXEC.NEU");
  Move(c + "/AUTOEXEC.BAT", c + "/AUTOEXEC.ALT");
  Move(c + "/AUTOEXEC.NEU", c + "/AUTOEXEC.BAT");
  Copy(c + "/AUTOEXEC.BAT", c + "/AUTOEXEC.BOX");
  Copy(rbox + "DOCUMENT/AUTOEXEC.TXT", box + "AUTOEXEC.TXT");
  for (const char* dir :
       {"CD-ROM", "DOCUMENT", "FILELIST", "FILEBASE", "GAMES", "GAMES/VOVIDAV", "IBMDFUE", "MENUES",
        "NETZ", "NETZ/PACKETE", "NETZ/FILES", "NETZ/TEMP", "PROT", "TEXTE", "UPLOAD0"}) {
    mkdir((box + dir).c_str(), 0755);
  }
  for (const char* name :
       {"APACK.BAT",    "BPACK.BAT",    "BOX.BAT",      "FAX.BAT",      "FAXINIT.CFG",
        "FILEBASE.PRT", "GESCHENK.CFG", "GIFGUCK.BAT",  "KLINGEL.BAT",  "MAKELIST.BAT",
        "MELDUNG.BAT",  "NETZCALL.CFG", "NO_LOGIN.CFG", "SERIAL.CFG",   "TAMOBBS.CFG",
        "TAMOBBS.USR",  "TAMOGAME.CFG", "TAMOLEVE.CFG", "TAMOZEIT.CFG", "TAPE.BAT",
        "TIMESYNC.BAT", "W.BAT",        "ZT_TOSS.BAT"}) {
    Copy(rbox + name, box + name);
  }
  Move(box + "VOVE.EXE", box + "MENUES/");
  Copy(box + "MENU8.XXX", box + "MENUES/MENU8.ME");
  for (const char* pattern :
       {"TAMOCIAO.MEN", "*.TX", "*.ANS", "*.XXX", "EDITMEN.ZIP", "EDITMEN.DOC", "CDMENUES.ZIP"}) {
    Move(box + pattern, box + "MENUES/");
  }
  Unzip(box + "GSZ0202.ZIP", box, {"GCOLORS.EXE", "GSZ.EXE"});
  Unzip(box + "X00-202.ZIP", box, {"X00.EXE", "XU.EXE", "X00.SYS"});
  for (const char* name : {"GCOLORS.EXE", "GSZ.EXE"}) Move(box + name, box + "PROT/");
  for (const char* name : {"GSZ0202.ZIP", "X00-202.ZIP", "RE-RIDOV.ARJ"}) {
    Move(box + name, box + "IBMDFUE/");
  }
  Copy(box + "VO-VIDAV.ZIP", box + "IBMDFUE/");
  Move(box + "VO-VIDAV.ZIP", box + "GAMES/VOVIDAV/");
  Copy(rbox + "FILEBASE/*", box + "FILEBASE/");
  Copy(rbox + "PROT/*.BAT", box + "PROT/");
  Copy(rbox + "PROT/README.TXT", box + "PROT/");
  Remove(box + "MENUES/CDMENUES.ZIP");
  Copy(rbox + "MENUES/MENU[129].ME", box + "MENUES/");
  Copy(rbox + "MENUES/MEN.BAT", box + "MENUES/");
  Copy(rbox + "MENUES/*.MEN", box + "MENUES/");
  Copy(rbox + "MENUES/*.TXT", box + "MENUES/");
  Unzip(box + "GAMES/VOVIDAV/VO-VIDAV.ZIP", box + "GAMES/VOVIDAV");
  Copy(rbox + "GAMES/VOVIDAV/VO-VIDAV.CFG", box + "GAMES/VOVIDAV/VO-VIDAV.CFG");
  Remove(box + "PKUNZIP.EXE");
  Remove(box + "MENUES/*.XXX");
  for (const char* pattern : {"*.DOC", "*.TXT", "FDBATCH.ZIP"})
    Move(box + pattern, box + "DOCUMENT/");
  Copy(rbox + "BOX.BAT", c + "/BOX.BAT");
  return 0;
}
