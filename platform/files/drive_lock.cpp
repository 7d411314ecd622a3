// Drive folder locks: flock on a handle of each writable drive folder, kept open until the
// process ends. The holder of a refused lock is looked up in /proc/locks (by device and
// inode) so that the message can name it.
#include "platform/files/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace telkaro {

namespace {

std::vector<int> held_locks;

// The process that holds a lock on the folder with `info`, or 0 when it cannot be told.
pid_t LockHolder(const struct stat& info) {
  std::ifstream locks("/proc/locks");
  pid_t same_inode = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, type, mode, access, pid, where;
    fields >> id >> type;
    if (type == "->") continue;  // a process waiting for a lock, not holding one
    fields >> mode >> access >> pid >> where;
    if (type != "FLOCK") continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3 ||
        inode != static_cast<unsigned long long>(info.st_ino)) {
      continue;
    }
    const pid_t holder = static_cast<pid_t>(std::atol(pid.c_str()));
    if (holder == getpid()) continue;
    if (major_number == major(info.st_dev) && minor_number == minor(info.st_dev)) return holder;
    same_inode = holder;  // some file systems report another device number here
  }
  return same_inode;
}

// "process 1234 (telkaro)" or "another process".
std::string DescribeHolder(pid_t holder) {
  if (holder <= 0) return "another process";
  std::string name;
  std::ifstream comm("/proc/" + std::to_string(holder) + "/comm");
  std::getline(comm, name);
  return "process " + std::to_string(holder) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

bool LockDriveFolders(const std::vector<DriveMapping>& drives, std::string& error) {
  std::set<std::pair<dev_t, ino_t>> locked;  // a folder mapped twice is locked once
  for (const DriveMapping& drive : drives) {
    if (drive.read_only) continue;
    // Every medium of a writable set: each can be put in while the run lives.
    std::vector<std::string> folders{drive.host_folder};
    folders.insert(folders.end(), drive.other_media.begin(), drive.other_media.end());
    for (const std::string& host_folder : folders) {
      const int folder = open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) continue;  // a missing folder is reported where the drives are set up
      struct stat info {};
      if (fstat(folder, &info) != 0 || !locked.insert({info.st_dev, info.st_ino}).second) {
        close(folder);
        continue;
      }
      if (flock(folder, LOCK_EX | LOCK_NB) == 0) {
        held_locks.push_back(folder);
        continue;
      }
      const int reason = errno;
      close(folder);
      if (reason != EWOULDBLOCK) continue;  // no locks on this file system: used unlocked
      error = "telkaro: drive " + std::string(1, drive.letter) + ": (" + host_folder +
              ") is in use by another installer run, " + DescribeHolder(LockHolder(info)) +
              ". Start again once that run has ended.";
      return false;
    }
  }
  return true;
}

}  // namespace telkaro
