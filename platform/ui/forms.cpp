/*
 * Implements the headless forms, timers, screen and application loop. One mutex guards two shared
 * queues: messages posted from any thread, and scripted clicks. Forms enter and leave the
 * application's lists (all forms, shown, modal, released) as they are built, shown, hidden and
 * destroyed, and HandlerScope puts off freeing a form until its running handlers return. ShowModal
 * and Run both turn HandleMessage, which first runs what is due, otherwise waits for a timer or a
 * post, and otherwise answers the waiting form from a scripted click, the terminal, the end of
 * input or the default button. Handler exceptions are caught in Dispatch and shown through
 * HandleException.
 */
#include "forms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/classes/threads.h"
#include "platform/gdi/gdi.h"
#include "platform/process/clock.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/topwindows.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/input.h"
#include "platform/ui/terminal.h"

namespace ui {
namespace {

// Guards g_messages and g_clicks. g_posted is notified by PostMessage so that the timed wait in
// HandleMessage ends as soon as a message arrives.
std::mutex g_mutex;  // posted messages and scripted clicks
std::condition_variable g_posted;
std::deque<std::function<void()>> g_messages;
std::deque<std::string> g_clicks;

// Takes the front click and removes it; nullopt when the queue is empty.
std::optional<std::string> PopScriptedClick() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clicks.empty()) return std::nullopt;
  std::string c = g_clicks.front();
  g_clicks.pop_front();
  return c;
}

// Pops the front click when it is NAME.
bool PopScriptedClickIf(const std::string& name) {
  // The front is compared again under the lock, so an entry read earlier with PeekScriptedClick is
  // popped only if it is still at the front. If ScriptClicks replaced the queue in between,
  // nothing is removed.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clicks.empty() || g_clicks.front() != name) return false;
  g_clicks.pop_front();
  return true;
}

// Returns a copy and leaves the entry queued, so a form that cannot take it leaves it for the loop
// that waits for its own form.
std::optional<std::string> PeekScriptedClick() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clicks.empty()) return std::nullopt;
  return g_clicks.front();
}

bool HasPosted() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_messages.empty();
}

// In AnswerIdle's choices this stands for the close box, apart from any button index (0 and up).
constexpr int kCloseChoice = -1;

}  // namespace

// Replaces the whole queue; it does not append to it.
void ScriptClicks(std::deque<std::string> clicks) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clicks = std::move(clicks);
}

void ClearScriptedClicks() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clicks.clear();
}

bool HasScriptedClick() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_clicks.empty();
}

// A function-local static, built on first use and shared by every caller in the process.
TApplication& Application() {
  static TApplication app;
  return app;
}

// ---- TIcon

void TIcon::SetImage(int w, int h, std::vector<std::uint32_t> pixels) {
  // A bad size empties the icon. For example, w=2 and h=3 need exactly 6 pixels, and passing 5
  // clears it. The multiplication is done in size_t, so a large w*h does not overflow int.
  if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
    width_ = height_ = 0;
    pixels_.clear();
    return;
  }
  width_ = w;
  height_ = h;
  pixels_ = std::move(pixels);
}

// ---- TScreen

namespace {

// Gets the screen DC, reads one capability and releases the DC on every call; nothing is cached.
int ScreenCaps(int index) {
  win::HDC dc = win::GetDC(nullptr);
  int v = win::GetDeviceCaps(dc, index);
  win::ReleaseDC(nullptr, dc);
  return v;
}

}  // namespace

int TScreen::Width() const { return ScreenCaps(win::HORZRES); }
int TScreen::Height() const { return ScreenCaps(win::VERTRES); }
int TScreen::PixelsPerInch() const { return gdi::ScreenPixelsPerInch(); }
// nullptr whenever no form is active, for example after the last shown form was hidden.
TCustomForm* TScreen::ActiveForm() const { return Application().activeForm_; }

TWinControl* TScreen::ActiveControl() const {
  TCustomForm* f = ActiveForm();
  return f ? f->ActiveControl() : nullptr;
}

namespace {
// Atomic, so any thread may set or read the screen cursor.
std::atomic<TCursor> g_screenCursor{crDefault};
}  // namespace

TCursor TScreen::Cursor() const { return g_screenCursor.load(); }
void TScreen::SetCursor(TCursor cursor) { g_screenCursor.store(cursor); }

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

TCustomForm* NewFormOfClass(cls::TClass formClass, TComponent* owner) {
  // Rejects a null class, a class with no Create, and a class that does not inherit from
  // TCustomForm.
  if (!formClass || !formClass->Create || !formClass->InheritsFrom(&TCustomForm::StaticClass()))
    throw EInvalidOperation("Not a form class: " + (formClass ? formClass->Name : std::string("nil")));
  TCustomForm* f;
  {
    // The write lock covers only construction; OnCreate runs after it is released.
    cls::TGlobalNameSpaceWrite lock;
    f = static_cast<TCustomForm*>(formClass->Create(owner));
  }
  // If OnCreate throws, the half-made form is freed before the exception goes on, so the caller
  // never receives it.
  try {
    f->DoCreate();
  } catch (...) {
    f->Free();
    throw;
  }
  return f;
}

// ---- TCustomForm

TCustomForm::HandlerScope::HandlerScope(TCustomForm* f) : form_(f) {
  // Counts nested handlers, since one handler can open another scope on the same form.
  if (form_) ++form_->handlerDepth_;
}

TCustomForm::HandlerScope::~HandlerScope() {
  // When the outermost scope ends and a Free was put off, the qualified call goes straight to
  // TObject::Free and destroys the form. Nothing may use the form after this scope ends.
  if (form_ && --form_->handlerDepth_ == 0 && form_->freePending_) form_->cls::TObject::Free();
}

CLS_IMPLEMENT_COMPONENT(TCustomForm)
CLS_IMPLEMENT_COMPONENT(TForm)

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // The base SetVisible is called so that no OnHide or activation runs while the form is being
  // built. Every form starts hidden at 320 by 240 and is registered in the forms list.
  cls::TGlobalNameSpaceWrite lock;
  TControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
  Application().forms_.push_back(this);
}

void TCustomForm::BeforeDestruction() {
  // csDestroying is set first, so CanFocus is false, ActivateForm ignores the form and Free
  // returns early while it goes. Exceptions from OnDestroy are swallowed so destruction always
  // goes on.
  SetStateFlag(cls::csDestroying, true);
  SetShown(false);
  Application().FormHidden(this);
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
    }
  }
  inherited::BeforeDestruction();
}

TCustomForm::~TCustomForm() {
  HideTopWindow(topWindow_);
  TerminalFormGone(this);
  TApplication& app = Application();
  // Removing the form from released_ makes a still-queued Release message find it missing and do
  // nothing.
  std::erase(app.forms_, this);
  std::erase(app.released_, this);
  std::erase(app.shown_, this);
  std::erase(app.modal_, this);
  if (app.activeForm_ == this) app.activeForm_ = nullptr;
  if (app.mainForm_ == this) app.mainForm_ = nullptr;
}

void TCustomForm::DoCreate() {
  if (!OnCreate) return;
  // The scope lets OnCreate free the form; the free happens once OnCreate returns.
  HandlerScope scope(this);
  OnCreate(this);
}

void TCustomForm::SetVisible(bool v) {
  // Setting the same value runs no OnShow or OnHide.
  if (v == Visible()) return;
  HandlerScope scope(this);
  ChangeShowing(v);
}

void TCustomForm::ChangeShowing(bool v) {
  TApplication& app = Application();
  if (v) {
    // centred_ limits automatic centring to the first showing, so a form the user moved is not
    // moved back.
    if (!centred_ && (Position == TPosition::poScreenCenter || Position == TPosition::poDesktopCenter)) {
      centred_ = true;
      CenterOnScreen();
    }
    SetShown(true);
    DoShow();
    // Only a top-level form is activated, and only if OnShow did not hide it again.
    if (!Parent() && Visible()) app.ActivateForm(this);
  } else {
    DoHide();
    SetShown(false);
    app.FormHidden(this);
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

bool TCustomForm::Active() const { return Application().activeForm_ == this; }

bool TCustomForm::CanFocus() const { return Visible() && Enabled && !HasState(cls::csDestroying); }

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  Application().ActivateForm(this);
}

void TCustomForm::Paint() {
  gdi::TCanvas& c = Canvas();
  c.Brush.Style = gdi::TBrushStyle::bsSolid;
  c.Brush.Color = Color;
  c.FillRect({0, 0, Width(), Height()});
}

void TCustomForm::CenterOnScreen() {
  const TScreen& screen = Screen();
  // Halves go to the even neighbour.
  auto half = [](int a, int b) { return static_cast<int>(std::nearbyint(a / 2.0 - b / 2.0)); };
  // Example: screen width 1024 and form width 321 give 512 − 160.5 = 351.5, which rounds to 352.
  SetBounds(half(screen.Width(), Width()), half(screen.Height(), Height()), Width(), Height());
}

void TCustomForm::SetShown(bool v) {
  TControl::SetVisible(v);
  // A shown form without a parent is a top-level window others can find.
  if (v && !Parent() && !topWindow_) {
    // topWindow_ is 0 while no top-level window is registered, so showing twice registers one
    // window.
    topWindow_ = ShowTopWindow(ClassName(), Caption);
  } else if (!v && topWindow_) {
    HideTopWindow(topWindow_);
    topWindow_ = 0;
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) {
    // The scope lets OnCloseQuery free the form without it vanishing before canClose is returned.
    HandlerScope scope(this);
    OnCloseQuery(this, canClose);
  }
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only gets mrCancel here; its ShowModal loop then calls CloseModal, which asks
  // CloseQuery and OnClose.
  if (Modal()) {
    ModalResult = mrCancel;
    return;
  }
  HandlerScope scope(this);  // a handler may free the form: it goes when Close is done
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // The main form hides and ends the application whatever action OnClose gave, unless it was
  // caNone. caMinimize falls through to Hide.
  if (Application().MainForm() == this) {
    Hide();
    Application().Terminate();
  } else if (action == TCloseAction::caFree) {
    Release();
  } else {
    Hide();
  }
}

void TCustomForm::CloseModal() {
  try {
    TCloseAction action = TCloseAction::caNone;
    if (CloseQuery()) {
      action = TCloseAction::caHide;
      if (OnClose) {
        HandlerScope scope(this);
        OnClose(this, action);
      }
    }
    // Resetting ModalResult to 0 keeps the modal loop running when the close is refused. With
    // caFree the form is only released (freed by a later message), and the loop still ends.
    if (action == TCloseAction::caNone) ModalResult = 0;
    else if (action == TCloseAction::caFree) Release();
  } catch (...) {
    // A throwing handler also cancels the close; the exception is shown rather than leaving
    // ShowModal.
    ModalResult = 0;
    Application().HandleException(this);
  }
}

int TCustomForm::ShowModal() {
  // A form already visible, already modal or disabled cannot start a modal run.
  if (Visible() || Modal() || !Enabled)
    throw EInvalidOperation("Cannot make a visible window modal");
  HandlerScope scope(this);  // freed inside, the form goes when this returns
  TApplication& app = Application();
  ++modalDepth_;
  app.modal_.push_back(this);
  // The other shown forms take no input while the modal form runs.
  std::vector<TCustomForm*> disabled;
  for (TCustomForm* f : app.shown_)
    if (f != this && f->Enabled) {
      f->Enabled = false;
      disabled.push_back(f);
    }
  // Undoes the run in a fixed order. It hides the form, passes activation back, and re-enables
  // only the disabled forms that still exist, since a handler may have freed some of them during
  // the run.
  auto end = [&] {
    --modalDepth_;
    std::erase(app.modal_, this);
    try {
      if (Visible()) DoHide();
    } catch (...) {
      app.HandleException(this);
    }
    SetShown(false);
    for (TCustomForm* f : disabled)
      if (std::find(app.forms_.begin(), app.forms_.end(), f) != app.forms_.end()) f->Enabled = true;
    app.FormHidden(this);
  };
  // autoAnswered persists across turns so that AnswerIdle can tell that its previous automatic
  // answer changed nothing.
  ModalResult = 0;
  bool autoAnswered = false;
  try {
    Show();
    do {
      app.HandleMessage(this, autoAnswered);
      // Terminate ends the run with mrCancel without asking CloseQuery.
      if (app.Terminated()) ModalResult = mrCancel;
      else if (ModalResult != 0) CloseModal();
    } while (ModalResult == 0);
  } catch (...) {
    end();
    throw;
  }
  end();
  // Recorded after the form is hidden. The answers offered are the ModalResult of each usable
  // button, and the icon is 0.
  std::vector<int> answers;
  for (TButton* b : Buttons()) answers.push_back(b->ModalResult);
  RecordDialog({ClassName(), Caption, VisibleText(), 0, answers, ModalResult});
  return ModalResult;
}

void TCustomForm::Release() {
  TApplication& app = Application();
  // A second Release before the message runs is ignored, so the form is freed once.
  if (std::find(app.released_.begin(), app.released_.end(), this) != app.released_.end()) return;
  app.released_.push_back(this);
  app.PostMessage([this, &app] {
    // Shutdown or the destructor may have removed the form from released_; the message then leaves
    // it alone.
    if (std::find(app.released_.begin(), app.released_.end(), this) == app.released_.end()) return;
    std::erase(app.released_, this);
    Free();
  });
}

void TCustomForm::Free() {
  if (HasState(cls::csDestroying)) return;  // already going
  // Inside one of the form's own handlers, it is only hidden and marked, and the outermost
  // HandlerScope frees it.
  if (handlerDepth_ > 0) {
    freePending_ = true;
    SetShown(false);
    Application().FormHidden(this);
    return;
  }
  inherited::Free();
}

void WalkFormControls(const TWinControl* w, bool usable, const std::function<void(TControl*)>& each) {
  for (TControl* c : w->Controls()) {
    // Hidden controls, and when usable is set disabled ones, are skipped together with everything
    // inside them. EACH sees a parent before its children.
    if (!c->Visible() || (usable && !c->Enabled)) continue;
    each(c);
    if (dynamic_cast<TButton*>(c)) continue;
    if (auto* wc = dynamic_cast<TWinControl*>(c)) WalkFormControls(wc, usable, each);
  }
}

std::vector<TButton*> TCustomForm::Buttons() const { return FormControls<TButton>(this, true); }
std::vector<TEdit*> TCustomForm::Edits() const { return FormControls<TEdit>(this, true); }
std::vector<TCheckBox*> TCustomForm::CheckBoxes() const { return FormControls<TCheckBox>(this, true); }

// Unlike WalkFormControls, disabled controls are read too. Buttons are left out, memos give every
// line, and other controls give their caption without accelerator marks, then their children.
// Example: a label "&Name" and a memo line "x" give "Name\rx".
std::string TCustomForm::VisibleText() const {
  std::vector<std::string> lines;
  std::function<void(const TWinControl*)> walk = [&](const TWinControl* w) {
    for (TControl* c : w->Controls()) {
      if (!c->Visible()) continue;
      if (auto* m = dynamic_cast<TMemo*>(c)) {
        for (int i = 0; i < m->Lines.Count(); ++i) lines.push_back(m->Lines[i]);
      } else if (dynamic_cast<TButton*>(c)) {
        continue;
      } else if (auto* bar = dynamic_cast<TStatusBar*>(c)) {
        if (bar->SimplePanel) {
          if (!bar->SimpleText.empty()) lines.push_back(bar->SimpleText);
        } else {
          for (int i = 0; i < bar->Panels.Count(); ++i)
            if (!bar->Panels[i].Text.empty()) lines.push_back(bar->Panels[i].Text);
        }
      } else {
        if (!c->Caption.empty()) lines.push_back(StripAccelerator(c->Caption));
        if (auto* wc = dynamic_cast<TWinControl*>(c)) walk(wc);
      }
    }
  };
  walk(this);
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\r" : "") + lines[i];
  return s;
}

// ---- TTimer

CLS_IMPLEMENT_COMPONENT(TTimer)

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // Registered so that RunDue checks the timer every idle turn, until its destructor removes it.
  Application().timers_.push_back(this);
}

TTimer::~TTimer() { std::erase(Application().timers_, this); }

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  Restart();
}

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  Restart();
}

// Example: interval 1000 restarted at monotonic 5000 gives due 6000. A disabled timer or a 0
// interval gives 0, and RunDue then sets the due time when it next finds the timer running.
void TTimer::Restart() { due_ = enabled_ && interval_ > 0 ? win::MonotonicMs() + interval_ : 0; }

// ---- TApplication

CLS_IMPLEMENT_CLASS(TApplication)

TApplication::TApplication() : TComponent(nullptr) {
  // Work queued for the main thread arrives as a posted message.
  cls::SetWakeMainThread([this] { PostMessage([] { cls::CheckSynchronize(); }); });
}

TApplication::~TApplication() {
  // The wake-up hook is cleared first, so no thread can post to this object while it shuts down.
  cls::SetWakeMainThread(nullptr);
  Shutdown();
}

// The system's locale (its root's International settings) from here on.
void TApplication::Initialize() { cls::LoadFormatSettings(); }

std::string TApplication::Title() const { return ApplicationTitle(); }

void TApplication::SetTitle(const std::string& title) { SetApplicationTitle(title); }

void TApplication::Shutdown() {
  // Components owned by the application go first, including forms made by CreateForm.
  DestroyComponents();
  // Forms nobody owns; forms with another owner go with that owner.
  std::vector<TCustomForm*> unowned;
  for (TCustomForm* f : forms_)
    if (!f->Owner()) unowned.push_back(f);
  // Newest first, each checked again because freeing one form may already have freed another.
  for (auto it = unowned.rbegin(); it != unowned.rend(); ++it)
    if (std::find(forms_.begin(), forms_.end(), *it) != forms_.end()) (*it)->Free();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
  }
  released_.clear();
  modal_.clear();
  shown_.clear();
  activeForm_ = nullptr;
  lastWorkTurn_ = 0;
  ResetTerminalShowing();
  mainForm_ = nullptr;
  terminated_ = false;
  ShowMainForm = true;
  OnException = nullptr;
  SetApplicationTitle("");
}

int TApplication::MessageBox(const std::string& text, const std::string& caption,
                             unsigned flags) {
  return ui::MessageBox(text, caption.empty() ? Title() : caption, flags);
}

// The lock is released before notify_all, so a woken loop does not at once block on the mutex.
void TApplication::PostMessage(std::function<void()> msg) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.push_back(std::move(msg));
  }
  g_posted.notify_all();
}

void TApplication::HandleException(TObject* Sender) {
  // Does nothing outside a catch. If OnException itself throws, that newer exception is the one
  // shown.
  std::exception_ptr e = std::current_exception();
  if (!e) return;
  if (OnException) {
    try {
      OnException(Sender, e);
      return;
    } catch (...) {
      e = std::current_exception();
    }
  }
  ShowException(e);
}

void TApplication::ShowException(const std::exception_ptr& e) {
  std::string text;
  // A std::exception shows its what(); anything else shows a fixed text. Both go in an error box
  // with the title as caption.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    text = ex.what();
  } catch (...) {
    text = "Unknown exception";
  }
  ui::MessageBox(text, Title(), MB_OK | MB_ICONERROR);
}

void TApplication::DispatchEntry(TCustomForm* form, const std::function<void()>& act) {
  // The form outlives every step of the entry, whichever of them frees it.
  Dispatch(form, [form, &act] {
    TCustomForm::HandlerScope scope(form);
    act();
  });
}

void TApplication::Dispatch(TObject* sender, const std::function<void()>& fn) {
  // Catching everything here keeps handler exceptions from reaching the code that opened the loop.
  try {
    fn();
  } catch (...) {
    HandleException(sender);
  }
}

bool TApplication::RunDue() {
  bool ran = false;
  std::deque<std::function<void()>> msgs;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The queue is swapped out, so the lock is not held while messages run, and messages they post
    // wait for the next turn.
    msgs.swap(g_messages);
  }
  for (auto& m : msgs) {
    Dispatch(this, m);
    ran = true;
  }
  // Work queued for the main thread before a wake-up could reach the loop.
  Dispatch(this, [&ran] { ran = cls::CheckSynchronize() || ran; });
  // As on the system, a timer ticks only when no message is waiting.
  if (ran || HasPosted()) return ran;
  std::uint64_t now = win::MonotonicMs();
  std::vector<TTimer*> due;
  for (TTimer* t : timers_) {
    if (!t->Running()) continue;
    // The due time is set here, not compared. Example: interval 200 first seen at 1000 is due at
    // 1200, so it does not tick this turn.
    if (t->due_ == 0) t->due_ = now + t->interval_;
    if (t->due_ <= now) due.push_back(t);
  }
  for (TTimer* t : due) {
    // An earlier tick may have freed or stopped it.
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end() || !t->Running()) continue;
    t->due_ = now + t->interval_;
    // The handler is copied before it runs, so the tick can replace OnTimer or free its timer
    // while the copy is still running.
    TNotifyEvent handler = t->OnTimer;
    Dispatch(t, [&] { handler(t); });
    ran = true;
    // A message posted by a tick runs before any further timer ticks.
    if (HasPosted()) break;
  }
  return ran;
}

void TApplication::ProcessMessages() {
  // Posted work runs first, then one scripted click for the modal form, then a line typed at the
  // terminal.
  RunDue();
  PressModalClick();
  TakeTerminalEntry();
}

void TApplication::ProcessMessagesWhileWorking() {
  const std::uint64_t now = win::MonotonicMs();
  // lastWorkTurn_ 0 means never run. Example: last run at 1000 means 1030 is skipped and 1050
  // runs.
  if (lastWorkTurn_ != 0 && now - lastWorkTurn_ < 50) return;
  lastWorkTurn_ = now;
  ProcessMessages();
}

void TApplication::PressModalClick() {
  if (modal_.empty()) return;
  TCustomForm* form = modal_.back();
  std::optional<std::string> click = PeekScriptedClick();
  if (!click) return;
  std::function<void()> act = ScriptedAction(form, *click);
  // An entry with no action on this form stays queued, so only a click that is still at the front
  // is popped.
  if (act && PopScriptedClickIf(*click)) DispatchEntry(form, act);
}


std::function<void()> TApplication::ScriptedAction(TCustomForm* form, const std::string& entry, std::string* whyNot) {
  std::string why;
  bool refused = false;
  // The text of any refusal is handed back through whyNot. A refusal always throws, naming the
  // entry, the form's caption and its class.
  std::function<void()> act = EntryAction(form, entry, why, refused);
  if (whyNot) *whyNot = why;
  if (refused)
    throw EStuckLoop("scripted entry \"" + entry + "\": form \"" + form->Caption + "\" (" + form->ClassName() +
                     ") " + why);
  return act;
}

void TApplication::ActivateForm(TCustomForm* form) {
  if (!form || form->HasState(cls::csDestroying)) return;
  // The form is moved to the end of shown_ even when it is already active, so FormHidden falls
  // back to the form activated last.
  std::erase(shown_, form);
  shown_.push_back(form);
  if (activeForm_ == form) return;
  activeForm_ = form;
  Dispatch(form, [form] {
    TCustomForm::HandlerScope scope(form);
    form->Activate();
  });
}

void TApplication::FormHidden(TCustomForm* form) {
  std::erase(shown_, form);
  // Only hiding the active form passes activation on, to the most recently activated form that is
  // still showing and not being destroyed.
  if (activeForm_ != form) return;
  activeForm_ = nullptr;
  // The form shown last before it takes over.
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if ((*it)->Showing() && !(*it)->HasState(cls::csDestroying)) return ActivateForm(*it);
}

void TApplication::HandleMessage(TCustomForm* waitingFor, bool& autoAnswered) {
  // Any work done this turn counts as progress, so the next idle answer is not taken for a repeat.
  if (RunDue()) {
    autoAnswered = false;
    return;
  }
  if (terminated_) return;
  std::uint64_t next = 0;
  for (TTimer* t : timers_)
    if (t->Running() && (next == 0 || t->due_ < next)) next = t->due_;
  if (next != 0 || HasPosted()) {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_messages.empty()) return;
    std::uint64_t now = win::MonotonicMs();
    // With no future due time (a timer already due, or only a post) it returns at once, and the
    // next turn runs the work.
    if (next > now)
      g_posted.wait_for(lock, std::chrono::milliseconds(next - now),
                        [] { return !g_messages.empty(); });
    return;
  }
  AnswerIdle(waitingFor, autoAnswered);
}


void TApplication::AnswerIdle(TCustomForm* form, bool& autoAnswered) {
  // With no form to answer and nothing due, the loop could only wait forever, so it throws.
  if (!form)
    throw EStuckLoop("message loop cannot end: no form waits for an answer, "
                     "no timer runs and no message is posted");
  std::string name = "\"" + form->Caption + "\" (" + form->ClassName() + ")";
  const std::vector<TButton*> buttons = form->Buttons();
  auto press = [&](int choice) {
    if (choice == kCloseChoice) {
      DispatchEntry(form, [form] { form->Close(); });
    } else {
      TButton* b = buttons.at(static_cast<size_t>(choice));
      Dispatch(b, [b] { b->Click(); });
    }
  };
  if (std::optional<std::string> click = PopScriptedClick()) {
    autoAnswered = false;
    std::string why;
    // A scripted click this form cannot take throws here, since the idle loop cannot leave it
    // queued for another form.
    if (std::function<void()> act = ScriptedAction(form, *click, &why)) return DispatchEntry(form, act);
    throw EStuckLoop("scripted entry \"" + *click + "\": form " + name + ": " + why);
  }
  // Example: buttons OK (Default) and Cancel choose index 0; with no Default button the form is
  // closed.
  int defaultChoice = kCloseChoice;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->Default) {
      defaultChoice = static_cast<int>(i);
      break;
    }
  if (std::function<void()> act; AskFormAtTerminal(form, act)) {
    autoAnswered = false;
    // The terminal may answer without an action, and then nothing is run this turn.
    if (act) DispatchEntry(form, act);
    return;
  }
  if (TerminalInputEnded()) {
    // The end of input closes the window, as its close box would.
    if (autoAnswered)
      throw EStuckLoop("message loop of form " + name + " cannot end: the input has ended and closing did not end it");
    autoAnswered = true;
    std::cerr << "[" << ForTerminal(form->Caption) << "] " << ForTerminal(form->VisibleText())
              << "\n  -> (close: end of input)\n";
    return press(kCloseChoice);
  }
  // The previous idle turn was already answered automatically and nothing changed since.
  if (autoAnswered)
    throw EStuckLoop("message loop of form " + name +
                     " cannot end: its default answer did not end it, no timer runs, no message "
                     "is posted, no click is scripted and there is no terminal to ask");
  autoAnswered = true;
  if (EchoDialogs()) {
    std::string label = "(close)";
    if (defaultChoice != kCloseChoice) label = ButtonLabel(buttons[static_cast<size_t>(defaultChoice)]);
    std::cerr << "[" << ForTerminal(form->Caption) << "] " << ForTerminal(form->VisibleText()) << "\n  -> "
              << ForTerminal(label) << "\n";
  }
  press(defaultChoice);
}


TCustomForm* TApplication::FrontForm() const {
  // The innermost modal form comes first; otherwise the active form, but only while it is showing.
  if (!modal_.empty()) return modal_.back();
  return activeForm_ && activeForm_->Showing() ? activeForm_ : nullptr;
}

void TApplication::TakeTerminalEntry() {
  // Typed lines are not read while scripted clicks are pending, so the script and the terminal
  // never answer in turn.
  if (HasScriptedClick()) return;
  TCustomForm* form = FrontForm();
  if (!form) return;
  if (std::function<void()> act = HearTerminal(form)) DispatchEntry(form, act);
}


void TApplication::Run() {
  if (ShowMainForm && mainForm_) mainForm_->Show();
  bool autoAnswered = false;
  while (!terminated_) {
    // The main loop waits for an answer only while the main form is showing; otherwise an idle
    // turn with nothing due throws in AnswerIdle.
    TCustomForm* waiting = mainForm_ && mainForm_->Showing() ? mainForm_ : nullptr;
    HandleMessage(waiting, autoAnswered);
  }
}

// ---- TSaveDialog

CLS_IMPLEMENT_COMPONENT(TSaveDialog)

bool TSaveDialog::Execute() {
  std::optional<std::string> chosen;
  // A scripted entry that does not start with this dialog's name and "=" throws instead of being
  // passed over.
  if (std::optional<std::string> entry = PeekScriptedClick()) {
    const std::string prefix = Name() + "=";
    if (entry->compare(0, prefix.size(), prefix) != 0)
      throw EStuckLoop("scripted entry \"" + *entry + "\": the save dialog " + Name() + " waits for \"" + prefix +
                       "file\"");
    PopScriptedClickIf(*entry);
    chosen = entry->substr(prefix.size());
  } else if (TerminalAvailable()) {
    chosen = ReadTerminalLine((Title.empty() ? Name() : Title) + " (file name, empty cancels)> ");
  }
  // Cancelled or empty: returns false and leaves FileName unchanged.
  if (!chosen || chosen->empty()) return false;
  std::string file = *chosen;
  const size_t slash = file.find_last_of("\\/");
  // The dot is searched for only after the last slash or backslash. Example: "dir.v1\out" with
  // DefaultExt "txt" becomes "dir.v1\out.txt".
  const size_t dot = file.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos && !DefaultExt.empty()) file += "." + DefaultExt;
  FileName = file;
  return true;
}

}  // namespace ui
