#include "screens.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/classes/streams.h"
#include "platform/gdi/gdi.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/sysroot.h"
#include "platform/ui/forms.h"

namespace ui {
namespace {

// A name for the folder open as FD (the kernel's own link to it): what is
// reached through it stays in that folder, whatever is renamed meanwhile.
std::string Through(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool Digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// A picture's name as the store makes it: "<class>-<n>.png" in a process's
// folder, "<class>-<pid>-<n>.png" loose (earlier versions); PARTS numbers.
bool PictureName(const std::string& name, int parts) {
  const size_t ext = name.size() - 4;
  if (name.size() < 5 || name.compare(ext, 4, ".png") != 0) return false;
  std::string rest = name.substr(0, ext);
  for (int i = 0; i < parts; ++i) {
    const size_t dash = rest.rfind('-');
    if (dash == std::string::npos || !Digits(rest.substr(dash + 1))) return false;
    rest.resize(dash);
  }
  if (rest.empty() || std::isdigit(static_cast<unsigned char>(rest[0]))) return false;
  for (char c : rest)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// A process's folder name: "<pid>-" and six letters or digits.
bool FolderName(const std::string& name) {
  const size_t dash = name.find('-');
  if (dash == std::string::npos || !Digits(name.substr(0, dash)) || name.size() != dash + 7) return false;
  for (size_t i = dash + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The folder NAME in the folder PARENT, made when missing: open when it is
// a folder of this user (never through a link), else -1.
int OwnFolder(int parent, const char* name) {
  if (mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    close(fd);
    return -1;
  }
  return fd;
}

// A regular file NAME in the folder FD (a link is none).
bool RegularFile(int fd, const std::string& name) {
  struct stat st;
  return fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

class Screens {
 public:
  std::string Write(TCustomForm* form) {
    try {
      if ((owner_ != getpid() || root_ != sysroot::Root()) && !MakeFolder()) return {};
      auto [it, fresh] = files_.try_emplace(form);
      if (fresh) it->second = form->ClassName() + "-" + std::to_string(++serial_) + ".png";
      gdi::TBitmap bitmap;
      form->PaintToBitmap(bitmap);
      cls::TMemoryStream png;
      bitmap.SaveToPngStream(png);
      // Whole or not at all: the last picture stays readable while the next
      // is written, in the folder held open whatever its path now leads to.
      return sysroot::ReplaceFileUnflushed(Through(dir_) + "/" + it->second, png.DataString())
                 ? folder_ + "/" + it->second
                 : std::string();
    } catch (const std::exception&) {
      return {};
    }
  }

  void Forget(const TCustomForm* form) {
    const auto it = files_.find(form);
    if (it == files_.end()) return;
    if (owner_ == getpid()) unlinkat(dir_, it->second.c_str(), 0);
    files_.erase(it);
  }

 private:
  bool MakeFolder() {
    // Pictures are numbered in their folder.
    files_.clear();
    serial_ = 0;
    // A fork's copy, or the folder of another root: the lock stays with its owner.
    for (int* fd : {&lock_, &dir_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    owner_ = 0;
    const std::string root = sysroot::Root();
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int platform = rootFd < 0 ? -1 : OwnFolder(rootFd, "Platform");
    const int screens = platform < 0 ? -1 : OwnFolder(platform, "Screens");
    for (int fd : {rootFd, platform})
      if (fd >= 0) close(fd);
    if (screens < 0) return false;
    const bool made = MakeOwnFolder(screens, root + "/Platform/Screens");
    if (made) Sweep(screens);
    close(screens);
    return made;
  }

  // The process's folder in SCREENS (open; SHOWN the path shown for it),
  // made hidden and shown once locked.
  bool MakeOwnFolder(int screens, const std::string& shown) {
    std::string made = Through(screens) + "/." + sysroot::OwnedTemplate("");
    if (!mkdtemp(made.data())) return false;
    const std::string hidden = made.substr(made.rfind('/') + 1), name = hidden.substr(1);
    const int dir = openat(screens, hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    lock_ = dir < 0 ? -1 : openat(dir, "lock", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0 ||
        renameat(screens, hidden.c_str(), screens, name.c_str()) != 0) {
      if (dir >= 0) unlinkat(dir, "lock", 0);
      unlinkat(screens, hidden.c_str(), AT_REMOVEDIR);
      if (lock_ >= 0) close(lock_);
      lock_ = -1;
    }
    if (lock_ < 0) {
      if (dir >= 0) close(dir);
      return false;
    }
    dir_ = dir;
    folder_ = shown + "/" + name;
    name_ = name;
    owner_ = getpid();
    root_ = sysroot::Root();
    return true;
  }

  // The folders of ended processes in SCREENS (a lock no process holds
  // that its name still gives) and the loose pictures of earlier versions:
  // what the store made goes, a folder once nothing else is left in it.
  void Sweep(int screens) const {
    std::vector<std::string> names;
    sysroot::ListNames(Through(screens), names);
    for (const std::string& name : names) {
      if (PictureName(name, 2) && RegularFile(screens, name)) {
        unlinkat(screens, name.c_str(), 0);
        continue;
      }
      if (name == name_ || !FolderName(name)) continue;
      const int dir = openat(screens, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir < 0) continue;  // a link or no folder: not the store's
      const int lock = sysroot::TakeFreeFile(Through(dir) + "/lock");
      if (lock >= 0) {
        std::vector<std::string> inside;
        sysroot::ListNames(Through(dir), inside);
        for (const std::string& picture : inside)
          if (PictureName(picture, 1) && RegularFile(dir, picture)) unlinkat(dir, picture.c_str(), 0);
        unlinkat(dir, "lock", 0);
        unlinkat(screens, name.c_str(), AT_REMOVEDIR);
        close(lock);
      }
      close(dir);
    }
  }

  pid_t owner_ = 0;   // the process the folder is of
  std::string root_;  // and the system root it is in
  int lock_ = -1;
  int dir_ = -1;  // the folder, where every picture is written and removed
  std::string folder_, name_;  // its path when made, shown; its name
  std::map<const TCustomForm*, std::string> files_;  // pictures' names
  unsigned serial_ = 0;
};

Screens g_screens;

}  // namespace

std::string WriteScreenPicture(TCustomForm* form) { return g_screens.Write(form); }

void ForgetScreenPicture(const TCustomForm* form) { g_screens.Forget(form); }

}  // namespace ui
