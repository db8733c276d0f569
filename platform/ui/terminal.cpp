#include "terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "platform/classes/sysutils.h"
#include "platform/process/clock.h"
#include "platform/sysroot/codepage.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/input.h"
#include "platform/ui/screens.h"

namespace ui {

// ---- Text for the terminal

std::string ForTerminal(const std::string& big5) { return ForTerminalUtf8(cp::Big5ToUtf8(big5)); }

std::string ForTerminalUtf8(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    if (c == '\r') {
      out += '\n';
      if (next == '\n') ++i;  // CR LF is one break
    } else if (c == '\n' || c == '\t') {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
      out += "M-^";
      out += static_cast<char>((next - 0x80) ^ 0x40);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- Reading

namespace {

std::mutex g_readMutex;
std::atomic<bool> g_ended{false};  // the terminal's input reached its end
std::atomic<bool> g_wasTerminal{false};  // standard input was seen to be a terminal
std::string g_pending;             // bytes read after the last whole line (UTF-8)

// The terminal hands over whole lines (canonical mode): a piece without
// its line end was sent by Ctrl-D.
bool ReadsByLines() {
  termios t{};
  return tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & ICANON);
}

// Reads what the terminal has (waiting up to TIMEOUTMS, -1 for ever) into
// GOT; false when the input ended there.
bool Fill(int timeoutMs, std::string& got) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r == 0 || (r < 0 && errno == EINTR)) return true;
  if (r < 0) return false;
  char buf[8192];  // more than a terminal's longest line
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  got.assign(buf, static_cast<size_t>(n));
  return buf[n - 1] == '\n' || !ReadsByLines();
}

// A whole line typed at the terminal (Big5), reading more first and
// waiting for it when WAIT; nothing when none is whole yet, or when the
// input has ended (a partial line before the end is named, not taken).
// PROMPTED: a prompt waits on the line, which the end of input ends.
std::optional<std::string> TakeLine(bool wait, bool prompted) {
  for (bool first = true;; first = false) {
    std::string got;
    {
      std::lock_guard<std::mutex> lock(g_readMutex);
      if (const size_t nl = g_pending.find('\n'); nl != std::string::npos) {
        std::string line = g_pending.substr(0, nl);
        g_pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return cp::Utf8ToBig5(line);
      }
      if (g_ended || (!wait && !first)) return std::nullopt;
    }
    const bool goesOn = Fill(wait ? -1 : 0, got);
    std::lock_guard<std::mutex> lock(g_readMutex);
    g_pending += got;
    if (goesOn) continue;
    g_ended = true;
    if (prompted) std::cerr << "\n";  // the prompt's line ends
    const std::string partial = TrimmedEntry(cp::Utf8ToBig5(g_pending));
    g_pending.clear();
    if (!partial.empty()) std::cerr << ForTerminal(partial) << ": the input ended before Enter, not taken\n";
    return std::nullopt;
  }
}

}  // namespace

bool TerminalInputEnded() { return g_ended; }

bool TerminalAvailable() {
  if (TerminalInputEnded()) return false;
  if (isatty(STDIN_FILENO)) return g_wasTerminal = true;
  // A terminal that hung up (its SIGHUP ignored, as under nohup) answers
  // EIO from then on: its input has ended.
  if (errno == EIO && g_wasTerminal) g_ended = true;
  return false;
}

void DropTypedAhead() {
  if (!TerminalAvailable()) return;
  while (std::optional<std::string> line = TakeLine(false, false)) {
    const std::string entry = TrimmedEntry(*line);
    if (!entry.empty()) std::cerr << ForTerminal(entry) << ": typed while the program worked, not taken here\n";
  }
}

std::optional<std::string> ReadTerminalLine(const std::string& prompt) {
  if (!TerminalAvailable()) return std::nullopt;
  std::cerr << ForTerminal(prompt) << std::flush;
  return TakeLine(true, !prompt.empty());
}

// ---- Entries

std::string ButtonLabel(const TButton* b) {
  if (!b->Caption.empty()) return b->Caption;
  return b->Hint.empty() ? b->Name() : b->Hint;
}

namespace {

// A user's click on NODE's label: shown first (its parents expanded), then
// pressed where it is drawn; a node below the tree's client area is
// selected and the tree clicked instead.
void ClickTreeNode(TCustomTreeView* tree, TTreeNode* node) {
  for (TTreeNode* p = node->Parent(); p; p = p->Parent()) p->SetExpanded(true);
  const win::RECT r = tree->DisplayRect(node, true);
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  if (r.bottom > r.top && (tree->GetHitTestInfoAt(x, y) & htOnLabel)) return SendClick(tree, x, y);
  tree->SetSelected(node);
  tree->Click();
}

// The controls an entry can work.
bool Workable(const TControl* c) {
  return dynamic_cast<const TButton*>(c) || dynamic_cast<const TEdit*>(c) || dynamic_cast<const TCheckBox*>(c) ||
         dynamic_cast<const TRadioButton*>(c) || dynamic_cast<const TComboBox*>(c) ||
         dynamic_cast<const TCustomTreeView*>(c) || dynamic_cast<const TRadioGroup*>(c) ||
         dynamic_cast<const TListBox*>(c) || dynamic_cast<const TUpDown*>(c) || dynamic_cast<const TPageControl*>(c);
}

// A control and every parent of it are enabled.
bool EnabledWithParents(const TControl* c) {
  for (; c; c = c->Parent())
    if (!c->Enabled) return false;
  return true;
}

// The root item of ITEM's menu.
const TMenuItem* MenuRoot(const TMenuItem* item) {
  while (item->Parent()) item = item->Parent();
  return item;
}

// The enabled, visible menu items FORM owns (through its controls and
// menus), in creation order, but not those of a popup menu that only
// hidden controls show.
std::vector<TMenuItem*> MenuItems(const TCustomForm* form) {
  std::vector<const TMenuItem*> shown, attached;
  std::function<void(const TWinControl*, bool)> walk = [&](const TWinControl* w, bool visible) {
    for (TControl* c : w->Controls()) {
      const bool v = visible && c->Visible();
      if (c->PopupMenu) (v ? shown : attached).push_back(&c->PopupMenu->Items());
      if (auto* wc = dynamic_cast<TWinControl*>(c)) walk(wc, v);
    }
  };
  if (form->PopupMenu) shown.push_back(&form->PopupMenu->Items());
  walk(form, true);
  auto offered = [&](const TMenuItem* item) {
    const TMenuItem* root = MenuRoot(item);
    return std::find(shown.begin(), shown.end(), root) != shown.end() ||
           std::find(attached.begin(), attached.end(), root) == attached.end();
  };
  std::vector<TMenuItem*> out;
  std::function<void(const TComponent*)> collect = [&](const TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* c = owner->Components(i);
      if (auto* item = dynamic_cast<TMenuItem*>(c); item && item->Enabled && item->Visible && offered(item))
        out.push_back(item);
      collect(c);
    }
  };
  collect(form);
  return out;
}

// A user's click or choice focuses the control first (its neighbour's OnExit runs).
void FocusFirst(TWinControl* c) {
  if (c->CanFocus()) c->SetFocus();
}

std::string Lines(const cls::TStringList& items) {
  std::string out;
  for (int i = 0; i < items.Count(); ++i) out += (i ? ", " : "") + StripAccelerator(items[i]);
  return out;
}

// The lines as a prompt lists them: "1 first, 2 second, ...".
std::string NumberedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + std::to_string(i + 1) + " " + lines[i];
  return out;
}

std::vector<std::string> LineTexts(const cls::TStringList& items) {
  std::vector<std::string> out;
  for (int i = 0; i < items.Count(); ++i) out.push_back(StripAccelerator(items[i]));
  return out;
}

// The index ENTRY names among LINES: the line itself (case and "&"
// ignored), else its number as listed (from 1); -1 when none.
int LineChosen(const std::vector<std::string>& lines, const std::string& entry) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (CaptionMatches(lines[i], entry)) return static_cast<int>(i);
  if (!entry.empty() && entry.size() <= 9 && entry.find_first_not_of("0123456789") == std::string::npos) {
    const size_t n = std::stoul(entry);
    if (n >= 1 && n <= lines.size()) return static_cast<int>(n - 1);
  }
  return -1;
}

// The captions of a page control's tabs, in their order.
std::vector<std::string> TabCaptions(const TPageControl* pc) {
  std::vector<std::string> out;
  for (int i = 0; i < pc->PageCount(); ++i) out.push_back(StripAccelerator(pc->Pages(i)->Caption));
  return out;
}

// The tree's item captions in their order (at most LIMIT, "..." after).
std::string TreeItems(TCustomTreeView* t, size_t limit = 30) {
  std::string out;
  size_t n = 0;
  for (TTreeNode* node = t->Items().GetFirstNode(); node; node = node->GetNext(), ++n) {
    if (n == limit) return out + ", ...";
    out += (n ? ", " : "") + node->Text;
  }
  return out;
}

// A user's click on the tab of page I: the page shows, OnChange follows.
void ChooseTab(TPageControl* pc, int i) {
  if (pc->ActivePageIndex() == i) return;
  pc->SetActivePageIndex(i);
  if (pc->OnChange) {
    TCustomForm::HandlerScope scope(GetParentForm(pc));
    pc->OnChange(pc);
  }
}

// One numbered offer of the terminal: a button to press, a field to set
// or click, a menu item, or (all empty) closing the form.
struct Offer {
  std::string label;
  TControl* control = nullptr;
  TMenuItem* item = nullptr;
  bool disabled = false;
};

// What the terminal offers on FORM, numbered from 1 in this order: the
// buttons, the menu items, the fields with their values (kind by kind),
// closing. Disabled
// controls keep their place (marked), so numbers stay as they were while
// buttons come and go out of use.
std::vector<Offer> TerminalOffers(const TCustomForm* form) {
  std::vector<Offer> offers;
  for (TButton* b : FormControls<TButton>(form, false)) {
    auto* speed = dynamic_cast<TSpeedButton*>(b);
    const bool off = !EnabledWithParents(b);
    offers.push_back({StripAccelerator(ButtonLabel(b)) + (speed && speed->Down() ? " [down]" : "") +
                          (off ? " (disabled)" : ""),
                      b, nullptr, off});
  }
  for (TMenuItem* item : MenuItems(form))
    if (!item->Caption.empty() && item->Caption != "-")
      offers.push_back({"menu: " + StripAccelerator(item->Caption) + (item->Checked ? " [x]" : ""), nullptr, item});
  auto named = [](const TControl* c) {
    return c->Caption.empty() ? c->Name() : StripAccelerator(c->Caption) + " (" + c->Name() + ")";
  };
  // Fields of no size (a hidden key sink) show nothing a user could work.
  auto field = [&](TControl* c, const std::string& label) {
    if (c->Width() <= 0 || c->Height() <= 0) return;
    const bool off = !EnabledWithParents(c);
    offers.push_back({label + (off ? " (disabled)" : ""), c, nullptr, off});
  };
  for (TCheckBox* c : FormControls<TCheckBox>(form, false)) field(c, (c->Checked() ? "[x] " : "[ ] ") + named(c));
  for (TEdit* e : FormControls<TEdit>(form, false)) {
    auto* m = dynamic_cast<TMaskEdit*>(e);
    field(e, e->Name() + ": " + (m ? m->EditText() : e->Text()));
  }
  for (TRadioButton* r : FormControls<TRadioButton>(form, false)) field(r, (r->Checked() ? "(o) " : "( ) ") + named(r));
  for (TComboBox* c : FormControls<TComboBox>(form, false)) field(c, c->Name() + ": " + c->Text());
  for (TCustomTreeView* t : FormControls<TCustomTreeView>(form, false))
    field(t, t->Name() + ": " + (t->Selected() ? t->Selected()->Text : std::string()));
  for (TRadioGroup* g : FormControls<TRadioGroup>(form, false)) {
    const int i = g->ItemIndex();
    field(g, named(g) + ": " + (i >= 0 ? StripAccelerator(g->Items[i]) : std::string()));
  }
  for (TListBox* l : FormControls<TListBox>(form, false)) {
    const int i = l->ItemIndex();
    field(l, l->Name() + ": " + (i >= 0 ? l->Items[i] : std::string()));
  }
  for (TUpDown* u : FormControls<TUpDown>(form, false)) field(u, u->Name() + ": up or down");
  for (TPageControl* pc : FormControls<TPageControl>(form, false))
    field(pc, pc->Name() + ": tab " + (pc->ActivePage() ? StripAccelerator(pc->ActivePage()->Caption) : std::string()));
  offers.push_back({"(close)"});
  return offers;
}

// The offer marked * (the first enabled default button), or none.
std::optional<size_t> DefaultOffer(const std::vector<Offer>& offers) {
  for (size_t i = 0; i < offers.size(); ++i)
    if (auto* b = dynamic_cast<TButton*>(offers[i].control); b && b->Default && !offers[i].disabled) return i;
  return std::nullopt;
}

// What a user does to CONTROL: with VALUE sets it, without clicks it;
// nullptr with WHY when the control refuses.
std::function<void()> ControlAction(TControl* control, const std::optional<std::string>& value, std::string& why) {
  const std::string name = control->Name();
  if (auto* b = dynamic_cast<TButton*>(control)) {
    if (value) return why = name + " is a button: it takes no value", nullptr;
    return [b] { b->Click(); };
  }
  if (auto* e = dynamic_cast<TEdit*>(control)) {
    if (!value) return why = name + " is an edit: give it a text (" + name + "=text)", nullptr;
    if (e->ReadOnly) return why = name + " is read-only", nullptr;
    return [e, text = *value] { TypeInto(e, text); };
  }
  if (auto* c = dynamic_cast<TCheckBox*>(control)) {
    if (value && *value != "1" && *value != "0")
      return why = "refuses value \"" + *value + "\" for the check box " + name + " (1 or 0)", nullptr;
    const int v = !value ? -1 : *value == "1" ? 1 : 0;  // -1: a bare click
    return [c, v] {
      FocusFirst(c);
      if (v < 0 || c->Checked() != (v == 1)) c->Click();
    };
  }
  if (auto* r = dynamic_cast<TRadioButton*>(control)) {
    if (value && *value != "1")
      return why = "refuses value \"" + *value + "\" for the radio button " + name + " (1)", nullptr;
    return [r] {
      FocusFirst(r);
      r->Click();
    };
  }
  if (auto* c = dynamic_cast<TComboBox*>(control)) {
    if (!value) return why = name + " is a list: choose an entry (" + name + "=entry)", nullptr;
    const int i = c->IndexOfText(*value);
    if (i < 0) return why = name + ": no entry \"" + *value + "\"", nullptr;
    return [c, i] {
      FocusFirst(c);
      c->SelectItem(i);
    };
  }
  if (auto* t = dynamic_cast<TCustomTreeView*>(control)) {
    if (!value) return why = name + " is a tree: choose an item (" + name + "=caption)", nullptr;
    TTreeNode* node = t->Items().GetFirstNode();
    while (node && cls::AnsiCompareText(node->Text, *value) != 0) node = node->GetNext();
    if (!node) return why = name + ": no item \"" + *value + "\" (" + TreeItems(t) + ")", nullptr;
    return [t, node] {
      FocusFirst(t);
      ClickTreeNode(t, node);
    };
  }
  if (auto* g = dynamic_cast<TRadioGroup*>(control)) {
    if (!value) return why = name + " is a group: choose a button (" + name + "=caption)", nullptr;
    const int i = LineChosen(LineTexts(g->Items), *value);
    if (i < 0) return why = name + ": no button \"" + *value + "\" (" + NumberedLines(LineTexts(g->Items)) + ")", nullptr;
    return [g, i] {
      FocusFirst(g);
      g->SetItemIndex(i);
    };
  }
  if (auto* l = dynamic_cast<TListBox*>(control)) {
    if (!value) return why = name + " is a list: choose a line (" + name + "=line)", nullptr;
    const int i = LineChosen(LineTexts(l->Items), *value);
    if (i < 0) return why = name + ": no line \"" + *value + "\" (" + NumberedLines(LineTexts(l->Items)) + ")", nullptr;
    return [l, i] {
      FocusFirst(l);
      l->ClickItem(i);
    };
  }
  if (auto* pc = dynamic_cast<TPageControl*>(control)) {
    if (!value) return why = name + " holds tabs: choose one (" + name + "=caption)", nullptr;
    const int i = LineChosen(TabCaptions(pc), *value);
    if (i < 0) return why = name + ": no tab \"" + *value + "\" (" + NumberedLines(TabCaptions(pc)) + ")", nullptr;
    return [pc, i] { ChooseTab(pc, i); };
  }
  if (auto* u = dynamic_cast<TUpDown*>(control)) {
    const bool up = value && cls::AnsiCompareText(*value, "up") == 0;
    if (!value || (!up && cls::AnsiCompareText(*value, "down") != 0))
      return why = name + " is a spin button: " + name + "=up or " + name + "=down", nullptr;
    return [u, up] { u->ClickButton(up ? TUDBtnType::btNext : TUDBtnType::btPrev); };
  }
  why = name + " cannot be worked from here";
  return nullptr;
}

}  // namespace

std::function<void()> EntryAction(TCustomForm* form, const std::string& entry, std::string& why, bool& refused) {
  why.clear();
  refused = false;
  unsigned short key = 0;
  TShiftState shift = 0;
  if (entry == "<close>") return [form] { form->Close(); };
  if (ParseKeyEntry(entry, key, shift)) return [form, key, shift] { SendFormKey(form, key, shift); };
  if (entry.size() >= 2 && entry.front() == '<' && entry.back() == '>')
    return why = "not a key (" + KeyEntries() + "; or <close>)", nullptr;
  const size_t eq = entry.find('=');
  const std::string name = entry.substr(0, eq);
  std::optional<std::string> value;
  if (eq != std::string::npos) value = entry.substr(eq + 1);
  if (!name.empty())
    for (TControl* c : FormControls<TControl>(form, true)) {
      if (c->Name() != name || !Workable(c)) continue;
      if (std::function<void()> act = ControlAction(c, value, why)) return act;
      refused = true;
      return nullptr;
    }
  if (!name.empty() && !value) {
    for (TMenuItem* item : MenuItems(form))
      if (item->Name() == name) return [item] { item->Click(); };
    // A caption as the user reads it: a button, a check box or radio
    // button, a menu item.
    for (TControl* c : FormControls<TControl>(form, true)) {
      auto* b = dynamic_cast<TButton*>(c);
      const bool box = dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c);
      if ((b && CaptionMatches(ButtonLabel(b), name)) || (box && CaptionMatches(c->Caption, name)))
        return ControlAction(c, std::nullopt, why);
    }
    for (TMenuItem* item : MenuItems(form))
      if (CaptionMatches(item->Caption, name)) return [item] { item->Click(); };
    for (TPageControl* pc : FormControls<TPageControl>(form, true))
      for (int i = 0; i < pc->PageCount(); ++i)
        if (CaptionMatches(pc->Pages(i)->Caption, name)) return [pc, i] { ChooseTab(pc, i); };
  }
  why = "no enabled, visible control \"" + name + "\" on the form";
  return nullptr;
}

// ---- Forms at the terminal


namespace {

// What is shown while work runs: the form last shown then, what it showed
// and when, and when the terminal's last answer was read.
struct WorkShowing {
  const TCustomForm* announced = nullptr;
  std::string shown;
  std::uint64_t shownAt = 0;
  std::uint64_t answeredAt = 0;
  std::uint64_t lastLook = 0;  // when a typed line was last looked for
};
WorkShowing g_showing;

// The choices a field's value is one of, as its prompt lists them
// (" [Comma, Tab]"); empty for a field of free text.
std::string FieldChoices(TControl* c) {
  if (auto* combo = dynamic_cast<TComboBox*>(c)) return " [" + Lines(combo->Items) + "]";
  if (auto* g = dynamic_cast<TRadioGroup*>(c)) return " [" + NumberedLines(LineTexts(g->Items)) + "]";
  if (auto* l = dynamic_cast<TListBox*>(c)) return " [" + NumberedLines(LineTexts(l->Items)) + "]";
  if (auto* t = dynamic_cast<TCustomTreeView*>(c)) return " [" + TreeItems(t) + "]";
  if (auto* pc = dynamic_cast<TPageControl*>(c)) return " [" + NumberedLines(TabCaptions(pc)) + "]";
  if (dynamic_cast<TUpDown*>(c)) return " [up, down]";
  return {};
}

// What an ENTRY typed at the terminal does on FORM: a number picks its
// offer, anything else is read as a scripted entry. A field's value is
// asked next (ENDED when the terminal ends there), but not while WORKING:
// work never waits on a prompt, so a value then comes as name=value in
// one line. nullptr with WHY when it cannot be done.
std::function<void()> TerminalAction(TCustomForm* form, const std::string& entry, bool working, std::string& why,
                                     bool& ended) {
  ended = false;
  why.clear();
  if (entry.find_first_not_of("0123456789") != std::string::npos) {
    bool refused = false;
    return EntryAction(form, entry, why, refused);
  }
  const std::vector<Offer> offers = TerminalOffers(form);
  const size_t n = entry.size() <= 9 ? std::stoul(entry) : 0;
  if (n < 1 || n > offers.size()) return why = "no choice " + entry + " (1 to " + std::to_string(offers.size()) + ")", nullptr;
  const Offer& offer = offers[n - 1];
  if (offer.disabled) return why = offer.label, nullptr;
  if (offer.item) return [item = offer.item] { item->Click(); };
  TControl* c = offer.control;
  if (!c) return [form] { form->Close(); };
  std::optional<std::string> value;
  if (!dynamic_cast<TButton*>(c) && !dynamic_cast<TCheckBox*>(c) && !dynamic_cast<TRadioButton*>(c)) {
    if (working)
      return why = "while the program works, type the value after the name: " + c->Name() + "=..." + FieldChoices(c),
             nullptr;
    value = ReadTerminalLine(c->Name() + FieldChoices(c) + "> ");
    if (!value) return ended = true, nullptr;
  }
  return ControlAction(c, value, why);
}

}  // namespace

bool AskFormAtTerminal(TCustomForm* form, std::function<void()>& act) {
  act = nullptr;
  if (!TerminalAvailable()) return false;
  DropTypedAhead();
  if (!TerminalAvailable()) return false;
  g_showing.shown.clear();
  const std::vector<Offer> offers = TerminalOffers(form);
  const std::optional<size_t> defaultOffer = DefaultOffer(offers);
  std::string text = form->VisibleText();
  const std::string picture = WriteScreenPicture(form);
  if (!picture.empty()) text += (text.empty() ? "" : "\r") + ("Picture: " + cp::Utf8ToBig5(picture));
  std::cerr << "[" << ForTerminal(form->Caption) << "] " << ForTerminal(text) << "\n"
            << "Type a number, a button's name or caption, name=value, a key (<Enter>, <Esc>, <PgDn>, <PgUp>, "
               "<Ctrl+End>, ...) or <close>"
            << (defaultOffer ? "; an empty line takes the one marked *" : "") << ".\n";
  for (size_t i = 0; i < offers.size(); ++i)
    std::cerr << "  " << (i + 1) << ") " << ForTerminal(offers[i].label) << (i == defaultOffer ? " *" : "") << "\n";
  std::optional<std::string> line = ReadTerminalLine("> ");
  if (!line) return false;  // the input ended: the form is closed
  // Work the answer starts is announced again once it lasts.
  g_showing.announced = nullptr;
  g_showing.answeredAt = win::MonotonicMs();
  std::string entry = TrimmedEntry(*line);
  if (entry.empty()) {
    if (!defaultOffer) return true;  // nothing to take: asked again
    entry = std::to_string(*defaultOffer + 1);
  }
  std::string why;
  bool ended = false;
  act = TerminalAction(form, entry, false, why, ended);
  if (ended) return false;
  // Not taken: answered once, and the prompt comes again.
  if (!act) std::cerr << ForTerminal(entry + ": " + why) << "\n";
  return true;
}

std::function<void()> HearTerminal(TCustomForm* form) {
  // A line typed while work runs is taken at once (the terminal gives whole
  // lines); looked for at most every 10 ms, so that busy loops stay cheap.
  WorkShowing& s = g_showing;
  const std::uint64_t now = win::MonotonicMs();
  if (s.lastLook != 0 && now - s.lastLook < 10) return nullptr;
  s.lastLook = now;
  // The end of input closes the window in front, as its close box would:
  // read here, or a hang-up seen here.
  const std::function<void()> close = [form] { form->Close(); }, none;
  const bool endedBefore = TerminalInputEnded();
  if (!TerminalAvailable()) return !endedBefore && TerminalInputEnded() ? close : none;
  if (form != s.announced && now - s.answeredAt >= 200) {
    // A form up while work runs is shown once the work lasts, so that a
    // person knows what to type.
    s.announced = form;
    s.shown = form->VisibleText();
    s.shownAt = now;
    std::cerr << "[" << ForTerminal(form->Caption) << "] " << ForTerminal(s.shown) << "\n"
              << "Working: type a button's name or caption, name=value, <Esc> or <close> to act on it now.\n";
  } else if (form == s.announced && now - s.shownAt >= 1000) {
    // What the form shows now (progress), at most once a second.
    std::string text = form->VisibleText();
    if (text != s.shown) {
      s.shown = std::move(text);
      s.shownAt = now;
      std::cerr << "[" << ForTerminal(form->Caption) << "] " << ForTerminal(s.shown) << "\n";
    }
  }
  std::optional<std::string> line = TakeLine(false, false);
  if (!line) return TerminalInputEnded() ? close : none;
  const std::string entry = TrimmedEntry(*line);
  if (entry.empty()) return nullptr;
  std::string why;
  bool ended = false;
  std::function<void()> act = TerminalAction(form, entry, true, why, ended);
  if (!act) std::cerr << ForTerminal(entry + ": " + why) << "\n";
  return act;
}

void ResetTerminalShowing() { g_showing = WorkShowing(); }

void TerminalFormGone(const TCustomForm* form) {
  if (g_showing.announced == form) g_showing.announced = nullptr;
  ForgetScreenPicture(form);
}

}  // namespace ui
