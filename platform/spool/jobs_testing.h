// Hooks the tests of the job sweep use; no program calls them.
#pragma once
#include <functional>
#include <string>

namespace spool {

// The next job in any folder sweeps it again.
void ForgetSweptFolders();
// Called by a sweep with the record's path between reading a record that
// says its job lives and taking the job's lock; empty: none.
void SetSweepPause(std::function<void(const std::string& record)> pause);
// Called with a page's path before a print to a file puts its page in
// place of the one an earlier print left there; empty: none.
void SetPlacePause(std::function<void(const std::string& target)> pause);
// The records of placed pages this process's prints to files have read.
unsigned long PlacedRecordsRead();

}  // namespace spool
