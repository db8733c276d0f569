/*
 * Tests the invoice routine, which decodes hex text and writes the bytes to COM1, here a
 * pseudo-terminal that stands for that port. Each test makes a fresh temporary system root with a
 * placeholder mode command. Quick gives short timing so that pauses and deadlines stay small. The
 * cases cover exact bytes, empty and odd-length data, data that is not hex, a port that cannot be
 * opened, a missing mode command, a stalled reader, a slow reader, and timing read from the
 * environment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "control/uuInvoice.h"
#include "platform/serial/serial.h"
#include "support.h"
#include "tests/support/testroot.h"

namespace {

class InvoiceTest : public ::testing::Test {
 protected:
  // Invoice needs this mode.com in the system folder to set the port up; MissingModeCommand
  // deletes it to show the error that follows.
  void SetUp() override { testing_support::WriteFile(root.Host("C:\\Windows\\System32\\mode.com"), "mode"); }
  // The pause is cut to 20 ms. The deadline stays at 2000 ms unless a test passes its own: 1500 ms
  // for the stalled reader, 20000 ms for the slow one.
  static control::uuInvoice::TInvoiceTiming Quick(unsigned deadlineMs = 2000) {
    control::uuInvoice::TInvoiceTiming t;
    t.deadlineMs = deadlineMs;
    t.pauseMs = 20;
    return t;
  }
  testing_support::TempRoot root;
};

}  // namespace

TEST_F(InvoiceTest, SendsExactlyTheBytesGiven) {
  control_test::Pty pty;
  EXPECT_EQ(control::uuInvoice::Invoice("1B40414243", Quick()), "OK");
  EXPECT_EQ(pty.Read(), "\x1B\x40\x41\x42\x43");
  // Line feeds and high bytes go out raw; lower-case hex is read too.
  EXPECT_EQ(control::uuInvoice::Invoice("0a0D00ffA4A4", Quick()), "OK");
  EXPECT_EQ(pty.Read(), std::string("\x0A\x0D\x00\xFF\xA4\xA4", 6));
}

TEST_F(InvoiceTest, EmptyAndOddLengthData) {
  control_test::Pty pty;
  EXPECT_EQ(control::uuInvoice::Invoice("", Quick()), "OK");
  EXPECT_EQ(pty.Read(), "");
  // Seven digits give the pairs 41, 42 and 43, which are "ABC"; the eighth digit is missing, so
  // the trailing 4 is dropped.
  EXPECT_EQ(control::uuInvoice::Invoice("4142434", Quick()), "OK");  // the last odd digit is ignored
  EXPECT_EQ(pty.Read(), "ABC");
}

TEST_F(InvoiceTest, DataThatIsNotHexSendsNothing) {
  control_test::Pty pty;
  // Decoding goes pair by pair, and the message quotes the first bad pair: "41424G" splits into
  // 41, 42 and 4G, so '4G' is named; "41 2" fails on ' 2'.
  EXPECT_EQ(control::uuInvoice::Invoice("41424G", Quick()), "解碼失敗: '4G' is not a valid hex value");
  EXPECT_EQ(control::uuInvoice::Invoice("41 2", Quick()), "解碼失敗: ' 2' is not a valid hex value");
  EXPECT_EQ(pty.Read(), "");
  std::string bytes, message;
  // HexToBytes reports failure by returning false, while a lone digit succeeds with no bytes.
  EXPECT_FALSE(control::uuInvoice::HexToBytes("\xA4\xA4", bytes, message));  // a Big5 character
  EXPECT_TRUE(control::uuInvoice::HexToBytes("7", bytes, message));
  EXPECT_EQ(bytes, "");
}

TEST_F(InvoiceTest, PortThatCannotBeOpenedRaises) {
  control_test::Pty pty;
  serial::SetPortMapEntry("COM1", root.path() + "/no/such/tty");
  try {
    control::uuInvoice::Invoice("41", Quick());
    FAIL() << "no exception";
  } catch (const control::uuInvoice::EInvoicePortError& e) {
    EXPECT_STREQ(e.what(), "開檔失敗: 2");
  }
  // Data that is not hex is answered before the port is tried.
  EXPECT_EQ(control::uuInvoice::Invoice("ZZ", Quick()), "解碼失敗: 'ZZ' is not a valid hex value");
}

TEST_F(InvoiceTest, MissingModeCommand) {
  control_test::Pty pty;
  unlink(root.Host("C:\\Windows\\System32\\mode.com").c_str());
  EXPECT_EQ(control::uuInvoice::Invoice("41", Quick()), "COM Port 初始化失敗: 參數設定失敗(2)");
  EXPECT_EQ(pty.Read(), "");
}

TEST_F(InvoiceTest, StalledReaderEndsAtTheDeadline) {
  control_test::Pty pty;
  // 1 << 20 bytes means a hex string of two mebibytes of "55".
  constexpr size_t kBytes = 1 << 20;  // far more than the line holds
  std::string hex;
  for (size_t i = 0; i < kBytes; ++i) hex += "55";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(control::uuInvoice::Invoice(hex, Quick(1500)), "列印逾時");
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The call must not give up before its deadline.
  EXPECT_GE(s, 1.5);
  EXPECT_LT(s, 15.0);  // a hang, not a slow machine
  // It gave up with bytes left: what reached the line is a part of them.
  const std::string got = pty.Read();
  EXPECT_LT(got.size(), kBytes);
  // Every byte that arrived is 0x55, so what was written reached the line unchanged.
  EXPECT_EQ(got, std::string(got.size(), '\x55'));
}

TEST_F(InvoiceTest, SlowReaderIsWrittenInPieces) {
  control_test::Pty pty;
  constexpr size_t kBytes = 300000;
  std::string hex, expected;
  for (size_t i = 0; i < kBytes; ++i) {
    static const char d[] = "0123456789ABCDEF";
    // The byte values, i * 7 taken modulo 256, keep changing, so a lost, doubled or reordered
    // piece shows in the comparison.
    unsigned char b = static_cast<unsigned char>(i * 7);
    hex += d[b >> 4];
    hex += d[b & 15];
    expected += static_cast<char>(b);
  }
  // The reader stops once every byte has arrived, or after Invoice has returned and a 100 ms poll
  // finds nothing more.
  std::atomic<bool> done{false};
  std::string got;
  std::thread reader([&] {
    char buf[8192];
    while (got.size() < kBytes) {
      // The 5 ms sleep before each read keeps the reader slower than the writer, so the line fills
      // and Invoice has to write in pieces.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pollfd p{pty.Master(), POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        if (done) break;
        continue;
      }
      ssize_t n = read(pty.Master(), buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(control::uuInvoice::Invoice(hex, Quick(20000)), "OK");
  done = true;
  reader.join();
  EXPECT_EQ(got, expected);
}

// When the variables are unset, the defaults are 30000 ms and 500 ms. A value that is not a number
// keeps its default, and a value above the default is brought back to it.
TEST(InvoiceTiming, DefaultsAndShortening) {
  unsetenv("ZOLMET_INVOICE_DEADLINE_MS");
  unsetenv("ZOLMET_INVOICE_PAUSE_MS");
  auto t = control::uuInvoice::TInvoiceTiming::FromEnvironment();
  EXPECT_EQ(t.deadlineMs, 30000u);
  EXPECT_EQ(t.pauseMs, 500u);
  setenv("ZOLMET_INVOICE_DEADLINE_MS", "1200", 1);
  setenv("ZOLMET_INVOICE_PAUSE_MS", "junk", 1);
  t = control::uuInvoice::TInvoiceTiming::FromEnvironment();
  EXPECT_EQ(t.deadlineMs, 1200u);
  EXPECT_EQ(t.pauseMs, 500u);
  // Never longer: the browser waits no more than the fixed limits.
  setenv("ZOLMET_INVOICE_DEADLINE_MS", "600000", 1);
  setenv("ZOLMET_INVOICE_PAUSE_MS", "5000", 1);
  t = control::uuInvoice::TInvoiceTiming::FromEnvironment();
  EXPECT_EQ(t.deadlineMs, 30000u);
  EXPECT_EQ(t.pauseMs, 500u);
  // Both variables are cleared again so that later tests see the defaults.
  unsetenv("ZOLMET_INVOICE_DEADLINE_MS");
  unsetenv("ZOLMET_INVOICE_PAUSE_MS");
}
