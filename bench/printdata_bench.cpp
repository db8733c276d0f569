// Split and checks of a 1 MB print-data reply with hundreds of receipts;
// a reply of nothing but the shortest L records, each a debug-log entry.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "common/uuCoding.h"
#include "common/uuCommon.h"
#include "platform/sysroot/sysroot.h"
#include "printclient/ufMainReceipt.h"

namespace {

// Builds a reply of about 1 MiB: a "K4" and an "Lstart" record, then "D" records each encoding one
// receipt (a header line plus 40 text lines), then "END". RECEIPTS returns how many "D" records
// were added.
std::string MegabyteReply(int& receipts) {
  std::string R = "K4\rLstart\r";
  std::string text;
  for (int line = 0; line < 40; ++line) text += "\xA4\xA4\xA4\xE5 item " + std::to_string(line) + " 1234.00\n";
  receipts = 0;
  // The size is checked before each append, so the final record can carry the reply past 1 MiB.
  while (R.size() < (1u << 20)) {
    // Filler length cycles through 30..199 bytes and its byte value follows the receipt index,
    // e.g. receipt 171 gets 31 bytes of char(171).
    std::string filler(30 + receipts % 170, static_cast<char>(receipts));
    R += "D" + uuCoding::EncodeData("2000001000014\n" + text, 4, filler) + "\r";
    ++receipts;
  }
  return R + "END\r";
}

void BM_SplitAndCheck(benchmark::State& state) {
  int receipts = 0;
  const std::string R = MegabyteReply(receipts);
  for (auto _ : state) {
    std::vector<printclient::ufMain::PrintRecord> records;
    std::vector<printclient::ufMain::Receipt> receipts;
    printclient::ufMain::ReplyFault fault;
    // CheckRecords runs only when SplitReply succeeded, and it sees the same reply text R.
    bool ok = printclient::ufMain::SplitReply(R, records, fault) &&
              printclient::ufMain::CheckRecords(records, R, receipts, fault);
    if (!ok) state.SkipWithError("reply refused");
    benchmark::DoNotOptimize(records);
  }
  // This reads the count set by MegabyteReply; the vector named receipts exists only inside the
  // loop.
  state.counters["receipts"] = receipts;
  state.counters["bytes"] = static_cast<double>(R.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(R.size()));
}
BENCHMARK(BM_SplitAndCheck)->Unit(benchmark::kMillisecond);

// A reply of RANGE(0) bytes of "La" records: every record is logged, and
// the debug log must hold each entry whole.
void BM_LogRecordsReply(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string R;
  R.reserve(size);
  size_t records = 0;
  // Keeps room for one more 3-byte record plus "END": at 1 MiB this gives 349,524 records and a
  // 1,048,575-byte reply.
  while (R.size() + 3 + 3 <= size) {
    R += "La\r";
    ++records;
  }
  R += "END";
  for (auto _ : state) {
    state.PauseTiming();
    // The root is created while timing is paused and lives through the whole iteration, so the log
    // read below belongs to this run alone.
    bench_support::TempRoot root;
    state.ResumeTiming();
    const int code = printclient::ufMain::ProcessReply(R, nullptr);
    state.PauseTiming();
    if (code != printclient::ufMain::prDone) state.SkipWithError("reply refused");
    // Every file of the debug log: its header, then whole entries only.
    const std::string entryEnd = "] [EXE][Print][L] a\r\n\r\n";
    size_t entries = 0;
    bool whole = true;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(sysroot::HostPath(uuCommon::kLogDir), ec)) {
      if (f.path().string().find(".ZolmetPrint.debug.txt") == std::string::npos) continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::ostringstream read;
      read << in.rdbuf();
      const std::string log = read.str();
      whole &= log.rfind(uuCommon::kPrintLogHeader, 0) == 0;
      // Each entry is taken as 9 bytes starting with '[' followed by entryEnd; the walk stops at
      // the first mismatch, and entries from every matching log file are summed.
      for (size_t at = uuCommon::kPrintLogHeader.size(); whole && at < log.size(); ++entries) {
        // The length test comes first so compare never reads past the end of the log.
        whole = log.size() - at >= 9 + entryEnd.size() && log[at] == '[' &&
                log.compare(at + 9, entryEnd.size(), entryEnd) == 0;
        at += 9 + entryEnd.size();
      }
    }
    if (!whole || entries != records) state.SkipWithError("the debug log lost or tore entries");
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(R.size()));
}
BENCHMARK(BM_LogRecordsReply)->Arg(1 << 20)->Arg(16 << 20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
