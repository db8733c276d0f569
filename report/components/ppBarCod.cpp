/*
 * Implements the report bar-code component and its two published forms, TppBarCode with its own
 * Data and TppDBBarCode reading a pipeline field. Each setter checks its value, refusing through a
 * dialog except while loading, reading or printing. It then revalidates the data with Validate and
 * resizes through AdjustBounds. Validate applies each symbology's character and length rules, then
 * asks ppBarCode::Prints whether the bars fit the measuring printer's columns; CodeOK caches that
 * verdict together with the resolution it was judged at. PropertiesToDrawCommand copies the
 * settings into a TppDrawBarCode, used both to measure for AutoSize and to print. The
 * registration, scripting and popup-menu parts expose the same properties to streaming, scripts
 * and the designer.
 */
#include "report/model/ppForms.h"
#include "report/components/ppBarCod.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

#include "platform/ui/dialogs.h"
#include "report/engine/ppDB.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppDrwCmdProps.h"
#include "report/output/ppPrintr.h"

CLS_IMPLEMENT_CLASS(TppCustomBarCode)
CLS_IMPLEMENT_COMPONENT(TppBarCode)
CLS_IMPLEMENT_COMPONENT(TppDBBarCode)

namespace {

// Every type ordered at or before bcEAN_8 in the enum counts as UPC/EAN here.
bool IsUpcEan(TppBarCodeType t) { return t <= bcEAN_8; }

int32_t InchesToMM(float inches) { return ConvertToMMThousandths(inches, utInches); }

bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool InCode39Set(char c) {
  return c == ' ' || c == '$' || c == '%' || c == '+' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsCodabarStartStop(char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); }

bool InCodabarSet(char c) {
  return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || (c >= '0' && c <= '9') ||
         IsCodabarStartStop(c);
}

// The length and check-digit rules of the UPC/EAN types: SHORT digits only
// with CalcCheckDigit, LONG always; messages for the length, the short
// form without check digit, and digits.
int LengthDigitsRule(const std::string& data, bool calc, size_t shortLen, int lengthMsg, int calcMsg, int digitMsg) {
  // For EAN-13 (SHORT 12): 12 digits pass only with CalcCheckDigit, else 432. 13 digits pass
  // either way. 11 or 14 give 431, and 13 bytes with a letter give 433.
  if (data.size() != shortLen && data.size() != shortLen + 1) return lengthMsg;
  if (data.size() == shortLen && !calc) return calcMsg;
  if (!AllDigits(data)) return digitMsg;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- TppCustomBarCode

TppCustomBarCode::TppCustomBarCode(cls::TComponent* owner) : TppCustomComponent(owner) {
  // constructing_ is cleared only at the end, so the sizing calls above leave AdjustBounds idle
  // until every default is set.
  Font()->SetName("Courier New");
  SetmmWidth(InchesToMM(1.53f));
  SetmmHeight(InchesToMM(0.5083f));
  SetAutoSize(true);
  SetDrawCommandClass(&TppDrawBarCode::StaticClass());
  constructing_ = false;
}

void TppCustomBarCode::BeforeDestruction() {
  measure_.reset();
  TppCustomComponent::BeforeDestruction();
}

// ---- refusals and validation ----

void TppCustomBarCode::Refuse(const std::string& text) {
  // Streamed or printed values never raise a dialog. Either way the calling setter returns without
  // applying the value.
  if (LoadingOrReading() || IsPrinting()) return;
  ui::MessageDlg(text, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void TppCustomBarCode::Refuse(int id) { Refuse(LoadLanguageString(id)); }

bool TppCustomBarCode::ValidateData(const std::string& data) { return Validate(data, true); }

// Empty data fails with no message. The rules yield either a language-string id in MESSAGE or
// ready TEXT; only when both are empty does the fit probe run. A type outside the switch fails
// silently. SHOW decides whether the refusal is displayed; the verdict is the same either way.
bool TppCustomBarCode::Validate(const std::string& data, bool show) {
  if (data.empty()) return false;
  int message = 0;
  std::string text;
  switch (barCodeType_) {
    case bcUPC_A: message = LengthDigitsRule(data, calcCheckDigit_, 11, 438, 439, 440); break;
    case bcUPC_E: message = LengthDigitsRule(data, calcCheckDigit_, 6, 648, 649, 650); break;
    case bcEAN_13: message = LengthDigitsRule(data, calcCheckDigit_, 12, 431, 432, 433); break;
    case bcEAN_8: message = LengthDigitsRule(data, calcCheckDigit_, 7, 645, 646, 647); break;
    case bcInt2of5:
      if (!AllDigits(data)) message = 434;
      else if (data.size() % 2 == 1 && !calcCheckDigit_) message = 435;
      break;
    case bcCode128: break;  // the encoder's verdict below is the rule
    case bcCode39: {
      auto ends = [](char c) { return c == '*' || InCode39Set(c); };
      // Only the first and last byte may be '*'. One-byte data is checked as both ends and skips
      // the inner loop.
      bool ok = ends(data.front()) && ends(data.back());
      for (size_t i = 1; ok && i + 1 < data.size(); ++i) ok = InCode39Set(data[i]);
      if (!ok) message = 430;
      break;
    }
    case bcPostnet:
      if (!std::all_of(data.begin(), data.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); }))
        message = 436;
      break;
    case bcFIM: {
      // data[0] is safe because empty data returned above. The test is one letter A, B or C in
      // either case.
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(data[0])));
      if (data.size() != 1 || (c != 'A' && c != 'B' && c != 'C')) message = 651;
      break;
    }
    case bcCodabar:
      if (!std::all_of(data.begin(), data.end(), InCodabarSet)) {
        message = 652;
      } else if (!IsCodabarStartStop(data.front()) || !IsCodabarStartStop(data.back())) {
        message = 653;
      } else if (data.size() > 2 && std::any_of(data.begin() + 1, data.end() - 1, IsCodabarStartStop)) {
        // A start or stop letter inside the data is refused too, with two language strings joined.
        text = LoadLanguageString(654) + " " + LoadLanguageString(655);
      }
      break;
    case bcMSI:
      if (!AllDigits(data)) text = "MSI Barcodes must be numeric";
      break;
    default:
      return false;  // a type from a stream that no symbology has
  }
  if (message) text = LoadLanguageString(message);
  if (text.empty()) {
    // Data the rules pass is OK when it gives bars where it prints: blank
    // data, a symbol (or add-on) wider than its columns and Code 128 data
    // the encoder refuses give none.
    ppBarCode::TppBarCodeData probe;
    probe.BarCodeType = barCodeType_;
    probe.Data = data;
    probe.AddOnCode = addOnCode_;
    probe.AutoEncode = autoEncode_;
    probe.CalcCheckDigit = calcCheckDigit_;
    probe.BarWidth = mmBarWidth_;
    probe.WideBarRatio = WideBarRatio();
    int x = 0, y = 0;
    TppDrawBarCode::MeasuringPrinter(GetPrinter(), x, y);
    const bool vertical = orientation_ == orTopToBottom || orientation_ == orBottomToTop;
    // Columns are counted along the bars' run: the y resolution for vertical orientations and x
    // otherwise. A false with no message fails silently. Otherwise the message is formatted with
    // the probe's MessageArg.
    if (ppBarCode::Prints(probe, vertical ? y : x, message)) return true;
    if (!message) return false;
    text = FormatLanguageString(message, {cls::TVarRec(probe.MessageArg)});
  }
  if (show) Refuse(text);
  return false;
}

// Gives placeholder data per type, shaped for the CALC setting. UPC-A gets 11 digits when the
// check digit is computed and 12 when it is given. The EAN-13 sample has 13 digits, which the
// length rule passes either way. A type outside the switch gets '', which Validate refuses.
std::string TppCustomBarCode::SampleData(TppBarCodeType type, bool calc, bool dataAware) {
  switch (type) {
    case bcUPC_A: return calc ? "01234567890" : "012345678905";
    case bcUPC_E: return calc ? "012345" : "0123456";
    case bcEAN_13: return "0012345678905";
    case bcEAN_8: return "20123451";
    case bcInt2of5: return calc ? "0123456789" : "01234567";
    case bcCode128: return std::string("\xD2") + "1234" + "\xCD" + " abcd";  // START C ... CODE B ...
    case bcCode39: return dataAware ? "DBBarCode" : "BarCode";
    case bcPostnet: return "012345678";
    case bcFIM: return "A";
    case bcCodabar: return "A01234B";
    case bcMSI: return "0139725";
  }
  return std::string();
}

// ---- CodeOK ----

std::pair<int, int> TppCustomBarCode::Resolution() {
  int x = 0, y = 0;
  TppDrawBarCode::MeasuringPrinter(GetPrinter(), x, y);
  return {x, y};
}

// The verdict is stored with the resolution it was judged at, so CodeOK can tell when a printer
// change makes it stale.
void TppCustomBarCode::SetCodeOK(bool ok) {
  codeOK_ = ok;
  codeOKAt_ = Resolution();
}

bool TppCustomBarCode::CodeOK() {
  // Judged for a printer of another resolution: what fits its columns now.
  if (!LoadingOrReading() && Resolution() != codeOKAt_) SetCodeOK(Validate(Data(), false));
  return codeOK_;
}

// ---- update lock ----

void TppCustomBarCode::BeginUpdate() { ++updateCount_; }

// Extra EndUpdate calls cannot drive the count below zero. Only the release of the last lock
// resizes or repaints. This lets SetBarCodeType call AdjustBounds inside its lock as a no-op and
// leave the real measuring to this call.
void TppCustomBarCode::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ != 0) return;
  if (AutoSize()) AdjustBounds();
  else InvalidateDesignControl();
}

// Revalidates silently: a setting change refuses through its own check, not through the data's
// rules.
void TppCustomBarCode::SettingChanged() {
  // Widths, add-ons and rules change what fits the columns.
  if (!LoadingOrReading()) SetCodeOK(Validate(Data(), false));
  AdjustBounds();
  InvalidateDesign();
}

// ---- setters ----

std::string TppCustomBarCode::Data() { return data_; }

// Data set while loading or reading is stored unchecked and unsized. Otherwise it is validated
// with a dialog on refusal, but stored even when refused; CodeOK then records the refusal.
void TppCustomBarCode::SetData(const std::string& value) {
  if (value == data_) return;
  data_ = value;
  if (LoadingOrReading()) return;
  SetCodeOK(ValidateData(Data()));
  AdjustBounds();
  if (!IsDataAware()) InvalidateDesign();
}

// Outside loading, a new type resets the data to its sample and marks it OK unvalidated. It also
// forces the settings that type needs and sets a default bar width, 0.013 inch for UPC/EAN and
// 0.01 inch for types without a case. While loading, only the type changes.
void TppCustomBarCode::SetBarCodeType(TppBarCodeType value) {
  if (value == barCodeType_) return;
  BeginUpdate();
  barCodeType_ = value;
  if (!LoadingOrReading()) {
    data_ = SampleData(value, calcCheckDigit_, IsDataAware());
    SetCodeOK(true);
    if (value == bcPostnet || value == bcFIM) {
      SetAutoSize(true);
      printHumanReadable_ = false;
    }
    if (IsUpcEan(value)) autoSizeFont_ = true;
    if (value == bcCode128) SetAutoEncode(true);
    float inches = 0.01f;
    switch (value) {
      case bcUPC_A: case bcUPC_E: case bcEAN_13: case bcEAN_8: inches = 0.013f; break;
      case bcInt2of5: inches = 0.015f; break;
      case bcPostnet: inches = 0.02f; break;
      case bcFIM: inches = 0.031f; break;
      default: break;
    }
    mmBarWidth_ = InchesToMM(inches);
  }
  AdjustBounds();
  InvalidateDesign();
  EndUpdate();
}

void TppCustomBarCode::ReadBarCodeType(int64_t value) {
  // A byte from a stream: a type no symbology has draws no bars.
  if (value >= 0 && value <= 255) barCodeType_ = static_cast<TppBarCodeType>(value);
}

void TppCustomBarCode::SetAddOnCode(const std::string& value) {
  if (value == addOnCode_) return;
  // A stream may give the add-on code before the type.
  if (!value.empty() && barCodeType_ >= bcInt2of5 && !LoadingOrReading()) return Refuse(423);
  // An add-on must be empty or 2 or 5 bytes long.
  if (value.size() != 0 && value.size() != 2 && value.size() != 5) return Refuse(424);
  addOnCode_ = value;
  SettingChanged();
}

void TppCustomBarCode::SetAutoEncode(bool value) {
  if (value == autoEncode_) return;
  // Turning AutoEncode on outside loading is ignored without a dialog unless the type is Code 128.
  // Turning it off is always taken.
  if (!LoadingOrReading() && value && barCodeType_ != bcCode128) return;
  autoEncode_ = value;
  if (LoadingOrReading()) return;
  SettingChanged();
}

void TppCustomBarCode::SetAutoSizeFont(bool value) {
  if (value == autoSizeFont_) return;
  // UPC/EAN types keep AutoSizeFont on; only other types may turn it off.
  if (!value && IsUpcEan(barCodeType_)) return Refuse(426);
  autoSizeFont_ = value;
  SettingChanged();
}

void TppCustomBarCode::SetAutoSize(bool value) {
  // Postnet and FIM must auto-size. Turning AutoSize on is never refused.
  if (!value && (barCodeType_ == bcPostnet || barCodeType_ == bcFIM)) return Refuse(425);
  TppCustomComponent::SetAutoSize(value);
}

float TppCustomBarCode::BarWidth() const { return FromMMThousandths(mmBarWidth_, Units(), ppHorizontal); }

// A value that converts to the stored width returns at once. While loading, the width is stored
// without limits or revalidation.
void TppCustomBarCode::SetBarWidth(float value) {
  int32_t mm = ToMMThousandths(value, Units(), ppHorizontal);
  if (mm == mmBarWidth_) return;
  if (HasState(cls::csLoading)) {
    mmBarWidth_ = mm;
    return;
  }
  // The limits converted as the value is, so that 0.004 inch itself passes.
  const int32_t least = ToMMThousandths(FromMMThousandths(InchesToMM(0.004f), Units(), ppHorizontal), Units(),
                                        ppHorizontal);
  const int32_t most = ToMMThousandths(FromMMThousandths(InchesToMM(0.1f), Units(), ppHorizontal), Units(),
                                       ppHorizontal);
  // The limit shown in the refusal is in the component's units, with 4 significant digits.
  auto limitText = [this](float inches) {
    return cls::FloatToStrG(FromMMThousandths(InchesToMM(inches), Units(), ppHorizontal), 4);
  };
  if (mm < least) return Refuse(FormatLanguageString(427, {limitText(0.004f)}));
  if (mm > most) return Refuse(FormatLanguageString(428, {limitText(0.1f)}));
  mmBarWidth_ = mm;
  SettingChanged();
}

void TppCustomBarCode::SetBearerBars(bool value) {
  if (value == bearerBars_) return;
  if (value && barCodeType_ != bcInt2of5) return Refuse(429);
  bearerBars_ = value;
  SettingChanged();
}

void TppCustomBarCode::SetCalcCheckDigit(bool value) {
  if (value == calcCheckDigit_) return;
  calcCheckDigit_ = value;
  if (!LoadingOrReading()) SetCodeOK(ValidateData(Data()));
  SettingChanged();
}

void TppCustomBarCode::SetOrientation(TppBarCodeOrientation value) {
  orientation_ = value;
  if (!LoadingOrReading()) SetCodeOK(Validate(Data(), false));  // columns run the other way
  InvalidateDesign();
  AdjustBounds();
}

void TppCustomBarCode::SetPrintHumanReadable(bool value) {
  printHumanReadable_ = value;
  InvalidateDesign();
  AdjustBounds();
}

float TppCustomBarCode::WideBarRatio() const { return ConvertFromMMThousandths(mmWideBarRatio_, utInches); }

void TppCustomBarCode::SetWideBarRatio(float value) {
  // The negated test also turns away NaN.
  if (!(value > 0)) return;
  int32_t mm = InchesToMM(value);
  if (mm == mmWideBarRatio_) return;
  mmWideBarRatio_ = mm;
  SettingChanged();
}

// Bar colour and font colour are kept equal both ways. The inequality tests stop the font's change
// notice from echoing back into another change.
void TppCustomBarCode::SetBarColor(gdi::TColor value) {
  barColor_ = value;
  if (Font()->Color() != value) Font()->SetColor(value);
}

void TppCustomBarCode::FontChanged() {
  if (Font()->Color() != barColor_) barColor_ = Font()->Color();
  TppCustomComponent::FontChanged();
}

// ---- sizing and drawing ----

void TppCustomBarCode::AdjustBounds() {
  // Does nothing during construction, loading or reading, or under an update lock. With AutoSize
  // on, a private TppDrawBarCode measures the settings on a rect at the origin of the current
  // size, and the print rect is restored afterwards. A symbol the measure finds not OK keeps the
  // old bounds.
  if (constructing_ || LoadingOrReading() || updateCount_ > 0) return;
  if (AutoSize()) {
    if (!measure_) measure_.reset(new TppDrawBarCode(nullptr));
    TppRect saved = PrintRect();
    SetPrintRect(MakeRect(0, 0, mmWidth(), mmHeight()));
    PropertiesToDrawCommand(measure_.get());
    SetPrintRect(saved);
    // CalcSize gave the symbol's extent, exchanged for vertical symbols.
    if (measure_->CodeOK()) SetBounds(mmLeft(), mmTop(), measure_->Width(), measure_->Height());
  }
  InvalidateDesignControl();
}

// A command that is not a TppDrawBarCode gets only the inherited properties. The data is read once
// through Data, so TppDBBarCode's field value is taken once per command. CalcSize runs last, after
// every setting is in.
void TppCustomBarCode::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomComponent::PropertiesToDrawCommand(command);
  auto* bar = cls::ObjectAs<TppDrawBarCode>(command);
  if (!bar) return;
  bar->SetAlignment(Alignment());
  bar->SetAddOnCode(addOnCode_);
  bar->SetAutoEncode(autoEncode_);
  bar->SetAutoSize(AutoSize());
  bar->SetAutoSizeFont(autoSizeFont_);
  bar->SetBarCodeType(barCodeType_);
  bar->SetBarColor(barColor_);
  bar->SetBarWidth(mmBarWidth_);
  bar->SetBearerBars(bearerBars_);
  bar->SetCalcCheckDigit(calcCheckDigit_);
  bar->SetColor(Color());
  std::string data = Data();
  bar->SetData(data);
  // The setters showed what is wrong; sizing and printing say it no more.
  bar->SetCodeOK(Validate(data, false));
  bar->SetFont(Font());
  bar->SetOrientation(orientation_);
  bar->SetPrintHumanReadable(printHumanReadable_);
  bar->SetTransparent(Transparent());
  bar->SetWideBarRatio(WideBarRatio());
  const TppRect& r = PrintRect();
  bar->SetLeft(r.Left);
  bar->SetTop(r.Top);
  bar->SetWidth(r.Right - r.Left);
  bar->SetHeight(r.Bottom - r.Top);
  bar->CalcSize(GetPrinter());
}

// Streamed integers are clamped to the int32 range, so an out-of-range value saturates instead of
// wrapping.
void TppCustomBarCode::DefineProperties(cls::TFiler* filer) {
  TppCustomComponent::DefineProperties(filer);
  filer->DefineProperty(
      "mmBarWidth", [this](cls::TReader& r) { mmBarWidth_ = static_cast<int32_t>(std::clamp<int64_t>(r.ReadInteger(), INT32_MIN, INT32_MAX)); },
      [this](cls::TWriter& w) { w.WriteInteger(mmBarWidth_); }, true);
  filer->DefineProperty(
      "mmWideBarRatio",
      [this](cls::TReader& r) { mmWideBarRatio_ = static_cast<int32_t>(std::clamp<int64_t>(r.ReadInteger(), INT32_MIN, INT32_MAX)); },
      [this](cls::TWriter& w) { w.WriteInteger(mmWideBarRatio_); }, true);
}

// ---------------------------------------------------------------- TppBarCode

TppBarCode::TppBarCode(cls::TComponent* owner) : TppCustomBarCode(owner) {
  StoreData("Barcode");
  SetDefaultPropName("Data");
}

// ---------------------------------------------------------------- TppDBBarCode

TppDBBarCode::TppDBBarCode(cls::TComponent* owner) : TppCustomBarCode(owner) {
  SetDefaultPropEditType(ppPropEditDataField);
  SetDefaultPropName("DataField");
}

std::string TppDBBarCode::Data() {
  // With no data available, printing gets '' and so prints no bars. Design time gets the sample
  // for the current type, and otherwise the pipeline field's string.
  if (!IsDataAvailable()) return IsPrinting() ? std::string() : SampleData(BarCodeType(), CalcCheckDigit(), true);
  return DataPipeline()->GetFieldAsString(DataField());
}

void TppDBBarCode::CopyFieldValue() {
  // Stores the field's current value as the component's data outside printing, whenever a field or
  // pipeline is assigned.
  if (!IsPrinting() && IsDataAvailable()) StoreData(Data());
}

void TppDBBarCode::SetDataField(const std::string& value) {
  TppCustomBarCode::SetDataField(value);
  CopyFieldValue();
}

void TppDBBarCode::SetDataPipeline(TppDataPipeline* value) {
  TppCustomBarCode::SetDataPipeline(value);
  CopyFieldValue();
}

// ---------------------------------------------------------------- registration

void ppRegisterBarCodeUnit() {
  using namespace ppDrwCmdProps;
  using B = TppCustomBarCode;
  // Both classes get the same published list. They differ only in Data for TppBarCode and
  // DataField with DataPipeline for TppDBBarCode.
  for (cls::TClassInfo* c : {&TppBarCode::StaticClass(), &TppDBBarCode::StaticClass()}) {
    cls::TClassInfo& info = *c;
    cls::PublishProperty(info, cls::StrProperty<B>("AddOnCode", &B::AddOnCode, &B::SetAddOnCode));
    TppPrintable::PublishProperties(info, {"Alignment"});
    cls::PublishProperty(info, Bool<B>("AutoEncode", &B::AutoEncode, &B::SetAutoEncode));
    cls::PublishProperty(info, ppAutoSizeProperty(true));
    cls::TPropInfo sizeFont = Bool<B>("AutoSizeFont", &B::AutoSizeFont, &B::SetAutoSizeFont);
    sizeFont.Default = 1;
    cls::PublishProperty(info, sizeFont);
    cls::TPropInfo type = Enum<B, TppBarCodeType>("BarCodeType", &B::BarCodeType, &B::SetBarCodeType, bcCode39);
    // While reading or loading, the ordinal goes to ReadBarCodeType, which only range-checks it to
    // a byte. Otherwise it must name an enum value and runs the full SetBarCodeType, with its
    // sample data and forced settings. Values out of range are ignored.
    type.SetOrd = [](cls::TObject* o, int64_t v) {
      auto* b = static_cast<B*>(o);
      if (b->HasState(cls::csReading) || b->HasState(cls::csLoading)) b->ReadBarCodeType(v);
      else if (v >= 0 && v < cls::EnumCount<TppBarCodeType>()) b->SetBarCodeType(static_cast<TppBarCodeType>(v));
    };
    cls::PublishProperty(info, type);
    cls::TPropInfo barColor = cls::OrdProperty<B, gdi::TColor>("BarColor", cls::TypeInfoInteger(), &B::BarColor,
                                                              &B::SetBarColor);
    barColor.HasDefault = true;
    cls::PublishProperty(info, barColor);
    cls::TPropInfo width = cls::FloatProperty<B, float>("BarWidth", &B::BarWidth, &B::SetBarWidth);
    // Not stored, because DefineProperties streams the same value as mmBarWidth.
    width.Stored = [](cls::TObject*) { return false; };  // streamed as mmBarWidth
    cls::PublishProperty(info, width);
    cls::PublishProperty(info, Bool<B>("BearerBars", &B::BearerBars, &B::SetBearerBars));
    cls::TPropInfo calc = Bool<B>("CalcCheckDigit", &B::CalcCheckDigit, &B::SetCalcCheckDigit);
    calc.Default = 1;
    cls::PublishProperty(info, calc);
    TppPrintable::PublishProperties(info, {"Color"});
    if (c == &TppBarCode::StaticClass()) {
      cls::TPropInfo data;
      data.Name = "Data";
      data.Type = cls::TypeInfoString();
      data.GetStr = [](cls::TObject* o) { return static_cast<B*>(o)->Data(); };
      data.SetStr = [](cls::TObject* o, const std::string& v) { static_cast<B*>(o)->SetData(v); };
      cls::PublishProperty(info, data);
    } else {
      TppPrintable::PublishProperties(info, {"DataField", "DataPipeline"});
    }
    TppPrintable::PublishProperties(info, {"Font", "OnDrawCommandClick", "OnDrawCommandCreate"});
    cls::PublishProperty(info, Enum<B, TppBarCodeOrientation>("Orientation", &B::Orientation, &B::SetOrientation,
                                                              orLeftToRight));
    cls::TPropInfo human = Bool<B>("PrintHumanReadable", &B::PrintHumanReadable, &B::SetPrintHumanReadable);
    human.Default = 1;
    cls::PublishProperty(info, human);
    TppPrintable::PublishProperties(info, {"ReprintOnOverFlow", "ShiftWithParent", "Transparent"});
    cls::PublishProperty(info, ppUserNameProperty());
    TppPrintable::PublishProperties(info, {"Visible"});
    cls::TPropInfo ratio = cls::FloatProperty<B, float>("WideBarRatio", &B::WideBarRatio, &B::SetWideBarRatio);
    ratio.Stored = [](cls::TObject*) { return false; };  // streamed as mmWideBarRatio
    // NaN is ignored and other values are clamped to 0–1000 before the float cast. A clamped 0 is
    // then dropped by SetWideBarRatio.
    ratio.SetFloat = [](cls::TObject* o, double v) {
      if (std::isnan(v)) return;
      static_cast<B*>(o)->SetWideBarRatio(static_cast<float>(std::clamp(v, 0.0, 1000.0)));
    };
    cls::PublishProperty(info, ratio);
    TppPrintable::PublishProperties(info, {"Height", "Left", "Top", "Width"});
  }
}

// ---- scripting ----

RA_IMPLEMENT_RTTI(TraTppBarCodeRTTI)

const TraMembers* TraTppBarCodeRTTI::Members() const {
  using C = TppCustomBarCode;
  // Built once on first call and shared by every caller. The inherited members come first.
  static const TraMembers members(
      inherited::Members(),
      {raProperty<C, daString>("AddOnCode", &C::AddOnCode, &C::SetAddOnCode),
       raProperty<C, daBoolean>("AutoEncode", &C::AutoEncode, &C::SetAutoEncode),
       raProperty<C, daBoolean>("AutoSizeFont", &C::AutoSizeFont, &C::SetAutoSizeFont),
       raEnumProperty<C, TppBarCodeType>("BarCodeType", &C::BarCodeType, &C::SetBarCodeType),
       raProperty<C, daInteger>(
           "BarColor", [](C* b) { return static_cast<int32_t>(b->BarColor()); },
           [](C* b, int32_t v) { b->SetBarColor(static_cast<gdi::TColor>(v)); }),
       raProperty<C, daSingle>("BarWidth", &C::BarWidth, &C::SetBarWidth),
       raProperty<C, daBoolean>("BearerBars", &C::BearerBars, &C::SetBearerBars),
       raProperty<C, daBoolean>("CalcCheckDigit", &C::CalcCheckDigit, &C::SetCalcCheckDigit),
       raProperty<C, daString>("Data", &C::Data, &C::SetData),
       // Described and read, not written by name.
       raEnumProperty<C, TppBarCodeOrientation>("Orientation", &C::Orientation),
       raProperty<C, daBoolean>("PrintHumanReadable", &C::PrintHumanReadable, &C::SetPrintHumanReadable),
       raProperty<C, daSingle>("WideBarRatio", &C::WideBarRatio, &C::SetWideBarRatio)});
  return &members;
}

// ---- design popup menu ----

void TppCustomBarCode::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomComponent::CreatePopupMenu(menu);
  // Each action names the property it toggles and a language-string id for its caption. Configure
  // opens the bar-code design dialog instead.
  menu->AddAction<TppCustomBarCode>(6, "AutoSize", 226);
  menu->AddAction<TppCustomBarCode>(7, "AutoSizeFont", 441);
  menu->AddAction<TppCustomBarCode>(8, "Configure", 443, [](TppCustomBarCode& b) {
    b.ShowDesignDialog(&TppCustomBarCodeDialog::StaticClass());
  });
  menu->AddAction<TppCustomBarCode>(9, "PrintHumanReadable", 442);
  menu->AddAction<TppCustomBarCode>(10, "ReprintOnOverFlow", 238);
  menu->AddAction<TppCustomBarCode>(11, "ShiftWithParent", 240);
  menu->AddAction<TppCustomBarCode>(12, "Transparent", 246);
}
