// The bar-code component's settings: what each type brings, what is
// refused (with a message, but not while loading), the data rules of all
// eleven types and the update lock.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/ui/dialogs.h"
#include "report/components/ppBarCod.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppReport.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppBarCodeEnc.h"
#include "tests/report/output/ppPrintr_fixture.h"

namespace {

// Builds on the printer fixture. Each test gets a fresh bar code with no owner and an empty dialog
// record.
class BarCodes : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    ui::ClearRecordedDialogs();
    bar.reset(new TppBarCode(nullptr));
  }
  void TearDown() override {
    // The bar code is released before the base fixture tears down its printers.
    bar.reset();
    Printers::TearDown();
  }
  // The texts of the message boxes shown since the last call.
  std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const auto& d : ui::RecordedDialogs()) texts.push_back(d.text);
    // Clearing here lets each call report only what was shown since the previous call. Calling it
    // and discarding the result drains old messages.
    ui::ClearRecordedDialogs();
    return texts;
  }
  cls::Owned<TppBarCode> bar;
};

}  // namespace

TEST_F(BarCodes, NewBarCodeIsCode39WithItsDefaults) {
  EXPECT_EQ(bar->BarCodeType(), bcCode39);
  EXPECT_EQ(bar->Data(), "Barcode");
  // 254 is 0.01 inch in thousandths of a millimetre (0.01 × 25400).
  EXPECT_EQ(bar->mmBarWidth(), 254);
  EXPECT_FLOAT_EQ(bar->WideBarRatio(), 3.0f);
  // The ratio in the same units: 3.0 × 25400 = 76200.
  EXPECT_EQ(bar->mmWideBarRatio(), 76200);
  EXPECT_TRUE(bar->CalcCheckDigit());
  EXPECT_TRUE(bar->PrintHumanReadable());
  EXPECT_TRUE(bar->AutoSize());
  EXPECT_EQ(bar->Font()->Name(), "Courier New");
  // Construction does not size the component.
  EXPECT_EQ(bar->mmWidth(), ConvertToMMThousandths(1.53f, utInches));
}

TEST_F(BarCodes, EanThirteenBringsItsSampleBarWidthAndFontFit) {
  bar->SetAutoSizeFont(true);
  bar->SetBarCodeType(bcEAN_13);
  EXPECT_EQ(bar->Data(), "0012345678905");
  EXPECT_EQ(bar->mmBarWidth(), ConvertToMMThousandths(0.013f, utInches));
  EXPECT_TRUE(bar->AutoSizeFont());
  EXPECT_TRUE(bar->CodeOK());
  // With the check digit calculated, twelve digits are as OK as thirteen.
  bar->SetData("123456789012");
  EXPECT_TRUE(bar->CodeOK());
  EXPECT_TRUE(Shown().empty());
  bar->SetCalcCheckDigit(false);
  // Twelve digits without a calculated check digit are short for EAN-13. The component says so at
  // once, with the message ValidateData gives that case in EveryTypeChecksItsData.
  EXPECT_FALSE(bar->CodeOK());
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(432)});
  // Font fit cannot be turned off for UPC/EAN.
  bar->SetAutoSizeFont(false);
  EXPECT_TRUE(bar->AutoSizeFont());
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(426)});
}

TEST_F(BarCodes, AutoEncodeOnlyForCode128) {
  // Refused silently for Code 39, the default type.
  bar->SetAutoEncode(true);
  EXPECT_FALSE(bar->AutoEncode());
  EXPECT_TRUE(Shown().empty());
  bar->SetBarCodeType(bcCode128);
  // Switching to Code 128 turns AutoEncode on and replaces the sample with 11 encoded bytes,
  // checked by length and two byte values.
  EXPECT_TRUE(bar->AutoEncode());
  EXPECT_EQ(bar->Data().size(), 11u);
  EXPECT_EQ(static_cast<unsigned char>(bar->Data()[0]), 210);
  EXPECT_EQ(static_cast<unsigned char>(bar->Data()[5]), 205);
}

TEST_F(BarCodes, BarWidthLimitsAreFourThousandthsAndOneTenthOfAnInch) {
  ASSERT_EQ(bar->Units(), utInches);
  bar->SetAutoSize(false);
  // The lower limit itself is accepted without a message.
  bar->SetBarWidth(0.004f);
  EXPECT_EQ(bar->mmBarWidth(), ConvertToMMThousandths(0.004f, utInches));
  EXPECT_TRUE(Shown().empty());
  // Just under the limit, the width is held at 0.004 inch with message 427, whose argument is the
  // limit written in the current units.
  bar->SetBarWidth(0.0039f);
  EXPECT_EQ(bar->mmBarWidth(), ConvertToMMThousandths(0.004f, utInches));
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], FormatLanguageString(427, {"0.004"}));
  bar->SetBarWidth(0.1f);
  EXPECT_EQ(bar->mmBarWidth(), 2540);
  // Above 0.1 inch (2540), the width is held at 2540 with message 428.
  bar->SetBarWidth(0.11f);
  EXPECT_EQ(bar->mmBarWidth(), 2540);
  EXPECT_EQ(Shown(), std::vector<std::string>{FormatLanguageString(428, {"0.1"})});
  // The limits hold in other units too.
  bar->SetUnits(utMillimeters);
  // 0.099 mm is below the 0.004 inch floor (0.1016 mm), so the change is refused with one message.
  bar->SetBarWidth(0.0990f);
  EXPECT_EQ(bar->mmBarWidth(), 2540);
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(BarCodes, AddOnsAndBearerBarsBelongToTheirTypes) {
  // Code 39 takes no add-on.
  bar->SetAddOnCode("12");
  EXPECT_EQ(bar->AddOnCode(), "");
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(423)});
  bar->SetBarCodeType(bcUPC_A);
  bar->SetAddOnCode("12");
  EXPECT_EQ(bar->AddOnCode(), "12");
  // Three digits are neither two nor five, so this change is refused, giving the single 424
  // checked below, and "12" stays.
  bar->SetAddOnCode("123");
  EXPECT_EQ(bar->AddOnCode(), "12");
  bar->SetAddOnCode("12345");
  EXPECT_EQ(bar->AddOnCode(), "12345");
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(424)});
  // UPC-A refuses bearer bars with 429; Interleaved 2 of 5 takes them silently.
  bar->SetBearerBars(true);
  EXPECT_FALSE(bar->BearerBars());
  bar->SetBarCodeType(bcInt2of5);
  bar->SetBearerBars(true);
  EXPECT_TRUE(bar->BearerBars());
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(429)});
  // POSTNET always sizes itself.
  bar->SetBarCodeType(bcPostnet);
  EXPECT_TRUE(bar->AutoSize());
  EXPECT_FALSE(bar->PrintHumanReadable());
  // POSTNET turns human-readable text off and refuses to stop sizing itself, with 425.
  bar->SetAutoSize(false);
  EXPECT_TRUE(bar->AutoSize());
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(425)});
}

TEST_F(BarCodes, RefusalsAreSilentWhileLoading) {
  // While loading, each refusal is silent and values are taken as given, even a bar width below
  // the 0.004 inch floor.
  bar->BeginLoading();
  bar->SetBearerBars(true);
  bar->SetBarWidth(0.001f);  // stored as it is
  bar->SetData("not digits");
  bar->FinishLoading();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(bar->mmBarWidth(), ConvertToMMThousandths(0.001f, utInches));
}

TEST_F(BarCodes, EveryTypeChecksItsData) {
  struct Case {
    TppBarCodeType type;
    bool calc;
    const char* data;
    // A positive number is the library string expected. -1 is the MSI case, which shows the
    // English text below.
    int message;  // 0: valid; -1: invalid without a library message
  };
  const Case cases[] = {
      {bcUPC_A, true, "01234567890", 0},      {bcUPC_A, false, "01234567890", 439},
      {bcUPC_A, true, "0123456789", 438},     {bcUPC_A, true, "0123456789A", 440},
      {bcUPC_E, true, "012345", 0},           {bcUPC_E, false, "012345", 649},
      {bcUPC_E, true, "01234", 648},          {bcUPC_E, false, "01234X5", 650},
      {bcEAN_13, false, "2000001000014", 0},  {bcEAN_13, true, "20000010000", 431},
      {bcEAN_13, false, "200000100001", 432}, {bcEAN_13, true, "20000010000A4", 433},
      {bcEAN_8, true, "2012345", 0},          {bcEAN_8, false, "2012345", 646},
      {bcEAN_8, true, "201234", 645},         {bcEAN_8, true, "2012345X", 647},
      {bcInt2of5, true, "12345", 0},          {bcInt2of5, false, "12345", 435},
      {bcInt2of5, false, "1234", 0},          {bcInt2of5, true, "12a4", 434},
      {bcCode128, true, "any \x01 bytes", 0}, {bcCode39, true, "*CODE-39 $%*", 0},
      {bcCode39, true, "AB*C", 430},          {bcCode39, true, "AB#", 430},
      {bcPostnet, true, "12345-6789", 0},     {bcPostnet, true, "1234 5", 436},
      {bcFIM, true, "c", 0},                  {bcFIM, true, "D", 651},
      {bcFIM, true, "AB", 651},               {bcCodabar, true, "A0123:$B", 0},
      {bcCodabar, true, "A01E3B", 652},       {bcCodabar, true, "0123B", 653},
      {bcMSI, true, "0139725", 0},            {bcMSI, true, "01397X5", -1},
  };
  for (const Case& c : cases) {
    bar->SetBarCodeType(c.type);
    bar->SetCalcCheckDigit(c.calc);
    // Drains the messages caused by switching type and check-digit mode, so only ValidateData's
    // own messages are compared.
    Shown();
    SCOPED_TRACE(std::string(cls::EnumName(c.type)) + " " + c.data);
    EXPECT_EQ(bar->ValidateData(c.data), c.message == 0);
    std::vector<std::string> expected;
    if (c.message > 0) expected.push_back(ppLoadStr(c.message));
    if (c.message == -1) expected.push_back("MSI Barcodes must be numeric");
    EXPECT_EQ(Shown(), expected);
  }
  bar->SetBarCodeType(bcCodabar);
  // Codabar with a start/stop character inside the data shows two library strings joined by a
  // space.
  EXPECT_FALSE(bar->ValidateData("A01B23B"));
  EXPECT_EQ(Shown(), std::vector<std::string>{ppLoadStr(654) + " " + ppLoadStr(655)});
  // Empty data is invalid for Codabar but shows no message.
  EXPECT_FALSE(bar->ValidateData(""));
  EXPECT_TRUE(Shown().empty());
}

// At design time CodeOK tells what printing will do: Code 128 data the
// encoder refuses is not OK, and its message is the one printing would give.
TEST_F(BarCodes, Code128DataIsOkExactlyWhenItPrints) {
  using namespace ppBarCode;
  bar->SetBarCodeType(bcCode128);
  const std::string startB(1, static_cast<char>(kStartB)), startC(1, static_cast<char>(kStartC)),
      codeB(1, static_cast<char>(kCodeB)), codeC(1, static_cast<char>(kCodeC)), shift(1, static_cast<char>(kShift));
  // First, data that auto-encoding turns into valid Code 128. Then raw data the encoder refuses:
  // no start code, start C with odd or non-digit content, repeated or misplaced code/shift
  // characters, bytes outside a set, and a lone start.
  const std::pair<bool, std::string> cases[] = {
      {true, "any \x01 bytes"}, {true, "12345678"},        {true, "\xA6\xAC"},           {true, "a\x7F"},
      {false, startB + "abc"},  {false, "abc"},             {false, startC + "123"},       {false, startC + "1234"},
      {false, startC + "12" + codeB + " abcd"},            {false, startB + "a" + startC}, {false, startC + "1a"},
      {false, startB + codeB + "a"}, {false, startB + shift + shift + "a"}, {false, startC + codeC + "12"},
      {false, startB + "\x01"},   {false, startB + "\x80"},    {false, startC}};
  int ok = 0, refused = 0;
  for (const auto& [autoEncode, data] : cases) {
    SCOPED_TRACE((autoEncode ? "auto " : "") + data);
    bar->SetAutoEncode(autoEncode);
    // Clearing first makes each SetData a change, so its message is shown even when the data
    // repeats.
    bar->SetData("");
    Shown();
    bar->SetData(data);
    TppBarCodeData printed;
    printed.BarCodeType = bcCode128;
    printed.Data = data;
    printed.AutoEncode = autoEncode;
    printed.BarWidth = bar->mmBarWidth();
    printed.WideBarRatio = bar->WideBarRatio();
    std::string pattern;
    int message = 0;
    // Encodes at 203 dpi, the resolution the component judges against when no report printer is
    // set. An empty pattern means printing refuses the data, and `message` is the string printing
    // would show.
    EncodeBarCode(printed, 203, pattern, message);
    EXPECT_EQ(bar->CodeOK(), !pattern.empty());
    std::vector<std::string> expected;
    if (message > 0) expected.push_back(FormatLanguageString(message, {cls::TVarRec(printed.MessageArg)}));
    EXPECT_EQ(Shown(), expected);
    ++(pattern.empty() ? refused : ok);
  }
  // Both bounds prove each side of the comparison was exercised.
  EXPECT_GE(ok, 4);
  EXPECT_GE(refused, 8);
  // Turning AutoEncode off judges the data again, silently.
  bar->SetAutoEncode(true);
  bar->SetData("plain");
  EXPECT_TRUE(bar->CodeOK());
  bar->SetAutoEncode(false);
  // "plain" has no start code, so raw it is refused. Re-judging on the mode change shows no
  // message.
  EXPECT_FALSE(bar->CodeOK());
  EXPECT_TRUE(Shown().empty());
}

// CodeOK says what prints: over every type, data near its sample and far
// from it and any add-on code, the component's CodeOK is True exactly when
// the draw command it makes has bars for its printer, and an add-on is
// printed exactly when it is two or five digits on a UPC/EAN type.
TEST_F(BarCodes, CodeOkSaysWhatPrints) {
  Install(Office("Office"), true);
  // A fixed seed makes the 500 rounds repeat exactly.
  std::mt19937 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string kChars = "0123456789ABCDabcd*-$:+ ";
  const char* const kAddOns[] = {"", "12", "1A", "12345", "1234X", "ab", "  ", "99999", "0 "};
  int printed = 0, refused = 0, addOns = 0;
  for (int round = 0; round < 500; ++round) {
    // pick(11) covers the eleven types, taken as the enum's first eleven values.
    const auto type = static_cast<TppBarCodeType>(pick(11));
    bar->SetBarCodeType(type);
    bar->SetCalcCheckDigit(pick(2));
    std::string data = bar->Data();
    switch (pick(5)) {
      // The five mutations: change one character, drop or append one, replace with 1 to 14 random
      // characters, replace with 1 to 3 spaces or a 300 to 999 character digit run, or keep the
      // sample.
      case 0: data[static_cast<size_t>(pick(static_cast<int>(data.size())))] = kChars[pick(24)]; break;
      case 1: data = pick(2) ? data.substr(0, data.size() - 1) : data + kChars[pick(10)]; break;
      case 2:
        data.clear();
        for (int n = 1 + pick(14); n > 0; --n) data += kChars[pick(24)];
        break;
      case 3: data = pick(2) ? std::string(1 + pick(3), ' ') : std::string(300 + pick(700), kChars[pick(10)]); break;
      default: break;
    }
    bar->SetData(data);
    // Relies on the UPC/EAN types coming first in the enum, up to bcEAN_8. Only they are given
    // add-ons.
    const bool upcEan = type <= bcEAN_8;
    const std::string addOn = upcEan ? kAddOns[pick(9)] : "";
    bar->SetAddOnCode(addOn);
    // Refusal messages from SetData and SetAddOnCode are discarded; this test compares only
    // outcomes.
    Shown();
    SCOPED_TRACE(std::string(cls::EnumName(type)) + " '" + data + "' + '" + addOn + "'");
    cls::Owned<TppDrawBarCode> command(new TppDrawBarCode(nullptr));
    bar->PropertiesToDrawCommand(command.get());
    // The component's CodeOK must match the command's own CodeOK together with a non-empty bar
    // pattern.
    const bool bars = command->CodeOK() && !command->BarPattern().empty();
    EXPECT_EQ(bar->CodeOK(), bars);
    // An add-on prints only with bars and only as two or five digits. "1A", "ab", "  " and "0 "
    // never print.
    const bool digits = (addOn.size() == 2 || addOn.size() == 5) && ppBarCode::AllDigits(addOn);
    EXPECT_EQ(!command->AddOnPattern().empty(), bars && digits);
    ++(bars ? printed : refused);
    addOns += !command->AddOnPattern().empty();
  }
  EXPECT_GE(printed, 100);
  EXPECT_GE(refused, 100);
  EXPECT_GE(addOns, 10);
}

// CodeOK follows the printer the code is drawn for: over every type, data
// of many lengths and bar widths judged on one printer, then the report's
// printer changed to one of another resolution (and back), CodeOK is True
// exactly when the draw command made for the printer now has bars.
TEST_F(BarCodes, CodeOkFollowsTheReportsPrinter) {
  Install(RecordingZolmet());
  Install(Office("Office"));
  cls::Owned<TppReport> report(new TppReport(nullptr));
  auto* detail = new TppDetailBand(nullptr);
  detail->SetReport(report.get());
  cls::Owned<TppBarCode> code(new TppBarCode(nullptr));
  code->SetBand(detail);
  // Builds a fresh draw command for the printer now selected and reports whether it has bars.
  auto prints = [&] {
    cls::Owned<TppDrawBarCode> command(new TppDrawBarCode(nullptr));
    code->PropertiesToDrawCommand(command.get());
    return command->CodeOK() && !command->BarPattern().empty();
  };
  // A 39-character Code 128 of 0.03 in bars fits 203 dpi, not 600.
  report->PrinterSetup()->SetPrinterName("Zolmet");
  code->SetBarCodeType(bcCode128);
  code->SetBarWidth(0.03f);
  code->SetData(std::string(39, 'x'));
  EXPECT_TRUE(code->CodeOK());
  report->PrinterSetup()->SetPrinterName("Office");
  EXPECT_FALSE(code->CodeOK());
  EXPECT_FALSE(prints());
  std::mt19937 rng(61);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string d;
    while (n-- > 0) d += static_cast<char>('0' + pick(10));
    return d;
  };
  const char* const kPrinters[] = {"Zolmet", "Office"};
  int changed = 0;
  std::set<int> types;
  for (int round = 0; round < 300; ++round) {
    const auto type = static_cast<TppBarCodeType>(pick(11));
    // Lengths run 5 to 60 and widths 0.01 to 0.04 inch, so some codes fit one printer's page width
    // and not the other's.
    const int from = pick(2), length = 5 + pick(56);
    report->PrinterSetup()->SetPrinterName(kPrinters[from]);
    code->SetBarCodeType(type);
    code->SetBarWidth(0.01f + 0.01f * static_cast<float>(pick(4)));
    std::string data = code->Data();
    switch (type) {
      case bcCode128: data = std::string(static_cast<size_t>(length), static_cast<char>('a' + pick(26))); break;
      case bcCode39: data = std::string(static_cast<size_t>(length), static_cast<char>('A' + pick(26))); break;
      case bcCodabar: data = "A" + digits(length) + "B"; break;
      case bcMSI: case bcInt2of5: data = digits(length); break;
      default: break;
    }
    code->SetData(data);
    Shown();
    SCOPED_TRACE(std::string(cls::EnumName(type)) + " '" + data + "' from " + kPrinters[from]);
    const bool before = code->CodeOK();
    EXPECT_EQ(before, prints());
    // Each round switches to the other printer and back. CodeOK must follow each switch without
    // the data being set again.
    for (int to : {1 - from, from}) {
      report->PrinterSetup()->SetPrinterName(kPrinters[to]);
      const bool now = prints();
      EXPECT_EQ(code->CodeOK(), now) << kPrinters[to];
      // Counts switches that changed the outcome; at least 20 proves the printer really matters.
      changed += now != before;
    }
    types.insert(type);
  }
  EXPECT_EQ(types.size(), 11u);
  EXPECT_GE(changed, 20);
  // The code is released before the report it is placed on.
  code.reset();
}

TEST_F(BarCodes, UpdateLockSizesOnceAtTheEnd) {
  bar->SetBarCodeType(bcEAN_13);
  int32_t width = bar->mmWidth();
  bar->BeginUpdate();
  // Inside the lock, width and data changes do not resize the component.
  bar->SetBarWidth(0.02f);
  bar->SetData("2000001000014");
  EXPECT_EQ(bar->mmWidth(), width);
  bar->EndUpdate();
  // The closing EndUpdate resizes once for the wider bars.
  EXPECT_GT(bar->mmWidth(), width);
  bar->EndUpdate();  // not below zero
  EXPECT_EQ(bar->UpdateCount(), 0);
}

TEST_F(BarCodes, StreamedTypeWithoutSymbologyIsKept) {
  const cls::TPropInfo* type = cls::GetPropInfo(bar.get(), "BarCodeType");
  ASSERT_NE(type, nullptr);
  bar->BeginLoading();
  // During loading, an ordinal outside the known types is stored as streamed. Data is then never
  // valid for it.
  type->SetOrd(bar.get(), 200);
  bar->FinishLoading();
  EXPECT_EQ(static_cast<int>(bar->BarCodeType()), 200);
  EXPECT_FALSE(bar->ValidateData("123"));
  // Outside loading, the same kind of value is ignored and the stored type stays 200.
  type->SetOrd(bar.get(), 201);  // outside loading: not a type
  EXPECT_EQ(static_cast<int>(bar->BarCodeType()), 200);
}
