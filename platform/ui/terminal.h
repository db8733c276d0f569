// The terminal: standard input, when it is one, where a person answers
// forms and questions, and standard error, where they are shown.
//
// Lines are read from the terminal as it gives them, never waiting inside a
// line: work that looks for a typed line goes on while a person types. The
// input ends at a read of nothing (Ctrl-D on an empty line) and, on a
// terminal that reads by lines, at a piece without its line end (Ctrl-D
// after a partial line, which is named and not taken); from then on every
// question is answered as its window's closing.
//
// A form at the terminal is shown with its caption, its visible text and
// the path of its latest picture (the pictures' store, screens.h), then
// numbered: its buttons (caption, else hint, else name), its menu items,
// its fields with their values and names, and closing; disabled ones are
// marked but keep their number. A line is a number (a field's value is
// asked next, except while work runs, which never waits on a prompt: a
// value is then typed as name=value), an empty line (the default button
// marked *), or an entry as scripted (EntryAction).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace ui {

class TButton;
class TCustomForm;

// TEXT (Big5) as the terminal is given it: UTF-8, CR as a line break, and
// CR LF as one line break, every other control character shown, not
// obeyed: caret notation ("^[" for
// ESC, "^?" for DEL, "M-^[" for the C1 control U+009B); LF and TAB stay.
// Only what goes to a terminal passes here; logs and records keep the bytes.
std::string ForTerminal(const std::string& big5);
// The same for UTF-8 TEXT (a script's strings, which need not have a Big5
// form).
std::string ForTerminalUtf8(const std::string& utf8);

// Standard input is a terminal that has not ended.
bool TerminalAvailable();
// Standard input was a terminal and its input has ended (Ctrl-D): from
// then on every question is answered as its window's closing.
bool TerminalInputEnded();
// Reads and drops the lines typed at the terminal that are waiting unread
// (typed while the program worked, before the question now shown), saying
// so for each: a line is only ever taken by the question it was typed at.
void DropTypedAhead();
// Writes PROMPT to stderr and waits for one line from the terminal (Big5,
// from the terminal's UTF-8); nothing when there is no terminal or it
// ended (TerminalInputEnded is then true).
std::optional<std::string> ReadTerminalLine(const std::string& prompt);

// What a user reads on a button: its caption, else its hint, else its name.
std::string ButtonLabel(const TButton* b);

// What ENTRY does on FORM, for scripts and the terminal alike: "<close>",
// a key ("<Enter>", "<Ctrl+End>": ParseKeyEntry), "name=value" or a name
// or caption of an enabled, visible control or menu item. nullptr with WHY
// when it is no key (REFUSED false), the form has no such control (REFUSED
// false) or its control refuses the value (REFUSED true).
std::function<void()> EntryAction(TCustomForm* form, const std::string& entry, std::string& why, bool& refused);

// Shows FORM on the terminal and reads one line: false when there is no
// terminal or its input ended there; else true with ACT, what the line
// does (empty when nothing is to be done and the form is asked again).
bool AskFormAtTerminal(TCustomForm* form, std::function<void()>& act);
// While work runs with FORM in front: shows the form once the work lasts
// and then what it shows, at most once a second, and looks (at most every
// 10 ms, never waiting) for a line typed there. What that line does, or
// closing FORM when the input has just ended; nullptr when nothing is to
// be done.
std::function<void()> HearTerminal(TCustomForm* form);
// Forgets what was shown while work ran (a new start of the application).
void ResetTerminalShowing();
// FORM is going: its picture goes with it.
void TerminalFormGone(const TCustomForm* form);

}  // namespace ui
