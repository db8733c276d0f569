#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <random>

#include "common/uuCoding.h"
#include "printclient/uuArgument.h"
#include "platform/process/clock.h"

using namespace uuCoding;
using printclient::uuArgument::kLateStartMs;
using printclient::uuArgument::ReadArgument;
using printclient::uuArgument::TReading;

namespace {

struct FixedClock {
  explicit FixedClock(win::TDateTime t) { win::SetNowForTesting(t); }
  ~FixedClock() { win::SetNowForTesting(std::nullopt); }
};

constexpr double kMsPerDay = 86400000.0;

// The instant the minute count turns from M - 1 to M.
win::TDateTime TurnTo(std::uint32_t m) { return (m - 0.5) / 1440.0; }

// A clock that moves only when it is slept on, by the time asked plus a
// scheduler's lateness.
struct SimulatedClock {
  win::TDateTime t;
  std::mt19937* random = nullptr;
  int waits = 0;
  std::uint32_t Minute() {
    return EncodingMinute([this] { return t; },
                          [this](unsigned ms) {
                            ++waits;
                            unsigned late = random ? std::uniform_int_distribution<unsigned>(0, 15)(*random) : 0;
                            t += (ms + late) / kMsPerDay;
                          });
  }
};

// A request the control makes, LENGTH bytes with its tag: a receipt
// (IP, server, page, print code) or a shift report (Big5 text with line
// breaks).
std::string RealisticRequest(std::mt19937& r, size_t length) {
  auto pick = [&r](std::initializer_list<const char*> items) {
    std::vector<const char*> v(items);
    return std::string(v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(r)]);
  };
  std::string body;
  if (length >= 20 && r() % 2) {
    std::string prefix;
    do {
      prefix = pick({"", "10.0.0.1", "192.168.12.34", "172.16.5.200", "61.220.3.9"}) + "," +
               pick({"shop.example.com", "pos.zolmet.com.tw", "127.0.0.1:8080", "www.orvane.tw", "localhost"}) + "," +
               pick({"/", "/print/", "/shop/pos/", "/Card/Print/"}) + ",";
    } while (prefix.size() + 2 > length);
    const std::string code = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ,";
    body = prefix;
    while (body.size() + 2 < length) body += code[r() % code.size()];
    return body + "XJ";
  }
  while (body.size() + 2 < length) {
    std::string piece = pick({"交班", "現金", "合計:", "12,345", "\r\n", " ", "收銀員A", "7", "【】"});
    if (body.size() + piece.size() + 2 > length) piece = std::string(length - 2 - body.size(), '0');
    body += piece;
  }
  return body + "IS";
}

}  // namespace

TEST(MinuteCount, RoundsHalvesToEven) {
  EXPECT_EQ(MinuteCount(0.0), 0u);
  EXPECT_EQ(MinuteCount(1.0), 1440u);
  EXPECT_EQ(MinuteCount(0.5 / 1440.0), 0u);   // 0.5 -> 0
  EXPECT_EQ(MinuteCount(1.5 / 1440.0), 2u);   // 1.5 -> 2
  EXPECT_EQ(MinuteCount(2.5 / 1440.0), 2u);   // 2.5 -> 2
  EXPECT_EQ(MinuteCount(win::EncodeDateTime({2009, 8, 31, 12, 34, 0})), 40056u * 1440 + 754);
}

TEST(CommandLineScramble, KnownVectors) {
  // m = 0x00010200: key bytes 02 01 then zero; seed = 5D^02^01 = 5E.
  const std::uint32_t m = 0x00010200;
  // 'a'=61: 5E^61^02 = 3D; 'b'=62: 3D^62^01 = 5E; 'c'=63: 5E^63^02 = 3F.
  EXPECT_EQ(EncodeWithMinutes("abc", m), "3D5E3F");
  EXPECT_EQ(DecodeWithMinutes("3D5E3F", m), "abc");
  EXPECT_EQ(DecodeWithMinutes("3d5e3f", m), "abc");
  // 2009-08-31 12:34: four key bytes F2 25 70 03.
  EXPECT_EQ(EncodeWithMinutes("abcXJ", 57681394), "6A2D3E65DD");
  // A zero minute count has an empty key.
  EXPECT_EQ(EncodeWithMinutes("a", 0), "3C");
}

TEST(CommandLineScramble, DecodeStopsAtBadHexAndRefusesOddLength) {
  const std::uint32_t m = 57681234;
  std::string hex = EncodeWithMinutes("hello", m);
  EXPECT_EQ(DecodeWithMinutes(hex.substr(0, 9), m), "");
  EXPECT_EQ(DecodeWithMinutes(hex.substr(0, 4) + "ZZ" + hex.substr(6), m), "he");
  EXPECT_EQ(DecodeWithMinutes("", m), "");
}

TEST(CommandLineScramble, RoundTripsEveryByteWithAnyKey) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (std::uint32_t m : {0u, 1u, 0xFFu, 0x100u, 0x01000001u, 0xFFFFFFFFu, 57681234u}) {
    std::string hex = EncodeWithMinutes(all, m);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(DecodeWithMinutes(hex, m), all) << m;
  }
}

// The tag is the only check of the key, and a key of another minute differs
// from the right one in its first byte alone: a stale argument is refused
// when a tag byte falls on that key byte. This request (37 bytes, a key of
// four bytes) puts the "J" there.
TEST(DecodeParam, AcceptsThisMinuteAndTheNextOnly) {
  win::TDateTime made = win::EncodeDateTime({2026, 12, 8, 10, 30, 10});
  for (int b = 0; b < 4; ++b) ASSERT_NE((MinuteCount(made) >> (8 * b)) & 0xFF, 0u);
  std::string arg;
  {
    FixedClock c(made);
    arg = EncodeCommandLine("10.0.0.1,shop.example,/card/,A1,B2cXJ");
  }
  {
    FixedClock c(made);
    EXPECT_EQ(DecodeParam(arg), "XJ10.0.0.1,shop.example,/card/,A1,B2c");
  }
  {
    FixedClock c(made + 1.0 / 1440);
    EXPECT_EQ(DecodeParam(arg), "XJ10.0.0.1,shop.example,/card/,A1,B2c");
  }
  {
    FixedClock c(made + 2.0 / 1440);
    EXPECT_EQ(DecodeParam(arg), "");
  }
  {
    FixedClock c(made - 1.0 / 1440);
    EXPECT_EQ(DecodeParam(arg), "");
  }
}

TEST(DecodeParam, NeedsATag) {
  FixedClock c(win::EncodeDateTime({2026, 12, 8, 10, 30, 0}));
  EXPECT_EQ(DecodeParam(EncodeCommandLine("IS")), "IS");
  EXPECT_EQ(DecodeParam(EncodeCommandLine("shiftIS")), "ISshift");
  EXPECT_EQ(DecodeParam(EncodeCommandLine("no tag")), "");
  EXPECT_EQ(DecodeParam(EncodeCommandLine("X")), "");
  EXPECT_EQ(DecodeParam("ver"), "");
  EXPECT_EQ(DecodeParam(""), "");
}

TEST(EncodingMinute, WaitsOutTheLastTwoSecondsBeforeTheChange) {
  const std::uint32_t m = 57681394;
  for (double msBefore : {59000.0, 2500.0, 2001.0, 1999.0, 1800.0, 1000.0, 300.0, 1.0, 0.5}) {
    SimulatedClock clock{TurnTo(m + 1) - msBefore / kMsPerDay};
    EXPECT_EQ(clock.Minute(), msBefore > 2000.0 ? m : m + 1) << msBefore;
    EXPECT_EQ(clock.waits, msBefore > 2000.0 ? 0 : 1) << msBefore;
  }
  EXPECT_EQ(MsBeforeMinuteChange(TurnTo(m + 1) - 1000 / kMsPerDay), 1000u);
  EXPECT_EQ(MsBeforeMinuteChange(TurnTo(m + 1) + 1 / kMsPerDay), 60000u - 1);
  // A clock that does not move is given up on.
  int sleeps = 0;
  EXPECT_EQ(EncodingMinute([m] { return TurnTo(m + 1) - 100 / kMsPerDay; }, [&sleeps](unsigned) { ++sleeps; }), m);
  EXPECT_LE(sleeps, 4);
}

// The control waits out the guard; the print program reads the argument
// with the minute its process started in (up to 1.5 s after the encoding: a
// loaded machine) or the minute before. Every start here is within a few
// seconds of the turn, where both minutes are possible: a request is read
// exactly, or refused when both minutes give a request, never read wrong.
TEST(ReadArgument, TenThousandRequestsAroundTheMinuteTurnAreReadExactlyOrRefused) {
  std::mt19937 r(20240131);
  const std::uint32_t first = MinuteCount(win::EncodeDateTime({2020, 1, 1})),
                      last = MinuteCount(win::EncodeDateTime({2035, 12, 31}));
  int waited = 0, wrong = 0, refused = 0;
  for (int i = 0; i < 10000; ++i) {
    std::uint32_t turn = std::uniform_int_distribution<std::uint32_t>(first, last)(r);
    if (i % 16 == 0) turn = (turn & ~0xFFu) | (r() & 1);  // keys that lose a zero byte
    const std::string request = RealisticRequest(r, std::uniform_int_distribution<size_t>(5, 200)(r));
    ASSERT_EQ(request.size() >= 5 && request.size() <= 200, true);

    SimulatedClock control{TurnTo(turn) + std::uniform_real_distribution<double>(-4000, 2000)(r) / kMsPerDay, &r};
    const std::string argument = EncodeWithMinutes(request, control.Minute());
    waited += control.waits;
    const win::TDateTime started = control.t + std::uniform_real_distribution<double>(0, 1500)(r) / kMsPerDay;
    TReading how;
    const std::string read = ReadArgument(argument, started, &how);
    const std::string expected = request.substr(request.size() - 2) + request.substr(0, request.size() - 2);
    refused += how == TReading::Ambiguous;
    if (read != expected && how != TReading::Ambiguous) ++wrong;
    EXPECT_TRUE(read == expected || how == TReading::Ambiguous) << i << " " << request;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(waited, 2800);  // about one in three fell in the guard
  std::printf("around the turn: %d of 10000 refused as ambiguous\n", refused);
}

// DecodeParam takes the first reading that ends in a tag, the start
// minute's first; the tag is its only check of the key.
TEST(DecodeParam, TakesTheFirstTaggedReading) {
  const std::uint32_t m = 57681395;  // four key bytes; m and m - 1 differ in bit 0
  EXPECT_EQ(DecodeParam(EncodeWithMinutes("abcXJ", m), m), "XJabc");
  EXPECT_EQ(DecodeParam(EncodeWithMinutes("abcXJ", m - 1), m), "XJabc");
  EXPECT_EQ(DecodeParam(EncodeWithMinutes("IS", m), m), "IS");
  // Made in the minute before (a late start): the start minute's reading
  // keeps its tag, garbled.
  const std::string receipt = "10.0.0.1,w.tw,/p/,A12XJ";
  EXPECT_EQ(DecodeWithMinutes(EncodeWithMinutes(receipt, m - 1), m), "10.0/0.1-w.tv,/p.,A13XJ");
  EXPECT_EQ(DecodeParam(EncodeWithMinutes(receipt, m - 1), m), "XJ10.0/0.1-w.tv,/p.,A13");
  EXPECT_EQ(ReadWithMinute(EncodeWithMinutes(receipt, m - 1), m - 1), "XJ10.0.0.1,w.tw,/p/,A12");
}

// The print program's reading: a reading that is no request (here two
// commas where the control made three) gives way to the other minute's,
// whenever the program started; two requests that differ are refused only
// when the start was near the turn.
TEST(ReadArgument, TheStartTimeTellsWhichReadingsArePossible) {
  const std::uint32_t m = 57681395;
  const win::TDateTime early = TurnTo(m) + 1000 / kMsPerDay, late = TurnTo(m) + 20000 / kMsPerDay;
  const std::string receipt = "10.0.0.1,w.tw,/p/,A12XJ";
  for (win::TDateTime started : {early, late}) {
    EXPECT_EQ(ReadArgument(EncodeWithMinutes(receipt, m - 1), started), "XJ10.0.0.1,w.tw,/p/,A12");
    EXPECT_EQ(ReadArgument(EncodeWithMinutes(receipt, m), started), "XJ10.0.0.1,w.tw,/p/,A12");
  }
  // The shift report: the start minute's key makes another shift
  // report of the one made the minute before.
  const std::string shift = "交班單\r\n現金 15475 元\r\n卡片 1732 張\r\n合計 88331 元IS";
  const std::uint32_t both = [&] {
    for (std::uint32_t k = m;; ++k)
      if (IsWellFormedRequest(ReadWithMinute(EncodeWithMinutes(shift, k - 1), k))) return k;
  }();
  const std::string argument = EncodeWithMinutes(shift, both - 1);
  ASSERT_NE(ReadWithMinute(argument, both), "IS" + shift.substr(0, shift.size() - 2));
  TReading how;
  EXPECT_EQ(ReadArgument(argument, TurnTo(both) + 4900 / kMsPerDay, &how), "");
  EXPECT_EQ(how, TReading::Ambiguous);
  // Started late in the minute, the start minute is taken: a start delayed
  // this long reads it garbled.
  EXPECT_EQ(ReadArgument(argument, TurnTo(both) + 5000 / kMsPerDay, &how), ReadWithMinute(argument, both));
  EXPECT_EQ(how, TReading::Read);
  // Made in the start minute, it is read right from 5 s into the minute.
  EXPECT_EQ(ReadArgument(EncodeWithMinutes(shift, both), TurnTo(both) + 5000 / kMsPerDay),
            "IS" + shift.substr(0, shift.size() - 2));
  EXPECT_EQ(ReadArgument("zz", late, &how), "");
  EXPECT_EQ(how, TReading::Unreadable);
}

// What the control makes from the values a page may pass is a request;
// control bytes, a server no URL can name and a folder that is no path are
// not.
TEST(ReadArgument, WellFormedRequests) {
  for (const char* ok :
       {"XJ10.0.0.1,shop.example.com,/Zolmet/,Abc0De", "XJ,127.0.0.1:5309,/,A1,B2,c",
        "XJ255.255.255.0,localhost:80,/a-b/c_d.e/,", "XJ1.2.3.4,x-1.tw,/p/,單號12", "XJ::1,[::1]:8080,/p/,A1",
        "XJfe80::1c2d:3e4f:5a6b:7c8d,pos_server,/My Shop/,A1", "XJ192.168.001.010,shop.example.com.tw.,/單據/,A1",
        "XJshop-pc,w.tw,/p/,A1", "XJlocalhost,w.tw,//,A 1#2", "XJ,w_1.tw:65535,/,", "XJ10.0.0,w.tw,/p q/,\xA5\x5C",
        "XJ1,[fe80::1c2d:3e4f]:1,/p/,A", "IS",
        "IS交班\r\n現金\t12,345", "IS功許\\"})
    EXPECT_TRUE(IsWellFormedRequest(ok)) << ok;
  for (const char* bad :
       {"XJ10.0.0.1,w.tw,/p/,A\x01", "XJ10.0.0.1,w.tw,/p/,A\r", "XJ10.0.0.1,w.tw,/p/,A\n", "XJ10.0.0.1,w.tw,/p/,A\t",
        "XJ10.0.0.1,w\r.tw,/p/,A1", "XJ10.0.0.1,w.tw,/p/,\x7F", "XJ10.0.0.1,w.tw,/p/,\xA4", "XJ10.0.0.1,w.tw,/p/",
        "XJ\x1B,w.tw,/p/,A", "IS\x1B[2J", "IS\xFF", "IS\x80", "ISa\x01", "QQ1,2,3,4", "X", "XJ,,,",
        "XJ1,w.tw,p/,A", "XJ1,w.tw,/p,A", "XJ1,w.tw,,A", "XJ1,商店.tw,/p/,A", "XJ1,w..tw,/p/,A", "XJ1,.w,/p/,A",
        "XJ1,w.tw:0,/p/,A", "XJ1,w.tw:65536,/p/,A", "XJ1,w.tw:,/p/,A", "XJ1,:80,/p/,A", "XJ1,[::1,/p/,A",
        "XJ1,[],/p/,A", "XJ1,::1,/p/,A", "XJ1,w tw,/p/,A", "XJ1,w/tw,/p/,A", "XJ1,w@tw,/p/,A"})
    EXPECT_FALSE(IsWellFormedRequest(bad)) << bad;
}

namespace {

std::string RandomOf(std::mt19937& r, const std::string& from, size_t min, size_t max) {
  std::string out(std::uniform_int_distribution<size_t>(min, max)(r), ' ');
  for (char& c : out) c = from[r() % from.size()];
  return out;
}

// N random Big5 characters (some with the trail byte 0x5C).
std::string RandomBig5(std::mt19937& r, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += static_cast<char>(0xA4 + r() % 0x23);
    const unsigned t = r() % 157;
    out += static_cast<char>(r() % 8 == 0 ? 0x5C : t < 63 ? 0x40 + t : 0xA1 + (t - 63));
  }
  return out;
}

template <typename T>
const T& OneOf(std::mt19937& r, const std::vector<T>& v) {
  return v[r() % v.size()];
}

// A receipt request the control makes from what a page passes: the
// client's address or name (or none), the server (a name or an address, a
// port or none), its folder and a print code.
std::string RandomReceiptRequest(std::mt19937& r) {
  auto number = [&r](unsigned max) { return std::to_string(std::uniform_int_distribution<unsigned>(0, max)(r)); };
  auto address = [&] { return number(255) + "." + number(255) + "." + number(255) + "." + number(255); };
  const std::string lower = "abcdefghijklmnopqrstuvwxyz", letters = lower + "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                    digits = "0123456789";
  std::string host;
  switch (r() % 6) {
    case 0: host = address(); break;
    case 1: host = OneOf<std::string>(r, {"[::1]", "pos_server", "shop.example.com.tw.", "localhost", "[fe80::1]"}); break;
    default:
      for (int labels = 1 + static_cast<int>(r() % 3); labels > 0; --labels)
        host += RandomOf(r, lower + digits, 1, 1) + RandomOf(r, lower + digits + "-_", 0, 8) + RandomOf(r, lower, 1, 1) + ".";
      host += RandomOf(r, lower, 2, 3);
  }
  if (r() % 2) host += ":" + std::to_string(std::uniform_int_distribution<unsigned>(1, 65535)(r));
  std::string path = "/";
  for (int names = static_cast<int>(r() % 3); names > 0; --names)
    path += (r() % 4 ? RandomOf(r, letters + digits + "_-. ", 1, 10) : RandomBig5(r, 1 + r() % 4)) + "/";
  const std::string ip = OneOf<std::string>(
      r, {address(), address(), "", "::1", "fe80::1c2d:3e4f:5a6b:7c8d", "192.168.001.010", "shop-pc", "localhost"});
  std::string code = RandomOf(r, letters + digits, 1, 24);
  if (r() % 4 == 0) code += "," + RandomBig5(r, 1 + r() % 3);
  return ip + "," + host + "," + path + "," + code + "XJ";
}

// A shift report as a page makes it: a title or none, then MIN to MAX
// lines of a label, a figure and its unit, each ended by CR LF (a text
// box's value) or by LF alone (LF), the last one only when LASTBREAK.
std::string RandomShiftReport(std::mt19937& r, bool lf, unsigned min = 1, unsigned max = 7, bool lastBreak = true) {
  const std::vector<std::string> labels = {"現金", "卡片", "合計", "收銀員", "發票", "退貨", "折扣", "備註", "班別"};
  const std::string newline = lf ? "\n" : "\r\n";
  std::string text = r() % 2 ? "交班單" + newline : "";
  for (int lines = static_cast<int>(min + r() % (max - min + 1)); lines > 0; --lines) {
    text += r() % 5 ? OneOf(r, labels) : RandomBig5(r, 1 + r() % 4);
    text += OneOf<std::string>(r, {" ", "\t", ": ", "：", "  "});
    std::string figure = std::to_string(std::uniform_int_distribution<unsigned>(0, 9999999)(r));
    if (r() % 4 == 0 && figure.size() > 3) figure.insert(figure.size() - 3, ",");
    text += figure + OneOf<std::string>(r, {" 元", " 張", " 筆", "", "元"}) + (lines > 1 || lastBreak ? newline : "");
  }
  return text + "IS";
}

}  // namespace

// Requests the control makes, receipts and shift reports, made 0, 1, 2, 3,
// 5 and 60 minutes before programs whose starts are spread evenly over
// their minute: read right, refused or read wrong. A shift report read
// wrong prints figures nobody wrote; a receipt read wrong names another
// server or folder, where it fails. ZOLMET_ARGUMENT_RUNS sets the number of
// requests of each kind and age (1,200: 21,600 in all).
TEST(ReadArgument, RatesOverRandomRequestsOfEveryAge) {
  std::mt19937 r(60);
  const char* runs = std::getenv("ZOLMET_ARGUMENT_RUNS");
  const int n = runs ? std::max(1, std::atoi(runs)) : 1200;
  const std::uint32_t first = MinuteCount(win::EncodeDateTime({2020, 1, 1})),
                      last = MinuteCount(win::EncodeDateTime({2035, 12, 31}));
  std::printf("%-14s %6s | %-30s | %-30s\n", "request", "made", "started < 5 s: right refused wrong",
              "started >= 5 s: right refused wrong");
  enum Kind { kShiftCrLf, kShiftLf, kReceipt };
  for (const Kind kind : {kShiftCrLf, kShiftLf, kReceipt}) {
    for (std::uint32_t early : {0u, 1u, 2u, 3u, 5u, 60u}) {
      int count[2][3] = {};  // [started 5 s or more into the minute][right, refused, wrong]
      for (int i = 0; i < n; ++i) {
        const std::uint32_t m = std::uniform_int_distribution<std::uint32_t>(first, last)(r);
        const std::string request = kind == kReceipt ? RandomReceiptRequest(r) : RandomShiftReport(r, kind == kShiftLf);
        const std::string expected = request.substr(request.size() - 2) + request.substr(0, request.size() - 2);
        ASSERT_TRUE(IsWellFormedRequest(expected)) << request;
        const unsigned into = std::uniform_int_distribution<unsigned>(0, 59999)(r);
        const win::TDateTime started = TurnTo(m) + (into + 0.5) / kMsPerDay;
        ASSERT_EQ(MinuteCount(started), m);
        const std::string read = ReadArgument(EncodeWithMinutes(request, m - early), started);
        count[into >= kLateStartMs][read == expected ? 0 : read.empty() ? 1 : 2]++;
        TReceiptFields want, got;
        if (kind == kReceipt && !read.empty() && read != expected && SplitReceiptRequest(expected, want) &&
            SplitReceiptRequest(read, got)) {
          ASSERT_TRUE(got.WebName != want.WebName || got.WebPage != want.WebPage) << request << "\n" << read;
        }
      }
      auto rates = [n](const int* c) {
        char line[64];
        std::snprintf(line, sizeof line, "%6.2f %6.2f %6.2f %%", 100.0 * c[0] / n, 100.0 * c[1] / n, 100.0 * c[2] / n);
        return std::string(line);
      };
      const char* names[] = {"shift (CR LF)", "shift (LF)", "receipt"};
      std::printf("%-14s %2u min | %-30s | %-30s\n", names[kind], early, rates(count[0]).c_str(),
                  rates(count[1]).c_str());
      if (early == 0) {
        // None is read wrong; every one started 5 s or more into its minute
        // is read right; few are refused, shift reports alone.
        EXPECT_EQ(count[0][2] + count[1][2], 0);
        EXPECT_EQ(count[1][1], 0);
        EXPECT_LE(count[0][1], kind == kShiftCrLf ? n / 100 : kind == kShiftLf ? n / 40 : 0);
      }
      // Made the minute before and started within 5 s of the turn, no
      // shift report is read wrong.
      if (early == 1 && kind != kReceipt) {
        EXPECT_EQ(count[0][2], 0);
      }
    }
  }
}

// Read with the key of the minute before, the argument of a minute whose
// low byte is 2 or more has every fourth byte from the fifth on (every
// third from the fourth when the count has a zero byte) changed by D, the
// two low bytes' XOR (1, 3, 7, ... for half, a quarter, an eighth ... of
// the minutes); where the low byte is 0 or 1 the key changes shape.
// D = 3 turns LF into a tab and keeps digits digits and Big5 Big5; D = 7
// turns LF into CR; D = 1, 15 and 31 turn a line break into a control
// byte. Over every low byte and random shift reports of several shapes: a
// report made in the start minute is read right, or, started within 5 s of
// the turn, refused exactly when the minute before's reading is another
// acceptable report; one made the minute before and started within 5 s is
// never read wrong. Of reports made in their start minute, started evenly
// over it, 5/60 of the minutes' refused share is refused: printed per D.
// ZOLMET_ARGUMENT_RUNS scales the number of reports of each shape as it
// does the test above (1,200: 60, 60, 15 and 60).
TEST(ReadArgument, EveryLowMinuteByteOverRandomShiftReports) {
  std::mt19937 r(6060);
  const char* runs = std::getenv("ZOLMET_ARGUMENT_RUNS");
  const double scale = runs ? std::max(1, std::atoi(runs)) / 1200.0 : 1.0;
  const std::uint32_t first = MinuteCount(win::EncodeDateTime({2020, 1, 1})),
                      last = MinuteCount(win::EncodeDateTime({2035, 12, 31}));
  struct Shape {
    const char* name;
    bool lf;
    unsigned min, max;
    bool lastBreak;
    int reports;
    double bound;  // percent refused of those made in their start minute
  };
  const Shape shapes[] = {{"CR LF, 1-8 lines", false, 1, 7, true, 60, 1.0},
                          {"LF, 1-8 lines", true, 1, 7, true, 60, 2.0},
                          {"LF, 15-41 lines", true, 15, 40, true, 15, 1.5},
                          {"LF, 1-2, no last LF", true, 1, 1, false, 60, 4.0}};
  const unsigned ds[] = {1, 3, 7, 15, 31, 63, 127, 255, 0};
  std::printf("%-20s %7s | percent refused per D (1 3 7 15 31 63 127 255, low byte 0 or 1)\n", "shift report",
              "refused");
  for (const Shape& shape : shapes) {
    long refused[256] = {}, all = 0, total = 0;
    const int n = std::max(1, static_cast<int>(shape.reports * scale));
    for (int i = 0; i < n; ++i) {
      const std::string text = RandomShiftReport(r, shape.lf, shape.min, shape.max, shape.lastBreak);
      const std::string expected = "IS" + text.substr(0, text.size() - 2);
      const std::uint32_t high = std::uniform_int_distribution<std::uint32_t>(first, last)(r) & ~0xFFu;
      for (std::uint32_t low = 0; low < 256; ++low) {
        const std::uint32_t m = high | low;
        const unsigned d = low < 2 ? 0 : low ^ (low - 1);
        const std::string argument = EncodeWithMinutes(text, m);
        if (d != 0) {
          size_t keyLength = 0;
          for (std::uint32_t b = m; b != 0; b >>= 8) keyLength += (b & 0xFF) != 0;
          std::string changed = text;
          for (size_t k = keyLength; k < changed.size(); k += keyLength) changed[k] = static_cast<char>(changed[k] ^ d);
          ASSERT_EQ(DecodeWithMinutes(argument, m - 1), changed) << m;
        }
        const std::string other = ReadWithMinute(argument, m - 1);
        const bool ambiguous = IsWellFormedRequest(other) && other != expected;
        // Starts on the clock's milliseconds, past the turn's own instant.
        const auto into = static_cast<unsigned>(1 + r() % (kLateStartMs - 1)),
                   later = static_cast<unsigned>(kLateStartMs + r() % (60000 - kLateStartMs));
        const win::TDateTime early = TurnTo(m) + into / kMsPerDay, late = TurnTo(m) + later / kMsPerDay;
        ASSERT_EQ(ReadArgument(argument, early), ambiguous ? "" : expected) << text << " " << m;
        ASSERT_EQ(ReadArgument(argument, late), expected) << text << " " << m;
        const std::string before = ReadArgument(EncodeWithMinutes(text, m - 1), early);
        ASSERT_TRUE(before == expected || before.empty()) << text << " " << m;
        refused[d] += ambiguous;
        total += ambiguous;
        ++all;
      }
    }
    const double window = static_cast<double>(kLateStartMs) / 60000;
    std::string perD;
    for (unsigned d : ds) {
      char cell[16];
      std::snprintf(cell, sizeof cell, " %5.3f", 100.0 * window * refused[d] / all);
      perD += cell;
    }
    const double rate = 100.0 * window * total / all;
    std::printf("%-20s %6.3f%% |%s\n", shape.name, rate, perD.c_str());
    EXPECT_LE(rate, shape.bound) << shape.name;
  }
}
