// Daily log files shared by the print program and the browser control.
#pragma once
#include <cstddef>
#include <string>

namespace uuCommon {

// Header lines of a new log file: the print program's and the control's.
extern const std::string kPrintLogHeader;
extern const std::string kControlLogHeader;
// The folder every caller logs to.
extern const std::string kLogDir;

// The most bytes one log entry takes, time stamp and closing lines counted;
// a longer text is cut and marked with its length.
inline constexpr size_t kMaxEntry = 64 * 1024;

// The most bytes one outside text (a reply, a page's string, an argument)
// takes in a log entry as shown, and the most each other outside value of
// an entry that holds a reply takes (a record, a bar code, a cause): a reply
// and a few such values fit in one entry whole.
inline constexpr size_t kMaxLoggedText = 60 * 1024;
inline constexpr size_t kMaxLoggedField = 1024;

// Outside TEXT as a log entry holds it, read as Big5: CR and LF shown as \r
// and \n, a zero byte as \0, a backslash that is a character of its own as
// \\ (a 0x5C trail byte stays in its character) and a lead byte without
// its trail as \xHH, so that it can neither end the entry nor forge one,
// nor pass for a line break shown. At most MAX bytes: a longer one is cut
// after a whole character and followed by " ... (N bytes)", N its whole
// length.
std::string ForLog(const std::string& text, size_t max = kMaxLoggedText);

// Creates a Windows folder with its missing parents; true when it exists.
bool ForceDir(const std::string& Dir);

// Appends one entry "[hh:nn:ss] Text" and an empty line to
// Dir + yyMMdd + "." + Kind + ".txt"; a new file starts with HEADER.
// Never fails the caller: an entry that cannot be written is lost.
// Each entry is one append under the file's lock, and the header is written
// exactly once even when two processes create the day's file together.
void WriteLog(const std::string& Dir, const std::string& Kind, const std::string& Text,
              const std::string& Header = kPrintLogHeader);

// A run of entries one caller writes to one log: each entry is made as
// WriteLog makes it (its own time stamp, whole, under the file's lock), but
// they are appended together, one open, lock and write for up to kRunBytes
// of them. Appended by Flush, before an entry for another day's file, and
// when the run ends; an entry not yet appended is lost with the process.
class TLogRun {
 public:
  static constexpr size_t kRunBytes = 256 * 1024;
  TLogRun(const std::string& Dir, std::string Kind, std::string Header = kPrintLogHeader);
  ~TLogRun();
  TLogRun(const TLogRun&) = delete;
  TLogRun& operator=(const TLogRun&) = delete;
  void Add(const std::string& Text);
  void Flush();

 private:
  std::string dir_, kind_, header_;
  std::string path_;     // the file of the entries waiting
  std::string pending_;  // whole entries
};

}  // namespace uuCommon
