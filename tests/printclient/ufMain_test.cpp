/*
 * Drives the print client's main form through its timer handler and checks the dialogs it shows,
 * the log it writes and the calls it makes. Printing, the shift report, process exit, the clock
 * and the command line are all replaced by recorders or fixed values. SetUp fixes the clock,
 * creates the form and swaps its callbacks for lambdas that record into the fixture. Dispatch then
 * sets the arguments and fires Timer1Timer once, so each dispatch stands for one program run.
 * Arguments come from Scrambled, which encodes text with a minute count relative to the fixed
 * clock, so a test can pick the current, previous or an older minute.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "common/uuCoding.h"
#include "common/uuCommon.h"
#include "platform/process/clock.h"
#include "platform/process/process.h"
#include "platform/ui/dialogs.h"
#include "printclient/ufMain.h"
#include "tests/support/testroot.h"

using testing_support::ReadFile;

namespace {

// Runs once during static initialization and points standard input at /dev/null, so anything that
// reads it gets end-of-file instead of waiting; SetUp asserts the redirection succeeded.
const bool kNoTerminal = std::freopen("/dev/null", "r", stdin) != nullptr;

const std::string kTitle = "Orvane．Dravik購卡站";
// The text each new log file starts with: title, version and a blank line, all CRLF. A test that
// logs several entries still expects it only once.
const std::string kHeader = "Orvane．Dravik購卡站 v20090831a\r\n\r\n";
// A request of 37 bytes: with a key of four bytes its "J" falls on the
// first key byte, the only one a neighbouring minute's key changes.
const std::string kReceipt = "10.0.0.1,shop.example,/card/,A1,B2cXJ";

// One call to ProcessPrintData, with its four arguments in order.
struct PrintCall {
  std::string IP, WebName, WebPage, Data;
};

// The main form with its shift report taken by the test.
class TShiftRecordingMain : public printclient::TzfMain {
 public:
  using TzfMain::TzfMain;
  // Sends the shift report to OnShift instead of printing it. OnShift must be set before any
  // dispatch, since calling an empty std::function throws std::bad_function_call.
  int PrintShiftReport(const std::string& Text) override { return OnShift(Text); }
  std::function<int(const std::string&)> OnShift;
};

class TzfMainTest : public ::testing::Test {
 protected:
  // The clock is fixed before the form is created, so any time the form takes when it is made
  // reads as `now`.
  void SetUp() override {
    ASSERT_TRUE(kNoTerminal);
    ui::SetEchoDialogs(false);
    ui::ClearRecordedDialogs();
    win::SetNowForTesting(now);
    // Set to something other than kTitle, so DesignValuesAndFormCreate can show that creating the
    // form replaces the application title.
    ui::Application().SetTitle("Dravik列印器");
    auto* main = ui::Application().CreateForm<TShiftRecordingMain>();
    form = main;
    // Replaces real printing. Every call is recorded and answers printResult, which
    // EveryResultCodeHasItsMessage varies.
    form->ProcessPrintData = [this](const std::string& ip, const std::string& name,
                                    const std::string& page, const std::string& data) {
      prints.push_back({ip, name, page, data});
      return printResult;
    };
    main->OnShift = [this](const std::string& text) {
      shifts.push_back(text);
      return shiftResult;
    };
    // Records the exit code instead of ending the test process.
    // VersionQueryExitsWithTheVersionAndNothingElse reads it.
    form->ExitProcess = [this](win::DWORD code) { exits.push_back(code); };
  }
  // Undoes SetUp in reverse: shuts the application down, frees the clock, empties the command line
  // and turns dialog echo back on.
  void TearDown() override {
    ui::Application().Shutdown();
    win::SetNowForTesting(std::nullopt);
    Args({});
    ui::SetEchoDialogs(true);
  }

  // argv[0] is the program name, and ARGS follow it. argStore is a member, so the char pointers
  // handed to InitArguments point into storage that outlives this call.
  void Args(std::vector<std::string> args) {
    argStore = {"ZolmetPrint"};
    for (auto& a : args) argStore.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    win::InitArguments(static_cast<int>(argv.size()), argv.data());
  }
  // Runs the handler once with ARGS, from a clean record.
  void Dispatch(std::vector<std::string> args) {
    // Arguments are set before the record is cleared, so only dialogs from this tick are recorded.
    Args(std::move(args));
    ui::ClearRecordedDialogs();
    // Calls the timer handler directly rather than running the message loop. Only
    // TimerDrivesTheDispatch... goes through Application().Run().
    form->Timer1Timer(form->Timer1);
  }
  // Reads back the log file for the day of `now` from the temporary root. Tests that expect ""
  // expect no entry at all, not even kHeader.
  std::string Hack() const { return ReadFile(root.Host("C:\\Zolmet\\Logs\\261208.ZolmetPrint.hack.txt")); }
  // One log entry as the form writes it, stamped with the fixed clock's time of day and followed
  // by a blank line.
  static std::string Entry(const std::string& text) { return "[10:30:10] " + text + "\r\n\r\n"; }
  std::string Scrambled(const std::string& text, int minutesAgo = 0) const {
    // Encodes TEXT with the minute count of `now` less MINUTESAGO. For example, 1 gives the
    // previous minute's key and 2 a stale one.
    return uuCoding::EncodeWithMinutes(text, uuCoding::MinuteCount(now) - minutesAgo);
  }

  testing_support::TempRoot root;
  win::TDateTime now = win::EncodeDateTime({2026, 12, 8, 10, 30, 10});
  printclient::TzfMain* form = nullptr;
  std::vector<std::string> argStore;
  std::vector<PrintCall> prints;
  std::vector<std::string> shifts;
  std::vector<win::DWORD> exits;
  // A result of 1 shows no dialog (see EveryResultCodeHasItsMessage), so by default dispatches
  // stay silent.
  int printResult = 1, shiftResult = 1;
};

}  // namespace

TEST_F(TzfMainTest, DesignValuesAndFormCreate) {
  EXPECT_EQ(ui::Application().MainForm(), form);
  EXPECT_EQ(ui::Application().Title(), kTitle);
  EXPECT_EQ(form->Caption, kTitle + " v20090831a");
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 500u);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->BorderStyle, ui::TFormBorderStyle::bsDialog);
  EXPECT_EQ(form->ClientWidth(), 345);
  EXPECT_EQ(form->ClientHeight(), 112);
  EXPECT_EQ(form->Font.Name(), "細明體");
  EXPECT_EQ(form->Font.Charset(), win::CHINESEBIG5_CHARSET);
  EXPECT_EQ(form->pnHint->Caption, "單據列印處理中");
  EXPECT_EQ(form->pnHint->Align(), ui::TAlign::alClient);
  EXPECT_EQ(form->pnHint->Width(), 345);
  EXPECT_EQ(form->pnHint->Font.Name(), "標楷體");
  EXPECT_EQ(form->pnHint->BevelInner, ui::TBevelCut::bvLowered);
  EXPECT_EQ(form->pnHint->BorderWidth, 5);

  // Both cases keep the date digits after the leading 20 and append two digits for the trailing
  // letter. So "a" gives 00 (9083100) and "C" gives 02 (10123102).
  EXPECT_EQ(printclient::VersionExitCode("v20090831a"), 9083100u);
  EXPECT_EQ(printclient::VersionExitCode("V20101231C"), 10123102u);
}

TEST_F(TzfMainTest, WrongArgumentCountLogsAndShowsFileAndVersion) {
  // Both no argument and two arguments are refused the same way. Each run ends the application,
  // disables the timer and leaves the form hidden.
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"VER", "x"}}) {
    Dispatch(args);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(ui::Application().Terminated());
    auto rec = ui::RecordedDialogs();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].kind, "ShowMessage");
    EXPECT_EQ(rec[0].caption, kTitle);
    EXPECT_EQ(rec[0].text,
              "ZolmetPrint\r檔名: " + win::GetModuleFileName() + "\r版本: v20090831a");
  }
  // Both runs append to one file, so the header appears once before the two entries with their
  // counts.
  EXPECT_EQ(Hack(), kHeader + Entry("參數數量錯誤: 0") + Entry("參數數量錯誤: 2"));
  EXPECT_TRUE(prints.empty());
  EXPECT_TRUE(exits.empty());
}

// The version query needs an exact "VER": it shows nothing, leaves the form hidden and the
// application running, and does not even create the log folder.
TEST_F(TzfMainTest, VersionQueryExitsWithTheVersionAndNothingElse) {
  Dispatch({"VER"});
  EXPECT_EQ(exits, std::vector<win::DWORD>{9083100});
  EXPECT_FALSE(ui::Application().Terminated());
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(ui::RecordedDialogs().empty());
  EXPECT_FALSE(win::DirectoryExists("C:\\Zolmet\\Logs"));
}

TEST_F(TzfMainTest, UnreadableArgumentsAreLoggedAndRefused) {
  std::string stale = Scrambled(kReceipt, 2);
  std::string expected = kHeader;
  // "ver" differs from the version query only in case. The truncated and two-minute-old arguments
  // are well built but unreadable with this or the last minute's key. Each run shows the form
  // before refusing.
  for (std::string arg : {std::string("ver"), std::string("ABC"), std::string("ZZZZ"),
                          Scrambled(kReceipt).substr(0, 20), stale}) {
    Dispatch({arg});
    EXPECT_TRUE(form->Visible()) << arg;
    EXPECT_TRUE(ui::Application().Terminated());
    auto rec = ui::RecordedDialogs();
    ASSERT_EQ(rec.size(), 1u) << arg;
    EXPECT_EQ(rec[0].kind, "ShowMessage");
    EXPECT_EQ(rec[0].caption, kTitle);
    EXPECT_EQ(rec[0].text, "參數內容有誤");
    expected += Entry("參數內容有誤: " + arg);
  }
  EXPECT_EQ(Hack(), expected);
  EXPECT_TRUE(prints.empty());
  EXPECT_TRUE(exits.empty());
}

TEST_F(TzfMainTest, ReceiptRequestOfThisOrTheLastMinuteIsSplitAndPrinted) {
  std::uint32_t m = uuCoding::MinuteCount(now);
  // A premise of the fixed clock: no byte of this, the previous or the two-back minute count is
  // zero.
  for (std::uint32_t k : {m, m - 1, m - 2})
    for (int b = 0; b < 4; ++b) ASSERT_NE((k >> (8 * b)) & 0xFF, 0u);
  Dispatch({Scrambled(kReceipt)});
  Dispatch({Scrambled(kReceipt, 1)});
  // Data keeps its commas; the IP and the data may be empty.
  Dispatch({Scrambled("1.2.3.4,web,/p/,d1,d2,,d3XJ")});
  // With the IP and the data empty, all four fields still arrive, two of them as empty strings.
  Dispatch({Scrambled(",web:8080,/,XJ")});
  ASSERT_EQ(prints.size(), 4u);
  for (int i : {0, 1}) {
    EXPECT_EQ(prints[i].IP, "10.0.0.1");
    EXPECT_EQ(prints[i].WebName, "shop.example");
    EXPECT_EQ(prints[i].WebPage, "/card/");
    EXPECT_EQ(prints[i].Data, "A1,B2c");
  }
  EXPECT_EQ(prints[2].Data, "d1,d2,,d3");
  EXPECT_EQ(prints[3].IP + "|" + prints[3].WebName + "|" + prints[3].WebPage + "|" + prints[3].Data, "|web:8080|/|");
  EXPECT_TRUE(ui::RecordedDialogs().empty());
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(ui::Application().Terminated());
  // Printed requests write nothing to the log.
  EXPECT_EQ(Hack(), "");
}

// The argument is read with the minute the program started in, even when
// the minute turns before the timer fires. This request (39 bytes) keeps its
// tag and its three commas under the next minute's key, garbled.
TEST_F(TzfMainTest, ArgumentIsReadWithTheMinuteTheProgramStartedIn) {
  const std::string receipt = "10.0.0.12,shop.example,/card/,A12,BCDXJ";
  const std::string arg = Scrambled(receipt);
  // The clock moves into the next minute only after the form was created and the argument encoded.
  // The request still prints intact, so reading follows the start minute, not the tick's.
  win::SetNowForTesting(now + 40.0 / 86400.0);  // the timer fires at 10:30:50
  Dispatch({arg});
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].IP, "10.0.0.12");
  EXPECT_EQ(prints[0].WebName, "shop.example");
  EXPECT_EQ(prints[0].WebPage, "/card/");
  EXPECT_EQ(prints[0].Data, "A12,BCD");
}

// A request the control cannot make from what a page may pass (too few
// commas, a control byte, no server, a folder that is no path, a server
// no URL can name) is refused as an unreadable argument.
TEST_F(TzfMainTest, RequestsTheControlCannotMakeAreRefused) {
  std::string expected = kHeader;
  // One malformed request for each kind named above, plus shift reports (tag "IS") with escape or
  // lone high bytes. Every one is refused with the same message.
  for (const char* request : {"10.0.0.1XJ", "a,b,c 中文XJ", "10.0.0.1,shop,/p/,A\x01XJ", "1,w\r,/p/,AXJ",
                              "交班\x1B[2JIS", "\xA4IS", ",,,XJ", "1,shop,card,AXJ", "1,商店.tw,/p/,AXJ"}) {
    const std::string arg = Scrambled(request);
    Dispatch({arg});
    auto rec = ui::RecordedDialogs();
    ASSERT_EQ(rec.size(), 1u) << request;
    EXPECT_EQ(rec[0].text, "參數內容有誤");
    // The log records the raw argument passed through ForLog, not the decoded text.
    expected += Entry("參數內容有誤: " + uuCommon::ForLog(arg));
  }
  EXPECT_TRUE(prints.empty());
  EXPECT_TRUE(shifts.empty());
  EXPECT_TRUE(ui::Application().Terminated());
  EXPECT_EQ(Hack(), expected);
}

// The requests a page makes, read in the minute they were made (the
// program started 40 s into it) and in the minute after (started 1 s and
// 4.9 s into it): each is carried out with its fields as the page gave
// them, or, a shift report that the start minute's key reads as another
// one, refused and logged.
TEST_F(TzfMainTest, EveryRequestAPageMakesIsReadInItsMinuteAndTheNext) {
  const std::vector<std::vector<std::string>> receipts = {
      {"::1", "shop.example", "/card/", "A1"},
      {"fe80::1c2d:3e4f:5a6b:7c8d", "shop.example", "/card/", "A1"},
      {"192.168.001.010", "shop.example", "/card/", "A1"},
      {"shop-pc", "shop.example", "/card/", "A1"},
      {"localhost", "shop.example", "/card/", "A1"},
      {"", "[::1]:8080", "/card/", "A1"},
      {"10.0.0.1", "pos_server", "/card/", "A1"},
      {"10.0.0.1", "shop.example.com.tw.", "/card/", "A1"},
      {"10.0.0.1", "shop.example", "/My Shop/", "A1"},
      {"10.0.0.1", "shop.example", "/單據列印/", "A1"},
      {"10.0.0.1", "shop.example", "/功許\\/", "B2"},
      {"10.0.0.1", "127.0.0.1:8080", "/", "A1,B2,,c"},
      {"10.0.0.1", "shop.example", "/", "單號 #12?x=1"},
      {"", "shop.example", "/", ""},
  };
  // Shift reports with CRLF, bare LF, tabs, commas, a backslash, empty text and text that is only
  // "XJ". Each must come through unchanged.
  const std::vector<std::string> reports = {"交班單\r\n現金 15475 元\r\n卡片 1732 張\r\n合計 88331 元",
                                            "交班單\n現金\t15,475 元\n", "功許\\ 1,2,3", "", "XJ"};
  const std::uint32_t m = uuCoding::MinuteCount(now);
  // The moment minute m begins, as a date-time in days. `into` below is in milliseconds, so 40000
  // puts the start 40 s into the minute.
  const win::TDateTime turn = (m - 0.5) / 1440.0;
  int refused = 0, read = 0;
  for (int minutesAgo : {0, 1}) {
    // Encoded with this minute, the start is 40 s in. Encoded with the previous minute, the start
    // is 1 s or 4.9 s into the next one.
    for (double into : minutesAgo == 0 ? std::vector<double>{40000} : std::vector<double>{1000, 4900}) {
      form->Started = turn + into / 86400000.0;
      for (const auto& f : receipts) {
        prints.clear();
        // Receipts are never refused: each must print once, with its four fields exactly as given.
        Dispatch({Scrambled(f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "XJ", minutesAgo)});
        ASSERT_EQ(prints.size(), 1u) << f[1] << f[2] << " " << minutesAgo << " " << into;
        EXPECT_EQ(prints[0].IP + "|" + prints[0].WebName + "|" + prints[0].WebPage + "|" + prints[0].Data,
                  f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3]);
        ++read;
      }
      for (const std::string& text : reports) {
        shifts.clear();
        const std::string arg = Scrambled(text + "IS", minutesAgo);
        // The log is deleted before each report, so a refusal is compared alone against the header
        // and its one entry.
        std::remove(root.Host("C:\\Zolmet\\Logs\\261208.ZolmetPrint.hack.txt").c_str());
        Dispatch({arg});
        if (shifts.empty()) {
          // Refused only when the start minute's key reads another report.
          ASSERT_EQ(minutesAgo, 1) << text;
          // A report is refused only when reading it with the start minute's key also yields a
          // well-formed request. The log then notes the two readings.
          ASSERT_TRUE(uuCoding::IsWellFormedRequest(uuCoding::ReadWithMinute(arg, m))) << text;
          EXPECT_EQ(Hack(), kHeader + Entry("參數內容有誤(兩種讀法): " + uuCommon::ForLog(arg)));
          ++refused;
          continue;
        }
        EXPECT_EQ(shifts, std::vector<std::string>{text});
        ++read;
      }
    }
  }
  // Three start times times fourteen receipts make exactly 42 reads. Being greater proves at least
  // one shift report was also read.
  EXPECT_GT(read, 3 * static_cast<int>(receipts.size()));
  std::printf("%d read, %d refused\n", read, refused);
}

TEST_F(TzfMainTest, EveryResultCodeHasItsMessage) {
  // Codes 6 and above, and negative codes, share the unknown-status text. Code 1 alone shows no
  // dialog.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "發生不明錯誤"},         {1, ""},
      {2, "列印代碼無效或已失效"}, {3, "抱歉! 網路通訊失敗"},
      {4, "抱歉! 系統失敗"},       {5, "抱歉! 封包接收不完整"},
      {6, "抱歉! 未知狀況"},       {-1, "抱歉! 未知狀況"}};
  for (auto& [code, text] : cases) {
    printResult = code;
    Dispatch({Scrambled(kReceipt)});
    auto rec = ui::RecordedDialogs();
    if (text.empty()) {
      EXPECT_TRUE(rec.empty()) << code;
      continue;
    }
    ASSERT_EQ(rec.size(), 1u) << code;
    // Result messages use a MessageBox with the title, an information icon and only an OK button,
    // unlike the ShowMessage of refused arguments.
    EXPECT_EQ(rec[0].kind, "MessageBox");
    EXPECT_EQ(rec[0].caption, kTitle);
    EXPECT_EQ(rec[0].text, text);
    EXPECT_EQ(rec[0].icon, ui::MB_ICONINFORMATION);
    EXPECT_EQ(rec[0].buttons, std::vector<int>{ui::IDOK});
  }
  EXPECT_EQ(prints.size(), cases.size());
  // Result codes, failed ones included, add nothing to the log.
  EXPECT_EQ(Hack(), "");
}

TEST_F(TzfMainTest, ShiftReportAndUnknownTags) {
  // A shift report keeps its commas and carriage return; only the tag is stripped.
  Dispatch({Scrambled("交班 A,B\rtotal 3IS")});
  ASSERT_EQ(shifts, std::vector<std::string>{"交班 A,B\rtotal 3"});
  EXPECT_TRUE(ui::RecordedDialogs().empty());
  shiftResult = 0;
  // A failed shift report (result 0) shows the same message as print result 0.
  Dispatch({Scrambled("xIS")});
  auto rec = ui::RecordedDialogs();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].text, "發生不明錯誤");
  EXPECT_EQ(rec[0].caption, kTitle);
  EXPECT_EQ(rec[0].icon, ui::MB_ICONINFORMATION);
  EXPECT_EQ(shifts.back(), "x");

  // The reader only lets "XJ" and "IS" through; any other tag is logged.
  form->ReadArgument = [](const std::string&, printclient::uuArgument::TReading&) { return std::string("QQ1,2,3,4"); };
  Dispatch({"00"});
  EXPECT_TRUE(ui::RecordedDialogs().empty());
  EXPECT_TRUE(ui::Application().Terminated());
  EXPECT_EQ(Hack(), kHeader + Entry("不明參數: QQ1,2,3,4"));
  EXPECT_TRUE(prints.empty());
}

TEST_F(TzfMainTest, TimerDrivesTheDispatchAndExceptionsAreShownWithTheTitle) {
  // The whole road through the message loop: one tick, then the loop ends.
  Args({Scrambled(kReceipt)});
  form->ProcessPrintData = [](const std::string&, const std::string&, const std::string&,
                              const std::string&) -> int { throw std::runtime_error("boom"); };
  // Run processes one timer tick and ends. The exception thrown by printing surfaces as an
  // error-icon dialog with the title, and the timer is left disabled.
  ui::Application().Run();
  EXPECT_TRUE(ui::Application().Terminated());
  EXPECT_FALSE(form->Timer1->Enabled());
  auto rec = ui::RecordedDialogs();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].caption, kTitle);
  EXPECT_EQ(rec[0].text, "boom");
  EXPECT_EQ(rec[0].icon, ui::MB_ICONERROR);
}
