// Print jobs in a printer's output folder: the record beside a job's files,
// the job's number, the lock that says its program still prints it, and the
// sweep that ends the jobs whose program died.
//
// A job's files are job-NNNN.pdf, job-NNNN-pN.png and the record
// job-NNNN.job (a print to a file: the file named and <name>-pN.png beside
// it, put there only when the job ends well; its record is the printer's
// job-NNNN.job all the same). The record is lines KEY=value, each ending
// in CR LF:
//   Printer=, Document=, Status=, Error= (only with a cause), Copies=,
//   Pages=, one PageN=width,height,pixels wide,pixels high per page (tenths
//   of a millimetre, then printer pixels), Pdf= and one Png= per page for
//   the files the job wrote whole (by name; a print to a file's by path).
// Status= says where the job is:
//   printing   its program is writing it and holds the record's lock; a
//              record found printing with its lock free belongs to a
//              program that died, and the next sweep ends it (aborted).
//   handed     the whole PDF was given to the printer's command, whose
//              answer is awaited. A program that died before the answer
//              leaves it so, with an Error= line saying that whether the
//              command printed it is not known: look at the printer.
//   done       printed: the files named are whole, and the command (if
//              any) took the PDF.
//   failed     a step failed (Error= tells which); no files named, except
//              a whole PDF the command refused, kept for another try.
//   aborted    given up by its program, or its program died before
//              handing anything over; no files.
//   empty      the job had no page; nothing printed.
//   cancelled  cut short after some pages: it keeps them and is not handed
//              over.
// A record never says aborted once its PDF was given to a command.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace spool {

struct JobPage {
  int widthTenths = 0, heightTenths = 0;  // tenths of a millimetre
  int width = 0, height = 0;              // printer pixels
  bool operator==(const JobPage&) const = default;
};

struct JobRecord {
  std::string printer, document, status, error;
  int copies = 1;
  std::vector<JobPage> pages;
  std::string pdf;                // file name of the whole PDF, or empty
  std::vector<std::string> pngs;  // file names of the whole pages
  bool operator==(const JobRecord&) const = default;
};

// The record's text; line breaks inside a value become blanks.
std::string FormatJobRecord(const JobRecord& record);
// False (and RECORD empty) for a text that is not a job record: it must
// begin with Printer= and have one Status= line, and every number and page
// line must read. Lines of unknown keys are passed over.
bool ParseJobRecord(const std::string& text, JobRecord& record);

// A job this process writes: its record, and the lock on it that it holds
// until the job ends, which tells every sweep (in whatever process or
// process-id space) that the job lives. The kernel drops it at any death.
class JobFile {
 public:
  JobFile() = default;
  ~JobFile() { End(); }
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  // A new job in the host folder FOLDER, first recorded as FIRST: the
  // folder's dead jobs are swept first (once in a process), and the job
  // takes the first number free after the highest the folder has given.
  // 0, or the errno of the failure with WHY naming what failed.
  int Create(const std::string& folder, const JobRecord& first, std::string& why);
  // Replaces the record with REC, whole or not at all, keeping it locked.
  // 0, or the errno of the failure; PLACED says whether the record now says
  // REC (it may when only the flush of the folder failed). A record that
  // the user removed is written again; one whose number another job took
  // meanwhile is left to it (EEXIST).
  int Write(const JobRecord& rec, bool& placed);
  // Rewrites the record in the room it already takes, for when Write finds
  // no room on the disk; false when even that fails, or when its name no
  // longer gives this job's file.
  bool WriteInPlace(const JobRecord& rec);
  // Removes the record, when its name still gives this job's file: for a
  // job whose record cannot say how it ended.
  void Remove();
  // The job has ended: its lock goes, its record stays as last written.
  void End();

  long number() const { return number_; }
  const std::string& path() const { return path_; }

 private:
  int Place(const std::string& text, bool replace, bool& placed);
  // Whether the record's name still gives the file this job holds.
  bool Named() const;
  int fd_ = -1;
  long number_ = 0;
  std::string path_;
};

// A page a print to a file placed, as it was then: what tells it from a
// file put at its name since.
struct PlacedPage {
  unsigned long long dev = 0, ino = 0, size = 0;
  long long seconds = 0;  // modified, as the file system says
  long nanoseconds = 0;
  bool operator==(const PlacedPage&) const = default;
};
// By name; a name may have more than one while a print places its page.
using PlacedPages = std::multimap<std::string, PlacedPage>;
// The pages prints placed in a folder, kept in the root's
// Platform/PrintedFiles, one note for each stem of the pages' names ("inv"
// of inv-p2.png; earlier, one for the whole folder, which the next print
// there moves): "folder PATH" then a line "dev ino size seconds
// nanoseconds name" a page (names with line breaks are left out). Parse
// gives false (and both empty) for anything but a whole text as written.
std::string FormatPlacedPages(const std::string& folder, const PlacedPages& pages);
bool ParsePlacedPages(const std::string& text, std::string& folder, PlacedPages& pages);

// A whole file of a print to a file, waiting for its name.
struct Placement {
  int fd = -1;         // open and locked (sysroot::MakePrivate)
  std::string tmp;     // its private name, or empty while it has none
  std::string target;  // the host path it takes
  bool named = false;  // the caller asked for TARGET: what is there is replaced
};
// Puts the files of one print to a file, all in one folder, at their
// names, while no other print places files there (a lock on the folder):
// the pages first, the file named last. A page's name must be free, or
// give the very page an earlier print placed there (kept in the root's
// Platform/PrintedFiles); else nothing is placed (EEXIST). The folder is
// flushed once. Every descriptor is closed and every private file not
// placed removed. 0, or the errno of the first failure with WHY; the files
// placed before it stay.
int PlaceOutput(std::vector<Placement>& files, std::string& why);
// Files that are not to be placed: closed, their private names removed.
void DiscardPlacements(std::vector<Placement>& files);

// The number a record's file name carries ("job-0012.job": 12), or 0.
long JobNumberOf(const std::string& name);

// Ends the jobs in the host folder FOLDER whose program died while they
// printed: a record found printing whose lock can be taken is read again
// under the lock and, still printing, says aborted; one handed over says
// that the outcome is not known. The files named after such a job that its
// record does not name and that changed since it was made go, from a
// listing taken under the lock. Once per
// folder in a process, reading only what the folder gained since its last
// sweep (Sweep).
void SweepJobs(const std::string& folder);

// Where the last sweep of a folder left off, kept in the root
// (Platform/JobSweeps, one small file per folder): the highest job number
// it saw, and the jobs it left as they were (alive, or a record it could
// not rewrite), which the next sweep reads again.
struct Sweep {
  std::string folder;
  long max = 0;
  std::set<long> live;
  bool operator==(const Sweep&) const = default;
};
std::string FormatSweep(const Sweep& sweep);
// False (and SWEEP empty) for anything but a whole state as written.
bool ParseSweep(const std::string& text, Sweep& sweep);

}  // namespace spool
