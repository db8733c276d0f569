#include "uuArgument.h"

#include "common/uuCoding.h"

namespace printclient::uuArgument {

std::string ReadArgument(const std::string& Argument, win::TDateTime Started, TReading* How) {
  const std::uint32_t m = uuCoding::MinuteCount(Started);
  auto request = [&Argument](std::uint32_t minute) {
    std::string r = uuCoding::ReadWithMinute(Argument, minute);
    return uuCoding::IsWellFormedRequest(r) ? r : std::string();
  };
  const std::string current = request(m), before = request(m - 1);
  const unsigned into = 60000 - uuCoding::MsBeforeMinuteChange(Started);
  TReading how = current.empty() && before.empty() ? TReading::Unreadable : TReading::Read;
  // A receipt read with the wrong key names another server or folder and
  // fails there; a shift report would print figures nobody wrote.
  const bool shift = current.rfind("IS", 0) == 0 || before.rfind("IS", 0) == 0;
  if (into < kLateStartMs && shift && !current.empty() && !before.empty() && current != before)
    how = TReading::Ambiguous;
  if (How) *How = how;
  if (how != TReading::Read) return "";
  return current.empty() ? before : current;
}

}  // namespace printclient::uuArgument
