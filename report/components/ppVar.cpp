/*
 * Implements the text components that show computed values: system variables (dates, times, page
 * numbers, document name), the calcs read from older streams, and user variables. System values
 * come from SystemValue, so variables and calcs agree. TppVariable subscribes to a calc component
 * and a reset component chosen by event kind, runs OnCalc/OnReset and their script events when
 * matching notices arrive, and keeps its state so an engine take-back can undo a traversal. Values
 * go into each page's cache record, with strings kept aside in TppCachedTexts. With LookAhead in a
 * two-pass report, first-pass results fill a TppLookAheadList keyed by position, and draw commands
 * listen there for the final text.
 */
#include "report/model/ppForms.h"
#include "report/components/ppVar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/classes/threads.h"
#include "platform/process/clock.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "report/model/ppDisplayFormat.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppDrwCmdProps.h"
#include "report/output/ppPrintr.h"

CLS_IMPLEMENT_CLASS(TppCustomVariable)
CLS_IMPLEMENT_COMPONENT(TppSystemVariable)
CLS_IMPLEMENT_COMPONENT(TppCalc)
CLS_IMPLEMENT_COMPONENT(TppVariable)

namespace {

// The message table lacks these ids; their texts are the names themselves.
struct TNamedId {
  int Id;
  const char* Text;
};
// Row i belongs to the TppVarType whose value is i: ppVarTypeName and the popup menus index it
// that way, so the rows must follow the enum's order.
constexpr TNamedId kVarTypeNames[] = {{303, "Date"},        {304, "DateTime"}, {1127, "Document Name"},
                                      {305, "PrintDateTime"}, {306, "PageCount"}, {307, "PageSet"},
                                      {308, "PageSetDesc"}, {309, "PageNo"},   {310, "PageNoDesc"},
                                      {311, "Time"}};

// ctTime, ctCustom and any unlisted value map to vtTime; the callers here handle ctCustom
// themselves before calling.
TppVarType CalcToVarType(TppCalcType t) {
  switch (t) {
    case TppCalcType::ctDate: return vtDate;
    case TppCalcType::ctDateTime: return vtDateTime;
    case TppCalcType::ctPrintDateTime: return vtPrintDateTime;
    case TppCalcType::ctPageCount: return vtPageCount;
    case TppCalcType::ctPageSet: return vtPageSet;
    case TppCalcType::ctPageSetDesc: return vtPageSetDesc;
    case TppCalcType::ctPageNo: return vtPageNo;
    case TppCalcType::ctPageNoDesc: return vtPageNoDesc;
    case TppCalcType::ctTime:
    case TppCalcType::ctCustom: break;
  }
  return vtTime;
}

// Only dates, times and page numbers are typed; PageSet, the descriptions and the document name
// are strings.
TppDataType VarTypeDataType(TppVarType t) {
  switch (t) {
    case vtDate: return dtDate;
    case vtDateTime:
    case vtPrintDateTime: return dtDateTime;
    case vtPageCount:
    case vtPageNo: return dtInteger;
    case vtTime: return dtTime;
    default: return dtString;
  }
}

// Cache records of calcs and variables: flags, a data type, the value.
constexpr uint8_t kDraw = 1, kReprint = 2, kAbsent = 0x80;
// One flags byte and one data-type byte, then the value: a type tag followed by its payload, as
// TppCachedTexts writes it.
constexpr int32_t kCalcRecordSize = 2 + TppCachedTexts::kValueSize;
constexpr int32_t kVariableRecordSize = 2 + TppCachedTexts::kValueSize;

bool IsDesignState(TppPrintable* p) { return !p->IsPrinting(); }

TppCustomEngine* EngineOf(TppComponent* c) {
  TppCustomReport* report = c->GetReport();
  return report ? report->Engine() : nullptr;
}

// The system value of KIND for component C.
cls::Variant SystemValue(TppComponent* c, TppVarType kind) {
  TppCustomReport* report = c->GetReport();
  // "printing" also requires a report, so report is dereferenced below only in printing cases.
  bool printing = c->IsPrinting() && report;
  switch (kind) {
    // The whole part of Now is the date and the fraction is the time of day; for example, 100.75
    // gives a date of 100.0 and a time of 0.75.
    case vtDate: return cls::Variant::DateTime(std::floor(win::Now()));
    case vtDateTime: return cls::Variant::DateTime(win::Now());
    case vtTime: return cls::Variant::DateTime(win::Now() - std::floor(win::Now()));
    case vtPrintDateTime:
      // Falls back to the current time when not printing or without an engine.
      return cls::Variant::DateTime(printing && report->Engine() ? report->Engine()->PrintDateTime() : win::Now());
    // Outside printing, page numbers read 1.
    case vtPageCount: return cls::Variant(printing ? report->PageCount() : 1);
    case vtPageNo: return cls::Variant(printing ? report->PageNo() : 1);
    case vtDocumentName: {
      auto* r = cls::ObjectAs<TppReport>(report ? report->MainReport() : nullptr);
      return cls::Variant(r && r->PrinterSetup() ? r->PrinterSetup()->DocumentName() : std::string());
    }
    default: break;
  }
  // The remaining kinds are built as text from the page number and count, with 1 for both outside
  // printing.
  return cls::Variant(BuildSystemVariableText(kind, printing ? report->PageNo() : 1,
                                              printing ? report->PageCount() : 1, printing, 0));
}

void MakeTwoPass(TppComponent* c) {
  // Does nothing when the component has no main report.
  if (TppCustomReport* main = c->GetMainReport()) main->SetPassSetting(TppPassSettingType::psTwoPass);
}

}  // namespace

std::string ppVarTypeName(TppVarType type) {
  const TNamedId& row = kVarTypeNames[static_cast<int>(type)];
  std::string text = LoadLanguageString(row.Id);
  // The translated text when the language table has one, else the English name from the row.
  return text.empty() ? row.Text : text;
}

// ---------------------------------------------------------------- look-ahead

void ppSendLookAheadChange(TppCommunicator* sender, const std::string& key, int32_t traversalCount,
                           const std::string& text) {
  // The parameters hold addresses, so the values are copied into locals that live until the notice
  // returns; indexes 0..2 follow the AddParam order.
  std::string k = key, t = text;
  int32_t count = traversalCount;
  TraParamList params;
  params.AddParam("aLookAheadKey", daString);
  params.AddParam("aTraversalCount", daInteger);
  params.AddParam("aText", daString);
  params.SetParamAddress(0, &k);
  params.SetParamAddress(1, &count);
  params.SetParamAddress(2, &t);
  sender->SendEventNotify(sender, ciLookAheadChange, &params);
}

TppLookAheadList::~TppLookAheadList() {
  // Listeners leave the owner before the entries are deleted, so the owner never keeps a pointer
  // to a freed listener.
  UnsubscribeAll();
  for (TppDrawVariable* e : entries_) delete e;
}

void TppLookAheadList::Update(const std::string& key, int32_t traversalCount, const std::string& text) {
  bool known = false;
  for (TppDrawVariable* e : entries_)
    if (e->LookAheadKey() == key) known = true;
  // One entry per key: a new key adds an entry that listens to the owner like the draw commands
  // do, so later notices reach it too.
  if (!known) {
    auto* entry = new TppDrawVariable(nullptr);
    entry->SetText(text);
    entry->SetLookAheadKey(key);
    entry->SetTraversalCount(traversalCount);
    entry->SetLookAhead(true);
    owner_->AddEventNotify(entry->Listener());
    entries_.push_back(entry);
  }
  // Commands made before the entry existed wait for this too.
  ppSendLookAheadChange(owner_, key, traversalCount, text);
}

// The first entry with KEY, with no side effects, unlike Lookup.
TppDrawVariable* TppLookAheadList::Find(const std::string& key) const {
  for (TppDrawVariable* e : entries_)
    if (e->LookAheadKey() == key) return e;
  return nullptr;
}

TppDrawVariable* TppLookAheadList::Lookup(const std::string& key) {
  // Each entry passed before the match has its listener removed from the owner; with no match,
  // every entry's listener is removed.
  for (TppDrawVariable* e : entries_) {
    if (e->LookAheadKey() == key) return e;
    if (e->Listener()) owner_->RemoveEventNotify(e->Listener());
  }
  return nullptr;
}

void TppLookAheadList::PrepareCommand(const std::string& key, TppDrawCommand* command, bool firstPass) {
  auto* var = cls::ObjectAs<TppDrawVariable>(command);
  if (!var) return;
  TppDrawVariable* entry = Lookup(key);
  // A command gets the recorded text when its key is known.
  if (entry) var->SetText(entry->Text());
  // On the first pass the command also becomes a listener for its key, with traversal count -1
  // when no entry exists yet, so a later Update can reach it.
  if (!firstPass) return;
  var->SetLookAhead(true);
  var->SetLookAheadKey(key);
  var->SetTraversalCount(entry ? entry->TraversalCount() : -1);
  owner_->AddEventNotify(var->Listener());
}

TppDataPipeline* ppLookAheadPipeline(TppCustomReport* report, TppDataPipeline* preferred) {
  // A preferred pipeline wins; without one, the detail band's pipeline is used, then the report's.
  if (preferred || !report) return preferred;
  if (auto* detail = cls::ObjectAs<TppDetailBand>(report->GetBand(TppBandType::btDetail, 0)))
    return detail->GetDataPipeline();
  return report->DataPipeline();
}

std::string ppLookAheadKeyPrefix(TppCustomReport* report) {
  std::string prefix;
  // Nesting is shallow; the bound only guards a parent chain that loops.
  for (int depth = 0; depth < 64; ++depth) {
    auto* child = cls::ObjectAs<TppChildReport>(report);
    if (!child || !child->ParentReport()) break;
    report = child->ParentReport();
    TppDataPipeline* pipeline = ppLookAheadPipeline(report, nullptr);
    char part[16];
    std::snprintf(part, sizeof part, "%8d|", pipeline ? pipeline->TraversalCount() : 0);
    prefix.insert(0, part);
  }
  return prefix;
}

std::string ppLookAheadKey(TppCustomReport* report, int32_t position, int32_t column) {
  char key[32];
  // Position and column as fixed 8-wide fields; for example, position 12 in column 0 gives "
  // 12|       0" after the prefix.
  std::snprintf(key, sizeof key, "%8d|%8d", position, column);
  return ppLookAheadKeyPrefix(report) + key;
}

// ---------------------------------------------------------------- cached values

void TppCachedTexts::Write(const TppCacheable* c, int32_t pageIndex, const cls::Variant& value, uint8_t* at) {
  // Byte 0 is the variant's type tag and the rest is zeroed, so types without a payload store only
  // their tag.
  at[0] = static_cast<uint8_t>(value.VarType());
  std::memset(at + 1, 0, kValueSize - 1);
  switch (value.VarType()) {
    case cls::varBoolean: at[1] = value.AsBoolean(); break;
    case cls::varInt64: {
      int64_t i = value.AsInt64();
      std::memcpy(at + 1, &i, 8);
      break;
    }
    case cls::varDouble:
    case cls::varSingle:
    case cls::varDate: {
      // Singles and dates are stored as 8-byte doubles.
      double d = value.VarType() == cls::varDate ? value.AsDateTime() : value.AsDouble();
      std::memcpy(at + 1, &d, 8);
      break;
    }
    case cls::varCurrency: {
      int64_t scaled = value.AsCurrency().Scaled;
      std::memcpy(at + 1, &scaled, 8);
      break;
    }
    // A string goes to the side store keyed by component and page, not into the fixed-size record.
    case cls::varString: texts_.Put(c, pageIndex, value.AsString()); break;
    default: break;
  }
}

cls::Variant TppCachedTexts::Read(const TppCacheable* c, int32_t pageIndex, const uint8_t* at) const {
  int64_t i = 0;
  double d = 0;
  // Both readings of the 8 payload bytes are taken, and the tag decides which one is used.
  std::memcpy(&i, at + 1, 8);
  std::memcpy(&d, at + 1, 8);
  switch (at[0]) {
    case cls::varNull: return cls::Variant::Null();
    case cls::varBoolean: return cls::Variant(at[1] != 0);
    case cls::varInt64: return cls::Variant(static_cast<long long>(i));
    case cls::varDouble: return cls::Variant(d);
    case cls::varSingle: return cls::Variant::Single(static_cast<float>(d));
    case cls::varDate: return cls::Variant::DateTime(d);
    case cls::varCurrency: return cls::Variant(cls::Currency{i});
    case cls::varString: {
      // A string missing from the side store reads as empty; an unknown tag gives an empty
      // variant.
      const std::string* text = texts_.Find(c, pageIndex);
      return cls::Variant(text ? *text : std::string());
    }
    default: return cls::Variant();
  }
}


void TppLookAheadList::UnsubscribeAll() {
  // Only the entries' listeners leave the owner; the entries themselves stay.
  for (TppDrawVariable* e : entries_)
    if (e->Listener()) owner_->RemoveEventNotify(e->Listener());
}

// ---------------------------------------------------------------- TppCustomVariable

TppCustomVariable::TppCustomVariable(cls::TComponent* owner) : TppCustomText(owner) {}

void TppCustomVariable::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomText::PropertiesToDrawCommand(command);
  // The command carries the component's data type along with the text properties.
  command->SetDataType(GetDataType());
}

std::string TppCustomVariable::FormatValue(const TppFormatEvent& handler, TppDataType type,
                                           const cls::Variant& value) {
  // With an OnFormat handler, the default text is made without a display format and the handler
  // gets the format to produce the final text; without a handler, the display format applies
  // directly.
  std::string text = FormatDisplayValue(handler ? std::string() : DisplayFormat(), value, type);
  if (handler) handler(this, DisplayFormat(), type, value, text);
  return text;
}

// ---------------------------------------------------------------- TppSystemVariable

TppSystemVariable::TppSystemVariable(cls::TComponent* owner) : TppCustomVariable(owner) {
  SetDrawCommandClass(&TppDrawVar::StaticClass());
  SetDefaultPropName("VarType");
}

TppDataType TppSystemVariable::GetDataType() const { return VarTypeDataType(varType_); }

cls::Variant TppSystemVariable::Value() { return SystemValue(this, varType_); }

void TppSystemVariable::SetVarType(TppVarType value) {
  // The type is stored before the loading check, so a streamed value still takes effect.
  varType_ = value;
  if (LoadingOrReading()) return;
  // Page-set kinds switch the main report to two passes.
  if (value == vtPageSet || value == vtPageSetDesc) MakeTwoPass(this);
  if (IsDesignState(this)) {
    RefreshCaption();
    InvalidateDesign();
    Changed();
  }
}

std::string TppSystemVariable::GetDisplayText() {
  cls::Variant value = Value();
  // String kinds skip formatting; OnFormat can still replace the text.
  if (GetDataType() == dtString) {
    std::string text = value.AsString();
    if (OnFormat) OnFormat(this, DisplayFormat(), dtString, value, text);
    return text;
  }
  return FormatValue(OnFormat, GetDataType(), value);
}

void TppSystemVariable::RefreshCaption() {
  std::string text;
  // The current text becomes the stored caption that the designer shows.
  GetText(text);
  StoreCaption(text);
}

void TppSystemVariable::SetDisplayFormat(const std::string& value) {
  TppCustomVariable::SetDisplayFormat(value);
  // The caption follows a new format only in design and outside loading.
  if (IsDesignState(this) && !LoadingOrReading()) RefreshCaption();
}

void TppSystemVariable::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomVariable::PropertiesToDrawCommand(command);
  if (auto* var = cls::ObjectAs<TppDrawVar>(command)) var->SetVarType(varType_);
}

void TppSystemVariable::GetDescription(std::string& text) { text = UserName() + ": " + ppVarTypeName(varType_); }

// ---------------------------------------------------------------- TppCalc

TppCalc::TppCalc(cls::TComponent* owner) : TppCustomVariable(owner) {
  SetCacheRecordSize(kCalcRecordSize);
  SetDrawCommandClass(&TppDrawCalc::StaticClass());
  SetDefaultPropName("CalcType");
  ClearCustomValue();
}

void TppCalc::UpdateDataType() {
  // A custom calc takes its chosen type; the others derive it from their system kind.
  dataType_ = calcType_ == TppCalcType::ctCustom ? customType_ : VarTypeDataType(CalcToVarType(calcType_));
  if (calcType_ == TppCalcType::ctDateTime || calcType_ == TppCalcType::ctPrintDateTime) dataType_ = dtDateTime;
}

void TppCalc::SetCalcType(TppCalcType value) {
  calcType_ = value;
  // Choosing ctCustom resets the custom type to string.
  if (value == TppCalcType::ctCustom) customType_ = dtString;
  UpdateDataType();
  if (LoadingOrReading()) return;
  InvalidateDesign();
  Changed();
}

void TppCalc::SetCustomType(TppDataType value) {
  // Ignored unless the calc is custom, except while loading, when CustomType may be read before
  // CalcType.
  if (calcType_ != TppCalcType::ctCustom && !LoadingOrReading()) return;
  customType_ = value;
  UpdateDataType();
}

void TppCalc::SetText(const std::string& value) {
  // Only a custom calc takes text, which also makes it a string calc.
  if (calcType_ != TppCalcType::ctCustom) return;
  customType_ = dtString;
  UpdateDataType();
  customValue_ = cls::Variant(value);
  TppCustomVariable::SetText(value);
}

void TppCalc::ClearCustomValue() {
  // Each type gets its empty value; dates and times get the current time, and currency gets 0.0.
  switch (customType_) {
    case dtBoolean: customValue_ = cls::Variant(false); break;
    case dtDate:
    case dtTime:
    case dtDateTime: customValue_ = cls::Variant::DateTime(win::Now()); break;
    case dtInteger: customValue_ = cls::Variant(0); break;
    case dtSingle:
    case dtDouble:
    case dtExtended:
    case dtCurrency: customValue_ = cls::Variant(0.0); break;
    default: customValue_ = cls::Variant(std::string()); break;
  }
}

cls::Variant TppCalc::Value() {
  if (calcType_ != TppCalcType::ctCustom) return SystemValue(this, CalcToVarType(calcType_));
  // In design, a custom calc shows "Custom" in place of its value.
  if (IsDesignState(this)) return cls::Variant("Custom");
  return customValue_;
}

std::string TppCalc::GetDisplayText() {
  cls::Variant value = Value();
  if (dataType_ == dtString || (calcType_ == TppCalcType::ctCustom && IsDesignState(this))) {
    std::string text;
    // A value that cannot become text leaves the text empty instead of raising.
    try {
      text = value.AsString();
    } catch (const cls::Exception&) {
    }
    if (OnFormat) OnFormat(this, DisplayFormat(), dtString, value, text);
    return text;
  }
  return FormatValue(OnFormat, dataType_, value);
}

void TppCalc::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomVariable::PropertiesToDrawCommand(command);
  if (auto* calc = cls::ObjectAs<TppDrawCalc>(command)) calc->SetCalcType(calcType_);
}

void TppCalc::GetDescription(std::string& text) {
  text = UserName() + ": " +
         (calcType_ == TppCalcType::ctCustom ? std::string("Custom") : ppVarTypeName(CalcToVarType(calcType_)));
}

void TppCalc::InitGeneration() {
  TppCustomVariable::InitGeneration();
  ClearCustomValue();
  // Only custom calcs subscribe to the engine's traversal and take-back notices.
  if (calcType_ != TppCalcType::ctCustom) return;
  EventMask().Include(ciEngineTraversal);
  EventMask().Include(ciEngineTraversalTakenBack);
  if (TppCustomEngine* engine = EngineOf(this)) engine->AddEventNotify(this);
}

void TppCalc::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppCustomVariable::EventNotify(sender, eventId, params);
  if (calcType_ != TppCalcType::ctCustom || !IsPrinting()) return;
  if (eventId == ciEngineTraversalTakenBack) {
    // A take-back restores the state kept before the traversal being undone.
    if (kept_.TakeBack(EngineOf(this))) {
      customValue_ = kept_.state.value;
      customType_ = kept_.state.type;
      SetResetOnCompute(kept_.state.resetOnCompute);
    }
    return;
  }
  if (eventId != ciEngineTraversal) return;
  // The state is kept before a reset or OnCalc changes it, so a take-back can restore it.
  kept_.Keep(EngineOf(this), [this] { return TKept{customValue_, customType_, ResetOnCompute()}; });
  if (ResetOnCompute()) {
    ClearCustomValue();
    SetResetOnCompute(false);
  }
  if (OnCalc) OnCalc(this);
}

void TppCalc::SaveToCache(int32_t pageIndex) {
  uint8_t record[kCalcRecordSize] = {};
  // Layout: flags, custom type, then the value in TppCachedTexts form.
  record[0] = DrawComponent() ? kDraw : 0;
  record[1] = static_cast<uint8_t>(customType_);
  cachedTexts_.Write(this, pageIndex, customValue_, record + 2);
  WriteCacheRecord(pageIndex, record);
}

void TppCalc::RestoreFromCache(int32_t pageIndex) {
  uint8_t record[kCalcRecordSize] = {kAbsent};
  ReadCacheRecord(pageIndex, record);
  if (record[0] == kAbsent) return;
  SetDrawComponent(record[0] & kDraw);
  // Only type values up to dtString are accepted; anything larger keeps the current type.
  if (record[1] <= dtString) customType_ = static_cast<TppDataType>(record[1]);
  UpdateDataType();
  customValue_ = cachedTexts_.Read(this, pageIndex, record + 2);
}

void TppCalc::ResetCache(int32_t pageIndex) {
  TppCustomVariable::ResetCache(pageIndex);
  // The cached strings from this page on are dropped together with the records.
  cachedTexts_.DropFrom(this, pageIndex);
}

void TppCalc::Convert(int64_t version) {
  TppCustomVariable::Convert(version);
  // Streams below 3000 get their type recomputed.
  if (version < 3000) UpdateDataType();
  // Below 3999 the calc is replaced by a variable; this is queued to the main thread because
  // ReplaceByVariable frees the calc.
  if (version < 3999) cls::QueueToMainThread(this, [this] { ReplaceByVariable(); });
}

void TppCalc::BeforeDestruction() {
  // Removes any queued replacement, so it never runs on a freed calc.
  cls::RemoveQueuedEvents(this);
  TppCustomVariable::BeforeDestruction();
}

void TppCalc::ReplaceByVariable() {
  TppCustomBand* band = Band();
  // A calc outside a band is not replaced.
  if (!band) return;
  TppCustomVariable* made = nullptr;
  if (calcType_ == TppCalcType::ctCustom) {
    auto* v = new TppVariable(Owner());
    v->SetDataType(customType_);
    // The calc's handler goes on as OldOnCalc, which TppVariable::Calc calls without a value when
    // no OnCalc is set.
    v->OldOnCalc = OnCalc;
    v->OnFormat = OnFormat;
    made = v;
  } else {
    auto* v = new TppSystemVariable(Owner());
    std::string kind = cls::EnumName(calcType_);
    // The kind's name with its prefix swapped: "ctPageNo" becomes "vtPageNo". A name with no
    // matching VarType gives vtDate.
    int varType = cls::EnumValue<TppVarType>("vt" + kind.substr(2));
    v->SetVarType(varType < 0 ? vtDate : static_cast<TppVarType>(varType));
    made = v;
  }
  made->SetBand(band);
  made->SetBounds(mmLeft(), mmTop(), mmWidth(), mmHeight());
  made->SetFont(Font());
  made->SetTextAlignment(TextAlignment());
  made->SetDisplayFormat(DisplayFormat());
  made->SetAutoSize(AutoSize());
  made->SetColor(Color());
  made->SetTransparent(Transparent());
  made->SetWordWrap(WordWrap());
  made->SetVisible(Visible());
  // The new component takes the calc's place in the band order.
  band->MoveObject(made->IndexInBand(), IndexInBand());
  // The names are read before Free and set after it, so the new component can take the freed one's
  // name.
  const std::string name = Name(), userName = UserName();
  Free();
  made->SetName(name);
  made->SetUserName(userName);
}

void TppCalc::DefineProperties(cls::TFiler* filer) {
  TppCustomVariable::DefineProperties(filer);
  filer->DefineProperty(
      "DataType",
      [this](cls::TReader& r) {
        static const struct {
          const char* Name;
          TppDataType Type;
        } kMap[] = {{"ftString", dtString},   {"ftSmallint", dtInteger}, {"ftInteger", dtInteger},
                    {"ftWord", dtInteger},    {"ftBytes", dtInteger},    {"ftFloat", dtDouble},
                    {"ftCurrency", dtDouble}, {"ftBoolean", dtBoolean},  {"ftDate", dtDate},
                    {"ftTime", dtTime},       {"ftDateTime", dtDateTime}};
        // An identifier not in the table leaves the custom type unchanged; the property is read
        // only, never written.
        std::string ident = r.ReadIdent();
        for (const auto& m : kMap)
          if (cls::SameText(ident, m.Name)) {
            customType_ = m.Type;
            UpdateDataType();
          }
      },
      nullptr, false);
}

// ---------------------------------------------------------------- TppVariable

TppVariable::TppVariable(cls::TComponent* owner) : TppCustomVariable(owner) {
  SetCacheRecordSize(kVariableRecordSize);
  SetDrawCommandClass(&TppDrawVariable::StaticClass());
  SetDefaultPropName("DataType");
  // The value starts as the empty value of the initial data type, and the mask is set from the
  // initial event kinds.
  ClearValue();
  UpdateEventMask();
}

void TppVariable::BeforeDestruction() {
  // The list is dropped first; its destructor removes listeners from this variable while it is
  // still whole.
  lookAheadList_.reset();
  TppCustomVariable::BeforeDestruction();
}

void TppVariable::UpdateEventMask() {
  // The mask is rebuilt from the two event kinds plus take-back, which drops anything added
  // earlier, such as ciEngineGenerationEnd.
  EventMask().Clear();
  EventMask().Include(VarEventToEventId(calcType_));
  EventMask().Include(VarEventToEventId(resetType_));
  EventMask().Include(ciEngineTraversalTakenBack);
}

void TppVariable::SetCalcType(TppVarEventType value) {
  calcType_ = value;
  UpdateEventMask();
  if (!LoadingOrReading()) Changed();
}

void TppVariable::SetResetType(TppVarEventType value) {
  resetType_ = value;
  UpdateEventMask();
  if (!LoadingOrReading()) Changed();
}

void TppVariable::SetCalcComponent(TppCommunicator* value) {
  if (value == calcComponent_) return;
  // The old component stops notifying only when it is not also the reset component, which still
  // needs the notices.
  if (calcComponent_ && calcComponent_ != resetComponent_) calcComponent_->RemoveEventNotify(this);
  calcComponent_ = value;
  if (value) value->AddEventNotify(this);
  // Outside reading, a name read from a stream gives way to the reference set here.
  if (!HasState(cls::csReading)) calcPipelineName_.clear();
  InvalidateDesign();
  if (!LoadingOrReading()) Changed();
}

void TppVariable::SetResetComponent(TppCommunicator* value) {
  if (value == resetComponent_) return;
  // Same rule with the roles swapped: the calc component keeps its subscription.
  if (resetComponent_ && resetComponent_ != calcComponent_) resetComponent_->RemoveEventNotify(this);
  resetComponent_ = value;
  if (value) value->AddEventNotify(this);
  if (!HasState(cls::csReading)) resetPipelineName_.clear();
  InvalidateDesign();
  if (!LoadingOrReading()) Changed();
}

bool TppVariable::KeepsComponent(TppVarEventType type) {
  // The kinds whose component the user chooses; InitGeneration assigns the others.
  switch (type) {
    case veDataPipelineTraversal:
    case veGroupStart:
    case veGroupEnd:
    case veGroupBeforeHeader:
    case veGroupBeforeFooter: return true;
    default: return false;
  }
}

namespace {

// The name a stream gives COMPONENT of event kind TYPE: a pipeline's name,
// or the name read and not resolved; empty for anything else.
std::string StreamedPipelineName(TppVarEventType type, TppCommunicator* component, const std::string& read) {
  // For example, veGroupEnd with a pipeline gives its name; a null component gives the name read
  // earlier; veTraversal gives empty.
  if (!TppVariable::KeepsComponent(type)) return {};
  if (auto* pipeline = cls::ObjectAs<TppDataPipeline>(component)) return pipeline->Name();
  return component ? std::string() : read;
}

}  // namespace

void TppVariable::DefineProperties(cls::TFiler* filer) {
  TppCustomVariable::DefineProperties(filer);
  // Each name is written only when non-empty, and reading fills the member directly for
  // ResolveDataPipeline.
  auto pipelineName = [filer](const char* name, TppVarEventType type, TppCommunicator* component,
                              std::string& field) {
    std::string written = StreamedPipelineName(type, component, field);
    filer->DefineProperty(
        name, [&field](cls::TReader& r) { field = r.ReadString(); },
        [written](cls::TWriter& w) { w.WriteString(written); }, !written.empty());
  };
  pipelineName("CalcDataPipelineName", calcType_, calcComponent_, calcPipelineName_);
  pipelineName("ResetDataPipelineName", resetType_, resetComponent_, resetPipelineName_);
}

void TppVariable::ResolveDataPipeline(const TppPipelineList& list) {
  TppCustomVariable::ResolveDataPipeline(list);
  // A name is resolved only when no component is set.
  if (!calcComponent_)
    if (TppDataPipeline* p = ppPipelineNamed(list, calcPipelineName_)) SetCalcComponent(p);
  if (!resetComponent_)
    if (TppDataPipeline* p = ppPipelineNamed(list, resetPipelineName_)) SetResetComponent(p);
}

void TppVariable::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppCustomVariable::Notify(communicator, operation);
  if (operation != ppopRemove) return;
  // References to a removed component are dropped so they do not dangle.
  if (communicator == calcComponent_) calcComponent_ = nullptr;
  if (communicator == resetComponent_) resetComponent_ = nullptr;
}

void TppVariable::SetDataType(TppDataType value) {
  // Type values above dtString are rejected.
  if (value > dtString) return;
  dataType_ = value;
  // The value is converted to the new type; a conversion that fails leaves an empty variant.
  value_ = Coerce(value_);
  InvalidateDesign();
  if (!LoadingOrReading()) Changed();
}

void TppVariable::SetLookAhead(bool value) {
  // Changes are ignored while printing.
  if (IsPrinting()) return;
  lookAhead_ = value;
  if (LoadingOrReading()) return;
  // Turning LookAhead on switches the main report to two passes.
  if (value) MakeTwoPass(this);
  InvalidateDesign();
  Changed();
}

void TppVariable::SetUserName(const std::string& name) {
  TppCustomVariable::SetUserName(name);
  // The caption follows the user name, except while reading.
  if (!HasState(cls::csReading)) StoreCaption(UserName());
}

void TppVariable::GetEventNotifySortKey(std::string& key) {
  key.clear();
  if (TppCustomBand* band = Band()) band->GetEventNotifySortKey(key);
  char order[16];
  // The band's key plus an 8-wide calc order, so notices reach a band's variables in calc order; a
  // variable not in the list uses -1.
  std::snprintf(order, sizeof order, "%8d", CalcOrder());
  key += order;
}

namespace {

// The band's variables in band order: the calculation list.
std::vector<TppVariable*> CalcList(TppCustomBand* band) {
  std::vector<TppVariable*> list;
  if (!band) return list;
  for (int i = 0; i < band->ObjectCount(); ++i)
    if (auto* v = cls::ObjectAs<TppVariable>(band->Objects(i))) list.push_back(v);
  return list;
}

}  // namespace

int32_t TppVariable::CalcOrder() const {
  std::vector<TppVariable*> list = CalcList(Band());
  auto it = std::find(list.begin(), list.end(), this);
  // The position among the band's variables only, not among all its objects; -1 when absent.
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void TppVariable::SetCalcOrder(int32_t value) {
  // Read from a stream, the band's object order already holds it.
  if (HasState(cls::csReading)) return;
  MoveToCalcOrder(value);
  Changed();
}

void TppVariable::MoveToCalcOrder(int32_t order) {
  TppCustomBand* band = Band();
  std::vector<TppVariable*> list = CalcList(band);
  if (list.empty()) return;
  // Clamped into the list; for example, order 7 among 3 variables becomes 2.
  order = std::clamp<int32_t>(order, 0, static_cast<int32_t>(list.size()) - 1);
  if (list[static_cast<size_t>(order)] == this) return;
  // Into the band place of the variable now holding ORDER.
  band->MoveObject(IndexInBand(), list[static_cast<size_t>(order)]->IndexInBand());
}

// ---- the value ----

cls::Variant TppVariable::Coerce(const cls::Variant& v) const {
  try {
    // A conversion that raises gives an empty variant.
    return ConvertValue(v);
  } catch (const cls::Exception&) {
  }
  return cls::Variant();
}

cls::Variant TppVariable::ConvertValue(const cls::Variant& v) const {
  {
    switch (dataType_) {
      // Null or empty becomes false for booleans and 0.0 for dates.
      case dtBoolean: return cls::Variant(v.IsNull() || v.IsEmpty() ? false : v.AsBoolean());
      case dtDate:
      case dtTime:
      case dtDateTime: return cls::Variant::DateTime(v.IsNull() || v.IsEmpty() ? 0.0 : v.AsDateTime());
      // Integers are cut to 32 bits, and singles are rounded through float.
      case dtInteger: return cls::Variant(static_cast<int64_t>(static_cast<int32_t>(v.AsInt64())));
      case dtSingle: return cls::Variant(static_cast<double>(static_cast<float>(v.AsDouble())));
      case dtDouble:
      case dtExtended: return cls::Variant(v.AsDouble());
      case dtCurrency: return cls::Variant(v.AsCurrency());
      case dtChar: {
        // A char keeps only the first character, or stays empty.
        std::string s = v.AsString();
        return cls::Variant(s.substr(0, s.empty() ? 0 : 1));
      }
      case dtString: return cls::Variant(v.IsNull() ? std::string() : v.AsString());
      default: break;
    }
  }
  return cls::Variant();
}

void TppVariable::ClearValue() {
  switch (dataType_) {
    // Each type gets its empty value; dates and times get the current time.
    case dtBoolean: value_ = cls::Variant(false); break;
    case dtDate:
    case dtTime:
    case dtDateTime: value_ = cls::Variant::DateTime(win::Now()); break;
    case dtInteger: value_ = cls::Variant(0); break;
    case dtSingle:
    case dtDouble:
    case dtExtended: value_ = cls::Variant(0.0); break;
    case dtCurrency: value_ = cls::Variant(cls::Currency{}); break;
    case dtChar:
    case dtString: value_ = cls::Variant(std::string()); break;
    default: value_ = cls::Variant(); break;
  }
}

// Unlike Coerce, a conversion that raises here reaches the caller.
void TppVariable::SetValue(const cls::Variant& value) { value_ = ConvertValue(value); }

bool TppVariable::AsBoolean() const {
  // Each reader returns false, zero or empty in place of raising when the value cannot convert.
  try {
    return value_.AsBoolean();
  } catch (const cls::Exception&) {
    return false;
  }
}
char TppVariable::AsChar() const {
  std::string s = AsString();
  return s.empty() ? '\0' : s[0];
}
cls::Currency TppVariable::AsCurrency() const {
  try {
    return value_.AsCurrency();
  } catch (const cls::Exception&) {
    return {};
  }
}
double TppVariable::AsDateTime() const {
  try {
    return value_.AsDateTime();
  } catch (const cls::Exception&) {
    return 0;
  }
}
double TppVariable::AsDouble() const {
  try {
    return value_.AsDouble();
  } catch (const cls::Exception&) {
    return 0;
  }
}
int32_t TppVariable::AsInteger() const {
  try {
    return static_cast<int32_t>(value_.AsInt64());
  } catch (const cls::Exception&) {
    return 0;
  }
}
std::string TppVariable::AsString() const {
  try {
    return value_.IsNull() ? std::string() : value_.AsString();
  } catch (const cls::Exception&) {
    return {};
  }
}

void TppVariable::SetAsBoolean(bool v) {
  // Each setter also switches the data type to its own.
  dataType_ = dtBoolean;
  value_ = cls::Variant(v);
}
void TppVariable::SetAsChar(char v) {
  dataType_ = dtChar;
  value_ = cls::Variant(std::string(1, v));
}
void TppVariable::SetAsCurrency(cls::Currency v) {
  dataType_ = dtCurrency;
  value_ = cls::Variant(v);
}
void TppVariable::SetAsDate(double v) {
  dataType_ = dtDate;
  value_ = cls::Variant::DateTime(v);
}
void TppVariable::SetAsDateTime(double v) {
  dataType_ = dtDateTime;
  value_ = cls::Variant::DateTime(v);
}
void TppVariable::SetAsTime(double v) {
  dataType_ = dtTime;
  value_ = cls::Variant::DateTime(v);
}
void TppVariable::SetAsDouble(double v) {
  dataType_ = dtDouble;
  value_ = cls::Variant(v);
}
void TppVariable::SetAsExtended(long double v) {
  dataType_ = dtExtended;
  value_ = cls::Variant(static_cast<double>(v));
}
void TppVariable::SetAsInteger(int32_t v) {
  dataType_ = dtInteger;
  value_ = cls::Variant(v);
  if (!IsPrinting()) InvalidateDesign();
}
void TppVariable::SetAsSingle(float v) {
  dataType_ = dtSingle;
  value_ = cls::Variant(static_cast<double>(v));
}
void TppVariable::SetAsString(const std::string& v) {
  dataType_ = dtString;
  value_ = cls::Variant(v);
}

// ---- generation ----

void TppVariable::InitGeneration() {
  TppCustomVariable::InitGeneration();
  UpdateEventMask();
  TppCustomReport* report = GetReport();
  // Traversal and report kinds listen to the engine, page and column kinds to the report; other
  // kinds keep the user's component.
  auto pick = [&](TppVarEventType type, void (TppVariable::*set)(TppCommunicator*)) {
    switch (type) {
      case veTraversal:
      case veReportStart:
      case veReportEnd: (this->*set)(report ? report->Engine() : nullptr); break;
      case vePageStart:
      case vePageEnd:
      case veColumnStart:
      case veColumnEnd: (this->*set)(report); break;
      default: break;  // the user's choice stays
    }
  };
  pick(calcType_, &TppVariable::SetCalcComponent);
  pick(resetType_, &TppVariable::SetResetComponent);
  ClearValue();
  // A new run starts with no saved page and no own calcs.
  cacheSaved_ = false;
  ownCalcCount_ = 0;
  // The previous run's listeners leave the owner before the list is dropped.
  EndLookAhead();
  lookAheadList_.reset();
  // A list exists only when LookAhead is on and the main report runs two passes; the
  // generation-end notice is added after UpdateEventMask has rebuilt the mask.
  if (LookAheadActive()) {
    lookAheadList_ = std::make_unique<TppLookAheadList>(this);
    if (TppCustomEngine* engine = EngineOf(this)) {
      EventMask().Include(ciEngineGenerationEnd);
      engine->AddEventNotify(this);
    }
  }
}

bool TppVariable::LookAheadActive() const {
  TppCustomReport* main = GetMainReport();
  // LookAhead counts only in a two-pass main report.
  return lookAhead_ && main && main->PassSetting() == TppPassSettingType::psTwoPass;
}

void TppVariable::EndLookAhead() {
  if (lookAheadList_) lookAheadList_->UnsubscribeAll();
}

void TppVariable::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppCustomVariable::EventNotify(sender, eventId, params);
  // On the second pass, generation end removes the entries' listeners.
  if (eventId == ciEngineGenerationEnd && lookAheadList_ && !GetReport()->FirstPass()) EndLookAhead();
  bool resets = sender == resetComponent_ && eventId == VarEventToEventId(resetType_);
  bool calcs = sender == calcComponent_ && eventId == VarEventToEventId(calcType_);
  // A take-back from either component restores the state kept before the undone traversal, and
  // nothing else runs.
  if (eventId == ciEngineTraversalTakenBack && (sender == resetComponent_ || sender == calcComponent_)) {
    if (kept_.TakeBack(EngineOf(this))) {
      value_ = kept_.state.value;
      dataType_ = kept_.state.dataType;
      ownCalcCount_ = kept_.state.ownCalcCount;
    }
    return;
  }
  // On traversal notices the state is kept before any reset or calc changes it.
  if ((resets || calcs) && (eventId == ciEngineTraversal || eventId == ciPipelineTraversal))
    kept_.Keep(EngineOf(this), [this] { return TKept{value_, dataType_, ownCalcCount_}; });
  // When one notice both resets and calcs, the reset runs first.
  if (resets) Reset();
  if (calcs) Calc();
}

void TppVariable::CacheStep(TppVarEventType type) {
  // Only after a page or column end, and only when SaveToCache already ran for the current page,
  // is that record written again with the value as it is now.
  if ((type != vePageEnd && type != veColumnEnd) || !cacheSaved_) return;
  cacheSaved_ = false;
  if (TppCustomEngine* engine = EngineOf(this)) WriteState(engine->AbsolutePageNo());
}

void TppVariable::Calc() {
  if (!IsPrinting()) return;
  cls::Variant value = value_;
  // OnCalc gets a copy; OldOnCalc runs only when no OnCalc is set.
  if (OnCalc) OnCalc(this, value);
  else if (OldOnCalc) OldOnCalc(this);
  if (OnCalc && !(value == value_)) value_ = Coerce(value);
  TraParamList params;
  params.AddParam("Value", daVariant, false, true);
  // The script event gets its own copy, and a changed result is converted to the data type.
  cls::Variant sent = value_;
  params.SetParamAddress(0, &sent);
  SendEventNotify(this, ciComponentCalc, &params);
  if (!(sent == value_)) value_ = Coerce(sent);
  CacheStep(calcType_);
  TppCustomReport* report = GetReport();
  // On the first pass, each calc records its text under the current key for the second pass.
  if (lookAheadList_ && report && report->FirstPass()) {
    ++ownCalcCount_;
    std::string text;
    GetText(text);
    lookAheadList_->Update(LookAheadKey(), CurrentTraversalCount(), text);
  }
}

void TppVariable::Reset() {
  TppCustomVariable::Reset();
  // The value is cleared before OnReset, which may set a starting value.
  ClearValue();
  if (OnReset) {
    cls::Variant value = value_;
    OnReset(this, value);
    if (!(value == value_)) value_ = Coerce(value);
  }
  TraParamList params;
  params.AddParam("Value", daVariant, false, true);
  cls::Variant sent = value_;
  params.SetParamAddress(0, &sent);
  SendEventNotify(this, ciVariableReset, &params);
  if (!(sent == value_)) value_ = Coerce(sent);
  CacheStep(resetType_);
}

int32_t TppVariable::CurrentTraversalCount() {
  TppDataPipeline* pipeline = ppLookAheadPipeline(GetReport(), cls::ObjectAs<TppDataPipeline>(calcComponent_));
  // Without a pipeline the variable's own first-pass calcs order the values.
  return pipeline ? pipeline->TraversalCount() : ownCalcCount_;
}

std::string TppVariable::LookAheadKey() {
  TppCustomReport* report = GetReport();
  int32_t position = 0, column = 0;
  // The position depends on the reset kind: for example, a page-end reset on absolute page 4 gives
  // position 4, column 0.
  switch (resetType_) {
    case veTraversal: position = CurrentTraversalCount(); break;
    case veDataPipelineTraversal:
      if (auto* p = cls::ObjectAs<TppDataPipeline>(resetComponent_)) position = p->TraversalCount();
      break;
    case vePageStart:
    case vePageEnd:
    case veColumnStart:
    case veColumnEnd:
      if (report) position = report->AbsolutePageNo();
      if (report && (resetType_ == veColumnStart || resetType_ == veColumnEnd)) column = report->CurrentColumn();
      break;
    case veGroupStart:
    case veGroupEnd:
    case veGroupBeforeHeader:
    case veGroupBeforeFooter:
      if (auto* group = cls::ObjectAs<TppGroup>(resetComponent_)) position = group->BreakNo();
      break;
    default: break;
  }
  return ppLookAheadKey(report, position, column);
}

std::string TppVariable::GetDisplayText() {
  // In design, the variable shows its user name.
  if (!IsPrinting()) return UserName();
  return FormatValue(OnFormat, dataType_, value_);
}

void TppVariable::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomVariable::PropertiesToDrawCommand(command);
  // Commands are prepared for look-ahead only when a list exists.
  if (!lookAheadList_) return;
  TppCustomReport* report = GetReport();
  lookAheadList_->PrepareCommand(LookAheadKey(), command, report && report->FirstPass());
}

void TppVariable::WriteState(int32_t pageIndex) {
  uint8_t record[kVariableRecordSize] = {};
  // Layout: flags (draw, reprint), data type, then the value in TppCachedTexts form.
  record[0] = (DrawComponent() ? kDraw : 0) | (ReprintOnOverFlow() ? kReprint : 0);
  record[1] = static_cast<uint8_t>(dataType_);
  cachedTexts_.Write(this, pageIndex, value_, record + 2);
  WriteCacheRecord(pageIndex, record);
}

void TppVariable::SaveToCache(int32_t pageIndex) {
  WriteState(pageIndex);
  // Marks the page as saved, so a later page or column end rewrites the record.
  cacheSaved_ = true;
}

void TppVariable::RestoreFromCache(int32_t pageIndex) {
  uint8_t record[kVariableRecordSize] = {kAbsent};
  ReadCacheRecord(pageIndex, record);
  if (record[0] == kAbsent) return;
  SetDrawComponent(record[0] & kDraw);
  bool reprint = record[0] & kReprint;
  // The reprint flag is set only when it differs from the current one.
  if (reprint != ReprintOnOverFlow()) SetReprintOnOverFlow(reprint);
  if (record[1] <= dtString) dataType_ = static_cast<TppDataType>(record[1]);
  value_ = cachedTexts_.Read(this, pageIndex, record + 2);
}

void TppVariable::ResetCache(int32_t pageIndex) {
  TppCustomVariable::ResetCache(pageIndex);
  // The cached strings from this page on are dropped together with the records.
  cachedTexts_.DropFrom(this, pageIndex);
}

// ---------------------------------------------------------------- scripting

RA_IMPLEMENT_RTTI(TraTppVariableRTTI)
RA_IMPLEMENT_RTTI(TraTppSystemVariableRTTI)

const TraMembers* TraTppVariableRTTI::Members() const {
  using C = TppVariable;
  // OnCalc and OnReset hand the value by reference.
  auto value = [] { return std::vector<TraParamSpec>{raParam("Value", daVariant, nullptr, true)}; };
  static const TraMembers members(
      inherited::Members(),
      {raEvent("OldOnCalc", -1), raEvent("OnCalc", ciComponentCalc, value()),
       raEvent("OnReset", ciVariableReset, value()),
       raMethod("SaveToCache", {raParam("aCachePageNo", daInteger)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  int32_t page = 0;
                  // The page number is required; without it, nothing is saved.
                  if (!list || !list->GetParam("aCachePageNo", page)) return false;
                  static_cast<C*>(o)->SaveToCache(page);
                  return true;
                }),
       raProperty<C, daInteger>("CalcOrder", &C::CalcOrder, &C::SetCalcOrder),
       raObjectProperty<C, TppCommunicator>("CalcComponent", &C::CalcComponent, &C::SetCalcComponent),
       raEnumProperty<C, TppVarEventType>("CalcType", &C::CalcType, &C::SetCalcType),
       raEnumProperty<C, TppDataType>("DataType", &C::DataType, &C::SetDataType),
       raObjectProperty<C, TppCommunicator>("ResetComponent", &C::ResetComponent, &C::SetResetComponent),
       raEnumProperty<C, TppVarEventType>("ResetType", &C::ResetType, &C::SetResetType),
       raProperty<C, daBoolean>("AsBoolean", &C::AsBoolean, &C::SetAsBoolean),
       raProperty<C, daChar>("AsChar", &C::AsChar, &C::SetAsChar),
       raProperty<C, daCurrency>("AsCurrency", &C::AsCurrency, &C::SetAsCurrency),
       raProperty<C, daDateTime>("AsDateTime", &C::AsDateTime, &C::SetAsDateTime),
       raProperty<C, daDate>("AsDate", &C::AsDate, &C::SetAsDate),
       raProperty<C, daDouble>("AsDouble", &C::AsDouble, &C::SetAsDouble),
       raProperty<C, daExtended>("AsExtended", &C::AsExtended, &C::SetAsExtended),
       raProperty<C, daInteger>("AsInteger", &C::AsInteger, &C::SetAsInteger),
       raProperty<C, daSingle>("AsSingle", &C::AsSingle, &C::SetAsSingle),
       raProperty<C, daString>("AsString", &C::AsString, &C::SetAsString),
       raProperty<C, daTime>("AsTime", &C::AsTime, &C::SetAsTime),
       raProperty<C, daVariant>("Value", &C::Value, &C::SetValue)});
  return &members;
}

const TraMembers* TraTppSystemVariableRTTI::Members() const {
  using C = TppSystemVariable;
  static const TraMembers members(inherited::Members(),
                                  {raEnumProperty<C, TppVarType>("VarType", &C::VarType, &C::SetVarType)});
  return &members;
}

// ---------------------------------------------------------------- registration

void ppRegisterVarUnit() {
  using namespace ppDrwCmdProps;
  // One DisplayFormat property and one list of text properties are shared by all three classes.
  cls::TPropInfo format =
      cls::StrProperty<TppCustomText>("DisplayFormat", &TppCustomText::DisplayFormat, &TppCustomText::SetDisplayFormat);
  const std::initializer_list<const char*> text = {"Color", "Font", "OnDrawCommandClick", "OnDrawCommandCreate",
                                                   "TextAlignment", "Transparent", "Visible", "WordWrap",
                                                   "Height", "Left", "Top", "Width"};
  using S = TppSystemVariable;
  auto& sys = S::StaticClass();
  cls::PublishProperty(sys, ppAutoSizeProperty(true));
  cls::PublishProperty(sys, format);
  cls::PublishProperty(sys, Enum<S, TppVarType>("VarType", &S::VarType, &S::SetVarType, vtDate));
  TppPrintable::PublishProperties(sys, text);

  using C = TppCalc;
  auto& calc = C::StaticClass();
  cls::PublishProperty(calc, ppAutoSizeProperty(true));
  cls::PublishProperty(calc, Enum<C, TppCalcType>("CalcType", &C::CalcType, &C::SetCalcType, TppCalcType::ctDate));
  cls::PublishProperty(calc, Enum<C, TppDataType>("CustomType", &C::CustomType, &C::SetCustomType, dtString));
  cls::PublishProperty(calc, format);
  cls::PublishProperty(calc, cls::MethodProperty<C>("OnCalc", &C::OnCalc));
  cls::PublishProperty(calc, cls::MethodProperty<C>("OnFormat", &C::OnFormat));
  TppPrintable::PublishProperties(calc, text);

  using V = TppVariable;
  auto& var = V::StaticClass();
  cls::PublishProperty(var, ppAutoSizeProperty(true));
  // A calc or reset component is a reference only for the kinds that keep
  // the user's choice, and a pipeline is named instead (DefineProperties).
  auto component = [](const char* name, TppVarEventType (V::*type)() const, TppCommunicator* (V::*get)() const,
                      void (V::*set)(TppCommunicator*)) {
    cls::TPropInfo p;
    p.Name = name;
    static const cls::TTypeInfo* communicator =
        cls::MakeClassTypeInfo("TppCommunicator", &TppCommunicator::StaticClass());
    p.Type = communicator;
    p.GetObj = [get](cls::TObject* o) -> cls::TObject* { return (static_cast<V*>(o)->*get)(); };
    p.SetObj = [set](cls::TObject* o, cls::TObject* v) {
      (static_cast<V*>(o)->*set)(cls::ObjectAs<TppCommunicator>(v));
    };
    // Stored only when set, of a kind that keeps the user's choice, and not a pipeline, since
    // pipelines are written by name.
    p.Stored = [type, get](cls::TObject* o) {
      TppCommunicator* c = (static_cast<V*>(o)->*get)();
      return c && V::KeepsComponent((static_cast<V*>(o)->*type)()) && !cls::ObjectIs<TppDataPipeline>(c);
    };
    return p;
  };
  cls::PublishProperty(var, Enum<V, TppVarEventType>("CalcType", &V::CalcType, &V::SetCalcType, veTraversal));
  cls::PublishProperty(var, component("CalcComponent", &V::CalcType, &V::CalcComponent, &V::SetCalcComponent));
  cls::TPropInfo calcOrder =
      cls::OrdProperty<V, int32_t>("CalcOrder", cls::TypeInfoInteger(), &V::CalcOrder, &V::SetCalcOrder);
  calcOrder.HasDefault = true;
  // -1 is the default, matching CalcOrder for a variable outside a band.
  calcOrder.Default = -1;
  cls::PublishProperty(var, calcOrder);
  cls::PublishProperty(var, Enum<V, TppDataType>("DataType", &V::DataType, &V::SetDataType, dtString));
  cls::PublishProperty(var, format);
  cls::PublishProperty(var, Bool<V>("LookAhead", &V::LookAhead, &V::SetLookAhead));
  cls::PublishProperty(var, cls::MethodProperty<V>("OnCalc", &V::OnCalc));
  cls::PublishProperty(var, cls::MethodProperty<V>("OldOnCalc", &V::OldOnCalc));
  cls::PublishProperty(var, cls::MethodProperty<V>("OnFormat", &V::OnFormat));
  cls::PublishProperty(var, cls::MethodProperty<V>("OnReset", &V::OnReset));
  cls::PublishProperty(var, Enum<V, TppVarEventType>("ResetType", &V::ResetType, &V::SetResetType, veReportEnd));
  cls::PublishProperty(var, component("ResetComponent", &V::ResetType, &V::ResetComponent, &V::SetResetComponent));
  TppPrintable::PublishProperties(var, text);
}

// ---- design popup menus ----

void TppCustomVariable::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomText::CreatePopupMenu(menu);
  // Opens the format dialog; the LookAhead item toggles LookAhead.
  menu->AddAction<TppCustomVariable>(31, "DisplayFormat", 230, [](TppCustomVariable& v) {
    v.ShowDesignDialog(&TppCustomFormatDialog::StaticClass());
  });
  menu->AddAction<TppCustomVariable>(32, "LookAhead", 1131, [](TppCustomVariable& v) { v.ToggleLookAhead(); });
}

namespace {

// A VarType's item: its English name without blanks.
std::string VarTypeItemName(TppVarType type) {
  std::string name = kVarTypeNames[static_cast<int>(type)].Text;
  // For example, "Document Name" becomes "DocumentName".
  std::erase(name, ' ');
  return name;
}

}  // namespace

void TppSystemVariable::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomVariable::CreatePopupMenu(menu);
  // The items are numbered from 33 in table order, and each one sets its own VarType.
  int order = 33;
  for (int t = 0; t < static_cast<int>(std::size(kVarTypeNames)); ++t) {
    const auto type = static_cast<TppVarType>(t);
    menu->AddItem(order++, VarTypeItemName(type), kVarTypeNames[t].Id, ppVarTypeName(type));
    menu->SetItemAction(VarTypeItemName(type), [type](cls::TComponent* c) {
      if (auto* v = cls::ObjectAs<TppSystemVariable>(c)) v->SetVarType(type);
    });
  }
}

void TppSystemVariable::UpdatePopupMenu(TppPopupMenu* menu) {
  TppCustomVariable::UpdatePopupMenu(menu);
  if (!menu) return;
  for (int t = 0; t < static_cast<int>(std::size(kVarTypeNames)); ++t)
    if (ui::TMenuItem* i = menu->FindItem(VarTypeItemName(static_cast<TppVarType>(t))))
      i->Checked = t == static_cast<int>(varType_);
}

void TppVariable::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomVariable::CreatePopupMenu(menu);
  // Opens the calculations dialog on this variable.
  menu->AddAction<TppVariable>(33, "Calculations", 228, [](TppVariable& v) {
    v.ShowDesignDialog(&TppCustomCalcDialog::StaticClass());
  });
}
