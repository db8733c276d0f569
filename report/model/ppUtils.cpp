/*
 * Converts lengths between thousandths of a millimetre and screen pixels, inches, millimetres,
 * printer pixels and tenths of a millimetre, and builds on those conversions for page definitions,
 * string lists of values and tab stops. Every conversion passes through integer thousandths,
 * rounding with ppNint and clamping to 32 bits with ToInt32. The file also makes unique component
 * and user names, pads and splits strings with Big5 lead bytes respected, and parses page lists
 * into ordered, duplicate-free page numbers. It further builds system variable texts, keeps a
 * process-wide "treat as main thread" counter, and reads or sets published properties by name. It
 * peeks at properties in a reader stream and decides which components may shift relative to
 * another without forming a cycle.
 */
#include "report/model/ppUtils.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "platform/classes/typinfo.h"
#include "platform/process/clock.h"
#include "platform/sysroot/codepage.h"
#include "report/model/ppComm.h"
#include "report/model/ppResMgr.h"

namespace {

constexpr double K = static_cast<double>(ppInchesPerMM);

// NaN gives 0, values at or beyond either int32 bound saturate to it, and everything else
// truncates toward zero: 3e9 gives 2147483647 and -1.7 gives -1.
int32_t ToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double ScreenPPI() { return cls::Screen().PixelsPerInch; }

// Uses the printer's resolution for the asked direction only when the object reports metrics and
// that value is positive; a null or metric-less printer falls back to the screen's resolution.
double PrinterPPI(TppDirection direction, cls::TObject* printer) {
  if (auto* p = dynamic_cast<IppPrinterMetrics*>(printer)) {
    int x = 0, y = 0;
    p->GetPixelsPerInch(x, y);
    int v = direction == ppVertical ? y : x;
    if (v > 0) return v;
  }
  return ScreenPPI();
}

}  // namespace

double ppNint(double x) {
  // Halves to even regardless of the caller's rounding mode.
  double r = std::round(x);
  // Only exact halves reach this branch: 2.5 gives 2*round(1.25) = 2, 3.5 gives 4, and -2.5 gives
  // -2.
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

// Thousandths become millimetres (divide by 1000), then inches through K, then pixels through the
// resolution. Inches keep four decimals, so 1.23456 becomes 12345.6, then 12346, then 1.2346.
// Millimetres are not rounded (12345 gives 12.345), and an unknown unit gives 0.
float ConvertFromMMThousandths(int32_t value, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  double v = value;
  switch (unit) {
    case utScreenPixels: return static_cast<float>(ppNint(v / 1000 * K * ScreenPPI()));
    case utInches: return static_cast<float>(ppNint(v / 1000 * K * 10000) / 10000);
    case utMillimeters: return static_cast<float>(v / 1000);
    case utPrinterPixels: return static_cast<float>(ppNint(v / 1000 * K * PrinterPPI(direction, printer)));
    case utMMThousandths: return static_cast<float>(value);
  }
  return 0;
}

// The inverse of ConvertFromMMThousandths, always returning clamped whole thousandths. Thousandths
// themselves are truncated rather than rounded, so 12.9 gives 12.
int32_t ConvertToMMThousandths(float value, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  double v = value;
  switch (unit) {
    case utScreenPixels: return ToInt32(ppNint(v / ScreenPPI() / K * 1000));
    case utInches: return ToInt32(ppNint(v / K * 1000));
    case utMillimeters: return ToInt32(ppNint(v * 1000));
    case utPrinterPixels: return ToInt32(ppNint(v / PrinterPPI(direction, printer) / K * 1000));
    case utMMThousandths: return ToInt32(std::trunc(v));
  }
  return 0;
}

// Goes through integer thousandths, so the result carries the rounding of both steps, not a direct
// pixel ratio.
float ConvertFromScreenPixels(int32_t pixels, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  return ConvertFromMMThousandths(
      ConvertToMMThousandths(static_cast<float>(pixels), utScreenPixels, direction, printer), unit, direction,
      printer);
}

// The pixel step is already rounded by ppNint; the final trunc only moves the float back to an
// integer.
int32_t ConvertToScreenPixels(float value, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  return ToInt32(std::trunc(ConvertFromMMThousandths(ConvertToMMThousandths(value, unit, direction, printer),
                                                     utScreenPixels, direction, printer)));
}

float FromTenthsMM(int32_t value, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  // The product is formed in 64 bits so that large tenths cannot overflow before ToInt32 clamps
  // them.
  int64_t th = static_cast<int64_t>(value) * 100;
  int32_t thousandths = ToInt32(static_cast<double>(th));
  switch (unit) {
    case utScreenPixels:
    case utPrinterPixels: return ConvertFromMMThousandths(thousandths, unit, direction, printer);
    case utInches:
      // The inches path goes through whole screen pixels, so the inch value snaps to the screen
      // grid before it is converted.
      return ConvertFromScreenPixels(
          ConvertToScreenPixels(static_cast<float>(thousandths), utMMThousandths, direction, printer), utInches,
          direction, printer);
    // Gives whole millimetres rounded half to even: 25 tenths gives 2 and 35 gives 4.
    case utMillimeters: return static_cast<float>(ppNint(static_cast<double>(value) / 10));
    case utMMThousandths: return static_cast<float>(thousandths);
  }
  return 0;
}

int32_t ToTenthsMM(float value, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  switch (unit) {
    case utScreenPixels:
    // Integer division truncates toward zero: 1299 thousandths gives 12 and -1299 gives -12.
    case utPrinterPixels: return ConvertToMMThousandths(value, unit, direction, printer) / 100;
    case utInches:
      return ToInt32(std::trunc(
          static_cast<double>(ConvertFromScreenPixels(ConvertToScreenPixels(value, utInches, direction, printer),
                                                      utMMThousandths, direction, printer)) /
          100));
    case utMillimeters: return ToInt32(ppNint(static_cast<double>(value) * 10));
    // Rounds half to even: 1250 thousandths gives 12.5, which becomes 12.
    case utMMThousandths: return ToInt32(ppNint(static_cast<double>(value) / 100));
  }
  return 0;
}

// Replaces only the first dot with FormatSettings' DecimalSeparator; any later dots stay as they
// are.
std::string ppFixDecimalSeparator(const std::string& text) {
  std::string s = text;
  size_t dot = s.find('.');
  if (dot != std::string::npos) s[dot] = cls::FormatSettings().DecimalSeparator;
  return s;
}

// A null list does nothing. Each entry is read as an integer, clamped to 32 bits, converted, and
// written back with 7 significant digits.
void ListFromMMThousandths(cls::TStringList* list, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    int64_t v = cls::StrToInt(list->Strings(i));
    float f = ConvertFromMMThousandths(ToInt32(static_cast<double>(v)), unit, direction, printer);
    list->Put(i, cls::FloatToStrG(f, 7));
  }
}

// Each entry has its separator fixed before StrToFloat, then is stored as integer thousandths.
void ListToMMThousandths(cls::TStringList* list, TppUnitType unit, TppDirection direction, cls::TObject* printer) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    double v = cls::StrToFloat(ppFixDecimalSeparator(list->Strings(i)));
    list->Put(i, cls::IntToStr(ConvertToMMThousandths(static_cast<float>(v), unit, direction, printer)));
  }
}

// ---- TppPageDef ----

CLS_IMPLEMENT_CLASS(TppPageDef)

TppPageDef::TppPageDef() = default;

// Copies the six dimensions only from another TppPageDef; any other source goes to the inherited
// Assign.
void TppPageDef::Assign(cls::TPersistent* source) {
  if (auto* o = cls::ObjectAs<TppPageDef>(source)) {
    mmHeight_ = o->mmHeight_;
    mmWidth_ = o->mmWidth_;
    mmMarginLeft_ = o->mmMarginLeft_;
    mmMarginRight_ = o->mmMarginRight_;
    mmMarginTop_ = o->mmMarginTop_;
    mmMarginBottom_ = o->mmMarginBottom_;
    return;
  }
  inherited::Assign(source);
}

// Page definitions come from archives too: sums are taken in 64 bits and
// clamped to 32.
TppRect TppPageDef::GetPrintableRect() const {
  // Right is width minus right margin, and bottom is height minus bottom margin: width 215900 with
  // right margin 6350 gives a right edge of 209550.
  return TppRect{mmMarginLeft_, mmMarginTop_, ToInt32(double(int64_t{mmWidth_} - mmMarginRight_)),
                 ToInt32(double(int64_t{mmHeight_} - mmMarginBottom_))};
}
int32_t TppPageDef::GetPrintableWidth() const {
  // Both margins are summed in 64 bits before subtracting, so huge margins clamp instead of
  // wrapping around.
  return ToInt32(double(int64_t{mmWidth_} - (int64_t{mmMarginLeft_} + mmMarginRight_)));
}
int32_t TppPageDef::GetPrintableHeight() const {
  return ToInt32(double(int64_t{mmHeight_} - (int64_t{mmMarginTop_} + mmMarginBottom_)));
}
// A null page definition is never equal; otherwise all six dimensions must match.
bool TppPageDef::IsEqual(const TppPageDef* o) const {
  return o && mmHeight_ == o->mmHeight_ && mmWidth_ == o->mmWidth_ && mmMarginLeft_ == o->mmMarginLeft_ &&
         mmMarginRight_ == o->mmMarginRight_ && mmMarginTop_ == o->mmMarginTop_ &&
         mmMarginBottom_ == o->mmMarginBottom_;
}
// The float pixel value is truncated toward zero by the cast.
int32_t TppPageDef::spWidth() const {
  return static_cast<int32_t>(ConvertFromMMThousandths(mmWidth_, utScreenPixels, ppHorizontal));
}
int32_t TppPageDef::spHeight() const {
  return static_cast<int32_t>(ConvertFromMMThousandths(mmHeight_, utScreenPixels, ppVertical));
}
int32_t TppPageDef::spPrintableWidth() const {
  return static_cast<int32_t>(ConvertFromMMThousandths(GetPrintableWidth(), utScreenPixels, ppHorizontal));
}

// ---- names and texts ----


bool SameTextNoCase(const std::string& a, const std::string& b) { return cls::SameText(a, b); }

// Drops the first character; a name of one character or fewer gives an empty string.
std::string ClassNameWithoutT(const cls::TObject* object) {
  if (!object) return {};
  const std::string& n = object->ClassName();
  return n.size() > 1 ? n.substr(1) : std::string();
}

// Drops the first three characters; a name of three characters or fewer gives an empty string.
std::string ClassNameWithoutPrefix(const cls::TObject* object) {
  if (!object) return {};
  const std::string& n = object->ClassName();
  return n.size() > 3 ? n.substr(3) : std::string();
}

// TEXT must start with BASE, compared without case, and continue with 1 to 18 digits only, which
// keeps the value inside int64. The value must be positive. With base "Label", "label12" gives 12,
// while "Label", "Label0" and "Label1a" all give false.
bool ppNumberAfterBase(const std::string& base, const std::string& text, int64_t& number) {
  if (text.size() <= base.size() || !cls::SameText(text.substr(0, base.size()), base)) return false;
  std::string rest = text.substr(base.size());
  if (rest.size() > 18) return false;
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  int64_t v = cls::StrToInt(rest);
  if (v <= 0) return false;
  number = v;
  return true;
}

namespace {

using TFind = std::function<cls::TComponent*(const std::string&, const cls::TComponent::TComponentFilter&)>;

// BASE followed by the first number from 1 on that no component of
// COMPONENT's class (COMPONENT aside) holds, as FIND finds names, with or
// without leading zeros, and that TAKEN does not refuse. The numbers are
// tried in turn, a few look-ups each: every number refused is held by a
// component, so the cost follows the numbers in use, not the owner's size.
std::string FirstFree(const std::string& base, cls::TComponent* component, const TFind& find,
                      const std::function<bool(const std::string&)>& taken) {
  // Matches components of COMPONENT's class or its descendants, and never COMPONENT itself.
  auto sameClass = [component](const cls::TComponent* c) {
    return c != component && c->InheritsFrom(component->ClassType());
  };
  // For n = 3 and base "Label", the loop looks up Label3, Label03, and so on, adding zeros until
  // the digits reach 18. The only exit is the return, which comes when a name passes both tests.
  for (int64_t n = 1;; ++n) {
    const std::string digits = cls::IntToStr(n);
    bool used = false;
    if (component && find)
      for (size_t zeros = 0; !used && zeros + digits.size() <= 18; ++zeros)
        used = find(base + std::string(zeros, '0') + digits, sameClass) != nullptr;
    if (used) continue;
    // Only the form without zeros is offered; TAKEN can still refuse it when a component of
    // another class holds it.
    std::string name = base + digits;
    if (!taken(name)) return name;
  }
}

}  // namespace

// With a null owner there is no lookup, and TAKEN never refuses, so the result is always BASE
// followed by "1".
std::string GetUniqueName(cls::TComponent* owner, const std::string& base, cls::TComponent* component) {
  TFind find;
  if (owner)
    find = [owner](const std::string& name, const cls::TComponent::TComponentFilter& accept) {
      return owner->FindComponentIf(name, accept);
    };
  return FirstFree(base, component, find, [&](const std::string& name) {
    return owner && owner->FindComponentIf(name, [component](const cls::TComponent* c) { return c != component; });
  });
}

// A null communicator gives false and leaves NUMBER untouched.
bool ppUserNameNumber(const std::string& base, TppCommunicator* communicator, int64_t& number) {
  return communicator && ppNumberAfterBase(base, communicator->GetUserName(), number);
}

// Uses the same numbering as GetUniqueName but over aliases. FINDER can refuse a name already used
// as a user name by a communicator other than COMPONENT.
std::string ppGetUniqueUserName(cls::TComponent* owner, const std::string& base, cls::TComponent* component,
                                TppCommunicator* finder) {
  TFind find;
  if (owner)
    find = [owner](const std::string& name, const cls::TComponent::TComponentFilter& accept) {
      return owner->FindAliasIf(name, accept);
    };
  return FirstFree(base, component, find, [&](const std::string& name) {
    if (finder) {
      TppCommunicator* found = finder->FindUserName(name);
      if (found && found != component) return true;
    }
    return owner && owner->FindAliasIf(name, [component](const cls::TComponent* c) { return c != component; });
  });
}

// A null object, a null class or a class without a creator gives nullptr. The new component's
// owner is the object's design target when there is one, otherwise the object's owner. Its name,
// and its user name when it is a communicator, are made unique through the object's own methods.
cls::TComponent* ppMakeComponent(TppCommunicator* object, cls::TClass c) {
  if (!object || !c || !c->Create) return nullptr;
  cls::TComponent* owner = object->GetDesignTarget();
  if (!owner) owner = object->Owner();
  cls::TComponent* made = c->Create(owner);
  std::string name;
  object->MakeUniqueName(made, name);
  made->SetName(name);
  if (auto* comm = cls::ObjectAs<TppCommunicator>(made)) {
    std::string userName;
    comm->MakeUniqueUserName(comm, userName);
    comm->SetUserName(userName);
  }
  return made;
}

std::string PadString(const std::string& text, int width, TppPadSide side) {
  // A negative width counts as zero.
  if (width < 0) width = 0;
  if (text.size() >= static_cast<size_t>(width)) {
    // Text that fits exactly or is too long is cut at a Big5 boundary at or below WIDTH, then
    // padded back to WIDTH. Cutting "ab" plus a two-byte character at width 3 gives "ab" followed
    // by one space.
    size_t cut = Big5Boundary(text, static_cast<size_t>(width));
    return text.substr(0, cut) + std::string(static_cast<size_t>(width) - cut, ' ');
  }
  size_t spaces = static_cast<size_t>(width) - text.size();
  switch (side) {
    case ppPadLeft: return std::string(spaces, ' ') + text;
    // An odd number of spaces puts the extra one on the right: 5 spaces give 2 before the text and
    // 3 after.
    case ppPadBoth: return std::string(spaces / 2, ' ') + text + std::string(spaces - spaces / 2, ' ');
    default: return text + std::string(spaces, ' ');
  }
}

// Walks from the start, taking a Big5 lead byte together with its next byte as one unit, and
// returns the last unit boundary not past AT. A lead byte in the final position counts as a single
// byte.
size_t Big5Boundary(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  size_t i = 0;
  while (i < at) {
    size_t len = cp::IsBig5Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + len > at) break;
    i += len;
  }
  return i;
}

std::string RemoveChar(const std::string& text, char c) {
  std::string out;
  for (char x : text)
    if (x != c) out += x;
  return out;
}

// Empty text gives an empty list. Otherwise n commas give n+1 entries, with empty entries kept and
// nothing trimmed: "a,,b," gives "a", "", "b", "".
void SplitCommaText(const std::string& text, cls::TStringList* list) {
  if (!list) return;
  list->Clear();
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    list->Add(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// Keeps everything up to and including the last backslash; with no backslash the result is empty,
// and forward slashes do not count as separators.
std::string ExtractDirectory(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void StringsToStream(const cls::TStringList* list, cls::TStream* stream) {
  if (!stream) return;
  // The stream is truncated and rewound before anything else, so a null list leaves it empty.
  stream->SetSize(0);
  stream->SetPosition(0);
  if (!list) return;
  std::string text = list->Text();
  stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Keeps leading digits, drops the first dot, and stops at a second dot or any other character. It
// then pads with trailing zeros to at least 4 digits and caps the result at 18. "7.1" gives 7100,
// "12.34.5" gives 1234, and "" gives 0.
int64_t VersionToInteger(const std::string& text) {
  std::string lead;
  bool dot = false;
  for (char c : text) {
    if (lead.size() >= 19) break;
    if (c >= '0' && c <= '9') {
      lead += c;
    } else if (c == '.' && !dot) {
      dot = true;  // the first dot goes; a second one ends the number
    } else {
      break;
    }
  }
  while (lead.size() < 4) lead += '0';
  if (lead.size() > 18) lead.resize(18);
  return cls::StrToInt(lead);
}

double StringToDateTime(const std::string& text) { return cls::StrToDateTime(text); }

std::string TppStrUtils::LeftStr(const std::string& text, int count) {
  // A count of zero or less gives an empty string; a count beyond the length gives the whole text.
  if (count <= 0) return {};
  return text.substr(0, static_cast<size_t>(count));
}

TppRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return TppRect{left, top, right, bottom}; }

// Takes the smaller of the two ratios so the picture fits both ways: room of 200 by 100 for a
// picture of 400 by 100 gives 0.5. A picture with a side of zero or less gives 0.
double ScaleToFit(double availableWidth, double availableHeight, double pictureWidth, double pictureHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return 0;
  double a = availableWidth / pictureWidth, b = availableHeight / pictureHeight;
  return a < b ? a : b;
}

// ---- page keys and page lists ----

std::string ppPageKey(int64_t pageNo) { return cls::Format("%8d", {pageNo}); }

namespace {

// Page numbers in order of first appearance; membership kept as disjoint
// runs, so that a range repeated over numbers already present costs nothing.
class TPageSet {
 public:
  explicit TPageSet(int64_t cap) : cap_(cap) {}
  // A cap of zero or less is full from the start, so nothing is ever added.
  bool Full() const { return static_cast<int64_t>(order_.size()) >= cap_; }
  void Add(int64_t n) { AddRange(n, n); }
  // Adds the numbers FROM..TO not yet present, ascending.
  void AddRange(int64_t from, int64_t to) {
    // K only moves forward, past present runs or past a freshly added gap, so each number is
    // appended at most once.
    int64_t k = from;
    while (k <= to && !Full()) {
      auto it = runs_.upper_bound(k);  // first run starting after k
      if (it != runs_.begin()) {
        auto prev = std::prev(it);
        if (prev->second >= k) {  // k is present: skip its run
          k = prev->second + 1;
          continue;
        }
      }
      // The gap ends at TO or just before the next run, and is trimmed to the room left. With runs
      // {3-5}, AddRange(1,8) appends 1 and 2, skips 3 to 5, then appends 6 to 8, leaving the
      // single run 1-8.
      int64_t end = it == runs_.end() ? to : std::min(to, it->first - 1);
      int64_t room = cap_ - static_cast<int64_t>(order_.size());
      if (end - k + 1 > room) end = k + room - 1;
      for (int64_t j = k; j <= end; ++j) order_.push_back(j);
      Insert(k, end);
      k = end + 1;
    }
  }
  // Moves the collected order out, so it is meant to be called once, after the last addition.
  std::vector<int64_t> TakeOrder() { return std::move(order_); }

 private:
  // FROM..TO must be absent from the set; the range is merged with any run that starts at TO+1 or
  // ends at FROM-1, so runs stay disjoint and never adjacent.
  void Insert(int64_t from, int64_t to) {
    auto next = runs_.find(to + 1);
    if (next != runs_.end()) {
      to = next->second;
      runs_.erase(next);
    }
    auto it = runs_.lower_bound(from);
    if (it != runs_.begin() && std::prev(it)->second == from - 1) {
      std::prev(it)->second = to;
      return;
    }
    runs_[from] = to;
  }
  int64_t cap_;
  std::map<int64_t, int64_t> runs_;  // first -> last
  std::vector<int64_t> order_;
};

}  // namespace

// Any non-digit separates numbers, and leading zeros are dropped. A range needs the '-' directly
// after its first number, though spaces may follow the dash. A reversed range adds only its two
// ends. "1-3, 2, 7-5" gives 1, 2, 3, 7, 5, and "1 -3" gives 1 and 3 with no range.
std::vector<int64_t> ParsePageNumbers(const std::string& text, int maxEntries) {
  TPageSet pages(maxEntries);
  bool rangeOpen = false;
  int64_t rangeStart = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::string digits = text.substr(start, i - start);
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    bool tooBig = digits.size() > 8;
    int64_t n = tooBig ? 0 : cls::StrToInt(digits);
    if (tooBig || n > ppMaxPageNumber) {
      rangeOpen = false;  // ignored, and it closes nothing
      continue;
    }
    if (rangeOpen) {
      rangeOpen = false;
      if (n >= rangeStart) {
        pages.AddRange(rangeStart, n);
      } else {
        pages.Add(rangeStart);
        pages.Add(n);
      }
    } else {
      pages.Add(n);
    }
    // A trailing dash at the end of the text leaves the range open, and its start has already been
    // added.
    if (i < text.size() && text[i] == '-') {
      rangeOpen = true;
      rangeStart = n;
      ++i;
    }
  }
  return pages.TakeOrder();
}

void ParsePageList(const std::string& text, cls::TStringList* list, bool trim) {
  if (!list) return;
  list->Clear();
  // Entries are plain numbers when TRIM is set, otherwise ppPageKey's eight-wide keys.
  for (int64_t n : ParsePageNumbers(text)) list->Add(trim ? cls::IntToStr(n) : ppPageKey(n));
}

// ---- system variable texts ----

std::string BuildSystemVariableText(TppVarType varType, int pageNo, int pageCount, bool printing,
                                    double printDateTime) {
  // Outside printing, the page number and page count are both 1.
  int n = printing ? pageNo : 1;
  int m = printing ? pageCount : 1;
  std::string pageSet = cls::IntToStr(n) + " " + LoadLanguageString(16) + " " + cls::IntToStr(m);
  switch (varType) {
    // Floor drops the fractional day, leaving only the date part of now.
    case vtDate: return cls::DateTimeToStr(std::floor(win::Now()));
    case vtDateTime: return cls::DateTimeToStr(win::Now());
    case vtDocumentName: return {};
    case vtPrintDateTime: return cls::DateTimeToStr(printing ? printDateTime : win::Now());
    case vtPageCount: return cls::IntToStr(m);
    case vtPageSet: return pageSet;
    case vtPageSetDesc: return LoadLanguageString(18) + " " + pageSet;
    case vtPageNo: return cls::IntToStr(n);
    case vtPageNoDesc: return LoadLanguageString(18) + " " + cls::IntToStr(n);
    case vtTime: return cls::TimeToStr(win::Now());
  }
  return {};
}

// ---- temporary files and threads ----

std::string GetTempDirectory() { return win::GetTempPath(); }

std::string MakeTempFileName(const std::string& folder, const std::string& prefix) {
  return win::GetTempFileName(folder, prefix);
}

namespace {
// Counts Begin calls not yet matched by an End; while it is above zero, InMainThread is true on
// every thread.
std::atomic<int> g_treatAsMain{0};
}

bool InMainThread() { return g_treatAsMain.load() > 0 || win::IsMainThread(); }

void BeginTreatAsMainThread() { g_treatAsMain.fetch_add(1); }

// The compare-exchange loop never takes the counter below zero, so an extra End is ignored; a
// failed exchange reloads V and the loop retries.
void EndTreatAsMainThread() {
  int v = g_treatAsMain.load();
  while (v > 0 && !g_treatAsMain.compare_exchange_weak(v, v - 1)) {
  }
}

// ---- published properties by name ----

bool HasPublishedProp(cls::TObject* object, const std::string& name) {
  // A null object gives false; the getters below give 0 or an empty string, and the setters do
  // nothing, when the property or its accessor is missing.
  return object && cls::GetPropInfo(object, name);
}

int64_t GetOrdPropByName(cls::TObject* object, const std::string& name) {
  const cls::TPropInfo* p = cls::GetPropInfo(object, name);
  return p && p->GetOrd ? p->GetOrd(object) : 0;
}

std::string GetStrPropByName(cls::TObject* object, const std::string& name) {
  const cls::TPropInfo* p = cls::GetPropInfo(object, name);
  return p && p->GetStr ? p->GetStr(object) : std::string();
}

void SetOrdPropByName(cls::TObject* object, const std::string& name, int64_t value) {
  const cls::TPropInfo* p = cls::GetPropInfo(object, name);
  if (p && p->SetOrd) p->SetOrd(object, value);
}

void SetMethodPropByName(cls::TObject* object, const std::string& name, const cls::TMethod& method) {
  const cls::TPropInfo* p = cls::GetPropInfo(object, name);
  if (p && p->SetMethod) p->SetMethod(object, method);
}

// Looks the method up on the object's class and binds it to the object; a null object or an
// unknown name gives an empty TMethod.
cls::TMethod GetMethodByName(cls::TObject* object, const std::string& name) {
  if (!object) return {};
  const cls::TMethodInfo* m = cls::GetMethodInfo(object->ClassType(), name);
  return m ? m->Bind(object) : cls::TMethod();
}

// Peeks at the current property list: NAME's value is returned only when it is an identifier,
// keeping the part after the last dot ("a.b" gives "b"). A NAME with another value kind is skipped
// and the scan goes on. The reader position is restored on every path, including before an error
// is rethrown.
std::string ReadIdentProperty(cls::TReader& reader, const std::string& name) {
  int64_t start = reader.Position();
  std::string result;
  try {
    while (!reader.EndOfList()) {
      std::string prop = reader.ReadPropName();
      if (cls::SameText(prop, name) && reader.NextValue() == cls::vkIdent) {
        result = reader.ReadIdent();
        size_t dot = result.rfind('.');
        if (dot != std::string::npos) result = result.substr(dot + 1);
        break;
      }
      reader.SkipValue();
    }
  } catch (...) {
    reader.SetPosition(start);
    throw;
  }
  reader.SetPosition(start);
  return result;
}

int64_t ReadIntegerOrFloat(cls::TReader& reader) {
  if (reader.NextValue() == cls::vkFloat) {
    // Floats are rounded half to even, NaN gives 0, and values near the int64 bounds saturate.
    double v = ppNint(reader.ReadFloat());
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
  }
  return reader.ReadInteger();
}

// ---- ShiftRelativeTo candidates ----

bool CanShiftRelativeTo(cls::TComponent* component, cls::TComponent* candidate) {
  // A null candidate, which clears the relation, is always allowed, while the component itself is
  // never allowed.
  if (!candidate) return true;
  if (candidate == component) return false;
  auto* self = dynamic_cast<IppShiftable*>(component);
  auto* other = dynamic_cast<IppShiftable*>(candidate);
  // A region component may not shift relative to something that lies in its own region.
  if (self && other && self->IsRegionComponent() && other->ShiftRegion() == component) return false;
  // Follow the chain; a chain that loops on itself ends the walk too.
  std::set<cls::TComponent*> seen;
  // Follows the candidate's shift-target chain; reaching the component would close a cycle. If A
  // targets B and B targets C, then C may not shift relative to A.
  for (cls::TComponent* c = candidate; c; ) {
    if (c == component) return false;
    if (!seen.insert(c).second) break;
    auto* s = dynamic_cast<IppShiftable*>(c);
    c = s ? s->ShiftTarget() : nullptr;
  }
  return true;
}

// The list is always cleared first, and a component that is not shiftable gets no candidates. Each
// candidate is a stretchable band object that passes CanShiftRelativeTo, listed by user name when
// asked and available, otherwise by component name, with the object attached.
void GetShiftRelativeToCandidates(cls::TComponent* component, cls::TStringList* list, bool byUserName) {
  if (!list) return;
  list->Clear();
  auto* self = dynamic_cast<IppShiftable*>(component);
  if (!self) return;
  std::vector<cls::TComponent*> objects;
  self->ShiftBandObjects(objects);
  for (cls::TComponent* o : objects) {
    auto* s = dynamic_cast<IppShiftable*>(o);
    if (o == component || !s || !s->IsStretchableComponent() || !CanShiftRelativeTo(component, o)) continue;
    auto* comm = cls::ObjectAs<TppCommunicator>(o);
    list->AddObject(byUserName && comm ? comm->GetUserName() : o->Name(), o);
  }
}

// A null list does nothing; every entry gets its first dot replaced by the locale's decimal
// separator.
void ppFixTabStops(cls::TStringList* tabStops) {
  if (!tabStops) return;
  for (int i = 0; i < tabStops->Count(); ++i) tabStops->Put(i, ppFixDecimalSeparator(tabStops->Strings(i)));
}
