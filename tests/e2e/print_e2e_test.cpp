// The real ZolmetPrint, started as the browser control starts it, against
// the real print-data server on 127.0.0.1: the receipts it prints (the jobs
// of the printer "Zolmet", read back with poppler and zbar), its logs, its
// messages and its exit code.
#include <sys/resource.h>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

#include "tests/e2e/print_program.h"

using namespace print_e2e;

TEST_F(PrintProgram, ReceiptRequestPrintsEveryReceiptOfTheReply) {
  printdata_test::ServerProcess server(std::string(ZOLMET_SOURCE_DIR) + "/tools/printdata-server/receipts",
                                       "/Zolmet/");
  Outcome r = Start("10.1.1.1," + server.host() + ",/Zolmet/,demoXJ");
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "");
  ExpectDemoJobs();
  // The S record was shown; nothing failed.
  EXPECT_NE(r.err.find(U("列印完成")), std::string::npos) << r.err;
  EXPECT_EQ(Log("ZolmetPrint.err"), "");
  EXPECT_EQ(Log("ZolmetPrint.hack"), "");
  const std::string url = "http://" + server.host() + "/Zolmet/PrintData.aspx?d=demo";
  EXPECT_EQ(Log("ZolmetPrint.debug"),
            kHeader + "[12:00:00] [GPD] 初始成功\r\n\r\n" + "[12:00:00] [GPD] 連線成功 " + url +
                "\r\n\r\n" + "[12:00:00] [GPD] 成功取得列印資料 " + url + "\r\n\r\n" +
                "[12:00:00] [EXE][Print][L] 示範單據開始\r\n\r\n");
}

TEST_F(PrintProgram, RefusedReplyPrintsNothingAndShowsBothMessages) {
  printdata_test::ServerProcess server(std::string(ZOLMET_SOURCE_DIR) + "/tools/printdata-server/receipts",
                                       "/Zolmet/");
  Outcome r = Start("10.1.1.1," + server.host() + ",/Zolmet/,broken-barcodeXJ");
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Jobs(), 0u);
  size_t specific = r.err.find(U("抱歉! 下載的單據內容有誤(條碼), 請關閉本視窗後, 重按列印或與客服連繫"));
  size_t result = r.err.find(U("發生不明錯誤"));
  EXPECT_NE(specific, std::string::npos) << r.err;
  EXPECT_NE(result, std::string::npos) << r.err;
  EXPECT_LT(specific, result);
  EXPECT_EQ(Log("ZolmetPrint.err").rfind(kHeader + "[12:00:00] 條碼有誤: 2000001000015\r", 0), 0u);
}

TEST_F(PrintProgram, ShiftReportPrintsWithoutBarCode) {
  Outcome r = Start(std::string(31, 's') + "\r\n第二行IS");
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Jobs(), 1u);
  // 8.879 + 3 x 4.255 + 12.7 mm
  EXPECT_EQ(PageLine(1).substr(0, 8), "820,343,") << Record(1);
  std::string text = PdfText(1);
  EXPECT_NE(text.find(std::string(30, 's') + "\ns\n" + U("第二行")), std::string::npos) << text;
  EXPECT_EQ(BarCode(1), "");
  EXPECT_EQ(Log("ZolmetPrint.err"), "");
}

// Server texts reach the terminal with their control bytes shown, not
// obeyed; the log keeps the bytes.
TEST_F(PrintProgram, ControlBytesFromTheServerAreShownAsText) {
  const std::string folder = root_.path() + "/replies";
  fs::create_directories(folder);
  testing_support::WriteFile(folder + "/esc.raw", "S\x1b[2Jcleared\rL\x1b[31mred\rEND");
  printdata_test::ServerProcess server(folder, "/Zolmet/");
  Outcome r = Start("10.1.1.1," + server.host() + ",/Zolmet/,escXJ");
  EXPECT_EQ(r.code, 0u);
  EXPECT_NE(r.err.find("^[[2Jcleared"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(Log("ZolmetPrint.debug").find("[EXE][Print][L] \x1b[31mred\r\n"), std::string::npos);

  // A request holding control bytes is no request the control makes: it
  // is refused as unreadable, and nothing of it reaches the terminal.
  r = Start("shift\x1b[2J\x7fIS");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(U("參數內容有誤")), std::string::npos) << r.err;
  EXPECT_EQ(Jobs(), 0u);
  EXPECT_EQ(Log("ZolmetPrint.err"), "");
}

TEST_F(PrintProgram, ReceiptThatCannotBeWrittenFailsThePrintInsteadOfKillingTheProgram) {
  // The printer's output folder cannot be made: a file is in its place.
  testing_support::WriteFile(root_.Host("C:\\Zolmet\\Printed\\Zolmet"), "x");
  Outcome r = Start("shiftIS", true);
  EXPECT_EQ(r.code, 0u);
  EXPECT_NE(r.err.find(root_.path() + "/C/Zolmet/Printed/Zolmet"), std::string::npos) << r.err;
  EXPECT_EQ(Log("ZolmetPrint.err"), kHeader + "[12:00:00] [交班單]列印失敗\r\n\r\n");
  EXPECT_NE(r.err.find(U("發生不明錯誤")), std::string::npos) << r.err;

  // A receipt request: the cause, then the failed print logged with its
  // text and told, then the result; the second receipt is not tried.
  printdata_test::ServerProcess server(std::string(ZOLMET_SOURCE_DIR) + "/tools/printdata-server/receipts",
                                       "/Zolmet/");
  r = Start("10.1.1.1," + server.host() + ",/Zolmet/,demoXJ");
  EXPECT_EQ(r.code, 0u);
  size_t cause = r.err.find("Not a directory");
  size_t failed = r.err.find(U("抱歉! 列印失敗"));
  size_t result = r.err.find(U("抱歉! 系統失敗"));
  EXPECT_NE(cause, std::string::npos) << r.err;
  EXPECT_NE(result, std::string::npos) << r.err;
  EXPECT_LT(cause, failed);
  EXPECT_LT(failed, result);
  std::string log = Log("ZolmetPrint.err");
  EXPECT_NE(log.find("] 列印失敗\r" "Orvane "), std::string::npos) << U(log);
  EXPECT_EQ(log.find("交易序號"), std::string::npos) << U(log);
  EXPECT_EQ(Jobs(), 0u);
}

// On a terminal nothing is asked while the receipts print.
TEST_F(PrintProgram, OnATerminalTheReceiptsPrintWithoutAQuestion) {
  printdata_test::ServerProcess server(std::string(ZOLMET_SOURCE_DIR) + "/tools/printdata-server/receipts",
                                       "/Zolmet/");
  Outcome r = StartOnTerminal("10.1.1.1," + server.host() + ",/Zolmet/,demoXJ", {});
  EXPECT_EQ(r.code, 0u) << r.out;
  ExpectDemoJobs();
  EXPECT_EQ(Log("ZolmetPrint.err"), "");
}

// No printer at all: the user prints anyway on the notice; the print
// fails with the library's text, then the failure is logged and told.
TEST_F(PrintProgram, WithNoPrinterTheFailureIsShownLoggedAndTheProgramEnds) {
  ASSERT_TRUE(spool::RemovePrinter("Zolmet"));
  spool::WriteProfileString("windows", "device", "");
  printdata_test::ServerProcess server(std::string(ZOLMET_SOURCE_DIR) + "/tools/printdata-server/receipts",
                                       "/Zolmet/");
  Outcome r = StartOnTerminal("10.1.1.1," + server.host() + ",/Zolmet/,demoXJ", {"繼續列印", "OK"});
  EXPECT_EQ(r.code, 0u) << r.out;
  size_t notice = r.out.find(U("將使用預設印表機列印 ?"));
  size_t cause = r.out.find("Screen printer does not support printing.");
  size_t failed = r.out.find(U("抱歉! 列印失敗"));
  size_t result = r.out.find(U("抱歉! 系統失敗"));
  EXPECT_NE(notice, std::string::npos) << r.out;
  EXPECT_NE(result, std::string::npos) << r.out;
  EXPECT_LT(notice, cause);
  EXPECT_LT(cause, failed);
  EXPECT_LT(failed, result);
  EXPECT_EQ(r.out.find("Screen printer does not support printing.", cause + 1), std::string::npos) << r.out;
  EXPECT_EQ(Log("ZolmetPrint.err").rfind(kHeader + "[12:00:00] 列印失敗\r" + "Orvane ", 0), 0u)
      << Log("ZolmetPrint.err");
  EXPECT_FALSE(fs::exists(root_.Host("C:\\Zolmet\\Printed")));
}

TEST_F(PrintProgram, EndlessReplyIsAReadFailureWithBoundedMemory) {
  std::string folder = root_.path() + "/replies";
  fs::create_directories(folder);
  testing_support::WriteFile(folder + "/endless.txt", "log never\nreceipt -\nnever\n.\nfault endless\n");
  testing_support::WriteFile(folder + "/short.txt", "log short\n");
  printdata_test::ServerProcess server(folder, "/Zolmet/");
  // The program's peak on a short reply first (the programs are the only
  // children waited for, and the peak is theirs), then on the endless one.
  Start("10.1.1.1," + server.host() + ",/Zolmet/,shortXJ");
  rusage base{};
  getrusage(RUSAGE_CHILDREN, &base);
  fs::remove_all(root_.Host("C:\\Zolmet\\Logs"));
  Outcome r = Start("10.1.1.1," + server.host() + ",/Zolmet/,endlessXJ");
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(U("抱歉! 網路通訊失敗")), std::string::npos) << r.err;
  EXPECT_EQ(Log("ZolmetPrint.err"), kHeader + "[12:00:00] [GPD] 讀取失敗: 資料超過 16777216 bytes\r\n\r\n" +
                                        "[12:00:00] 讀取失敗\r\n\r\n");
  EXPECT_EQ(Log("ZolmetPrint.debug").find("never"), std::string::npos);
  // The 16 MiB kept and its growing copies (held a while by the sanitizer's
  // quarantine) above the short run; a reader without a limit takes gigabytes.
  EXPECT_LT(u.ru_maxrss - base.ru_maxrss, 96 * 1024) << "KiB";
  std::printf("peak resident size of ZolmetPrint: %ld KiB on a short reply, %ld KiB on an endless one\n",
              base.ru_maxrss, u.ru_maxrss);
}

// A receipt longer than the printer's longest paper (3200 mm, 744 lines
// under a bar code, 749 without) goes on over as many pages as it needs:
// the PDF's text holds every line once and in order, and the job is done.
class LongReceipt : public PrintProgram, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(LongReceipt, PrintsEveryLineOnceInOrder) {
  const auto [lines, barcode] = GetParam();
  const std::string folder = root_.path() + "/replies";
  fs::create_directories(folder);
  std::string receipt = std::string("receipt ") + (barcode ? "2000001000014" : "-") + "\n";
  char line[16];
  for (int i = 1; i <= lines; ++i) {
    std::snprintf(line, sizeof line, "N%05d\n", i);
    receipt += line;
  }
  testing_support::WriteFile(folder + "/long.txt", "key 1\n" + receipt + ".\n");
  printdata_test::ServerProcess server(folder, "/Zolmet/");
  Outcome r = Start("10.1.1.1," + server.host() + ",/Zolmet/,longXJ");
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Jobs(), 1u);
  EXPECT_NE(Record(1).find("Status=done\r"), std::string::npos) << Record(1);
  EXPECT_EQ(Log("ZolmetPrint.err"), "");
  const std::string text = PdfText(1);
  std::vector<int> seen;
  for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + 1))
    if (at + 6 <= text.size() && std::all_of(text.begin() + at + 1, text.begin() + at + 6, ::isdigit))
      seen.push_back(std::stoi(text.substr(at + 1, 5)));
  std::vector<int> all(static_cast<size_t>(lines));
  std::iota(all.begin(), all.end(), 1);
  EXPECT_TRUE(seen == all) << seen.size() << " lines of " << lines << ", the last "
                           << (seen.empty() ? 0 : seen.back()) << "\n" << Record(1);
  // The first line under the bar code, or right under the title.
  EXPECT_NEAR(WordTopMM(1, "N00001"), barcode ? 31.2 : 11.9, 0.6);

  // Every page but the last runs to the longest paper; the last is as tall
  // as its text (within a line), in the job record, the PDF and the PNG.
  const std::string record = Record(1);
  const std::regex pageLine("Page[0-9]+=([0-9]+),([0-9]+),([0-9]+),([0-9]+)\r");
  std::vector<std::vector<int>> pages;  // tenths of a mm and pixels, wide and high
  for (auto it = std::sregex_iterator(record.begin(), record.end(), pageLine); it != std::sregex_iterator(); ++it)
    pages.push_back(std::vector<int>{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
  ASSERT_GE(pages.size(), 1u) << record;
  if (pages.size() == 1) return;  // one page, as high as its content
  for (size_t p = 0; p + 1 < pages.size(); ++p) EXPECT_EQ(pages[p][1], 32000) << "page " << p + 1;
  const std::string pdfinfo = Shell("pdfinfo -f 1 -l 999 '" + Job(1, ".pdf") + "' 2>/dev/null");
  std::vector<double> pdfHeights;  // mm
  const std::regex pageSize("Page +[0-9]+ size: +[0-9.]+ x ([0-9.]+) pts");
  for (auto it = std::sregex_iterator(pdfinfo.begin(), pdfinfo.end(), pageSize); it != std::sregex_iterator(); ++it)
    pdfHeights.push_back(std::stod((*it)[1]) * 25.4 / 72);
  ASSERT_EQ(pdfHeights.size(), pages.size()) << pdfinfo;
  // The last line's bottom on the last page, from the PDF's own words.
  const int last = static_cast<int>(pages.size());
  const std::string bbox =
      Shell("pdftotext -f " + std::to_string(last) + " -l " + std::to_string(last) + " -bbox '" + Job(1, ".pdf") + "' - 2>/dev/null");
  double textBottom = 0;
  const std::regex yMax("yMax=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), yMax); it != std::sregex_iterator(); ++it)
    textBottom = std::max(textBottom, std::stod((*it)[1]) * 25.4 / 72);
  const double lastMM = pages.back()[1] / 10.0;
  std::printf("%d lines: %zu pages, the last %.1f mm (its text ends at %.1f mm)\n", lines, pages.size(), lastMM,
              textBottom);
  EXPECT_NEAR(lastMM, textBottom, 4.255) << record;
  EXPECT_NEAR(pdfHeights.back(), lastMM, 0.2);
  for (size_t p = 0; p + 1 < pdfHeights.size(); ++p) EXPECT_NEAR(pdfHeights[p], 3200.0, 0.2);
  // The PNG of the last page is as high as the record says, 203 dpi.
  char png[32];
  std::snprintf(png, sizeof png, "-p%d.png", last);
  const std::string head = ReadFile(Job(1, png)).substr(0, 24);
  ASSERT_EQ(head.size(), 24u);
  auto be32 = [&head](size_t at) {
    return (static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
           (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
  };
  EXPECT_EQ(be32(20), pages.back()[3]);
  EXPECT_NEAR(be32(20), lastMM / 25.4 * 203, 2);
}

INSTANTIATE_TEST_SUITE_P(LinesAndBarCode, LongReceipt,
                         ::testing::Combine(::testing::Values(700, 745, 763, 800, 1490, 2000), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "WithBarCode" : "WithoutBarCode");
                         });
