/*
 * Implements a data-bound text component that shows one pipeline field's value, and a calc
 * subclass that builds a count, sum, average, minimum or maximum over the records it traverses.
 * Engine, report and group events drive both of them. On each traversal the formatted text is
 * compared with the prior text to mark repeats, and DecidePrinting combines that repeat flag with
 * the suppress and reprint settings to hide or show the value. The per-page state is packed into a
 * fixed-size cache record so it can be restored when pages are regenerated or a traversal is taken
 * back. Calcs with look-ahead store their first-pass texts by key for the second pass, and
 * scripting and registration code expose the settings.
 */
#include "report/model/ppForms.h"
#include "report/components/ppDBText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "report/engine/ppBands.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppGroup.h"
#include "report/model/ppDisplayFormat.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppDrwCmdProps.h"

CLS_IMPLEMENT_COMPONENT(TppDBText)
CLS_IMPLEMENT_COMPONENT(TppDBCalc)

namespace {

// Only date, time and numeric types are tested by BlankWhenZero, so a string field holding "0" is
// never blanked.
bool IsNumericOrDate(TppDataType t) {
  switch (t) {
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtInteger:
    case dtSingle:
    case dtDouble:
    case dtExtended:
    case dtCurrency:
    case dtLongint:
    case dtLargeInt: return true;
    default: return false;
  }
}

// Cache record: a flags byte, then LastPage; a DB calc adds Value, Count
// and whether the next value is the first after a reset.
constexpr int32_t kDBTextRecordSize = 5;
// Holds 5 text bytes, then an 8-byte value at offset 5, an 8-byte count at offset 13 and the
// first-value flag at offset 21, which is 22 bytes in all.
constexpr int32_t kDBCalcRecordSize = kDBTextRecordSize + 8 + 8 + 1;
// Bits of record byte 0. WriteState sets at most 1|2|4|8, so a byte still equal to kAbsent after a
// cache read means no record was read.
constexpr uint8_t kDraw = 1, kPrinted = 2, kRepeated = 4, kFirstAfterReset = 8, kAbsent = 0x80;

bool IsDateType(TppDataType t) { return t == dtDate || t == dtTime || t == dtDateTime; }

// Gives null when the component has no report, and callers then fall back, for example to page 0.
TppCustomEngine* EngineOf(TppComponent* c) {
  TppCustomReport* report = c->GetReport();
  return report ? report->Engine() : nullptr;
}

}  // namespace

// Null or empty values give 0 with nullValue set. Unparsable text or a failed conversion also
// gives 0 but leaves nullValue false, so "abc" counts as a real 0 in a minimum.
double ppFieldValueAsDouble(const cls::Variant& value, bool& nullValue) {
  nullValue = value.IsNull() || value.IsEmpty();
  if (nullValue) return 0;
  if (value.VarType() == cls::varString) {
    double d = 0;
    return cls::TryStrToFloat(value.AsString(), d) ? d : 0.0;
  }
  try {
    return value.AsDouble();
  } catch (const cls::Exception&) {
    return 0;
  }
}

// ---------------------------------------------------------------- TppDBText

TppDBText::TppDBText(cls::TComponent* owner) : TppCustomText(owner) {
  SetCacheRecordSize(kDBTextRecordSize);
  SetAutoSize(false);
  SetDefaultPropEditType(ppPropEditDataField);
  SetDefaultPropName("DataField");
}

// A pipeline reporting no fields at all is treated as having the field, so the value is still
// read.
bool TppDBText::IsDataAvailable() {
  if (!TppCustomText::IsDataAvailable()) return false;
  // A field the pipeline lacks is no data.
  TppDataPipeline* pipeline = DataPipeline();
  return pipeline->FieldCount() == 0 || pipeline->IndexOfFieldName(DataField()) >= 0;
}

void TppDBText::SetBlankWhenZero(bool value) {
  blankWhenZero_ = value;
  InvalidateDesign();
  Changed();
}

void TppDBText::SetSuppressRepeatedValues(bool value) {
  suppressRepeatedValues_ = value;
  InvalidateDesign();
  Changed();
}

void TppDBText::SetReprintOnSubsequent(bool value) {
  reprintOnSubsequent_ = value;
  InvalidateDesign();
  Changed();
}

// With no data, printing yields blank text, while design view shows a placeholder: the user name,
// the raw field name, or the pipeline's display name.
std::string TppDBText::GetDisplayText() {
  if (!IsDataAvailable()) {
    if (IsPrinting()) return {};
    if (DataField().empty()) return UserName();
    if (!DataPipeline()) return DataField();
    return DataPipeline()->GetFieldDisplayName(DataField());
  }
  TppDataPipeline* pipeline = DataPipeline();
  TppDataType type = pipeline->GetFieldDataType(DataField());
  cls::Variant value = pipeline->GetFieldValue(DataField());
  if (blankWhenZero_ && !value.IsNull() && IsNumericOrDate(type)) {
    bool isNull;
    if (ppFieldValueAsDouble(value, isNull) == 0) return {};
  }
  if (value.VarType() == cls::varString && value.AsString().empty()) return {};
  // Null dates print blank instead of being formatted.
  if (value.IsNull() && (type == dtDate || type == dtDateTime)) return {};
  // With an OnFormat handler the value is first formatted with an empty format, and the handler
  // then gets the real DisplayFormat and may replace the text.
  std::string text = FormatDisplayValue(OnFormat ? std::string() : DisplayFormat(), value, type);
  if (OnFormat) OnFormat(this, DisplayFormat(), type, value, text);
  return text;
}

cls::Variant TppDBText::FieldValue() {
  if (!IsDataAvailable()) return cls::Variant::Null();
  return DataPipeline()->GetFieldValue(DataField());
}

void TppDBText::GetDescription(std::string& text) {
  text = DataField().empty() ? UserName() : UserName() + ": " + DataField();
}

// Skipped while printing, so the stored caption keeps its design-time text.
void TppDBText::RefreshCaption() {
  if (IsPrinting()) return;
  std::string text;
  GetText(text);
  StoreCaption(text);
}

void TppDBText::SetDisplayFormat(const std::string& value) {
  TppCustomText::SetDisplayFormat(value);
  RefreshCaption();
}

void TppDBText::SetDataField(const std::string& value) {
  TppCustomText::SetDataField(value);
  if (!LoadingOrReading()) RefreshCaption();
}

// This absolute page number is what lastPage_ records, and it falls back to 0 when there is no
// engine.
int32_t TppDBText::CurrentCachePage() {
  TppCustomEngine* engine = EngineOf(this);
  return engine ? engine->AbsolutePageNo() : 0;
}

// Clears the repeat tracking and subscribes to traversal, take-back, group-break and page-start
// events from the engine, the report and the reset group, all of which EventNotify handles.
void TppDBText::InitGeneration() {
  TppCustomText::InitGeneration();
  printed_ = false;
  lastPage_ = -1;
  lastText_.clear();
  repeated_ = false;
  firstAfterReset_ = true;
  EventMask().Include(ciEngineTraversal);
  EventMask().Include(ciEngineTraversalTakenBack);
  EventMask().Include(ciGroupAfterGroupBreak);
  EventMask().Include(ciReportStartPage);
  if (TppCustomEngine* engine = EngineOf(this)) engine->AddEventNotify(this);
  if (TppCustomReport* report = GetReport()) report->AddEventNotify(this);
  if (TppGroup* group = ResetGroup()) group->AddEventNotify(this);
}

// Runs on the reset group's break. Setting firstAfterReset_ means the next value can never be
// flagged as a repeat.
void TppDBText::Reset() {
  TppCustomText::Reset();
  printed_ = false;
  lastPage_ = -1;
  lastText_.clear();
  repeated_ = false;
  firstAfterReset_ = true;
}

void TppDBText::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppCustomText::EventNotify(sender, eventId, params);
  TppCustomEngine* engine = EngineOf(this);
  if (eventId == ciGroupAfterGroupBreak && sender == ResetGroup()) {
    Reset();
  } else if (eventId == ciEngineTraversal && sender == engine) {
    // The snapshot of record, last text and current text is taken before Traversal changes them,
    // so a later take-back can restore the state from before this record.
    kept_.Keep(engine, [this] {
      TKept now{std::vector<uint8_t>(static_cast<size_t>(CacheRecordSize())), lastText_, currentText_};
      WriteState(now.record.data());
      return now;
    });
    Traversal();
  } else if (eventId == ciEngineTraversalTakenBack && sender == engine) {
    // If nothing was kept for this engine, the state is left as it is.
    if (!kept_.TakeBack(engine)) return;
    ReadState(kept_.state.record.data());
    lastText_ = kept_.state.lastText;
    currentText_ = kept_.state.currentText;
  } else if (eventId == ciReportStartPage && sender == GetReport()) {
    PageStarted();
  }
}

// On a new page after a run has begun, printed_ is cleared only when ReprintOnSubsequent is set,
// which lets a repeated value print once more on that page.
void TppDBText::PageStarted() {
  if (lastPage_ != -1) printed_ = !reprintOnSubsequent_;
}

// The flag is cleared after the check, so the first traversal after a reset always starts a new
// run.
void TppDBText::Traversal() {
  CheckRepeat();
  firstAfterReset_ = false;
}

// Trace: last "A", current "A" gives repeated. Last "A", current "B" sets last to "B", clears
// repeated and records the current page, so lastPage_ is the page where the current run of equal
// values began.
void TppDBText::CheckRepeat() {
  GetText(currentText_);
  if (!firstAfterReset_ && lastText_ == currentText_) {
    repeated_ = true;
  } else {
    lastText_ = currentText_;
    repeated_ = false;
    lastPage_ = CurrentCachePage();
  }
}

// Checks run in order: a new value prints; a repeat on the pipeline's first record prints if not
// yet printed; without suppression the existing draw flag stands; with reprint it prints once per
// later page. Example: lastPage_ 3, page 4, printed_ false prints once, and then printed_ hides it
// for the rest of page 4.
void TppDBText::DecidePrinting() {
  bool print;
  TppDataPipeline* pipeline = DataPipeline();
  if (!repeated_) {
    printed_ = false;
    print = true;
  } else if (pipeline && pipeline->FirstRecord() && !printed_) {
    print = true;
  } else if (!suppressRepeatedValues_) {
    print = DrawComponent();
  } else if (reprintOnSubsequent_) {
    print = CurrentCachePage() > lastPage_ && !printed_;
  } else {
    print = false;
  }
  if (print) {
    printed_ = true;
  } else {
    // A hidden value takes no space and draws nothing.
    SetSpaceUsed(0);
    SetDrawComponent(false);
  }
  // Checks again after the decision so lastText_, repeated_ and lastPage_ reflect the value just
  // handled.
  CheckRepeat();
}

// Byte 0 holds the flags and bytes 1 to 4 hold lastPage_ in native byte order. TppDBCalc appends
// its fields from offset 5.
void TppDBText::WriteState(uint8_t* record) {
  record[0] = (DrawComponent() ? kDraw : 0) | (printed_ ? kPrinted : 0) | (repeated_ ? kRepeated : 0) |
              (firstAfterReset_ ? kFirstAfterReset : 0);
  std::memcpy(record + 1, &lastPage_, 4);
}

// Must mirror WriteState's layout exactly.
void TppDBText::ReadState(const uint8_t* record) {
  SetDrawComponent(record[0] & kDraw);
  printed_ = record[0] & kPrinted;
  repeated_ = record[0] & kRepeated;
  firstAfterReset_ = record[0] & kFirstAfterReset;
  std::memcpy(&lastPage_, record + 1, 4);
}

// lastText_ is variable-length, so it is stored per page beside the fixed record, and only for
// non-negative page indexes.
void TppDBText::SaveToCache(int32_t pageIndex) {
  std::vector<uint8_t> record(static_cast<size_t>(CacheRecordSize()));
  WriteState(record.data());
  WriteCacheRecord(pageIndex, record.data());
  if (pageIndex >= 0) pageLastTexts_.Put(this, pageIndex, lastText_);
}

// The record is seeded with kAbsent. If the read leaves that byte unchanged, no page state exists
// and the current state is kept.
void TppDBText::RestoreFromCache(int32_t pageIndex) {
  std::vector<uint8_t> record(static_cast<size_t>(CacheRecordSize()));
  record[0] = kAbsent;
  ReadCacheRecord(pageIndex, record.data());
  if (record[0] == kAbsent) return;
  ReadState(record.data());
  if (const std::string* text = pageLastTexts_.Find(this, pageIndex)) lastText_ = *text;
}

// Drops stored texts from pageIndex onward, and a negative index clamps to 0, which drops them
// all.
void TppDBText::ResetCache(int32_t pageIndex) {
  pageLastTexts_.DropFrom(this, std::max(pageIndex, 0));
}

// ---------------------------------------------------------------- TppDBCalc

TppDBCalc::TppDBCalc(cls::TComponent* owner) : TppDBText(owner) {
  // Enlarges the record to hold value, count and the first-value flag.
  SetCacheRecordSize(kDBCalcRecordSize);
  SetDrawCommandClass(&TppDrawVariable::StaticClass());
}

void TppDBCalc::WriteState(uint8_t* record) {
  TppDBText::WriteState(record);
  // Offsets follow kDBCalcRecordSize: value at 5, count at 13, flag at 21.
  std::memcpy(record + kDBTextRecordSize, &value_, 8);
  std::memcpy(record + kDBTextRecordSize + 8, &count_, 8);
  record[kDBTextRecordSize + 16] = firstValue_;
}

void TppDBCalc::ReadState(const uint8_t* record) {
  TppDBText::ReadState(record);
  std::memcpy(&value_, record + kDBTextRecordSize, 8);
  std::memcpy(&count_, record + kDBTextRecordSize + 8, 8);
  firstValue_ = record[kDBTextRecordSize + 16] != 0;
}

void TppDBCalc::SaveToCache(int32_t pageIndex) {
  TppDBText::SaveToCache(pageIndex);
  // Reset reads this flag to decide whether a footer total must be re-saved as cleared.
  cacheSaved_ = true;
}

void TppDBCalc::Clear() {
  // firstValue_ makes the next non-null value replace a minimum or maximum outright.
  value_ = count_ = 0;
  firstValue_ = true;
}

void TppDBCalc::SetValue(double value) { value_ = value; }
void TppDBCalc::SetCount(double value) { count_ = value; }

void TppDBCalc::BeforeDestruction() {
  lookAheadList_.reset();
  TppDBText::BeforeDestruction();
}

void TppDBCalc::SetDBCalcType(TppDBCalcType value) {
  dbCalcType_ = value;
  // The caption and design view refresh only outside printing, but Changed is always raised.
  if (!IsPrinting()) {
    RefreshCaption();
    InvalidateDesign();
  }
  Changed();
}

void TppDBCalc::SetLookAhead(bool value) {
  // Ignored while printing. Turning look-ahead on forces the main report to two passes, and
  // turning it off does not change the pass setting back.
  if (IsPrinting()) return;
  lookAhead_ = value;
  if (LoadingOrReading()) return;
  if (value)
    if (TppCustomReport* main = GetMainReport()) main->SetPassSetting(TppPassSettingType::psTwoPass);
  InvalidateDesign();
  Changed();
}

void TppDBCalc::SetBand(TppCustomBand* band) {
  TppDBText::SetBand(band);
  if (LoadingOrReading() || IsPrinting()) return;
  // Placing the calc on a group band makes that band's group the reset group, and any other band
  // clears it.
  auto* groupBand = cls::ObjectAs<TppGroupBand>(band);
  SetResetGroup(groupBand ? groupBand->Group() : nullptr);
}

double TppDBCalc::Result() const {
  // Average is the sum over the count, for example 30 / 4 = 7.5, and a zero count gives 0.
  if (dbCalcType_ == dcAverage) return count_ == 0 ? 0 : value_ / count_;
  return value_;
}

// Date fields give a date-time result so a minimum or maximum of dates formats as a date, counts
// are integers and all else is double.
TppDataType TppDBCalc::ResultType() {
  if (dbCalcType_ == dcCount) return dtInteger;
  TppDataPipeline* pipeline = DataPipeline();
  if (pipeline && !DataField().empty() && IsDateType(pipeline->GetFieldDataType(DataField()))) return dtDateTime;
  return dtDouble;
}

// When printing, the Result is converted to its ResultType: integers are rounded by llround, so
// 2.5 gives 3, and a zero date-time prints blank.
std::string TppDBCalc::GetDisplayText() {
  if (IsPrinting()) {
    double result = Result();
    if (BlankWhenZero() && result == 0) return {};
    TppDataType type = ResultType();
    if (type == dtDateTime && result == 0) return {};
    cls::Variant value = type == dtInteger    ? cls::Variant(static_cast<long long>(std::llround(result)))
                         : type == dtDateTime ? cls::Variant::DateTime(result)
                                              : cls::Variant(result);
    std::string text = FormatDisplayValue(OnFormat ? std::string() : DisplayFormat(), value, type);
    if (OnFormat) OnFormat(this, DisplayFormat(), type, value, text);
    return text;
  }
  // Design view shows a language string chosen by calc type, with the field in parentheses, or "*"
  // for a fieldless count and "?" for any other fieldless calc.
  std::string text = LoadLanguageString(1028 + static_cast<int>(dbCalcType_)) + "(";
  if (DataField().empty())
    return text + (dbCalcType_ == dcCount ? "*)" : "?)");
  return text + (DataPipeline() ? DataPipeline()->GetFieldDisplayName(DataField()) : DataField()) + ")";
}

// Any earlier look-ahead list is dropped. A new one is made only when look-ahead is on and the
// main report runs two passes, and only then is generation end watched.
void TppDBCalc::InitGeneration() {
  TppDBText::InitGeneration();
  Clear();
  cacheSaved_ = false;
  ownCalcCount_ = 0;
  if (lookAheadList_) lookAheadList_->UnsubscribeAll();
  lookAheadList_.reset();
  if (LookAheadActive()) {
    lookAheadList_ = std::make_unique<TppLookAheadList>(this);
    EventMask().Include(ciEngineGenerationEnd);
  }
}

bool TppDBCalc::LookAheadActive() const {
  TppCustomReport* main = GetMainReport();
  return lookAhead_ && main && main->PassSetting() == TppPassSettingType::psTwoPass;
}

void TppDBCalc::Reset() {
  TppDBText::Reset();
  Clear();
  // A footer's total starts afresh on the page that follows a saved one.
  TppCustomBand* band = Band();
  // Only a footer or column footer whose cache was saved since the last reset goes on. Other calcs
  // stop here with cleared accumulators.
  if (!cacheSaved_ || !(cls::ObjectIs<TppFooterBand>(band) || cls::ObjectIs<TppColumnFooterBand>(band))) return;
  cacheSaved_ = false;
  // Saves the freshly cleared state for the current page so a restore there starts from zero. The
  // base save is called so cacheSaved_ stays false.
  TppDBText::SaveToCache(CurrentCachePage());
}

void TppDBCalc::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppDBText::EventNotify(sender, eventId, params);
  // Outside the first pass, generation end unsubscribes the look-ahead list.
  if (eventId == ciEngineGenerationEnd && lookAheadList_ && GetReport() && !GetReport()->FirstPass())
    lookAheadList_->UnsubscribeAll();
}

void TppDBCalc::Traversal() {
  TppDataPipeline* pipeline = DataPipeline();
  bool hasField = IsDataAvailable();
  // An empty pipeline forces the value to 0 and leaves the count unchanged.
  if (pipeline && pipeline->NoRecords()) {
    value_ = 0;
  } else if (hasField || dbCalcType_ == dcCount) {
    // A count counts every record, with or without a field.
    if (firstValue_ && OnGroupBreak) OnGroupBreak(this);
    bool isNull = true;
    // Without a field, x is 0 and isNull stays true, which affects only minimum and maximum.
    double x = hasField ? ppFieldValueAsDouble(pipeline->GetFieldValue(DataField()), isNull) : 0;
    count_ += 1;
    switch (dbCalcType_) {
      // A count's value mirrors count_, so the third record gives 3.
      case dcCount: value_ = count_; break;
      case dcSum:
      case dcAverage: value_ += x; break;
      // Minimum and maximum skip nulls.
      case dcMinimum:
        if (!isNull && (firstValue_ || x < value_)) value_ = x;
        break;
      case dcMaximum:
        if (!isNull && (firstValue_ || x > value_)) value_ = x;
        break;
    }
    // Minimum and maximum keep firstValue_ until a non-null value arrives. For null, 5, 3 the null
    // is skipped, 5 is taken and 3 then replaces it as the minimum.
    if (!isNull || (dbCalcType_ != dcMinimum && dbCalcType_ != dcMaximum)) firstValue_ = false;
  }
  // The repeat check runs after accumulation, so it compares the updated total text.
  TppDBText::Traversal();
  if (OnCalc) OnCalc(this);
  SendEventNotify(this, ciComponentCalc, nullptr);
  TppCustomReport* report = GetReport();
  // In the first pass each calculated text is recorded under its key with a traversal count, and
  // the list is later used when building draw commands.
  if (lookAheadList_ && report && report->FirstPass()) {
    ++ownCalcCount_;
    std::string text;
    GetText(text);
    lookAheadList_->Update(LookAheadKey(), CurrentTraversalCount(), text);
  }
}

int32_t TppDBCalc::CurrentTraversalCount() {
  TppDataPipeline* pipeline = DataPipeline();
  // Without its own pipeline, the calc falls back to the reset group's pipeline.
  if (!pipeline && ResetGroup()) pipeline = ResetGroup()->DataPipeline();
  pipeline = ppLookAheadPipeline(GetReport(), pipeline);
  // Without a pipeline the calc's own first-pass calculations order the values.
  return pipeline ? pipeline->TraversalCount() : ownCalcCount_;
}

// The position is the reset group's break number, or the page number for header, footer and column
// bands. The column number is added only for column bands, so other bands without a group use
// position 0.
std::string TppDBCalc::LookAheadKey() {
  int32_t position = 0, column = 0;
  TppCustomBand* band = Band();
  TppCustomReport* report = GetReport();
  if (TppGroup* group = ResetGroup()) {
    position = group->BreakNo();
  } else if (report) {
    if (cls::ObjectAs<TppHeaderBand>(band) || cls::ObjectAs<TppFooterBand>(band) ||
        cls::ObjectAs<TppColumnHeaderBand>(band) || cls::ObjectAs<TppColumnFooterBand>(band))
      position = report->AbsolutePageNo();
    if (cls::ObjectAs<TppColumnHeaderBand>(band) || cls::ObjectAs<TppColumnFooterBand>(band))
      column = report->CurrentColumn();
  }
  return ppLookAheadKey(report, position, column);
}

void TppDBCalc::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppDBText::PropertiesToDrawCommand(command);
  if (!lookAheadList_) return;
  TppCustomReport* report = GetReport();
  // The look-ahead list is told whether this is the first pass when the command is prepared.
  lookAheadList_->PrepareCommand(LookAheadKey(), command, report && report->FirstPass());
}

// ---------------------------------------------------------------- scripting

RA_IMPLEMENT_RTTI(TraTppDBTextRTTI)
RA_IMPLEMENT_RTTI(TraTppDBCalcRTTI)

const TraMembers* TraTppDBTextRTTI::Members() const {
  using C = TppDBText;
  // Script names differ from members: FirstPage reads LastPage, the page where the current run
  // began, and PriorValue reads LastText.
  static const TraMembers members(
      inherited::Members(),
      {raProperty<C, daBoolean>("AlreadyPrinted", &C::Printed),
       raProperty<C, daVariant>("FieldValue", &C::FieldValue),
       raProperty<C, daInteger>("FirstPage", &C::LastPage),
       raProperty<C, daString>("PriorValue", &C::LastText),
       raProperty<C, daBoolean>("PriorValueSame", &C::Repeated),
       raProperty<C, daBoolean>("BlankWhenZero", &C::BlankWhenZero, &C::SetBlankWhenZero),
       raProperty<C, daBoolean>("ReprintOnSubsequent", &C::ReprintOnSubsequent, &C::SetReprintOnSubsequent),
       raProperty<C, daBoolean>("SuppressRepeatedValues", &C::SuppressRepeatedValues,
                                &C::SetSuppressRepeatedValues)});
  return &members;
}

namespace {

// A number written by name: numbers, currency, dates, Booleans and numeric
// text; anything else raises EConvertError.
double ScriptedNumber(const cls::Variant& value) {
  // Unlike ppFieldValueAsDouble, null or empty input raises instead of becoming 0.
  if (value.IsNull() || value.IsEmpty()) throw cls::EConvertError("Value is not a number");
  if (value.VarType() == cls::varString) return cls::StrToFloat(value.AsString());
  return value.AsDouble();
}

}  // namespace

const TraMembers* TraTppDBCalcRTTI::Members() const {
  using C = TppDBCalc;
  static const TraMembers members(
      inherited::Members(),
      {raProperty<C, daDouble>("Divisor", &C::Count, &C::SetCount),
       raProperty<C, daVariant>(
           "Value", [](C* c) { return cls::Variant(c->Value()); },
           [](C* c, const cls::Variant& v) { c->SetValue(ScriptedNumber(v)); }),
       raEnumProperty<C, TppDBCalcType>("DBCalcType", &C::DBCalcType, &C::SetDBCalcType),
       raEvent("OnCalc", ciComponentCalc),
       raMethod("GetLookAheadKey", {raParam("Result", daString)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  return list && list->SetParamValue("Result", static_cast<C*>(o)->LookAheadKey());
                }),
       raMethod("GetLookAheadValue", {raParam("aLookAheadKey", daString), raParam("Result", daString)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  std::string key;
                  // Fails when the key parameter is missing.
                  if (!list || !list->GetParam("aLookAheadKey", key)) return false;
                  TppLookAheadList* values = static_cast<C*>(o)->LookAheadList();
                  TppDrawVariable* entry = values ? values->Find(key) : nullptr;
                  // A missing list or an unknown key yields the text "0".
                  return list->SetParamValue("Result", entry ? entry->Text() : std::string("0"));
                }),
       raMethod("Clear", {}, [](cls::TObject* o, TraParamList*, bool) {
         static_cast<C*>(o)->Clear();
         return true;
       })});
  return &members;
}

// ---------------------------------------------------------------- registration

void ppRegisterDBTextUnit() {
  using namespace ppDrwCmdProps;
  using D = TppDBText;
  cls::TPropInfo format =
      cls::StrProperty<TppCustomText>("DisplayFormat", &TppCustomText::DisplayFormat, &TppCustomText::SetDisplayFormat);
  cls::TPropInfo parent = cls::OrdProperty<TppComponent, bool>(
      "ParentDataPipeline", cls::TypeInfoBoolean(), &TppComponent::ParentDataPipeline,
      &TppComponent::SetParentDataPipeline);
  // ParentDataPipeline is published with a default of true.
  parent.HasDefault = true;
  parent.Default = 1;
  // Both classes publish the same property set, and the calc adds its own after the loop.
  for (cls::TClassInfo* c : {&TppDBText::StaticClass(), &TppDBCalc::StaticClass()}) {
    cls::TClassInfo& info = *c;
    cls::PublishProperty(info, ppAutoSizeProperty(false));
    cls::PublishProperty(info, Bool<D>("BlankWhenZero", &D::BlankWhenZero, &D::SetBlankWhenZero));
    TppPrintable::PublishProperties(info, {"Color", "DataField", "DataPipeline"});
    cls::PublishProperty(info, format);
    TppPrintable::PublishProperties(info, {"Font", "OnDrawCommandClick", "OnDrawCommandCreate"});
    cls::PublishProperty(info, cls::MethodProperty<D>("OnFormat", &D::OnFormat));
    cls::PublishProperty(info, parent);
    cls::PublishProperty(info, Bool<D>("ReprintOnSubsequent", &D::ReprintOnSubsequent, &D::SetReprintOnSubsequent));
    cls::PublishProperty(info, Bool<D>("SuppressRepeatedValues", &D::SuppressRepeatedValues,
                                       &D::SetSuppressRepeatedValues));
    TppPrintable::PublishProperties(info, {"TextAlignment", "Transparent", "Visible", "WordWrap", "Height", "Left",
                                           "Top", "Width"});
  }
  using C = TppDBCalc;
  auto& calc = C::StaticClass();
  // A calc defaults to a sum.
  cls::PublishProperty(calc, Enum<C, TppDBCalcType>("DBCalcType", &C::DBCalcType, &C::SetDBCalcType, dcSum));
  cls::PublishProperty(calc, Bool<C>("LookAhead", &C::LookAhead, &C::SetLookAhead));
  cls::PublishProperty(calc, cls::MethodProperty<C>("OnCalc", &C::OnCalc));
  cls::PublishProperty(calc, cls::MethodProperty<C>("OnGroupBreak", &C::OnGroupBreak));
  cls::TPropInfo resetGroup;
  resetGroup.Name = "ResetGroup";
  resetGroup.Type = cls::MakeClassTypeInfo("TppGroup", &TppGroup::StaticClass());
  resetGroup.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<C*>(o)->ResetGroup(); };
  // An object that is not a group becomes a null reset group through ObjectAs.
  resetGroup.SetObj = [](cls::TObject* o, cls::TObject* v) {
    static_cast<C*>(o)->SetResetGroup(cls::ObjectAs<TppGroup>(v));
  };
  cls::PublishProperty(calc, resetGroup);
}

// ---- design popup menus ----

void TppDBText::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomText::CreatePopupMenu(menu);
  menu->AddAction<TppDBText>(31, "BlankWhenZero", 227);
  // DisplayFormat opens the format dialog, while the other entries bind to the named properties.
  menu->AddAction<TppDBText>(32, "DisplayFormat", 230, [](TppDBText& t) {
    t.ShowDesignDialog(&TppCustomFormatDialog::StaticClass());
  });
  menu->AddAction<TppDBText>(33, "ReprintOnSubsequent", 239);
  menu->AddAction<TppDBText>(34, "ResetGroup", 1132);
  menu->AddAction<TppDBText>(35, "SuppressRepeatedValues", 245);
}

void TppDBCalc::CreatePopupMenu(TppPopupMenu*& menu) {
  TppDBText::CreatePopupMenu(menu);
  // Calculations opens the calc dialog and LookAhead toggles that property.
  menu->AddAction<TppDBCalc>(36, "Calculations", 228, [](TppDBCalc& c) {
    c.ShowDesignDialog(&TppCustomDBCalcDialog::StaticClass());
  });
  menu->AddAction<TppDBCalc>(37, "LookAhead", 1131);
}
