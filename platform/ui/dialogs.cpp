/*
 * Dialogs are answered without windows here. MessageBox, ShowMessage and MessageDlg turn their
 * flags into button ids and a default, then Show passes them to AskModal and records the dialog
 * with its answer. AskModal first takes a scripted answer, then asks on the terminal when there is
 * more than one button, and otherwise takes the default, or the close answer once terminal input
 * has ended. A worker thread gets the default at once, and the main thread shows the dialog later.
 * One mutex guards the title, echo flag, script queue and record list; AskModal releases it before
 * it reads the terminal.
 */
#include "dialogs.h"

#include <iostream>
#include <mutex>

#include "platform/classes/sysutils.h"
#include "platform/classes/threads.h"
#include "platform/process/process.h"
#include "platform/sysroot/codepage.h"

namespace ui {
namespace {

std::mutex g_mutex;
std::vector<TRecordedDialog> g_recorded;
// Answers queued by ScriptAnswers, one taken from the front for each dialog before the terminal is
// tried.
std::deque<int> g_answers;
std::string g_title;
bool g_echo = true;

// An unknown id gets the label "?".
const char* ButtonLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case mrAll: return "All";
    case mrNoToAll: return "No to All";
    case mrYesToAll: return "Yes to All";
    default: return "?";
  }
}

// A button's name (the caption without spaces).
std::string ButtonName(int id) {
  // For example, "No to All" gives "NoToAll", which a terminal entry may match in any letter case.
  std::string name;
  for (const char* p = ButtonLabel(id); *p; ++p)
    if (*p != ' ') name += *p;
  return name;
}

std::vector<int> MessageBoxButtons(unsigned flags) {
  // The low four bits of the flags choose the button set; any value not listed gives OK alone.
  switch (flags & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// The question and its numbered buttons; MARKED (the answer taken without
// asking) gets " *".
void Echo(const std::string& caption, const std::string& text,
          const std::vector<std::pair<int, std::string>>& buttons, int marked) {
  std::cerr << "[" << ForTerminal(caption) << "] " << ForTerminal(text) << "\n";
  for (size_t i = 0; i < buttons.size(); ++i)
    std::cerr << "  " << (i + 1) << ") " << ForTerminal(buttons[i].second)
              << (buttons[i].first == marked ? " *" : "") << "\n";
}

std::vector<std::pair<int, std::string>> Labelled(const std::vector<int>& ids) {
  std::vector<std::pair<int, std::string>> out;
  for (int id : ids) out.emplace_back(id, ButtonLabel(id));
  return out;
}

int Show(const std::string& kind, const std::string& caption, const std::string& text,
         unsigned icon, const std::vector<int>& buttons, int defaultAnswer) {
  // No window on a worker: the main thread shows it, the worker goes on
  // with the default answer.
  if (cls::IsWorkerThread()) {
    // The lambda copies every argument, so they outlive this call; the answer given later on the
    // main thread is dropped.
    cls::QueueToMainThread(nullptr, [=] { Show(kind, caption, text, icon, buttons, defaultAnswer); });
    return defaultAnswer;
  }
  // The answer starts as 0 and is filled once AskModal returns.
  TRecordedDialog d{kind, caption, text, icon, buttons, 0};
  d.answer = AskModal(caption, text, Labelled(buttons), defaultAnswer);
  RecordDialog(d);
  return d.answer;
}

}  // namespace

void SetApplicationTitle(const std::string& title) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_title = title;
}

std::string ApplicationTitle() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_title.empty()) return g_title;
  }
  // None set: the program's file name without its extension, from the host
  // path, where a backslash is part of the name.
  std::string name = win::ModuleHostFileName();
  // When there is no '/', rfind gives npos and npos + 1 wraps to 0, so the whole name is kept; dot
  // > 0 keeps a name that starts with its only dot whole.
  name.erase(0, name.rfind('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return cp::Utf8ToBig5(name);
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  std::vector<int> buttons = MessageBoxButtons(flags);
  // Bits 8 to 11 index the button that is the default: 1 with {IDYES, IDNO} gives IDNO, while 3
  // with two buttons is out of range and falls back to IDYES.
  size_t def = (flags >> 8) & 0xF;
  int defaultAnswer = buttons[def < buttons.size() ? def : 0];
  return Show("MessageBox", caption, text, flags & 0xF0, buttons, defaultAnswer);
}

void ShowMessage(const std::string& text) {
  Show("ShowMessage", ApplicationTitle(), text, 0, {IDOK}, IDOK);
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  // The table fixes the order of the buttons on screen, whatever the order of the bits in the set.
  static const std::pair<unsigned, int> order[] = {
      {mbYes, mrYes}, {mbNo, mrNo}, {mbOK, mrOk}, {mbCancel, mrCancel}, {mbAbort, mrAbort},
      {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll},
      {mbYesToAll, mrYesToAll}};
  std::vector<int> ids;
  for (auto [bit, id] : order)
    if (buttons & bit) ids.push_back(id);
  // With no button bits set, an OK button is offered alone.
  if (ids.empty()) ids.push_back(mrOk);
  unsigned icon = 0;
  const char* caption = "";
  switch (type) {
    case TMsgDlgType::mtWarning: icon = MB_ICONWARNING; caption = "Warning"; break;
    case TMsgDlgType::mtError: icon = MB_ICONERROR; caption = "Error"; break;
    case TMsgDlgType::mtInformation: icon = MB_ICONINFORMATION; caption = "Information"; break;
    case TMsgDlgType::mtConfirmation: icon = MB_ICONQUESTION; caption = "Confirm"; break;
    case TMsgDlgType::mtCustom: break;
  }
  std::string cap = type == TMsgDlgType::mtCustom ? ApplicationTitle() : caption;
  // Yes, OK and All default; otherwise the first button.
  int def = ids.front();
  for (int id : ids)
    if (id == mrYes || id == mrOk || id == mrAll) {
      def = id;
      break;
    }
  return Show("MessageDlg", cap, text, icon, ids, def);
}

std::vector<TRecordedDialog> RecordedDialogs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_recorded;
}

void ClearRecordedDialogs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorded.clear();
}

void RecordDialog(const TRecordedDialog& d) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorded.push_back(d);
}

void ScriptAnswers(std::deque<int> answers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers = std::move(answers);
}

void ClearScriptedAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.clear();
}

void SetEchoDialogs(bool on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_echo = on;
}

bool EchoDialogs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_echo;
}

// This is the answer for closing the window. Cancel is preferred, then No, then OK, among the
// buttons offered: Yes/No gives No, and Abort/Retry/Ignore, which has none of them, gives the
// default.
int CloseAnswer(const std::vector<std::pair<int, std::string>>& buttons, int defaultAnswer) {
  for (int id : {IDCANCEL, IDNO, IDOK})
    for (const auto& b : buttons)
      if (b.first == id) return id;
  return defaultAnswer;
}

std::string StripAccelerator(const std::string& caption) {
  std::string out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    // The '&' is skipped and the character after it is always kept, so "&Yes" gives "Yes" and "&&"
    // gives "&"; a lone '&' at the end is dropped.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" is one "&"
    else if (caption[i] == '&') continue;
    out += caption[i];
  }
  return out;
}

std::string TrimmedEntry(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

bool CaptionMatches(const std::string& caption, const std::string& entry) {
  // An empty entry never matches, even a caption that strips to nothing.
  return !entry.empty() && cls::AnsiCompareText(StripAccelerator(caption), StripAccelerator(entry)) == 0;
}

std::optional<int> AskOnTerminal(const std::string& caption, const std::string& text,
                                 const std::vector<std::pair<int, std::string>>& buttons,
                                 int defaultAnswer) {
  if (!TerminalAvailable()) return std::nullopt;
  DropTypedAhead();
  if (TerminalInputEnded()) return CloseAnswer(buttons, defaultAnswer);
  // No mark: an empty line takes nothing here.
  Echo(caption, text, buttons, 0);
  for (;;) {
    std::optional<std::string> line = ReadTerminalLine("> ");
    if (!line) return CloseAnswer(buttons, defaultAnswer);  // the end of input closes the window
    const std::string entry = TrimmedEntry(*line);
    if (entry == "<close>" || cls::AnsiCompareText(entry, "<Esc>") == 0) return CloseAnswer(buttons, defaultAnswer);
    // An entry of digits is taken as a 1-based button number: "2" with Yes/No/Cancel gives IDNO.
    // More than nine digits count as 0, which names no button, so the entry falls through to
    // caption matching.
    if (!entry.empty() && entry.find_first_not_of("0123456789") == std::string::npos) {
      const size_t n = entry.size() <= 9 ? std::stoul(entry) : 0;
      if (n >= 1 && n <= buttons.size()) return buttons[n - 1].first;
    }
    // A caption without its accelerator, or a button name, matches in any letter case: "yes",
    // "&Yes" and "yestoall" all work.
    for (const auto& [id, label] : buttons)
      if (CaptionMatches(label, entry) || cls::AnsiCompareText(ButtonName(id), entry) == 0) return id;
    // Anything else lists the choices and asks again. The loop ends only with a button, a close
    // word, or the end of input.
    std::string offered;
    for (size_t i = 0; i < buttons.size(); ++i)
      offered += (i ? ", " : "") + std::to_string(i + 1) + " " + buttons[i].second;
    std::cerr << ForTerminal(entry) << ": not a button here (" << ForTerminal(offered) << ", <Esc>)\n";
  }
}

int AskModal(const std::string& caption, const std::string& text,
             const std::vector<std::pair<int, std::string>>& buttons, int defaultAnswer) {
  bool echo;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    echo = g_echo;
    // A scripted answer is returned as it is, even when no offered button has that id, and only
    // the caption and text are echoed.
    if (!g_answers.empty()) {
      int a = g_answers.front();
      g_answers.pop_front();
      if (echo) std::cerr << "[" << ForTerminal(caption) << "] " << ForTerminal(text) << "\n";
      return a;
    }
  }
  // A dialog with one button never waits on the terminal.
  if (buttons.size() > 1)
    if (std::optional<int> a = AskOnTerminal(caption, text, buttons, defaultAnswer)) return *a;
  // Once terminal input has ended, the close answer is taken rather than the default; the echo
  // marks the answer taken.
  const int answer = TerminalInputEnded() ? CloseAnswer(buttons, defaultAnswer) : defaultAnswer;
  if (echo) Echo(caption, text, buttons, answer);
  return answer;
}

}  // namespace ui
