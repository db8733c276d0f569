// The test printer program (zolmet-test-gdiprint) as a child of a test, on
// this process's system root: told a line, it answers one.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysroot/sysroot.h"
#include "tests/support/testroot.h"

namespace testing_support {

class PrinterTool {
 public:
  // PRINTER's steps; ARGS follow it (e.g. "--jobs", "3", "doc"); WRAP runs
  // the program through another (e.g. {"unshare", "-p", "-f"}).
  explicit PrinterTool(const std::string& printer, std::vector<std::string> args = {},
                       std::vector<std::string> wrap = {}) {
    std::vector<std::string> argv = wrap;
    argv.push_back(BinPath("zolmet-test-gdiprint"));
    argv.push_back(printer);
    for (auto& a : args) argv.push_back(a);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "ZOLMET_ROOT=", 12) != 0) env.emplace_back(*e);
    env.push_back("ZOLMET_ROOT=" + sysroot::Root());
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execvpe(av[0], av.data(), ev.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~PrinterTool() { Wait(); }
  PrinterTool(const PrinterTool&) = delete;
  PrinterTool& operator=(const PrinterTool&) = delete;

  // Sends LINE (when not empty) and gives the next line it answers ("" at
  // its end).
  std::string Ask(const std::string& line) {
    if (!line.empty() && !Send(line)) return "";
    return Answer();
  }
  bool Send(const std::string& line) {
    const std::string l = line + "\n";
    return to_ >= 0 && write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }
  std::string Answer() {
    char buf[4096];
    if (!from_ || !std::fgets(buf, sizeof buf, from_)) return "";
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  pid_t pid() const { return pid_; }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Wait();
  }
  // Closes its input and waits for its end; its wait status.
  int Wait() {
    if (to_ >= 0) close(to_);
    to_ = -1;
    if (pid_ > 0) waitpid(pid_, &status_, 0);
    pid_ = -1;
    if (from_) std::fclose(from_);
    from_ = nullptr;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
  int status_ = -1;
};

}  // namespace testing_support
