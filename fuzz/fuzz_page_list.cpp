// Page lists as a user types them ("1,3,5-7"): the numbers equal a model
// built one number at a time, each once and at most the cap; below the cap
// the plain list is those numbers and the keyed list the same padded. The
// cap is small so that a wide range costs no more than a narrow one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/classes/classes.h"
#include "report/model/ppUtils.h"

namespace {

constexpr int kCap = 1000;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Digit runs, leading zeros dropped; more than 8 digits is ignored and ends
// an open range. A run followed by '-' opens a range the next run closes:
// ascending when it is not below the first, else the two numbers alone.
std::vector<int64_t> Model(const std::string& text) {
  std::vector<int64_t> out;
  std::unordered_set<int64_t> seen;
  auto add = [&](int64_t n) {
    if (out.size() < kCap && seen.insert(n).second) out.push_back(n);
  };
  std::optional<int64_t> open;
  size_t i = 0;
  while (i < text.size() && out.size() < kCap) {
    if (!Digit(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && Digit(text[end])) ++end;
    while (i + 1 < end && text[i] == '0') ++i;
    const std::string digits = text.substr(i, end - i);
    i = end;
    if (digits.size() > 8) {
      open.reset();
      continue;
    }
    const int64_t n = std::stoll(digits);
    if (!open) {
      add(n);
    } else if (n >= *open) {
      for (int64_t k = *open; k <= n && out.size() < kCap; ++k) add(k);
    } else {
      add(*open);
      add(n);
    }
    open.reset();
    if (i < text.size() && text[i] == '-') {
      open = n;
      ++i;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<int64_t> numbers = ParsePageNumbers(text, kCap);
  if (numbers != Model(text)) std::abort();
  if (numbers.size() >= kCap) return 0;
  // Below the cap the whole list is made: the same numbers.
  cls::TStringList plain, keys;
  ParsePageList(text, &plain, true);
  ParsePageList(text, &keys, false);
  if (plain.Count() != static_cast<int>(numbers.size()) || keys.Count() != plain.Count()) std::abort();
  for (int i = 0; i < plain.Count(); ++i) {
    const std::string& s = plain[i];
    if (s.empty() || s.size() > 8 || s.find_first_not_of("0123456789") != std::string::npos) std::abort();
    if (s.size() > 1 && s[0] == '0') std::abort();
    const int64_t n = numbers[static_cast<size_t>(i)];
    if (std::stoll(s) != n || n > ppMaxPageNumber || keys[i] != ppPageKey(n)) std::abort();
  }
  return 0;
}
