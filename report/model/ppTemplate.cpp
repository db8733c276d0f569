/*
 * Loads and saves report definitions from a file or from a database record, as binary or text,
 * optionally starting at a byte offset. Load and Save choose the file or database path by SaveTo,
 * and both paths meet in LoadFromStream and SaveToStream. LoadFromStream finds the offset and
 * format, converts text to binary, and reads components into Root. While reading it renames names
 * that clash, redirects references to the new names, and puts the template's own settings back
 * afterwards. Thread-local state guards against a template loading itself, queues linked loads
 * until a read ends, and can switch linked loading off. The file also publishes the properties and
 * scripting members.
 */
#include "report/model/ppTemplate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/classes/compstream.h"
#include "platform/classes/typinfo.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/sysroot.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "report/model/ppForms.h"
#include "report/model/ppIntf.h"
#include "report/model/ppResMgr.h"

CLS_IMPLEMENT_CLASS(TppTemplateDBSettings)
CLS_IMPLEMENT_CLASS(TppCustomTemplate)
CLS_IMPLEMENT_CLASS(TppTemplate)

// ---- TppTemplateDBSettings ----

void TppTemplateDBSettings::SetDataPipeline(TppCommunicator* pipeline) {
  // Setting the same pipeline again raises no notice. OnPipelineChanging receives the new pipeline
  // while dataPipeline_ still holds the old one, so a handler can see both.
  if (pipeline == dataPipeline_) return;
  if (OnPipelineChanging) OnPipelineChanging(pipeline);
  dataPipeline_ = pipeline;
}

void TppTemplateDBSettings::SetName(const std::string& name) {
  // Unlike the pipeline setter, this always fires OnNameChange, even when the name is unchanged.
  name_ = name;
  if (OnNameChange) OnNameChange();
}

// Null when there is no pipeline or the pipeline does not implement IppDataTable. Callers such as
// LoadFromDatabase test for that.
IppDataTable* TppTemplateDBSettings::Table() const { return dynamic_cast<IppDataTable*>(dataPipeline_); }

void TppTemplateDBSettings::Assign(cls::TPersistent* source) {
  auto* s = cls::ObjectAs<TppTemplateDBSettings>(source);
  if (!s) return inherited::Assign(source);
  // Copies through the setters, so OnPipelineChanging and OnNameChange fire on the target just as
  // they would for a user change.
  SetDataPipeline(s->dataPipeline_);
  SetName(s->name_);
  SetNameField(s->nameField_);
  SetTemplateField(s->templateField_);
}

// ---- TppCustomTemplate ----

TppCustomTemplate::TppCustomTemplate(cls::TComponent* owner) : owner_(owner) {}

std::string TppCustomTemplate::TemplateName() const {
  // One property backed by two stores: the file path when saving to a file, otherwise the record
  // name in the database settings.
  return saveTo_ == stFile ? fileName_ : databaseSettings_.Name();
}

void TppCustomTemplate::SetTemplateName(const std::string& name) {
  if (saveTo_ == stFile) fileName_ = name;
  else databaseSettings_.SetName(name);
}

// All three are needed to find a record and read its template field. Empty field names count as
// missing.
bool TppCustomTemplate::DatabaseComplete() const {
  return databaseSettings_.DataPipeline() && !databaseSettings_.NameField().empty() &&
         !databaseSettings_.TemplateField().empty();
}

bool TppCustomTemplate::ReadOnly() const {
  // True only when the file exists as a regular file and the owner write bit is clear. A missing
  // or non-regular file counts as writable.
  if (fileName_.empty()) return false;
  struct stat st;
  if (stat(sysroot::HostPath(fileName_).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool TppCustomTemplate::Readable() const {
  // The table may be a reference the read has yet to resolve.
  if (saveTo_ == stDatabase) return !databaseSettings_.NameField().empty() && !databaseSettings_.TemplateField().empty();
  struct stat st;
  return !fileName_.empty() && stat(sysroot::HostPath(fileName_).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void TppCustomTemplate::Assign(cls::TPersistent* source) {
  auto* s = cls::ObjectAs<TppCustomTemplate>(source);
  if (!s) return inherited::Assign(source);
  // The database settings are assigned member by member, so this object keeps its own settings
  // instance.
  databaseSettings_.Assign(&s->databaseSettings_);
  fileName_ = s->fileName_;
  offset_ = s->offset_;
  saveTo_ = s->saveTo_;
  format_ = s->format_;
  showBusyCursor_ = s->showBusyCursor_;
}

// ---- TppTemplate ----

TppTemplate::TppTemplate(cls::TComponent* owner) : TppCustomTemplate(owner) {}

// False when there is no Root.
bool TppTemplate::Designing() const { return Root() && Root()->HasState(cls::csDesigning); }

void TppTemplate::Load() {
  if (SaveTo() == stDatabase) LoadFromDatabase();
  else LoadFromFile();
}

void TppTemplate::Save() {
  if (SaveTo() == stDatabase) SaveToDatabase();
  else SaveToFile();
}

void TppTemplate::New() {
  DoNew();
  if (OnNew) OnNew(this);
}

namespace {

// The templates this thread is loading (files by path, records by table,
// field and name), outermost first: a report read from one of them that
// names it again (a child report keeping its definition there) would load
// it without end.
thread_local std::vector<std::string> templatesLoading;

// The deepest nesting of template loads (a child's template naming
// another's, and so on).
constexpr size_t kMaxNestedTemplates = 32;

class TLoadingTemplate {
 public:
  // A load of the same key, compared case-insensitively, is refused, and so is one past 32 levels
  // of nesting. Both checks throw before the push, so the destructor's pop always matches a push
  // made here.
  TLoadingTemplate(const std::string& key, const std::string& what) {
    for (const std::string& loading : templatesLoading)
      if (cls::SameText(loading, key)) throw cls::EReadError(what + " names itself: it is being loaded already");
    if (templatesLoading.size() >= kMaxNestedTemplates)
      throw cls::EReadError(what + ": templates nested too deeply");
    templatesLoading.push_back(key);
  }
  ~TLoadingTemplate() { templatesLoading.pop_back(); }
  TLoadingTemplate(const TLoadingTemplate&) = delete;
  TLoadingTemplate& operator=(const TLoadingTemplate&) = delete;
};

// The loads that wait for a read to end: one frame a template load of this
// thread, innermost last. An entry whose template goes is cleared.
thread_local std::vector<std::vector<TppTemplate*>> waitingLoads;

class TWaitingFrame {
 public:
  // depth_ is this frame's index in waitingLoads, which stays valid while inner frames push and
  // pop above it.
  TWaitingFrame() : depth_(waitingLoads.size()) { waitingLoads.emplace_back(); }
  ~TWaitingFrame() { waitingLoads.pop_back(); }
  TWaitingFrame(const TWaitingFrame&) = delete;
  TWaitingFrame& operator=(const TWaitingFrame&) = delete;

  // Loads the frame's entries in the order queued, those queued meanwhile
  // too (by index: inner frames may move the frames).
  void LoadAll() {
    // The size is read again on every pass, so templates queued by a load inside this loop are
    // loaded in the same loop. Null entries belong to templates already destroyed.
    for (size_t i = 0; i < waitingLoads[depth_].size(); ++i)
      if (TppTemplate* waiting = waitingLoads[depth_][i]) waiting->LoadLinked();
  }

 private:
  size_t depth_;
};

}  // namespace

// Each recorded place is checked for still existing and still pointing at this object before it is
// cleared, so a slot that a later template reused is left alone.
TppTemplate::~TppTemplate() {
  // Only the places this template was queued at (a frame of the same depth
  // may hold another there by now).
  for (auto [depth, index] : waitingAt_)
    if (depth < waitingLoads.size() && index < waitingLoads[depth].size() && waitingLoads[depth][index] == this)
      waitingLoads[depth][index] = nullptr;
}

void TppTemplate::LoadFromFile() {
  // A missing file fails here with the resource message, before any entry is pushed on the loading
  // stack.
  if (!win::FileExists(FileName())) throw ETemplateLoadError(ppLoadStr(46) + " " + FileName());
  const std::string host = sysroot::HostPath(FileName());
  // The key uses the host path, so the recursion check compares the same path form that open
  // receives.
  TLoadingTemplate loading("file:" + host, "Template " + FileName());
  // Opened without waiting (a pipe has no writer) and read only when it is
  // a regular file: a pipe or device would never end or never begin.
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // errno is moved into the last-error value so that SysErrorMessage can describe the cause.
  if (fd < 0) {
    win::SetLastErrorFromErrno(errno);
    throw ETemplateLoadError("Cannot open file \"" + FileName() + "\". " + win::SysErrorMessage(win::GetLastError()));
  }
  std::string bytes;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool readFailed = false;
  if (regular) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      // A read interrupted by a signal is retried. Any other error ends the loop with readFailed
      // set, and a zero return ends it at end of file.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readFailed = true;
      if (n <= 0) break;
      bytes.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // Both checks come after close, so the descriptor is released on every path.
  if (!regular) throw ETemplateLoadError("Cannot open file \"" + FileName() + "\": it is not a regular file");
  if (readFailed) throw ETemplateLoadError("Cannot read file \"" + FileName() + "\"");
  cls::TMemoryStream mem;
  mem.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  mem.SetPosition(0);
  LoadFromStream(&mem);
}

namespace {
// Number of live TppTemplateAsWritten scopes on this thread. While it is above zero, linked
// templates are left as written and not loaded.
thread_local int asWritten = 0;
}  // namespace

TppTemplateAsWritten::TppTemplateAsWritten() { ++asWritten; }
TppTemplateAsWritten::~TppTemplateAsWritten() { --asWritten; }

bool TppTemplate::LinksLoad() { return asWritten == 0; }

// If no read is in progress on this thread, the load runs at once. Otherwise it is queued in the
// innermost frame and runs when that read ends.
void TppTemplate::LoadWhenRead() {
  if (!LinksLoad()) return;
  if (waitingLoads.empty()) return LoadLinked();
  // Places of frames that have ended are dropped first.
  std::erase_if(waitingAt_, [](const auto& at) { return at.first >= waitingLoads.size(); });
  // The place is the frame's depth and the index of the entry. For example, with two frames and
  // three entries already queued in the inner one, the place is (1, 3). The destructor uses it to
  // clear the entry.
  waitingAt_.emplace_back(waitingLoads.size() - 1, waitingLoads.back().size());
  waitingLoads.back().push_back(this);
}

void TppTemplate::LoadLinked() {
  // linkLoad_ is held by the scope for the duration of Load only.
  cls::TFlagScope link(linkLoad_);
  Load();
}

bool TppTemplate::FindRecord() {
  const std::string& name = DatabaseSettings()->Name();
  // Order of lookup: a handler, if one is set, decides alone. Next comes LocateByOwner when it
  // reports that it answered. Last, the table is searched on NameField.
  if (OnLocateRecord) return OnLocateRecord(this, name);
  bool found = false;
  if (LocateByOwner(name, found)) return found;
  return DatabaseSettings()->Table()->Locate(DatabaseSettings()->NameField(), name);
}

void TppTemplate::LoadFromDatabase() {
  IppDataTable* table = DatabaseSettings()->Table();
  if (table) {
    // The table is opened on demand, before the completeness check and the record search.
    if (!table->Active()) table->Open();
    if (DatabaseComplete() && FindRecord()) {
      char pipeline[32];
      // The pipeline's address goes into the key, so records with the same name in different
      // pipelines count as different templates.
      std::snprintf(pipeline, sizeof pipeline, "%p", static_cast<void*>(DatabaseSettings()->DataPipeline()));
      TLoadingTemplate loading(std::string("record:") + pipeline + ":" + DatabaseSettings()->TemplateField() + ":" +
                                   DatabaseSettings()->Name(),
                               "Template record " + DatabaseSettings()->Name());
      cls::TMemoryStream mem;
      table->GetFieldAsStream(DatabaseSettings()->TemplateField(), &mem);
      mem.SetPosition(0);
      LoadFromStream(&mem);
      return;
    }
  }
  // Reached when there is no table, the settings are incomplete or no record matches. All three
  // give the same message.
  throw ETemplateLoadError(ppLoadStr(45) + " " + DatabaseSettings()->Name());
}

void TppTemplate::SaveToFile() {
  cls::TMemoryStream mem;
  SaveToStream(&mem);
  // An empty serialization writes nothing, leaving any existing file untouched. The read-only
  // check happens only after serialization.
  if (mem.Size() == 0) return;
  if (ReadOnly()) throw ETemplateSaveError(ppLoadStr(51));
  // Replaced whole: a failure at any step leaves the old file.
  if (!sysroot::ReplaceFile(sysroot::HostPath(FileName()), mem.DataString())) {
    win::SetLastErrorFromErrno(errno);
    throw ETemplateSaveError("Cannot create file \"" + FileName() + "\". " +
                             win::SysErrorMessage(win::GetLastError()));
  }
}

void TppTemplate::SaveToDatabase() {
  // Incomplete settings or a missing table return without saving and without an error.
  if (!DatabaseComplete()) return;
  IppDataTable* table = DatabaseSettings()->Table();
  if (!table) return;
  TppDataType type = table->GetFieldDataType(DatabaseSettings()->TemplateField());
  // Only BLOB and memo fields can hold the serialized template.
  if (type != dtBLOB && type != dtMemo) throw ETemplateSaveError(ppLoadStr(53));
  cls::TMemoryStream mem;
  SaveToStream(&mem);
  if (!table->Active()) table->Open();
  // An existing record is edited. A new one is inserted and given its name first, so that a later
  // FindRecord can locate it.
  if (FindRecord()) {
    table->Edit();
  } else {
    table->Insert();
    table->SetFieldAsString(DatabaseSettings()->NameField(), DatabaseSettings()->Name());
  }
  mem.SetPosition(0);
  table->SetFieldFromStream(DatabaseSettings()->TemplateField(), &mem);
  table->Post();
}

namespace {

// 1 binary signature, 2 text signature, 0 none (over the bytes present).
int SignatureAt(cls::TStream* stream, int64_t at) {
  // An offset outside the stream is not an error here, just "no signature". Fewer than 4 bytes
  // present also gives 0.
  if (at < 0 || at >= stream->Size()) return 0;
  stream->SetPosition(at);
  char buf[6];
  int64_t n = stream->Read(buf, sizeof buf);
  if (n >= 4 && std::memcmp(buf, "TPF0", 4) == 0) return 1;
  if (n >= 6 && std::memcmp(buf, "object", 6) == 0) return 2;
  return 0;
}

// Puts the screen cursor back when it goes.
class TCursorRestore {
 public:
  // The cursor in place before is remembered even when busy is false, but is only changed and
  // restored when busy is true.
  TCursorRestore(bool busy, ui::TCursor after) : old_(ui::Screen().Cursor()), after_(after), busy_(busy) {
    if (busy_) ui::Screen().SetCursor(ui::crHourGlass);
  }
  ~TCursorRestore() {
    // after_ equal to kRestore puts the earlier cursor back. Any other value is set as given, as
    // SaveToStream does with crDefault.
    if (busy_) ui::Screen().SetCursor(after_ == kRestore ? old_ : after_);
  }
  // A value used only as a marker for "restore the earlier cursor".
  static constexpr ui::TCursor kRestore = 1 << 30;

 private:
  ui::TCursor old_, after_;
  bool busy_;
};

}  // namespace

void TppTemplate::DetectOffsetAndFormat(cls::TStream* stream) {
  int64_t start = stream->Position();
  // Fallback order: the configured offset, then offset 0, then a little-endian 32-bit offset
  // stored in the first four bytes. For example, bytes 10 00 00 00 give n = 16, and offset 16 is
  // used if a signature starts there.
  if (!SignatureAt(stream, Offset())) {
    if (SignatureAt(stream, 0)) {
      SetOffset(0);
    } else if (stream->Size() >= 4) {
      stream->SetPosition(0);
      uint8_t b[4];
      stream->ReadBuffer(b, 4);
      int32_t n = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                       uint32_t(b[3]) << 24);
      if (n >= 1 && SignatureAt(stream, n)) SetOffset(n);
    }
  }
  int kind = SignatureAt(stream, Offset());
  // The caller's position is restored, so detection does not move the stream.
  stream->SetPosition(start);
  if (!kind) throw EInvalidTemplateError(ppLoadStr(49));
  SetFormat(kind == 1 ? TppFormatType::ftBinary : TppFormatType::ftASCII);
}

void TppTemplate::ReaderError(const std::string& message, bool& handled) {
  // "Ignore all" chosen earlier in this load marks every later error as handled without asking
  // again.
  if (ignoreAll_) {
    handled = true;
    return;
  }
  cls::TClass c = FindFormClass(&TppCustomTemplateErrorDialog::StaticClass());
  auto* dialog = c ? cls::ObjectAs<TppForm>(ui::NewFormOfClass(c, nullptr)) : nullptr;
  // With no registered dialog class, the error is left unhandled.
  if (!dialog) return;
  int answer = ui::mrCancel;
  try {
    dialog->SetLanguageIndex(LanguageIndex());
    if (cls::GetPropInfo(dialog, "MessageText"))
      cls::SetStrProp(dialog, "MessageText", ppLoadStr(50) + "\r\n" + message);
    answer = dialog->ShowModal();
  } catch (...) {
    dialog->Free();
    throw;
  }
  dialog->Free();
  // Cancel or a closed dialog leaves the error unhandled. Any other answer handles it, and mrAll
  // also suppresses the dialog for the rest of this load.
  if (answer == ui::mrCancel || answer == ui::mrNone) return;
  if (answer == ui::mrAll) ignoreAll_ = true;
  handled = true;
}

void TppTemplate::LoadFromStream(cls::TStream* stream) {
  // State for one load: ignoreAll_ is reset and the rename map is emptied.
  ignoreAll_ = false;
  changedNames_.clear();
  if (!BeginLoad()) return;
  // The template's own settings are copied before the read. They are assigned back after it,
  // undoing any offset or format that detection or the read changed.
  TppCustomTemplate saved(Owner());
  saved.Assign(this);
  TCursorRestore cursor(ShowBusyCursor(), TCursorRestore::kRestore);
  cls::TComponent* read = nullptr;
  std::exception_ptr failure;
  try {
    if (OnLoadStart) OnLoadStart(this);
    DetectOffsetAndFormat(stream);
    cls::TMemoryStream bytes;
    // Everything from the offset to the end is copied. An offset at or past the end leaves the
    // copy empty.
    int64_t count = stream->Size() - Offset();
    stream->SetPosition(Offset());
    if (count > 0) bytes.CopyFrom(stream, count);
    bytes.SetPosition(0);
    cls::TMemoryStream binary;
    if (Format() == TppFormatType::ftASCII) {
      cls::ObjectTextToBinary(&bytes, &binary);
      binary.SetPosition(0);
    }
    cls::TStream* source = Format() == TppFormatType::ftASCII ? &binary : &bytes;

    cls::TComponentReader reader;
    // The error handler shows a modal dialog, so it is installed only when designing or
    // single-threaded.
    if (Designing() || !cls::IsMultiThread())
      reader.OnError = [this](const std::string& message, bool& handled) { ReaderError(message, handled); };
    reader.OnSetName = [this](cls::TComponent* component, std::string& name) {
      // A component the root does not own cannot clash with its components.
      if (name.empty() || !Root() || component->Owner() != Root()) return;
      if (!Root()->FindComponent(name)) return;
      std::string unique;
      if (auto* comm = cls::ObjectAs<TppCommunicator>(component)) comm->MakeUniqueName(component, unique);
      if (unique.empty()) return;
      // The map is keyed on the upper-cased old name. When a read "Label1" clashes and is renamed,
      // later references to "label1" or "LABEL1" resolve to the unique name through
      // OnReferenceName.
      changedNames_[cls::AnsiUpperCase(name)] = unique;
      name = unique;
    };
    reader.OnReferenceName = [this](std::string& name) {
      auto it = changedNames_.find(cls::AnsiUpperCase(name));
      if (it != changedNames_.end()) name = it->second;
    };
    reader.OnCreateComponent = [this](cls::TComponent* component, cls::TComponent* parent) {
      ComponentCreated(component, parent);
    };
    reader.OnPassChildren = [this](cls::TComponent* component) { return PassesChildren(component); };
    TWaitingFrame frame;
    {
      cls::TGlobalNameSpaceWrite lock;
      read = reader.ReadComponent(source, Root());
    }
    // What was read loads its own templates now that the reader holds
    // nothing, in the order read: a load frees what its report held, and
    // the loads of that wait no more.
    frame.LoadAll();
  } catch (...) {
    // A failure is kept rather than rethrown here, so that OnLoadEnd, restoring the settings and
    // EndLoad still run.
    failure = std::current_exception();
  }
  try {
    if (OnLoadEnd) OnLoadEnd(this);
  } catch (...) {
    // An error from OnLoadEnd is rethrown only when the read itself succeeded. The first failure
    // wins.
    if (!failure) failure = std::current_exception();
  }
  Assign(&saved);
  // On failure, whatever was read is freed, and EndLoad receives null instead of a partial result.
  if (failure && read) FreeRead(read);
  EndLoad(failure ? nullptr : read);
  if (failure) std::rethrow_exception(failure);
}

void TppTemplate::SaveToStream(cls::TStream* stream) {
  TCursorRestore cursor(ShowBusyCursor(), ui::crDefault);
  if (OnSaveStart) OnSaveStart(this);
  cls::TMemoryStream binary;
  cls::WriteComponent(&binary, StoredComponent(), Root());
  cls::TMemoryStream text;
  cls::TMemoryStream* result = &binary;
  if (Format() == TppFormatType::ftASCII) {
    binary.SetPosition(0);
    cls::ObjectBinaryToText(&binary, &text);
    result = &text;
  }
  if (Offset() > 0) {
    // The caller's header stays in front; a gap past the end is zeros.
    int64_t target = stream->Position() + Offset();
    int64_t size = stream->Size();
    if (size < target) {
      stream->Seek(0, cls::soEnd);
      std::string zeros(static_cast<size_t>(target - size), '\0');
      stream->WriteBuffer(zeros.data(), static_cast<int64_t>(zeros.size()));
    }
    stream->SetPosition(target);
  }
  stream->WriteBuffer(result->Memory(), result->Size());
  if (OnSaveEnd) OnSaveEnd(this);
}

// ---- scripting ----

namespace {

// A method that runs OP on the template; failures answer false.
TraMember TemplateMethod(const std::string& name, void (TppTemplate::*op)()) {
  // The lambda returns true whenever the operation returns. Exceptions are not caught inside it.
  return raMethod(name, {}, [op](cls::TObject* o, TraParamList*, bool) {
    (static_cast<TppTemplate*>(o)->*op)();
    return true;
  });
}

}  // namespace

RA_IMPLEMENT_RTTI(TraTppTemplateDBSettingsRTTI)

const TraMembers* TraTppTemplateDBSettingsRTTI::Members() const {
  using C = TppTemplateDBSettings;
  // Built once on first call, combining the inherited members with these.
  static const TraMembers members(
      inherited::Members(),
      {raObjectProperty<C, TppCommunicator>("DataPipeline", &C::DataPipeline, &C::SetDataPipeline),
       raProperty<C, daString>("Name", &C::Name, &C::SetName),
       raProperty<C, daString>("NameField", &C::NameField, &C::SetNameField),
       raProperty<C, daString>("TemplateField", &C::TemplateField, &C::SetTemplateField)});
  return &members;
}

RA_IMPLEMENT_RTTI(TraTppCustomTemplateRTTI)

const TraMembers* TraTppCustomTemplateRTTI::Members() const {
  using C = TppCustomTemplate;
  static const TraMembers members(
      inherited::Members(),
      {raObjectProperty<C, TppTemplateDBSettings>("DatabaseSettings", &C::DatabaseSettings,
                                                  &C::SetDatabaseSettings),
       raProperty<C, daString>("FileName", &C::FileName, &C::SetFileName),
       raEnumProperty<C, TppFormatType>("Format", &C::Format, &C::SetFormat),
       raProperty<C, daInteger>("Offset", &C::Offset, &C::SetOffset),
       raEnumProperty<C, TppSaveToType>("SaveTo", &C::SaveTo, &C::SetSaveTo),
       raProperty<C, daBoolean>("ReadOnly", &C::ReadOnly),
       raObjectProperty<C, cls::TComponent>("Owner", &C::Owner)});
  return &members;
}

RA_IMPLEMENT_RTTI(TraTppTemplateRTTI)

const TraMembers* TraTppTemplateRTTI::Members() const {
  using C = TppTemplate;
  static const TraMembers members(
      inherited::Members(),
      {raObjectProperty<C, cls::TComponent>("Root", &C::Root, &C::SetRoot),
       TemplateMethod("LoadFromDatabase", &C::LoadFromDatabase), TemplateMethod("LoadFromFile", &C::LoadFromFile),
       TemplateMethod("New", &C::New), TemplateMethod("SaveToDatabase", &C::SaveToDatabase),
       TemplateMethod("SaveToFile", &C::SaveToFile)});
  return &members;
}

// ---- registration ----

void ppRegisterTemplateUnit() {
  {
    using S = TppTemplateDBSettings;
    auto& c = S::StaticClass();
    cls::TPropInfo pipeline;
    pipeline.Name = "DataPipeline";
    pipeline.Type = cls::MakeClassTypeInfo("TppCommunicator", &TppCommunicator::StaticClass());
    pipeline.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<S*>(o)->DataPipeline(); };
    pipeline.SetObj = [](cls::TObject* o, cls::TObject* v) {
      // ObjectAs turns a value that is not a TppCommunicator into null, which clears the pipeline.
      static_cast<S*>(o)->SetDataPipeline(cls::ObjectAs<TppCommunicator>(v));
    };
    cls::PublishProperty(c, pipeline);
    cls::PublishProperty(c, cls::StrProperty<S>("Name", &S::Name, &S::SetName));
    cls::PublishProperty(c, cls::StrProperty<S>("NameField", &S::NameField, &S::SetNameField));
    cls::PublishProperty(c, cls::StrProperty<S>("TemplateField", &S::TemplateField, &S::SetTemplateField));
  }
  {
    using T = TppCustomTemplate;
    auto& c = T::StaticClass();
    cls::TPropInfo settings;
    settings.Name = "DatabaseSettings";
    settings.Type = cls::MakeClassTypeInfo("TppTemplateDBSettings", &TppTemplateDBSettings::StaticClass());
    settings.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<T*>(o)->DatabaseSettings(); };
    settings.SetObj = [](cls::TObject* o, cls::TObject* v) {
      // A value that is not a TppTemplateDBSettings, including null, is ignored, so the settings
      // object is never replaced by null.
      if (auto* s = cls::ObjectAs<TppTemplateDBSettings>(v)) static_cast<T*>(o)->SetDatabaseSettings(s);
    };
    cls::PublishProperty(c, settings);
    cls::PublishProperty(c, cls::StrProperty<T>("FileName", &T::FileName, &T::SetFileName));
    cls::TPropInfo format = cls::OrdProperty<T, TppFormatType>("Format", cls::EnumTypeInfo<TppFormatType>(),
                                                               &T::Format, &T::SetFormat);
    format.HasDefault = true;
    cls::PublishProperty(c, format);
    cls::TPropInfo offset = cls::OrdProperty<T, int32_t>("Offset", cls::TypeInfoInteger(), &T::Offset, &T::SetOffset);
    offset.HasDefault = true;
    cls::PublishProperty(c, offset);
    cls::TPropInfo saveTo =
        cls::OrdProperty<T, TppSaveToType>("SaveTo", cls::EnumTypeInfo<TppSaveToType>(), &T::SaveTo, &T::SetSaveTo);
    saveTo.HasDefault = true;
    // SaveTo is published with the default stFile, and ShowBusyCursor with the default 1.
    saveTo.Default = stFile;
    cls::PublishProperty(c, saveTo);
    cls::TPropInfo busy = cls::OrdProperty<T, bool>("ShowBusyCursor", cls::TypeInfoBoolean(), &T::ShowBusyCursor,
                                                    &T::SetShowBusyCursor);
    busy.HasDefault = true;
    busy.Default = 1;
    cls::PublishProperty(c, busy);
  }
  // All three scripting descriptions are registered in the same call.
  for (const TraRTTI* rtti : {static_cast<const TraRTTI*>(&TraTppTemplateDBSettingsRTTI::Instance()),
                              static_cast<const TraRTTI*>(&TraTppCustomTemplateRTTI::Instance()),
                              static_cast<const TraRTTI*>(&TraTppTemplateRTTI::Instance())})
    raRegisterRTTI(*rtti);
}
