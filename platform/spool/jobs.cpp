#include "platform/spool/jobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/spool/jobs_testing.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/sysroot.h"

namespace fs = std::filesystem;

namespace spool {

namespace {

// One line of the record: a text without line breaks.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// A whole number of at most nine digits.
bool Number(const std::string& t, long& v) {
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stol(t);
  return true;
}

bool Int(const std::string& t, int& v) {
  long n = 0;
  if (!Number(t, n)) return false;
  v = static_cast<int>(n);
  return true;
}

}  // namespace

std::string FormatJobRecord(const JobRecord& r) {
  std::string o = "Printer=" + OneLine(r.printer) + "\r\nDocument=" + OneLine(r.document) +
                  "\r\nStatus=" + OneLine(r.status) + "\r\n";
  if (!r.error.empty()) o += "Error=" + OneLine(r.error) + "\r\n";
  o += "Copies=" + std::to_string(r.copies) + "\r\nPages=" + std::to_string(r.pages.size()) + "\r\n";
  for (size_t i = 0; i < r.pages.size(); ++i) {
    const JobPage& p = r.pages[i];
    o += "Page" + std::to_string(i + 1) + "=" + std::to_string(p.widthTenths) + "," + std::to_string(p.heightTenths) +
         "," + std::to_string(p.width) + "," + std::to_string(p.height) + "\r\n";
  }
  if (!r.pdf.empty()) o += "Pdf=" + OneLine(r.pdf) + "\r\n";
  for (const std::string& png : r.pngs) o += "Png=" + OneLine(png) + "\r\n";
  return o;
}

bool ParseJobRecord(const std::string& text, JobRecord& record) {
  record = JobRecord();
  if (text.compare(0, 8, "Printer=") != 0) return false;
  JobRecord r;
  bool status = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (key == "Printer") r.printer = value;
    else if (key == "Document") r.document = value;
    else if (key == "Status") {
      if (status) return false;
      status = true;
      r.status = value;
    } else if (key == "Error") r.error = value;
    else if (key == "Copies") {
      if (!Int(value, r.copies)) return false;
    } else if (key == "Pages") {
      long n = 0;
      if (!Number(value, n)) return false;
    } else if (key.size() > 4 && key.compare(0, 4, "Page") == 0) {
      long n = 0;
      if (!Number(key.substr(4), n) || n != static_cast<long>(r.pages.size()) + 1) return false;
      JobPage p;
      int* fields[] = {&p.widthTenths, &p.heightTenths, &p.width, &p.height};
      size_t from = 0;
      for (int i = 0; i < 4; ++i) {
        const size_t comma = i < 3 ? value.find(',', from) : value.size();
        if (comma == std::string::npos || !Int(value.substr(from, comma - from), *fields[i])) return false;
        from = comma + 1;
      }
      r.pages.push_back(p);
    } else if (key == "Pdf") r.pdf = value;
    else if (key == "Png") r.pngs.push_back(value);
  }
  if (!status) return false;
  record = std::move(r);
  return true;
}

long JobNumberOf(const std::string& name) {
  if (name.size() < 9 || name.compare(0, 4, "job-") != 0 || name.compare(name.size() - 4, 4, ".job") != 0) return 0;
  long n = 0;
  for (size_t i = 4; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// ---- the sweep

std::string FormatSweep(const Sweep& sweep) {
  std::string out = "folder " + sweep.folder + "\nmax " + std::to_string(sweep.max) + "\nlive";
  for (long n : sweep.live) out += " " + std::to_string(n);
  return out + "\n";
}

bool ParseSweep(const std::string& text, Sweep& sweep) {
  sweep = Sweep();
  const size_t a = text.find('\n'), b = a == std::string::npos ? a : text.find('\n', a + 1),
               c = b == std::string::npos ? b : text.find('\n', b + 1);
  if (c == std::string::npos || c + 1 != text.size() || text.compare(0, 7, "folder ") != 0 ||
      text.compare(a + 1, 4, "max ") != 0 || text.compare(b + 1, 4, "live") != 0)
    return false;
  Sweep s;
  s.folder = text.substr(7, a - 7);
  if (!Number(text.substr(a + 5, b - a - 5), s.max)) return false;
  std::string live = text.substr(b + 5, c - b - 5);
  if (!live.empty() && live[0] != ' ') return false;
  for (size_t pos = 0; pos < live.size();) {
    const size_t end = std::min(live.find(' ', pos + 1), live.size());
    long n = 0;
    if (!Number(live.substr(pos + 1, end - pos - 1), n) || n > s.max || !s.live.insert(n).second) return false;
    pos = end;
  }
  sweep = std::move(s);
  return true;
}

namespace {

std::mutex g_sweepMutex;

std::set<std::string>& SweptFolders() {
  static auto* swept = new std::set<std::string>;
  return *swept;
}

std::function<void(const std::string&)>& SweepPause() {
  static auto* pause = new std::function<void(const std::string&)>;
  return *pause;
}

std::function<void(const std::string&)>& PlacePause() {
  static auto* pause = new std::function<void(const std::string&)>;
  return *pause;
}

// The whole of a small regular file read through FD (from its start).
std::string ReadAllOf(int fd) {
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= (1 << 20)) return out;
  out.resize(static_cast<size_t>(st.st_size));
  ssize_t n = ::pread(fd, out.data(), out.size(), 0);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// False with errno set when PATH cannot be opened.
bool ReadSmallFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  out = ReadAllOf(fd);
  ::close(fd);
  return true;
}

// A file that is there and could not be looked at now (no descriptor
// left, no right to it): read again by the next sweep.
bool LookAgain(int err) { return err != ENOENT && err != ELOOP && err != EINVAL; }

// The file beside a folder's jobs that holds the highest number given
// there, locked while a number is taken.
constexpr const char* kNumbers = "/.zolmet-jobs";
// The highest job number; the next is 1.
constexpr long kLastNumber = 99999999;

// The highest number in FD's text, or -1 when it has none.
long GivenNumber(int fd) {
  const std::string text = ReadAllOf(fd);
  long n = -1;
  if (text.empty() || text.back() != '\n' || !Number(text.substr(0, text.size() - 1), n)) return -1;
  return n;
}

// The note of the numbers given, open and locked (exclusive to give a
// number, shared to read it) while its name still gives the file locked:
// a number is noted by a whole new note put in its place. The descriptor,
// or -1 with errno (EINVAL: not a regular file).
int LockNumbers(const std::string& path, bool exclusive) {
  for (int tries = 0; tries < 100; ++tries) {
    const int fd = ::open(path.c_str(), (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0644);
    if (fd < 0) return -1;
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = EINVAL;
    else if (!sysroot::LockWithin(fd, exclusive)) err = errno ? errno : EWOULDBLOCK;
    else if (sysroot::NamesFile(path, fd)) return fd;
    ::close(fd);
    if (err) {
      errno = err;
      return -1;
    }
  }
  errno = EWOULDBLOCK;
  return -1;
}

// A job some program still writes: printing, or handed over and awaiting
// the answer (a dead program's hand-over says so in its Error= line).
bool Unfinished(const JobRecord& r) { return r.status == "printing" || (r.status == "handed" && r.error.empty()); }

// A file of the root's Platform/KIND kept for FOLDER: named by a hash of
// its path (and naming it).
std::string StateFile(const char* kind, const std::string& folder) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : folder) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  return sysroot::Root() + "/Platform/" + kind + "/" + name;
}

// Where the last sweep of FOLDER left off.
std::string SweepFile(const std::string& folder) { return StateFile("JobSweeps", folder); }

enum class Found { Finished, Live, Ended, Unwritten };

bool Older(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The record REC of FOLDER, read as saying its job is unfinished: ended
// when its lock is free and, read again under it, it still says so.
Found EndIfDead(const std::string& folder, const std::string& recName) {
  const std::string rec = folder + "/" + recName;
  const int fd = sysroot::TakeFreeFile(rec);
  // Gone, or no record; or left for the next sweep.
  if (fd < 0) return LookAgain(errno) ? Found::Live : Found::Finished;
  struct stat held;
  if (::fstat(fd, &held) != 0) {
    ::close(fd);
    return Found::Live;
  }
  JobRecord r;
  if (!ParseJobRecord(ReadAllOf(fd), r) || !Unfinished(r)) {
    ::close(fd);
    return Found::Finished;
  }
  // Dead: the files named after it that it does not name go, as the
  // folder lists them now, when they changed since the record was made:
  // a print to a file shares its names with what was there before it
  // (the user's own files, an earlier print's), which stay.
  std::set<std::string> named_files(r.pngs.begin(), r.pngs.end());
  if (!r.pdf.empty()) named_files.insert(r.pdf);
  const std::string stem = recName.substr(0, recName.size() - 4);
  std::vector<std::string> names;
  sysroot::ListNames(folder, names);
  for (const std::string& name : names) {
    const bool pdf = name == stem + ".pdf";
    const bool png = name.size() > stem.size() + 6 && name.compare(0, stem.size() + 2, stem + "-p") == 0 &&
                     name.find_first_not_of("0123456789", stem.size() + 2) == name.size() - 4 &&
                     name.compare(name.size() - 4, 4, ".png") == 0;
    struct stat st;
    const std::string file = folder + "/" + name;
    if ((pdf || png) && !named_files.count(name) && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !Older(st.st_mtim, held.st_mtim))
      ::unlink(file.c_str());
  }
  if (r.status == "printing") {
    r.status = "aborted";
    r.error = "The program printing the job ended before the job did.";
  } else {
    r.error = "The program printing the job ended before the command answered: whether it printed the job "
              "is not known.";
  }
  const bool written = sysroot::ReplaceFile(rec, FormatJobRecord(r));
  ::close(fd);
  return written ? Found::Ended : Found::Unwritten;
}

}  // namespace

// Records numbered above the highest the last sweep saw, and those it left
// unfinished, are read; numbers are given only above the highest a folder
// has given (JobFile::Create), so no other record can be unfinished.
void SweepJobs(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(g_sweepMutex);
    if (!SweptFolders().insert(folder).second) return;
  }
  Sweep last, next;
  std::string state;
  const std::string stateFile = SweepFile(folder);
  bool known = sysroot::ReadHostFile(stateFile, state) && ParseSweep(state, last) && last.folder == folder;
  next.folder = folder;
  // The number noted and the names, read under the note's lock: every
  // record numbered up to that number is there by then. A note that cannot
  // be read so (held too long by a program giving a number) tells nothing,
  // and every record is read.
  long given = -1;
  const int numbers = LockNumbers(folder + kNumbers, false);
  if (numbers >= 0) given = GivenNumber(numbers);
  else if (errno != ENOENT) known = false;
  // Plain names: a folder of a year's receipts holds tens of thousands.
  std::vector<std::string> names;
  sysroot::ListNames(folder, names);
  if (numbers >= 0) ::close(numbers);
  for (const std::string& name : names) next.max = std::max(next.max, JobNumberOf(name));
  // A folder whose highest number is now below the state's was emptied (or
  // its newest jobs deleted), and one whose numbers began again at 1 notes
  // a number below the highest the state saw: either way numbers are given
  // inside what the state covers, so every record is read.
  if (next.max < last.max || (given >= 0 && given < last.max)) known = false;
  std::function<void(const std::string&)> pause;
  {
    std::lock_guard<std::mutex> lock(g_sweepMutex);
    pause = SweepPause();
  }
  for (const std::string& name : names) {
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".job") != 0) continue;
    const long number = JobNumberOf(name);
    if (known && number > 0 && number <= last.max && !last.live.count(number)) continue;
    JobRecord r;
    std::string text;
    if (!ReadSmallFile(folder + "/" + name, text)) {
      if (LookAgain(errno) && number > 0) next.live.insert(number);
      continue;
    }
    if (!ParseJobRecord(text, r) || !Unfinished(r)) continue;
    if (pause) pause(folder + "/" + name);
    const Found found = EndIfDead(folder, name);
    if ((found == Found::Live || found == Found::Unwritten) && number > 0) next.live.insert(number);
  }
  // A lost or stale state only makes the next sweep read more; one that
  // still says the same is left alone.
  if (!known || !(next == last)) {
    std::error_code ec;
    fs::create_directories(fs::path(stateFile).parent_path(), ec);
    sysroot::ReplaceFileUnflushed(stateFile, FormatSweep(next));
  }
}

void ForgetSweptFolders() {
  std::lock_guard<std::mutex> lock(g_sweepMutex);
  SweptFolders().clear();
}

void SetSweepPause(std::function<void(const std::string&)> pause) {
  std::lock_guard<std::mutex> lock(g_sweepMutex);
  SweepPause() = std::move(pause);
}

void SetPlacePause(std::function<void(const std::string&)> pause) {
  std::lock_guard<std::mutex> lock(g_sweepMutex);
  PlacePause() = std::move(pause);
}

// ---- a job being written

namespace {

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

int JobFile::Create(const std::string& folder, const JobRecord& first, std::string& why) {
  End();
  why.clear();
  SweepJobs(folder);
  const std::string numbersPath = folder + kNumbers;
  const int numbers = LockNumbers(numbersPath, true);
  if (numbers < 0) {
    const int err = errno ? errno : EIO;
    why = err == EWOULDBLOCK ? "The file " + numbersPath + " stayed locked by another process."
                             : "Cannot open " + numbersPath + ": " + std::strerror(err) + ".";
    return err;
  }
  // Numbers go on from the highest given; without that note (a new folder,
  // or one the user emptied), from the highest the folder holds.
  long highest = GivenNumber(numbers);
  if (highest < 0) {
    highest = 0;
    std::vector<std::string> names;
    sysroot::ListNames(folder, names);
    for (const std::string& name : names) highest = std::max(highest, JobNumberOf(name));
  }
  // The record appears whole, and locked from its first moment.
  std::string tmp;
  int fd = -1;
  int err = sysroot::WriteTemp(folder, FormatJobRecord(first), 0644, tmp, fd);
  std::string rec;
  // After the last number they begin again at 1, taking only free names.
  long n = highest;
  long tries = 0;
  for (; !err && tries < kLastNumber; ++tries) {
    n = n >= kLastNumber ? 1 : n + 1;
    char name[32];
    std::snprintf(name, sizeof name, "/job-%04ld.job", n);
    rec = folder + name;
    if (::link(tmp.c_str(), rec.c_str()) == 0) break;
    if (errno != EEXIST) err = errno;
  }
  if (!err && tries == kLastNumber) err = EEXIST;
  if (fd >= 0) ::unlink(tmp.c_str());
  if (!err) {
    // A number not noted could be given again once its record is deleted:
    // the job fails instead. The note is written whole beside the old one,
    // flushed and put in its place, under the old one's lock and holding
    // its own; the folder, with the new record, is flushed after.
    std::string note;
    int noted = -1;
    err = sysroot::WriteTemp(folder, std::to_string(n) + "\n", 0644, note, noted);
    if (!err) err = sysroot::PlaceFile(note, numbersPath, true);
    if (noted >= 0) ::close(noted);
    if (err) {
      why = "Cannot note the job number in " + numbersPath + ": " + std::strerror(err) + ".";
      ::unlink(rec.c_str());
    }
  }
  ::close(numbers);
  if (err) {
    if (fd >= 0) ::close(fd);
    if (why.empty()) why = "Cannot make a job record in " + folder + ": " + std::strerror(err) + ".";
    return err;
  }
  fd_ = fd;
  number_ = n;
  path_ = rec;
  return 0;
}

// Writes TEXT under a private name, locked, and gives it the record's
// name; the new file's lock replaces the old one's.
int JobFile::Place(const std::string& text, bool replace, bool& placed) {
  placed = false;
  std::string tmp;
  int fd = -1;
  int err = sysroot::WriteTemp(FolderOf(path_), text, 0644, tmp, fd);
  if (err) return err;
  err = sysroot::PlaceFile(tmp, path_, replace, true, &placed);
  if (!placed) {
    ::close(fd);
    return err;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return err;
}

int JobFile::Write(const JobRecord& rec, bool& placed) {
  placed = false;
  if (path_.empty()) return EINVAL;
  // The name must still give the file this job holds; removed by the user,
  // it is made again, but never over another job's record.
  struct stat named;
  const bool there = ::lstat(path_.c_str(), &named) == 0;
  if (there && !Named()) return EEXIST;
  return Place(FormatJobRecord(rec), there, placed);
}

bool JobFile::WriteInPlace(const JobRecord& rec) {
  if (!Named()) return false;
  const std::string data = FormatJobRecord(rec);
  return ::pwrite(fd_, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size()) &&
         ::ftruncate(fd_, static_cast<off_t>(data.size())) == 0 && ::fsync(fd_) == 0;
}

bool JobFile::Named() const { return sysroot::NamesFile(path_, fd_); }

void JobFile::Remove() {
  if (Named()) ::unlink(path_.c_str());
}

void JobFile::End() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- the pages prints placed

std::string FormatPlacedPages(const std::string& folder, const PlacedPages& pages) {
  std::string text = "folder " + OneLine(folder) + "\n";
  for (const auto& [name, p] : pages)
    if (!name.empty() && name.find_first_of("\r\n") == std::string::npos)
      text += std::to_string(p.dev) + " " + std::to_string(p.ino) + " " + std::to_string(p.size) + " " +
              std::to_string(p.seconds) + " " + std::to_string(p.nanoseconds) + " " + name + "\n";
  return text;
}

namespace {

// The whole number at the start of TEXT from AT, of at most 20 digits,
// up to the blank after it (passed over); false when there is none.
bool Field(const std::string& text, size_t& at, unsigned long long& v) {
  const size_t end = text.find(' ', at);
  if (end == std::string::npos || end == at || end - at > 20 ||
      text.find_first_not_of("0123456789", at) != end)
    return false;
  errno = 0;
  v = std::strtoull(text.c_str() + at, nullptr, 10);
  at = end + 1;
  return errno == 0;
}

}  // namespace

bool ParsePlacedPages(const std::string& text, std::string& folder, PlacedPages& pages) {
  folder.clear();
  pages.clear();
  const size_t first = text.find('\n');
  if (text.compare(0, 7, "folder ") != 0 || first == std::string::npos || text.back() != '\n') return false;
  PlacedPages read;
  for (size_t pos = first + 1; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    unsigned long long f[5];
    size_t at = 0;
    for (unsigned long long& v : f)
      if (!Field(line, at, v)) return false;
    if (at >= line.size() || line.find('\r', at) != std::string::npos || f[2] > 1ull << 62 || f[3] > 1ull << 62 ||
        f[4] >= 1000000000)
      return false;
    read.insert({line.substr(at), {f[0], f[1], f[2], static_cast<long long>(f[3]), static_cast<long>(f[4])}});
  }
  if (text.find('\r') < first) return false;
  folder = text.substr(7, first - 7);
  pages = std::move(read);
  return true;
}

// ---- a print to a file put in place

namespace {

// Whether ST is the file P noted.
bool Same(const PlacedPage& p, const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_dev == p.dev && st.st_ino == p.ino &&
         st.st_size == static_cast<off_t>(p.size) && st.st_mtim.tv_sec == p.seconds &&
         st.st_mtim.tv_nsec == p.nanoseconds;
}

PlacedPage PageOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec)};
}

// A print's pages share the stem of their names: "inv" of inv-p12.png.
std::string StemOf(const std::string& name) {
  const size_t p = name.rfind("-p");
  if (p != std::string::npos && name.size() > p + 6 && name.compare(name.size() - 4, 4, ".png") == 0 &&
      name.find_first_not_of("0123456789", p + 2) == name.size() - 4)
    return name.substr(0, p);
  return name;
}

// The note of the pages placed in FOLDER under one stem, so that a print
// reads and writes what concerns its own names only.
std::string StemNote(const std::string& folder, const std::string& stem) {
  return StateFile("PrintedFiles", folder + '\0' + stem);
}

std::atomic<unsigned long> g_placedRead{0};

// Adds PAGE at NAME unless PAGES has it already.
void Note(PlacedPages& pages, const std::string& name, const PlacedPage& page) {
  const auto [from, to] = pages.equal_range(name);
  if (std::none_of(from, to, [&](const auto& p) { return p.second == page; })) pages.insert({name, page});
}

// What the note FILE says of FOLDER's pages, added to PAGES; false when
// it has nothing to say of them (none, damaged, another folder's).
bool ReadNote(const std::string& file, const std::string& folder, PlacedPages& pages) {
  std::string text, noted;
  PlacedPages read;
  if (!sysroot::ReadHostFile(file, text) || !ParsePlacedPages(text, noted, read) || noted != folder) return false;
  g_placedRead += read.size();
  for (const auto& [name, page] : read) Note(pages, name, page);
  return true;
}

// Keeps what PAGES says of the pages still as placed in FOLDER, and adds
// those about to be (COMING), beside what their names give until then, in
// the note FILE; 0 or the errno of the failure.
int WritePlaced(const std::string& file, const std::string& folder, PlacedPages pages, const PlacedPages& coming,
                bool flush = true) {
  std::erase_if(pages, [&](const auto& page) {
    struct stat st;
    return ::lstat((folder + "/" + page.first).c_str(), &st) != 0 || !Same(page.second, st);
  });
  for (const auto& [name, page] : coming) Note(pages, name, page);
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  const std::string text = FormatPlacedPages(folder, pages);
  return (flush ? sysroot::ReplaceFile(file, text) : sysroot::ReplaceFileUnflushed(file, text)) ? 0 : errno;
}

// Earlier, one note held every page placed in a folder: what it says is
// moved to the notes of the stems, flushed, and only then is it removed (a
// move cut short is made again). 0 or the errno of the failure.
int MoveFolderNote(const std::string& folder) {
  const std::string old = StateFile("PrintedFiles", folder);
  struct stat st;
  if (::lstat(old.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  std::string text, noted;
  PlacedPages pages;
  if (!sysroot::ReadHostFile(old, text)) return errno ? errno : EIO;
  // Another folder's under the same name is left to it; a damaged one
  // says nothing.
  if (ParsePlacedPages(text, noted, pages) && noted != folder) return 0;
  std::map<std::string, PlacedPages> stems;
  for (const auto& [name, page] : pages) stems[StemOf(name)].insert({name, page});
  for (const auto& [stem, those] : stems) {
    const std::string file = StemNote(folder, stem);
    PlacedPages has;
    ReadNote(file, folder, has);
    if (const int err = WritePlaced(file, folder, has, those, false)) return err;
  }
  if (!stems.empty()) {
    const int dir = ::open(fs::path(old).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = dir < 0 || ::syncfs(dir) != 0 ? errno : 0;
    if (dir >= 0) ::close(dir);
    if (err) return err;
  }
  return ::unlink(old.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

std::string InTheWay(const std::string& target) {
  return "The file " + target + " is in the way of the job's page: no print put it there.";
}

// Puts TMP in place of the page TARGET that an earlier print placed and
// that was WAS when looked at, never over a file someone put there since:
// exchanged, or where names cannot be exchanged, the page first taken
// aside to a private name; a file not the page is given back. 0 or the
// errno of the failure; where giving back failed, KEPT names the file
// given and TMP is cleared.
int ReplacePlaced(std::string& tmp, const std::string& target, const struct stat& was, std::string& kept) {
  std::function<void(const std::string&)> pause;
  {
    std::lock_guard<std::mutex> lock(g_sweepMutex);
    pause = PlacePause();
  }
  if (pause) pause(target);
  std::string aside = tmp;
  const bool exchanged = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
  if (!exchanged) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    const int fd = sysroot::MakeTemp(FolderOf(target), aside);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(target.c_str(), aside.c_str()) != 0) {
      const int err = errno;
      ::unlink(aside.c_str());
      return err;
    }
  }
  struct stat out;
  int err = EEXIST;
  if (::lstat(aside.c_str(), &out) == 0 && Same(PageOf(was), out)) {
    err = exchanged || ::link(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    // The earlier page, should something have come meanwhile, goes.
    ::unlink(aside.c_str());
    return err;
  }
  const bool back = exchanged ? ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0
                              : ::link(aside.c_str(), target.c_str()) == 0 && ::unlink(aside.c_str()) == 0;
  if (!back) {
    // Kept under a name no clearing of private files takes.
    kept = aside + ".kept";
    if (::link(aside.c_str(), kept.c_str()) == 0) ::unlink(aside.c_str());
    else kept = aside;
    if (exchanged) tmp.clear();
  }
  return err;
}

}  // namespace

int PlaceOutput(std::vector<Placement>& files, std::string& why) {
  int err = 0;
  const std::string folder = files.empty() ? std::string() : FolderOf(files.front().target);
  const int dir = files.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!files.empty() && (dir < 0 || !sysroot::LockWithin(dir, true))) {
    err = errno ? errno : EIO;
    why = err == EWOULDBLOCK ? "The folder " + folder + " stayed locked by another print."
                             : "Cannot lock the folder " + folder + ": " + std::strerror(err) + ".";
  }
  // What earlier prints placed at the names of this print's pages.
  PlacedPages placed;
  std::set<std::string> stems;
  for (const Placement& f : files)
    if (!f.named) stems.insert(StemOf(fs::path(f.target).filename().string()));
  if (!err && !stems.empty() && (err = MoveFolderNote(folder)) != 0)
    why = "Cannot note the pages placed in " + folder + ": " + std::strerror(err) + ".";
  for (const std::string& stem : stems)
    if (!err) ReadNote(StemNote(folder, stem), folder, placed);
  // A page's name must be free, or give the page an earlier print put there.
  std::vector<struct stat> was(files.size());
  for (size_t i = 0; !err && i < files.size(); ++i) {
    const Placement& f = files[i];
    const std::string name = fs::path(f.target).filename().string();
    was[i].st_ino = 0;
    if (::lstat(f.target.c_str(), &was[i]) != 0) {
      was[i].st_ino = 0;
      continue;
    }
    if (f.named) {
      // Replaced by a rename, which a folder refuses: known before any page is placed.
      if (S_ISDIR(was[i].st_mode)) {
        err = EISDIR;
        why = "Cannot write " + f.target + ": " + std::strerror(err) + ".";
      }
      continue;
    }
    const auto [from, to] = placed.equal_range(name);
    if (std::none_of(from, to, [&](const auto& page) { return Same(page.second, was[i]); })) {
      err = EEXIST;
      why = InTheWay(f.target);
    }
  }
  // The pages are known as placed before they are, so that a print killed
  // while it places them leaves none that blocks the next.
  PlacedPages coming;
  for (size_t i = 0; !err && i < files.size(); ++i) {
    struct stat st;
    if (files[i].named) continue;
    if (::fstat(files[i].fd, &st) != 0) {
      err = errno;
      why = "Cannot look at the page for " + files[i].target + ": " + std::strerror(err) + ".";
      break;
    }
    const std::string name = fs::path(files[i].target).filename().string();
    coming.insert({name, PageOf(st)});
  }
  for (const std::string& stem : stems) {
    if (err) break;
    PlacedPages had, adds;
    for (const auto& [name, page] : placed)
      if (StemOf(name) == stem) had.insert({name, page});
    for (const auto& [name, page] : coming)
      if (StemOf(name) == stem) adds.insert({name, page});
    if ((err = WritePlaced(StemNote(folder, stem), folder, had, adds)) != 0)
      why = "Cannot note the pages placed in " + folder + ": " + std::strerror(err) + ".";
  }
  // The pages first, the file named last: a print that sees the file whole
  // sees its pages whole.
  bool any = false;
  std::string kept;
  for (size_t i = 0; !err && i < files.size(); ++i) {
    Placement& f = files[i];
    err = sysroot::NamePrivate(f.fd, folder, f.tmp);
    if (!err) {
      if (f.named) err = ::rename(f.tmp.c_str(), f.target.c_str()) == 0 ? 0 : errno;
      else if (was[i].st_ino) err = ReplacePlaced(f.tmp, f.target, was[i], kept);
      else err = ::link(f.tmp.c_str(), f.target.c_str()) == 0 ? 0 : errno;
    }
    if (err) {
      why = err == EEXIST && !f.named ? InTheWay(f.target)
                                      : "Cannot put the file " + f.target + " in place: " + std::strerror(err) + ".";
      if (!kept.empty()) why += " The file that was there is now " + kept + ".";
      break;
    }
    if (!f.named) ::unlink(f.tmp.c_str());
    f.tmp.clear();
    any = true;
  }
  if (any) {
    if (const int synced = sysroot::SyncFolderOf(files.front().target); synced && !err) {
      err = synced;
      why = "Cannot flush the folder " + folder + ": " + std::strerror(err) + ".";
    }
  }
  DiscardPlacements(files);
  if (dir >= 0) ::close(dir);
  return err;
}

void DiscardPlacements(std::vector<Placement>& files) {
  for (Placement& f : files) {
    if (!f.tmp.empty()) ::unlink(f.tmp.c_str());
    if (f.fd >= 0) ::close(f.fd);
  }
  files.clear();
}

unsigned long PlacedRecordsRead() { return g_placedRead; }

}  // namespace spool
