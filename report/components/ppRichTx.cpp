/*
 * Implements rich text components whose RTF lives in a hidden rich edit owned by the component,
 * with a memory stream mirroring its bytes. SetRichText rewrites the stream and reloads the editor
 * only when the text or the editor has changed since the last load. With MailMerge, the text is
 * copied into a second editor and its "<name>" markers are filled from the report pipeline; the
 * merge is skipped while nothing it used has changed. During generation, CalcPrintExtent picks the
 * character range that fits the print rectangle, PropertiesToDrawCommand hands that range and a
 * shared document to the draw command, and each page's cache record keeps the range. TppDBRichText
 * fetches its text again each time the stream is asked for.
 */
#include "report/model/ppForms.h"
#include "report/components/ppRichTx.h"

#include <algorithm>
#include <cstring>

#include "platform/sysroot/codepage.h"
#include "report/components/ppCtrls.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppDB.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppDrwCmdProps.h"
#include "report/output/ppPrintr.h"

CLS_IMPLEMENT_CLASS(TppCustomRichText)
CLS_IMPLEMENT_COMPONENT(TppRichText)
CLS_IMPLEMENT_COMPONENT(TppDBRichText)

namespace {

// The stretchable's record head, then 8 bytes for the two int32 character positions that
// SaveToCache and RestoreFromCache write after it.
constexpr int32_t kRichTextRecordSize = TppStretchable::kRecordHeadSize + 8;

}  // namespace

// ---------------------------------------------------------------- TppCustomRichText

TppCustomRichText::TppCustomRichText(cls::TComponent* owner) : TppStretchable(owner) {
  SetAutoSize(false);
  SetWordWrap(true);
  SetspHeight(89);
  SetspWidth(185);
  // Each draw command this component makes is a TppDrawRichText, so the cast in
  // PropertiesToDrawCommand succeeds for its own commands.
  SetDrawCommandClass(&TppDrawRichText::StaticClass());
  // Must match the record buffers in SaveToCache and RestoreFromCache, which are
  // kRichTextRecordSize bytes long.
  SetCacheRecordSize(kRichTextRecordSize);
  // The editor exists from construction on, so the text methods below use editor_ without checking
  // it for null; BeforeDestruction frees it.
  editor_ = CreateRichEdit(nullptr);
}

// Frees the merge editor and then the editor, nulling each pointer, before the base class tears
// down.
void TppCustomRichText::BeforeDestruction() {
  if (mergeEditor_) mergeEditor_->Free();
  mergeEditor_ = nullptr;
  if (editor_) editor_->Free();
  editor_ = nullptr;
  TppStretchable::BeforeDestruction();
}

// Setting the current value again does nothing, so no repaint or change notice follows.
void TppCustomRichText::SetMailMerge(bool value) {
  if (value == mailMerge_) return;
  mailMerge_ = value;
  InvalidateDesignControl();
  Changed();
}

// ---- text ----

void TppCustomRichText::LoadRTFStream(cls::TStream& stream) {
  // The limit is raised only when one is set (above 0) and is smaller than the stream, clamped to
  // int range; for example, a limit of 1000 and a stream of 5000 bytes gives 5000. A limit of 0 is
  // left alone.
  int64_t size = stream.Size();
  if (editor_->MaxLength() > 0 && editor_->MaxLength() < size)
    editor_->SetMaxLength(static_cast<int>(std::min<int64_t>(size, INT32_MAX)));
  // Reads from the stream's current position, so callers that want the whole text put the position
  // at 0 first, as SetRichText does.
  editor_->Lines()->LoadFromStream(stream);
}

void TppCustomRichText::LoadFromFile(const std::string& fileName) {
  editor_->Lines()->LoadFromFile(fileName);
  // TppRichText's override copies the editor into the RTF stream and notifies; the base version
  // does nothing, so for a data-aware text the stream keeps its old bytes.
  RichTextLoaded();
}

void TppCustomRichText::LoadFromRTFStream(cls::TStream& stream) {
  LoadRTFStream(stream);
  RichTextLoaded();
}

// Both save methods write the editor's lines, not the RTF stream, so they include edits not yet
// stored.
void TppCustomRichText::SaveToFile(const std::string& fileName) { editor_->Lines()->SaveToFile(fileName); }

void TppCustomRichText::SaveToRTFStream(cls::TStream& stream) { editor_->Lines()->SaveToStream(stream); }

int TppCustomRichText::FindText(const std::string& searchText, int start, int length, bool wholeWord,
                                bool matchCase) {
  // The two booleans become the editor's search flags; no flag set means a plain, case-insensitive
  // search.
  return editor_->FindText(searchText, start, length,
                           (wholeWord ? ui::stWholeWord : 0u) | (matchCase ? ui::stMatchCase : 0u));
}

void TppCustomRichText::StoreEditor() {
  stream_.Clear();
  // An editor with no lines leaves the stream empty rather than writing an empty document into it.
  if (editor_->Lines()->Count() > 0) editor_->Lines()->SaveToStream(stream_);
  // Rewound so that the next reader of the stream starts at its first byte.
  stream_.SetPosition(0);
}

std::string TppCustomRichText::GetRichText() {
  // This checks the editor, not the stream: when the editor has no lines, the result is empty even
  // if the stream holds bytes.
  if (editor_->Lines()->Count() == 0) return std::string();
  return stream_.DataString();
}

cls::TMemoryStream* TppCustomRichText::GetRichTextStream() { return &stream_; }

void TppCustomRichText::SetRichText(const std::string& value) {
  stream_.Clear();
  // The stream takes the new bytes before the check below, so it holds VALUE even when the editor
  // is not reloaded.
  if (!value.empty()) stream_.WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
  stream_.SetPosition(0);
  // The text loaded last, the editor unchanged since (a data text is set
  // again on every page it stretches over): nothing to read again.
  if (value == loadedText_ && editor_->Document().Stamp() == loadedStamp_) return;
  // LoadRTFStream leaves the position at the end; it is rewound again for later readers.
  LoadRTFStream(stream_);
  stream_.SetPosition(0);
  loadedText_ = value;
  // The stamp is taken after the load, so the next call with the same text matches as long as
  // nothing has edited the document.
  loadedStamp_ = editor_->Document().Stamp();
}

void TppCustomRichText::PrepareMailMerge() {
  if (!mailMerge_) return;
  // Created on first use and kept for later records; BeforeDestruction frees it.
  if (!mergeEditor_) mergeEditor_ = CreateRichEdit(nullptr);
  mergeEditor_->SetMaxLength(editor_->MaxLength());
  // The merge works on a copy of the whole document, so the editor keeps its markers for the next
  // record.
  mergeEditor_->Document().Load(editor_->Document().SaveRtf());
}

void TppCustomRichText::MergeFields() {
  // Cleared first, so a merge that stops early records no fields for MergeOnce to compare.
  mergedFields_.clear();
  if (!mailMerge_ || !mergeEditor_) return;
  TppCustomReport* report = GetReport();
  TppDataPipeline* pipeline = report ? report->DataPipeline() : nullptr;
  if (!pipeline) return;
  int longest = 0;
  // The greatest length among the field names and aliases, given to ReplaceMarkers as the bound
  // for marker names.
  for (int i = 0; i < pipeline->FieldCount(); ++i)
    longest = std::max({longest, static_cast<int>(pipeline->Fields(i)->FieldName().size()),
                        static_cast<int>(pipeline->Fields(i)->FieldAlias().size())});
  mergeEditor_->Document().ReplaceMarkers('<', '>', longest, [&](const std::string& name, std::string& value) {
    std::string field;
    // Field names are tried before aliases, both case-insensitively; an alias match still reads
    // the value by the field's name.
    for (int i = 0; i < pipeline->FieldCount() && field.empty(); ++i)
      if (cp::SameText(pipeline->Fields(i)->FieldName(), name)) field = pipeline->Fields(i)->FieldName();
    for (int i = 0; i < pipeline->FieldCount() && field.empty(); ++i)
      if (!pipeline->Fields(i)->FieldAlias().empty() && cp::SameText(pipeline->Fields(i)->FieldAlias(), name))
        field = pipeline->Fields(i)->FieldName();
    // A marker name that matches no field or alias makes the callback return false and add no
    // value.
    if (field.empty()) return false;
    value = pipeline->GetFieldAsString(field);
    // Each field once, however many markers it has.
    if (std::none_of(mergedFields_.begin(), mergedFields_.end(), [&](const auto& f) { return f.first == field; }))
      mergedFields_.emplace_back(field, value);
    return true;
  });
}

std::string TppCustomRichText::MergeSources() const {
  TppCustomReport* report = GetReport();
  TppDataPipeline* pipeline = report ? report->DataPipeline() : nullptr;
  // The key joins the editor's stamp, the pipeline's address and each field's name and alias, with
  // NUL separators so that neighbouring strings cannot run together ("ab"+"c" and "a"+"bc" give
  // different keys). A change to the text, the pipeline or its field list changes the key.
  std::string key = std::to_string(editor_->Document().Stamp()) + '\0' +
                    std::to_string(reinterpret_cast<uintptr_t>(pipeline)) + '\0';
  // Without a pipeline, the key holds only the stamp and a zero address.
  if (!pipeline) return key;
  for (int i = 0; i < pipeline->FieldCount(); ++i)
    key += pipeline->Fields(i)->FieldName() + '\0' + pipeline->Fields(i)->FieldAlias() + '\0';
  return key;
}

void TppCustomRichText::MergeOnce() {
  if (!mailMerge_) return;
  // The merged text of the same text, fields and values is the same: made
  // once a record, not once a page.
  std::string sources = MergeSources();
  // Reused only when a merged editor exists, was built from the same sources, and has not been
  // changed since; the field values are checked next.
  if (mergeEditor_ && sources == mergeSources_ && mergeEditor_->Document().Stamp() == mergedStamp_) {
    // (The same pipeline as then, so there is one when a field went in.)
    bool same = true;
    // A text with no markers has no recorded fields, so it counts as unchanged.
    for (const auto& [field, value] : mergedFields_)
      same = same && GetReport()->DataPipeline()->GetFieldAsString(field) == value;
    if (same) return;
  }
  // Otherwise the editor is copied afresh and merged, and the sources and stamp are recorded for
  // the next call.
  PrepareMailMerge();
  MergeFields();
  mergeSources_ = std::move(sources);
  mergedStamp_ = mergeEditor_ ? mergeEditor_->Document().Stamp() : 0;
}

// ---- generation ----

void TppCustomRichText::InitGeneration() {
  TppStretchable::InitGeneration();
  // With both positions at -1 and no overflow, the first CalcPrintExtent starts at character 0.
  startCharPos_ = endCharPos_ = -1;
}

void TppCustomRichText::CalcPrintExtent() {
  TppPrinter* printer = GetPrinter();
  // Called for its effect: TppDBRichText's override loads the current text from its handler,
  // script event or field. The returned pointer is not needed here.
  GetRichTextStream();
  // The merge runs before the editor is chosen, so that PrintEditor returns the merged copy when
  // MailMerge is on.
  MergeOnce();
  ui::TRichEdit* edit = PrintEditor();
  const int32_t length = edit->GetTextLen();
  // A text that cannot stretch prints whole in one piece: its full height if it has characters, no
  // height if it is empty, and never an overflow.
  if (!Stretch() || !ParentCanStretch()) {
    startCharPos_ = 0;
    endCharPos_ = length;
    SetSpaceUsed(length > 0 ? mmHeight() : 0);
    SetOverFlow(false);
    return;
  }
  // After an overflow, this page starts one past where the last page ended; for example, a last
  // page of 0..499 starts this page at 500. The range runs to the last character.
  startCharPos_ = OverFlow() ? endCharPos_ + 1 : 0;
  endCharPos_ = length - 1;
  bool fits = true;
  int lastFitting = -1, used = 0;
  TppUnitType unit = utScreenPixels;
  // Measuring happens only when characters are left; otherwise fits stays true and used stays 0.
  if (length > 0 && startCharPos_ <= endCharPos_) {
    gdi::TCanvas* canvas = printer ? printer->GetCanvas() : nullptr;
    win::HDC dc = canvas ? canvas->Handle() : nullptr, screen = nullptr;
    cls::TObject* metrics = nullptr;
    // The printer's canvas gives printer-pixel units with the printer as metrics; without it, a
    // screen DC is used in screen pixels and released after measuring.
    if (dc) {
      unit = utPrinterPixels;
      metrics = printer;
    } else {
      dc = screen = win::GetDC(nullptr);
    }
    const TppRect& r = PrintRect();
    // Converts thousandths of a millimetre into the chosen unit, so the rectangle and the DC
    // agree.
    auto px = [&](int32_t v, TppDirection d) {
      return static_cast<int>(ConvertFromMMThousandths(v, unit, d, metrics));
    };
    win::RECT rect{px(r.Left, ppHorizontal), px(r.Top, ppVertical), px(r.Right, ppHorizontal),
                   px(r.Bottom, ppVertical)};
    // As the code below uses them, FitRange reports whether the whole range fits, the index of the
    // last character placed, and the pixel height used.
    fits = TppRTFEngine::FitRange(edit, dc, lastFitting, used, rect, startCharPos_, endCharPos_);
    if (screen) win::ReleaseDC(nullptr, screen);
  }
  // Converts the pixel height back to thousandths of a millimetre in the same unit used for
  // measuring.
  auto toMM = [&](int pixels) {
    return ConvertToMMThousandths(static_cast<float>(pixels), unit, ppVertical,
                                  unit == utPrinterPixels ? printer : nullptr);
  };
  if (fits) {
    SetOverFlow(false);
    // An empty text, or one ended before this page, uses no space.
    SetSpaceUsed(startCharPos_ <= endCharPos_ ? toMM(used) : 0);
    SetKeptTogether(false);
    return;
  }
  // On overflow, this page ends at the last character that fit, and the next page resumes after
  // it.
  endCharPos_ = lastFitting;
  SetOverFlow(true);
  if (endCharPos_ < startCharPos_) {
    // Nothing placed: the next page starts where this one began, and the
    // band's never-fits guard sees a pass without progress.
    SetSpaceUsed(0);
    // Start minus one, so that the next page's start (end + 1) equals this page's start.
    endCharPos_ = startCharPos_ - 1;
    return;
  }
  SetSpaceUsed(toMM(used));
  // When the text must be kept together, nothing is placed on this page and the range rewinds the
  // same way, so the next page starts the text again from this start.
  if (CheckKeepTogether()) {
    SetSpaceUsed(0);
    SetKeptTogether(true);
    endCharPos_ = startCharPos_ - 1;
  }
}

void TppCustomRichText::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppStretchable::PropertiesToDrawCommand(command);
  auto* c = cls::ObjectAs<TppDrawRichText>(command);
  // A command of another class gets only the base properties.
  if (!c) return;
  c->SetColor(Color());
  const TppRect& r = PrintRect();
  c->SetLeft(r.Left);
  c->SetTop(r.Top);
  // The print rectangle is passed as origin plus extent, still in thousandths of a millimetre.
  c->SetHeight(r.Bottom - r.Top);
  c->SetWidth(r.Right - r.Left);
  c->SetStartCharPos(startCharPos_);
  c->SetEndCharPos(endCharPos_);
  c->SetTransparent(Transparent());
  // Every page of the text carries the one document while it is unchanged.
  const richedit::Document& text = PrintEditor()->Document();
  // The document is rebuilt only when none exists yet or the print editor's stamp has moved.
  if (!printedDocument_ || printedStamp_ != text.Stamp()) {
    // A merged text made again (another record) may give the same bytes.
    std::string rtf = text.SaveRtf();
    // Identical RTF keeps the existing shared document, so the pages share one object.
    if (!printedDocument_ || printedDocument_->RTF() != rtf) printedDocument_ = TppRichTextDocument::Make(std::move(rtf));
    // The stamp is recorded even when the document was kept, so the next call skips the
    // serialisation.
    printedStamp_ = text.Stamp();
  }
  c->SetRichTextDocument(printedDocument_);
  printed_ = true;
}

// ---- page cache ----

void TppCustomRichText::SaveToCache(int32_t pageIndex) {
  uint8_t record[kRichTextRecordSize] = {};
  // Each position goes after the record head as 4 bytes in machine byte order; RestoreFromCache
  // reads them from the same offsets.
  std::memcpy(record + kRecordHeadSize, &startCharPos_, 4);
  std::memcpy(record + kRecordHeadSize + 4, &endCharPos_, 4);
  WriteHeadedRecord(pageIndex, record);
}

void TppCustomRichText::RestoreFromCache(int32_t pageIndex) {
  uint8_t record[kRichTextRecordSize] = {};
  // When no record is read, the current positions stay as they are.
  if (!ReadHeadedRecord(pageIndex, record)) return;
  std::memcpy(&startCharPos_, record + kRecordHeadSize, 4);
  std::memcpy(&endCharPos_, record + kRecordHeadSize + 4, 4);
}

// ---------------------------------------------------------------- TppRichText

TppRichText::TppRichText(cls::TComponent* owner) : TppCustomRichText(owner) { SetDefaultPropName("Caption"); }

void TppRichText::SetRichText(const std::string& value) {
  TppCustomRichText::SetRichText(value);
  // While the text is being streamed in, the designer is not repainted and no change is signalled.
  if (HasState(cls::csReading) || HasState(cls::csLoading)) return;
  InvalidateDesignControl();
  Changed();
}

void TppRichText::RichTextLoaded() {
  // Copies the loaded editor into the RTF stream, so the published RichText reflects a file or
  // stream just loaded.
  StoreEditor();
  InvalidateDesignControl();
  InvalidateDesign();
  Changed();
}

// ---------------------------------------------------------------- TppDBRichText

TppDBRichText::TppDBRichText(cls::TComponent* owner) : TppCustomRichText(owner) {
  // The default property is edited as a data field.
  SetDefaultPropEditType(ppPropEditDataField);
  SetDefaultPropName("DataField");
}

void TppDBRichText::SetAutoDisplay(bool value) {
  if (value == autoDisplay_) return;
  autoDisplay_ = value;
  // Turning AutoDisplay on pulls the field's text now; turning it off empties the text.
  if (value) {
    RichTextChanged();
  } else {
    SetRichText(std::string());
  }
  InvalidateDesignControl();
}

void TppDBRichText::RichTextChanged() {
  // Nothing changes without AutoDisplay or available data; SetRichText skips the reload when the
  // field's text and the editor are unchanged.
  if (!autoDisplay_ || !IsDataAvailable()) return;
  SetRichText(DataPipeline()->GetFieldAsString(DataField()));
  InvalidateDesignControl();
}

cls::TMemoryStream* TppDBRichText::GetRichTextStream() {
  // A code handler wins, and its text is used even when empty.
  if (OnGetRichText) {
    std::string text;
    OnGetRichText(this, text);
    SetRichText(text);
  } else {
    std::string text;
    // Otherwise the script event gets the address of the local text as its "Text" parameter, so
    // the script writes into it.
    if (HasEventNotify(ciComponentGetText)) {
      cls::Owned<TraParamList> params(raGetParams(this, "OnGetRichText"));
      if (params) params->SetParamAddress("Text", &text);
      SendEventNotify(this, ciComponentGetText, params.get());
    }
    // A non-empty script text is used; an empty one falls back to the data field.
    if (!text.empty()) SetRichText(text);
    else RichTextChanged();
  }
  return TppCustomRichText::GetRichTextStream();
}

void TppDBRichText::SetDataField(const std::string& value) {
  TppCustomRichText::SetDataField(value);
  // The text is refreshed from the new field at once.
  RichTextChanged();
}

void TppDBRichText::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppCustomRichText::Notify(communicator, operation);
  // The text is refreshed only in an open designer while not printing, and not for remove or
  // data-change operations.
  if (operation != ppopRemove && operation != ppopDataChange && DesignerOpen() && !IsPrinting()) RichTextChanged();
}

// ---------------------------------------------------------------- registration

void ppRegisterRichTextUnit() {
  using namespace ppDrwCmdProps;
  using S = TppStretchable;
  // Both classes get the same stretchable and printable properties; "plain" marks TppRichText,
  // which alone gets Caption, MailMerge and RichText.
  for (cls::TClassInfo* c : {&TppRichText::StaticClass(), &TppDBRichText::StaticClass()}) {
    cls::TClassInfo& info = *c;
    const bool plain = c == &TppRichText::StaticClass();
    if (plain) TppPrintable::PublishProperties(info, {"Caption"});
    cls::PublishProperty(info, cls::FloatProperty<S, float>("BottomOffset", &S::BottomOffset, &S::SetBottomOffset));
    TppPrintable::PublishProperties(info, {"Color", "Height", "Left"});
    if (plain) {
      using R = TppCustomRichText;
      cls::PublishProperty(info, Bool<R>("MailMerge", &R::MailMerge, &R::SetMailMerge));
    }
    TppPrintable::PublishProperties(info, {"OnDrawCommandClick", "OnDrawCommandCreate"});
    cls::PublishProperty(info,
                         cls::FloatProperty<S, float>("OverFlowOffset", &S::OverFlowOffset, &S::SetOverFlowOffset));
    if (plain) {
      cls::TPropInfo rich;
      rich.Name = "RichText";
      rich.Type = cls::TypeInfoString();
      // The static casts hold because this property is published only on TppRichText.
      rich.GetStr = [](cls::TObject* o) { return static_cast<TppRichText*>(o)->RichText(); };
      rich.SetStr = [](cls::TObject* o, const std::string& v) { static_cast<TppRichText*>(o)->SetRichText(v); };
      cls::PublishProperty(info, rich);
    }
    TppPrintable::PublishProperties(info, {"ReprintOnOverFlow", "ShiftWithParent"});
    cls::TPropInfo stretch = cls::OrdProperty<S, bool>("Stretch", cls::TypeInfoBoolean(), &S::Stretch, &S::SetStretch);
    stretch.HasDefault = true;
    cls::PublishProperty(info, stretch);
    TppPrintable::PublishProperties(info, {"Transparent", "Top"});
    cls::PublishProperty(info, ppUserNameProperty());
    TppPrintable::PublishProperties(info, {"Visible", "Width"});
  }
  using D = TppDBRichText;
  auto& db = D::StaticClass();
  // Its default of 1 agrees with autoDisplay_ starting true.
  cls::TPropInfo autoDisplay = Bool<D>("AutoDisplay", &D::AutoDisplay, &D::SetAutoDisplay);
  autoDisplay.Default = 1;
  cls::PublishProperty(db, autoDisplay);
  TppPrintable::PublishProperties(db, {"DataField", "DataPipeline"});
  cls::PublishProperty(db, cls::MethodProperty<D>("OnGetRichText", &D::OnGetRichText));
  // ParentDataPipeline is published with a default of 1.
  cls::TPropInfo parent = cls::OrdProperty<TppComponent, bool>(
      "ParentDataPipeline", cls::TypeInfoBoolean(), &TppComponent::ParentDataPipeline,
      &TppComponent::SetParentDataPipeline);
  parent.HasDefault = true;
  parent.Default = 1;
  cls::PublishProperty(db, parent);
}

// ---- scripting ----

RA_IMPLEMENT_RTTI(TraTppCustomRichTextRTTI)

const TraMembers* TraTppCustomRichTextRTTI::Members() const {
  using C = TppCustomRichText;
  // Yields null when the list, the "aStream" parameter or a TStream object is missing; the methods
  // using it then return false.
  auto streamOf = [](TraParamList* list) -> cls::TStream* {
    cls::TObject* o = nullptr;
    if (list) list->GetParam("aStream", o);
    return cls::ObjectAs<cls::TStream>(o);
  };
  static const TraMembers members(
      inherited::Members(),
      {raMethod("LoadFromFile", {raParam("aFileName", daString)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  std::string name;
                  // The file name is required; without it the call fails and nothing is loaded.
                  if (!list || !list->GetParam("aFileName", name)) return false;
                  static_cast<C*>(o)->LoadFromFile(name);
                  return true;
                }),
       raMethod("LoadFromRTFStream", {raParam("aStream", daObject, &cls::TStream::StaticClass())},
                [streamOf](cls::TObject* o, TraParamList* list, bool) {
                  cls::TStream* s = streamOf(list);
                  if (!s) return false;
                  static_cast<C*>(o)->LoadFromRTFStream(*s);
                  return true;
                }),
       raMethod("SaveToFile", {raParam("aFileName", daString)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  std::string name;
                  if (!list || !list->GetParam("aFileName", name)) return false;
                  static_cast<C*>(o)->SaveToFile(name);
                  return true;
                }),
       raMethod("SaveToRTFStream", {raParam("aStream", daObject, &cls::TStream::StaticClass())},
                [streamOf](cls::TObject* o, TraParamList* list, bool) {
                  cls::TStream* s = streamOf(list);
                  if (!s) return false;
                  static_cast<C*>(o)->SaveToRTFStream(*s);
                  return true;
                }),
       raMethod("FindText",
                {raParam("aSearchText", daString), raParam("aStartPos", daInteger), raParam("aLength", daInteger),
                 raParam("aWholeWord", daBoolean), raParam("aMatchCase", daBoolean), raParam("Result", daInteger)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  std::string text;
                  // Only the search text is required; the start defaults to 0 and the length to -1
                  // when absent.
                  int32_t start = 0, length = -1;
                  bool whole = false, match = false;
                  if (!list || !list->GetParam("aSearchText", text)) return false;
                  list->GetParam("aStartPos", start);
                  list->GetParam("aLength", length);
                  list->GetParam("aWholeWord", whole);
                  list->GetParam("aMatchCase", match);
                  int found = static_cast<C*>(o)->FindText(text, static_cast<int>(start), static_cast<int>(length),
                                                            whole, match);
                  // The call's success is the success of storing the found position in "Result".
                  return list->SetParamValue("Result", int32_t{found});
                })});
  return &members;
}

RA_IMPLEMENT_RTTI(TraTppDBRichTextRTTI)

const TraMembers* TraTppDBRichTextRTTI::Members() const {
  using C = TppDBRichText;
  static const TraMembers members(
      inherited::Members(),
      {raEvent("OnGetRichText", ciComponentGetText, {raParam("Text", daString, nullptr, true)}),
       raProperty<C, daBoolean>("AutoDisplay", &C::AutoDisplay, &C::SetAutoDisplay)});
  return &members;
}

// ---- design popup menu ----

void TppRichText::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomRichText::CreatePopupMenu(menu);
  // Opens the registered rich-text editor dialog on this component.
  menu->AddAction<TppRichText>(10, "Edit", 0, [](TppRichText& r) {
    r.ShowDesignDialog(&TppCustomRTFEditor::StaticClass());
  });
  menu->AddAction<TppRichText>(11, "MailMerge", 0);
}
