#include "uuCommon.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/uuCoding.h"
#include "platform/process/clock.h"
#include "platform/sysroot/codepage.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/files.h"
#include "platform/sysroot/sysroot.h"

namespace uuCommon {

const std::string kPrintLogHeader = "Orvane．Dravik購卡站 v20090831a\r\n\r\n";
const std::string kControlLogHeader = "ZolmetOCX v20090831a\r\n";
const std::string kLogDir = "C:\\Zolmet\\Logs\\";

namespace {

// One append under the file's lock. One cut short (a full disk) is taken
// back while the lock is still held, so nobody else's entry can follow it
// and be cut with it: the file never holds part of an entry, the entry is
// lost instead.
bool AppendEntry(const std::string& path, const std::string& entry) {
  // A link in the log's place is never followed: the entry is lost.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return false;
  }
  if (!sysroot::LockWithin(fd, true)) {
    close(fd);
    errno = EWOULDBLOCK;
    return false;
  }
  ssize_t n;
  do n = write(fd, entry.data(), entry.size());
  while (n < 0 && errno == EINTR);
  const int writeErrno = errno;
  bool ok = n == static_cast<ssize_t>(entry.size());
  if (n > 0 && !ok) {
    // The append ended at the file offset; cut back to where it began.
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= n) {
      int r = ftruncate(fd, end - n);
      (void)r;
    }
  }
  close(fd);  // and with it the lock
  errno = !ok && n >= 0 ? ENOSPC : writeErrno;
  return ok;
}

// The length of the character at I of TEXT read as Big5: a lead byte and
// a trail byte are one character, any other byte is one of its own.
size_t CharLength(const std::string& text, size_t i) {
  return cp::IsBig5Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                 cp::IsBig5Trail(static_cast<unsigned char>(text[i + 1]))
             ? 2
             : 1;
}

// The character of TEXT at I (LENGTH bytes) as the log shows it: CR, LF and
// a zero byte as \r, \n and \0, a backslash of its own as \\, and a lead
// byte without its trail as \xHH (so that it cannot join an escape into a
// character).
void AppendEscaped(std::string& out, const std::string& text, size_t i, size_t length) {
  const char c = text[i];
  if (length == 2) out.append(text, i, 2);
  else if (c == '\r') out += "\\r";
  else if (c == '\n') out += "\\n";
  else if (c == '\\') out += "\\\\";
  else if (c == '\0') out += "\\0";
  else if (cp::IsBig5Lead(static_cast<unsigned char>(c))) {
    out += "\\x";
    uuCoding::AppendHex(out, static_cast<unsigned char>(c));
  } else out += c;
}

// TEXT (ESCAPED: as AppendEscaped shows it) within MAX bytes: a longer one
// is cut after a whole character and marked with its whole length.
std::string Within(const std::string& text, size_t max, bool escaped) {
  const std::string mark = " ... (" + std::to_string(text.size()) + " bytes)";
  std::string out;
  out.reserve(std::min(text.size(), max) + 16);
  size_t cut = 0;  // the most that is kept with the mark
  for (size_t i = 0; i < text.size() && out.size() <= max;) {
    if (out.size() + mark.size() <= max) cut = out.size();
    const size_t length = CharLength(text, i);
    if (escaped) AppendEscaped(out, text, i, length);
    else out.append(text, i, length);
    i += length;
  }
  if (out.size() <= max) return out;
  out.resize(cut);
  return out + mark;
}

}  // namespace

std::string ForLog(const std::string& text, size_t max) { return Within(text, max, true); }

bool ForceDir(const std::string& DirIn) {
  try {
    std::string Dir = DirIn;
    if (!Dir.empty() && Dir.back() == '\\') Dir.pop_back();
    if (Dir.empty()) return false;
    if (win::DirectoryExists(Dir)) return true;
    size_t slash = Dir.rfind('\\');
    // A path without a parent part cannot be created.
    if (slash == std::string::npos) return false;
    if (!ForceDir(Dir.substr(0, slash + 1))) return false;
    return win::CreateDirectory(Dir) || win::DirectoryExists(Dir);
  } catch (...) {
    return false;
  }
}

namespace {

// The folder with its "\\", or '' when nothing is to be logged there.
std::string LogFolder(const std::string& DirIn) {
  if (DirIn.empty()) return "";
  std::string Dir = DirIn;
  if (Dir.back() != '\\') Dir += '\\';
  return Dir;
}

// The day's file of the clock reading T and its entry for TEXT: the time
// stamp, the text within the cap and the lines that close it.
void MakeEntry(const std::string& Dir, const std::string& Kind, const std::string& Text, std::string& path,
               std::string& entry) {
  win::DateTimeParts t = win::DecodeDateTime(win::Now());
  char name[16];
  std::snprintf(name, sizeof name, "%02d%02d%02d", t.year % 100, t.month, t.day);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", t.hour, t.minute, t.second);
  entry = stamp + Within(Text, kMaxEntry - std::strlen(stamp) - 4, false) + "\r\n\r\n";
  path = Dir + name + "." + Kind + ".txt";
}

// Appends ENTRIES, whole entries of one file, in one write under its lock;
// a file that is not there is made with HEADER first.
void AppendEntries(const std::string& Dir, const std::string& path, const std::string& entries,
                   const std::string& Header) {
  if (!ForceDir(Dir)) return;
  const std::string host = sysroot::HostPath(path);
  if (AppendEntry(host, entries)) return;
  if (errno != ENOENT) return;
  if (sysroot::CreateWhole(host, Header + entries) || errno != EEXIST) return;
  AppendEntry(host, entries);  // another process created it first
}

}  // namespace

void WriteLog(const std::string& DirIn, const std::string& Kind, const std::string& Text,
              const std::string& Header) {
  try {
    const std::string Dir = LogFolder(DirIn);
    if (Dir.empty()) return;
    std::string path, entry;
    MakeEntry(Dir, Kind, Text, path, entry);
    AppendEntries(Dir, path, entry, Header);
  } catch (...) {
  }
}

TLogRun::TLogRun(const std::string& Dir, std::string Kind, std::string Header)
    : dir_(LogFolder(Dir)), kind_(std::move(Kind)), header_(std::move(Header)) {}

TLogRun::~TLogRun() { Flush(); }

void TLogRun::Add(const std::string& Text) {
  try {
    if (dir_.empty()) return;
    std::string path, entry;
    MakeEntry(dir_, kind_, Text, path, entry);
    // A new day's file, or enough waiting: what waits goes first.
    if (path != path_ || pending_.size() + entry.size() > kRunBytes) Flush();
    path_ = std::move(path);
    pending_ += entry;
  } catch (...) {
  }
}

void TLogRun::Flush() {
  try {
    if (!pending_.empty()) AppendEntries(dir_, path_, pending_, header_);
  } catch (...) {
  }
  pending_.clear();
}

}  // namespace uuCommon
