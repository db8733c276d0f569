// The document's text, formats, selection and search.
#include <algorithm>
#include <atomic>

#include "platform/richedit/richedit.h"
#include "platform/richedit/match.h"
#include "platform/sysroot/codepage.h"

namespace richedit {

namespace {

// Joins the face, a NUL separator and each numeric field followed by a comma into one key, so
// equal formats give equal keys. A colour's presence and its value are separate fields, so "no
// colour" and an explicit 0 get different keys.
std::string FormatKey(const CharFormat& f) {
  std::string k = f.face;
  k += '\0';
  for (int v : {f.charset, f.halfPoints, int(f.bold), int(f.italic), int(f.underline), int(f.color.has_value()),
                int(f.color.value_or(0)), int(f.back.has_value()), int(f.back.value_or(0))}) {
    k += std::to_string(v);
    k += ',';
  }
  return k;
}

}  // namespace

// Works in one pass. A CR followed by LF consumes both bytes, so "a\r\nb" gives "a\rb" with LINES
// and "ab" without it. Bytes below 0x20 other than tab, CR and LF match no branch and are dropped.
// 0x7F is kept as a single byte.
std::string CleanBig5(std::string_view bytes, bool lines) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      if (lines) out += '\r';
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\t' || (c >= 0x20 && c < 0x80)) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      if (cp::IsBig5Lead(c) && i + 1 < bytes.size() && cp::IsBig5Trail(static_cast<unsigned char>(bytes[i + 1]))) {
        out += static_cast<char>(c);
        out += bytes[++i];
      } else {
        out += '?';
      }
    }
  }
  return out;
}

// Clear sets up the invariant the other methods rely on: paras_ and paraStarts_ each hold one
// entry more than the number of '\r' characters, and the first start is 0.
Document::Document() { Clear(); }

void Document::Touch() {
  // The counter is shared by every Document in the process, so a stamp is never reused, even by
  // another document.
  static std::atomic<uint64_t> last{0};
  stamp_ = ++last;
}

// The text limit is left as it was.
void Document::Clear() {
  chars_.clear();
  formats_.clear();
  formatIndex_.clear();
  paras_.assign(1, ParaFormat{});
  paraStarts_.assign(1, 0);
  selStart_ = selLength_ = 0;
  Touch();
}

void Document::FindParagraphStarts() {
  paraStarts_.assign(1, 0);
  for (int i = 0; i < Length(); ++i)
    if (chars_[static_cast<size_t>(i)].n == 1 && chars_[static_cast<size_t>(i)].b[0] == '\r')
      paraStarts_.push_back(i + 1);
}

// Interns formats: equal formats share one index, and formats_ only grows until Clear, so every
// Char::fmt stays a valid index.
int Document::FormatIndex(const CharFormat& f) {
  std::string key = FormatKey(f);
  auto it = formatIndex_.find(key);
  if (it != formatIndex_.end()) return it->second;
  formats_.push_back(f);
  int index = static_cast<int>(formats_.size()) - 1;
  formatIndex_.emplace(std::move(key), index);
  return index;
}

// A limit of -1 only counts further down and never reaches 0, so it means no limit. A lead byte
// with no following byte becomes a one-byte character. The trail byte is not checked, so BIG5 must
// already be cleaned.
void Document::Split(std::string_view big5, int fmt, int limit, std::vector<Char>& out) {
  for (size_t i = 0; i < big5.size() && limit != 0; ++i, --limit) {
    Char c{{big5[i], 0}, 1, fmt};
    if (cp::IsBig5Lead(static_cast<unsigned char>(big5[i])) && i + 1 < big5.size()) {
      c.b[1] = big5[++i];
      c.n = 2;
    }
    out.push_back(c);
  }
}

void Document::Append(std::string_view big5, const CharFormat& format) {
  // Full() being false keeps maxLength_ - Length() positive, so Split gets a real limit.
  if (big5.empty() || Full()) return;
  Touch();
  const size_t first = chars_.size();
  Split(big5, FormatIndex(format), maxLength_ > 0 ? maxLength_ - Length() : -1, chars_);
  // Each new end starts a paragraph that copies the last paragraph's format.
  for (size_t i = first; i < chars_.size(); ++i)
    if (IsEnd(chars_[i])) {
      paras_.push_back(paras_.back());
      paraStarts_.push_back(static_cast<int>(i) + 1);
    }
}

// Sets the ending paragraph's format first; the appended '\r' then gives the new last paragraph a
// copy of it.
void Document::EndParagraph(const CharFormat& format, const ParaFormat& paragraph) {
  if (Full()) return;
  paras_.back() = paragraph;
  Append("\r", format);
}

void Document::SetLastParagraph(const ParaFormat& paragraph) {
  paras_.back() = paragraph;
  Touch();
}

void Document::SetParagraphFormat(int index, const ParaFormat& format) {
  if (index < 0 || index >= ParagraphCount()) return;
  paras_[static_cast<size_t>(index)] = format;
  Touch();
}

// On an empty document this is TextRange(0, -1), which returns "".
std::string Document::Text() const { return TextRange(0, Length() - 1); }

std::string Document::TextRange(int first, int last) const {
  first = std::max(first, 0);
  last = std::min(last, Length() - 1);
  std::string out;
  for (int i = first; i <= last; ++i) out.append(chars_[static_cast<size_t>(i)].b, chars_[static_cast<size_t>(i)].n);
  return out;
}

// "a\rb" gives {"a", "b"} and "a\r" gives {"a", ""}. An empty document gives no lines.
std::vector<std::string> Document::Lines() const {
  std::vector<std::string> lines(1);
  for (const Char& c : chars_) {
    if (c.n == 1 && c.b[0] == '\r') lines.emplace_back();
    else lines.back().append(c.b, c.n);
  }
  if (chars_.empty()) lines.clear();
  return lines;
}

CharFormat Document::FormatAt(int pos) const {
  if (pos < 0 || pos >= Length()) return CharFormat{};
  return formats_[static_cast<size_t>(chars_[static_cast<size_t>(pos)].fmt)];
}

int Document::ParagraphIndex(int pos) const {
  // upper_bound finds the first paragraph starting after POS, and the paragraph before it holds
  // POS. With starts {0, 4}, position 3 gives 0 and position 4 gives 1.
  auto it = std::upper_bound(paraStarts_.begin(), paraStarts_.end(), pos);
  return static_cast<int>(it - paraStarts_.begin()) - 1;
}

const ParaFormat& Document::ParagraphAt(int pos) const {
  int p = std::clamp(ParagraphIndex(std::max(pos, 0)), 0, ParagraphCount() - 1);
  return paras_[static_cast<size_t>(p)];
}

// ---- selection ----

void Document::SetSelection(int start, int length) {
  // The start is clamped first, so the length cannot run past the end. With Length 10, start 8 and
  // length 5, the length becomes 2.
  selStart_ = std::clamp(start, 0, Length());
  selLength_ = std::clamp(length, 0, Length() - selStart_);
}

std::string Document::SelText() const { return TextRange(selStart_, selStart_ + selLength_ - 1); }

void Document::ReplaceSelection(std::string_view text) { Replace({{selStart_, selLength_, std::string(text)}}); }

// Builds the new text in fresh vectors and swaps them in, so the old ones can still be read while
// copying. FROM only moves forward: a range that begins before the end of an earlier one is
// clamped to start at FROM.
void Document::Replace(const std::vector<Replacement>& ranges) {
  if (ranges.empty()) return;
  std::vector<Char> chars;
  std::vector<ParaFormat> paras;
  chars.reserve(chars_.size());
  paras.reserve(paras_.size());
  paras.push_back(paras_.front());
  size_t from = 0;  // the first character not yet copied
  size_t para = 0;  // the paragraph it is in
  int length = Length();
  auto copy = [&](size_t to) {
    for (; from < to; ++from) {
      chars.push_back(chars_[from]);
      // A copied end moves on to the next old paragraph and keeps its format.
      if (IsEnd(chars_[from])) paras.push_back(paras_[++para]);
    }
  };
  for (const Replacement& r : ranges) {
    const size_t start = std::clamp<size_t>(static_cast<size_t>(std::max(r.start, 0)), from, chars_.size());
    const size_t end = std::clamp<size_t>(start + static_cast<size_t>(std::max(r.length, 0)), start, chars_.size());
    copy(start);
    // The replaced characters' first format (the one before when none);
    // paragraphs joined by removed ends keep the first one's format, and
    // new ones copy it.
    const size_t at = end > start ? start : start > 0 ? start - 1 : chars_.size();
    const int fmt = at < chars_.size() ? chars_[at].fmt : FormatIndex(CharFormat{});
    // Removed ends advance PARA without pushing a format, so the joined paragraph keeps the first
    // paragraph's format.
    for (; from < end; ++from)
      if (IsEnd(chars_[from])) ++para;
    length -= static_cast<int>(end - start);
    const size_t added = chars.size();
    // The limit applies only to inserted text: LENGTH already excludes the removed characters, and
    // the untouched tail is always copied in full.
    Split(CleanBig5(r.text, true), fmt, maxLength_ > 0 ? std::max(maxLength_ - length, 0) : -1, chars);
    for (size_t i = added; i < chars.size(); ++i)
      if (IsEnd(chars[i])) paras.push_back(paras.back());
    length += static_cast<int>(chars.size() - added);
    // In the new text's positions: the caret ends up just after the last inserted text.
    selStart_ = static_cast<int>(chars.size());
  }
  copy(chars_.size());
  chars_.swap(chars);
  paras_.swap(paras);
  // Starts are rebuilt only after the swap, because they must describe the new text.
  FindParagraphStarts();
  Touch();
  selLength_ = 0;
}

// With open '[' and close ']', "[a[b]" first tries the name "a[b" (o = 0, c = 4). If LOOKUP
// rejects it, POS becomes 1 and only the open bracket is searched again, finding 2, so the next
// name tried is "b".
int Document::ReplaceMarkers(char open, char close, int longest,
                             const std::function<bool(const std::string& name, std::string& value)>& lookup) {
  const int n = Length();
  auto next = [&](char c, int from) {
    while (from < n && !(chars_[static_cast<size_t>(from)].n == 1 && chars_[static_cast<size_t>(from)].b[0] == c))
      ++from;
    return from;
  };
  std::vector<Replacement> ranges;
  std::string value;
  // Each bracket's search goes on from where it stopped while that is
  // still ahead.
  for (int pos = 0, o = -1, c = -1;;) {
    if (o < pos) o = next(open, pos);
    if (c < pos) c = next(close, pos);
    // Stops as soon as either bracket has no further occurrence.
    if (o >= n || c >= n) break;
    if (c < o) {
      // A close bracket with no open bracket before it is passed over.
      pos = c + 1;
      continue;
    }
    value.clear();
    // C - O - 1 is the name's length in characters.
    if (c - o - 1 <= longest && lookup(TextRange(o + 1, c - 1), value)) {
      ranges.push_back({o, c - o + 1, value});
      pos = c + 1;
    } else {
      pos = o + 1;
    }
  }
  // The markers are found in order and do not overlap, so Replace takes them as they are.
  Replace(ranges);
  return static_cast<int>(ranges.size());
}

CharFormat Document::SelectionFormat() const {
  if (selLength_ > 0) return FormatAt(selStart_);
  if (selStart_ > 0) return FormatAt(selStart_ - 1);
  // In an empty document this gives the default format.
  return FormatAt(0);
}

void Document::ChangeSelectionFormat(const std::function<void(CharFormat&)>& change) {
  // Changes the stamp even when nothing is selected. Each character is interned again, so
  // characters that end up equal share one format.
  Touch();
  for (int i = selStart_; i < selStart_ + selLength_; ++i) {
    Char& c = chars_[static_cast<size_t>(i)];
    CharFormat f = formats_[static_cast<size_t>(c.fmt)];
    change(f);
    c.fmt = FormatIndex(f);
  }
}

// ---- search ----

int Document::Find(std::string_view what, int start, int length, bool wholeWord, bool matchCase) const {
  // CR LF in WHAT becomes '\r', so a pattern can match paragraph ends.
  const std::string pattern = CleanBig5(what, true);
  start = std::clamp(start, 0, Length());
  // END is never before START; with length < 0 the search runs to the document's end.
  const int end = std::max(start, length < 0 ? Length() : std::min(Length(), start + length));
  // The bytes of the range and of the characters on either side of it (a
  // whole word looks at them), and where each character starts.
  const int from = std::max(start - 1, 0), to = std::min(end + 1, Length());
  std::string bytes;
  std::vector<size_t> starts;
  bytes.reserve(static_cast<size_t>(to - from) * 2);
  starts.reserve(static_cast<size_t>(to - from) + 1);
  for (int i = from; i < to; ++i) {
    const Char& c = chars_[static_cast<size_t>(i)];
    starts.push_back(bytes.size());
    // A byte pair that is no Big5 character, or a lone high byte, reads as
    // the reader's '?', so that the characters split here as they are kept.
    std::string_view text(c.b, c.n);
    if (CharLength(text, 0) != c.n || (c.n == 1 && static_cast<unsigned char>(c.b[0]) >= 0x80))
      bytes.append(c.n, '?');
    else
      bytes.append(text);
  }
  // STARTS gets one entry more than the characters, so END - FROM is always a valid index.
  starts.push_back(bytes.size());
  size_t at = FindText(bytes, pattern, starts[static_cast<size_t>(start - from)],
                       starts[static_cast<size_t>(end - from)], wholeWord, matchCase);
  if (at == std::string_view::npos) return -1;
  // Maps the byte offset back to a character. With FROM = 4, starts {0, 2, 3} and a match at byte
  // 2, lower_bound gives index 1, which is position 5.
  return from + static_cast<int>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
}

}  // namespace richedit
