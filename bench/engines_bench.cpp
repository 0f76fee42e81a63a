// Throughput of both engines and the native one (native::Md5) against OpenSSL's MD5 on the same
// bytes, the lane engines (Class1's arithmetic and the native one on N messages at once) for every
// instruction set the processor has, and the time of the window's click. After the usual Google Benchmark output, a table gives every engine's bytes
// per second at each size and its ratio to OpenSSL at that size, and a second one the lanes' bytes
// per second on one core and their ratio to OpenSSL's single stream, all measured in this same run.
// Last come the per-count kernel tables of both lane engines: 1 to 32 messages per thread for every
// instruction set, as a ratio to one message of the same set and to OpenSSL, measured in interleaved rounds (best of
// MD5TWIN_COUNT_ROUNDS, default 5; 0 leaves the table out).
//
// The message is printable ASCII, so its ANSI bytes are its characters in every code page and all
// engines digest the same bytes. Each benchmark checks its digest against OpenSSL's once before it
// is timed and reports an error instead of a figure when they differ.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "digestclass/Class1.hpp"
#include "digestclass/Md5Lanes.hpp"
#include "native/Md5Lanes.hpp"
#include "native/Md5.hpp"
#include "platform/bytearray.hpp"
#include "platform/call_by_name.hpp"
#include "platform/text.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"
#include "textdigest/Module2.hpp"

using namespace md5twin;

namespace {

constexpr int64_t kSizes[] = {64, 4 * 1024, 32 * 1024, 1024 * 1024, 64 * 1024 * 1024};

// ---------------------------------------------------------------------------------------------
// The message and its forms, built once per size.

const std::string& Message(int64_t size) {
  static std::map<int64_t, std::string> cache;
  auto [it, fresh] = cache.try_emplace(size);
  if (fresh) {
    std::mt19937 rng(static_cast<uint32_t>(size));
    it->second.resize(static_cast<size_t>(size));
    for (char& c : it->second) c = static_cast<char>(0x20 + rng() % 95);
  }
  return it->second;
}

const platform::Text& MessageText(int64_t size) {
  static std::map<int64_t, platform::Text> cache;
  auto [it, fresh] = cache.try_emplace(size);
  if (fresh) {
    const std::string& bytes = Message(size);
    it->second.assign(bytes.begin(), bytes.end());
  }
  return it->second;
}

// OpenSSL's digest of `bytes`, in upper or lower case.
std::string OpenSslDigest(const std::string& bytes, bool upper) {
  std::string hex = testing::ReferenceMd5(bytes);
  if (upper) std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' ? c - 'a' + 'A' : c; });
  return hex;
}

// A temporary folder for the file benchmark, removed at exit.
testing::TempDir& Temp() {
  static testing::TempDir dir("bench");
  return dir;
}

// The message written to a file and read once, so that the timed reads come from the page cache.
std::string MessageFile(int64_t size) {
  const std::filesystem::path path = Temp().Path() / ("message-" + std::to_string(size));
  if (!std::filesystem::exists(path)) {
    const std::string& bytes = Message(size);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> sink(1 << 20);
    while (in.read(sink.data(), static_cast<std::streamsize>(sink.size()))) {
    }
  }
  return path.string();
}

// ---------------------------------------------------------------------------------------------
// The benchmarks. Each digests state.range(0) bytes per iteration.

bool Check(benchmark::State& state, const std::string& got, const std::string& want) {
  if (got == want) return true;
  state.SkipWithError(("wrong digest " + got + ", expected " + want).c_str());
  return false;
}

void OpenSsl(benchmark::State& state) {
  const std::string& bytes = Message(state.range(0));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    EVP_DigestFinal_ex(ctx.get(), out, &len);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void NativeMd5(benchmark::State& state) {
  const std::string& bytes = Message(state.range(0));
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!Check(state, native::DigestHex(native::Md5::Of(span)), OpenSslDigest(bytes, false))) return;
  native::Md5 md5;
  for (auto _ : state) {
    md5.Update(span);
    native::Digest digest = md5.Final();
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void TextDigest(benchmark::State& state) {
  const platform::Text& text = MessageText(state.range(0));
  if (!Check(state, platform::ToUtf8(Module2::TextDigest(text, 32)), OpenSslDigest(Message(state.range(0)), false)))
    return;
  for (auto _ : state) {
    platform::Text digest = Module2::TextDigest(text, 32);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// MD5Init, MD5Update in pieces of at most Class1::kMaxUpdateLength bytes (each copied into the one
// byte array passed, as a caller streaming a file does), MD5Final, GetValues.
std::string StreamDigest(digestclass::Class1& object, platform::ByteArray& piece, const std::string& bytes) {
  object.MD5Init();
  digestclass::UpdateInPieces(object, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, piece);
  object.MD5Final();
  return platform::ToUtf8(object.GetValues());
}

void Class1Stream(benchmark::State& state) {
  const std::string& bytes = Message(state.range(0));
  digestclass::Class1 object;
  platform::ByteArray piece(0, digestclass::Class1::kMaxUpdateLength - 1);
  if (!Check(state, StreamDigest(object, piece, bytes), OpenSslDigest(bytes, true))) return;
  for (auto _ : state) benchmark::DoNotOptimize(StreamDigest(object, piece, bytes));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void StringCalc(benchmark::State& state) {
  const platform::Text& text = MessageText(state.range(0));
  digestclass::Class1 object;
  if (!Check(state, platform::ToUtf8(object.Md5_String_Calc(text)), OpenSslDigest(Message(state.range(0)), true)))
    return;
  for (auto _ : state) {
    platform::Text digest = object.Md5_String_Calc(text);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void FileCalc(benchmark::State& state) {
  const platform::Text path = platform::FromUtf8(MessageFile(state.range(0)));
  digestclass::Class1 object;
  if (!Check(state, platform::ToUtf8(object.Md5_File_Calc(path)), OpenSslDigest(Message(state.range(0)), true)))
    return;
  for (auto _ : state) {
    platform::Text digest = object.Md5_File_Calc(path);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The window's click without the window: TextDigest of the text, upper-cased; a new Class1 behind
// a generic reference, Md5_String_Calc called on it by name, the reference released.
void Click(benchmark::State& state) {
  const platform::Text& text = MessageText(state.range(0));
  const std::string want = OpenSslDigest(Message(state.range(0)), true);
  for (auto _ : state) {
    platform::ObjectRef object = digestclass::CreateClass1();
    platform::Text byModule = platform::UCase(Module2::TextDigest(text, 32));
    platform::Value byObject = object.CallByName(u"Md5_String_Calc", {platform::Value(text)});
    object.Release();
    benchmark::DoNotOptimize(byModule);
    benchmark::DoNotOptimize(byObject);
    if (state.iterations() == 1 && !(platform::ToUtf8(byModule) == want && platform::ToUtf8(byObject.ToText()) == want)) {
      state.SkipWithError("the click gave a wrong digest");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// N messages of 1 MiB through N lanes on one thread, fed the way a worker feeds files: each lane
// is topped up while it wants data, finished at its end, and its digest taken when done.
constexpr int64_t kLaneMessage = 1024 * 1024;

bool DigestLanes(lanes::MessageLanes& lanes, const std::string& bytes, std::string* firstDigest) {
  const int n = lanes.LaneCount();
  std::vector<size_t> fed(static_cast<size_t>(n), 0);
  for (int l = 0; l < n; ++l) lanes.Start(l);
  int done = 0;
  while (done < n) {
    for (int l = 0; l < n; ++l) {
      if (!lanes.WantsData(l)) continue;
      size_t& f = fed[static_cast<size_t>(l)];
      const std::span<uint8_t> space = lanes.FreeSpace(l);
      const size_t k = std::min(space.size(), bytes.size() - f);
      if (k == 0) {
        lanes.Finish(l);
        continue;
      }
      std::memcpy(space.data(), bytes.data() + f, k);
      lanes.Commit(l, k);
      f += k;
    }
    lanes.Run();
    for (int l = 0; l < n; ++l) {
      if (!lanes.Done(l)) continue;
      const digestclass::Digest d = lanes.TakeDigest(l);
      if (l == 0 && firstDigest != nullptr) *firstDigest = digestclass::DigestHex(d);
      ++done;
    }
  }
  return true;
}

template <class Engine>
void Lanes(benchmark::State& state, lanes::Isa isa) {
  const std::string& bytes = Message(kLaneMessage);
  Engine lanes(static_cast<int>(state.range(0)), isa);
  std::string digest;
  DigestLanes(lanes, bytes, &digest);
  if (!Check(state, digest, OpenSslDigest(bytes, false))) return;
  for (auto _ : state) DigestLanes(lanes, bytes, nullptr);
  state.SetBytesProcessed(state.iterations() * state.range(0) * kLaneMessage);
}

// ---------------------------------------------------------------------------------------------
// The per-count kernel table: N messages per thread at each lane count and instruction set, against
// one message of the same set and against OpenSSL, measured in rounds that visit every count and
// OpenSSL in turn (so that a burst of load on a shared machine hits them alike), best of several
// rounds, in CPU time of this thread.

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct CountTable {
  double openSsl = 0;                                   // bytes per second
  std::map<std::string, std::map<int, double>> lanes;  // set -> lane count -> bytes per second
};

CountTable MeasureCounts(int rounds) {
  const std::string& bytes = Message(kLaneMessage);
  const std::string want = OpenSslDigest(bytes, false);
  CountTable table;
  struct Engine {
    std::string isa;
    int n;
    std::unique_ptr<lanes::MessageLanes> lanes;
  };
  std::vector<Engine> engines;
  for (const lanes::Isa isa : {lanes::Isa::Avx512, lanes::Isa::Avx2, lanes::Isa::Baseline}) {
    if (!lanes::IsaSupported(isa)) continue;
    for (const int n : lanes::kLaneCounts) {
      engines.push_back({std::string(lanes::IsaName(isa)), n, std::make_unique<digestclass::Md5Lanes>(n, isa)});
      engines.push_back({"native " + std::string(lanes::IsaName(isa)), n, std::make_unique<native::Md5Lanes>(n, isa)});
    }
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  for (int r = 0; r < rounds; ++r) {
    {
      const double start = ThreadSeconds();
      unsigned char out[EVP_MAX_MD_SIZE];
      unsigned int len = 0;
      for (int i = 0; i < 8; ++i) {
        EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
        EVP_DigestFinal_ex(ctx.get(), out, &len);
      }
      table.openSsl = std::max(table.openSsl, 8.0 * static_cast<double>(bytes.size()) / (ThreadSeconds() - start));
    }
    for (Engine& e : engines) {
      std::string digest;
      const double start = ThreadSeconds();
      DigestLanes(*e.lanes, bytes, &digest);
      const double rate = e.n * static_cast<double>(bytes.size()) / (ThreadSeconds() - start);
      if (digest != want) {
        std::fprintf(stderr, "%s, %d lanes: wrong digest %s\n", e.isa.c_str(), e.n, digest.c_str());
        std::exit(1);
      }
      double& best = table.lanes[e.isa][e.n];
      best = std::max(best, rate);
    }
  }
  return table;
}

// The rows of the per-count table: Class1's lanes by the set's name, the native lanes after them.
const char* const kCountRows[] = {"avx512", "avx2", "baseline", "native avx512", "native avx2", "native baseline"};

void PrintCountTable(std::FILE* out, const CountTable& t, int rounds) {
  std::fprintf(out,
               "\nMessages per thread: MB/s of all N messages of 1 MiB together on one thread (CPU time), "
               "ratio to one message of the same set and to OpenSSL (%.1f MB/s); best of %d interleaved rounds\n",
               t.openSsl / 1e6, rounds);
  std::fprintf(out, "%-16s", "set");
  for (const int n : lanes::kLaneCounts) std::fprintf(out, " %24s", ("N=" + std::to_string(n)).c_str());
  std::fprintf(out, "\n");
  for (const char* isa : kCountRows) {
    const auto it = t.lanes.find(isa);
    if (it == t.lanes.end()) continue;
    const double one = it->second.at(1);
    std::fprintf(out, "%-16s", isa);
    for (const int n : lanes::kLaneCounts) {
      const double r = it->second.at(n);
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.1f (%.2fx, %.3fx)", r / 1e6, r / one, r / t.openSsl);
      std::fprintf(out, " %24s", cell);
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "\nTargets (messages per thread against one message, same set)\n");
  for (const char* isa : {"avx512", "avx2", "baseline"}) {
    const auto it = t.lanes.find(isa);
    if (it == t.lanes.end()) continue;
    const double one = it->second.at(1);
    for (const auto& [n, target] : {std::pair{2, 1.8}, std::pair{4, 3.0}, std::pair{8, 5.0}}) {
      const double ratio = it->second.at(n) / one;
      std::fprintf(out, "  %-8s %d messages: %6.2fx  (target >= %.1fx) %s\n", isa, n, ratio, target,
                   ratio >= target ? "met" : "NOT met");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The summary: bytes per second of each engine and size, and the ratios to OpenSSL.

const char* const kReference = "OpenSSL_MD5";
const char* const kEngines[] = {"TextDigest", "Class1_Stream", "Md5_String_Calc", "Md5_File_Calc", "Native_Md5"};

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the median stands for the runs; otherwise the single run does.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.function_name;
      const int64_t size = std::stoll(run.run_name.args);
      if (name == "Click") {
        clickMs_ = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1.0 : 1e-6);
        continue;
      }
      const auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      if (median || !rates_[name].count(size)) rates_[name][size] = it->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\nMB/s (10^6 bytes per second) and ratio to OpenSSL at the same size\n");
    std::fprintf(out, "%-10s %12s", "size", "OpenSSL");
    for (const char* e : kEngines) std::fprintf(out, " %24s", e);
    std::fprintf(out, "\n");
    for (const int64_t size : kSizes) {
      const double ref = Rate(kReference, size);
      std::fprintf(out, "%-10s %12.1f", SizeText(size).c_str(), ref / 1e6);
      for (const char* e : kEngines) {
        const double r = Rate(e, size);
        if (r <= 0 || ref <= 0) {
          std::fprintf(out, " %24s", "-");
        } else {
          char cell[64];
          std::snprintf(cell, sizeof cell, "%.1f (%.3fx)", r / 1e6, r / ref);
          std::fprintf(out, " %24s", cell);
        }
      }
      std::fprintf(out, "\n");
    }

    const int64_t mib = 1024 * 1024;
    const double ref = Rate(kReference, mib);
    LanesTable(out, ref);
    std::fprintf(out, "\nTargets\n");
    Target(out, "TextDigest / OpenSSL at 1 MiB", Rate("TextDigest", mib) / ref, 0.3);
    Target(out, "Class1 streaming / OpenSSL at 1 MiB", Rate("Class1_Stream", mib) / ref, 0.15);
    Target(out, "Md5_File_Calc / Class1 streaming at 1 MiB", Rate("Md5_File_Calc", mib) / Rate("Class1_Stream", mib),
           0.9);
    Target(out, "Md5_File_Calc / Class1 streaming at 64 MiB",
           Rate("Md5_File_Calc", 64 * mib) / Rate("Class1_Stream", 64 * mib), 0.9);
    double bestAvx512 = 0;
    for (const int n : lanes::kLaneCounts) bestAvx512 = std::max(bestAvx512, Rate("Lanes_avx512", n));
    if (bestAvx512 > 0) Target(out, "AVX-512 lanes (best N) / OpenSSL at 1 MiB", bestAvx512 / ref, 0.35);
    if (clickMs_ > 0) {
      std::fprintf(out, "  %-46s %8.3f ms  (target < 5 ms)  %s\n", "click, both digests of a 32 KiB text", clickMs_,
                   clickMs_ < 5 ? "met" : "NOT met");
    }
    std::fflush(out);
  }

 private:
  // The lanes on one core: MB/s of all lanes together at each lane count, and the ratio to
  // OpenSSL's single stream on 1 MiB.
  void LanesTable(std::FILE* out, double ref) const {
    bool any = false;
    for (const auto& [name, rates] : rates_) any |= name.find("Lanes_") != std::string::npos;
    if (!any) return;
    std::fprintf(out, "\nLanes on one core: MB/s of all N messages together and ratio to OpenSSL (%.1f MB/s, 1 MiB)\n",
                 ref / 1e6);
    std::fprintf(out, "%-20s", "set");
    for (const int n : lanes::kLaneCounts) std::fprintf(out, " %20s", ("N=" + std::to_string(n)).c_str());
    std::fprintf(out, "\n");
    for (const char* row : {"Lanes_avx512", "Lanes_avx2", "Lanes_baseline", "NativeLanes_avx512", "NativeLanes_avx2",
                            "NativeLanes_baseline"}) {
      const std::string name = row;
      if (!rates_.count(name)) continue;
      std::fprintf(out, "%-20s", row);
      for (const int n : lanes::kLaneCounts) {
        const double r = Rate(name, n);
        char cell[64];
        if (r > 0 && ref > 0) {
          std::snprintf(cell, sizeof cell, "%.1f (%.3fx)", r / 1e6, r / ref);
        } else {
          std::snprintf(cell, sizeof cell, "-");
        }
        std::fprintf(out, " %20s", cell);
      }
      std::fprintf(out, "\n");
    }
  }

  double Rate(const std::string& name, int64_t size) const {
    const auto e = rates_.find(name);
    if (e == rates_.end()) return 0;
    const auto s = e->second.find(size);
    return s == e->second.end() ? 0 : s->second;
  }
  static std::string SizeText(int64_t size) {
    if (size >= 1024 * 1024) return std::to_string(size / (1024 * 1024)) + " MiB";
    if (size >= 1024) return std::to_string(size / 1024) + " KiB";
    return std::to_string(size) + " B";
  }
  static void Target(std::FILE* out, const char* what, double ratio, double target) {
    if (!(ratio > 0)) {
      std::fprintf(out, "  %-46s %8s\n", what, "-");
      return;
    }
    std::fprintf(out, "  %-46s %8.3fx     (target >= %.2fx) %s\n", what, ratio, target,
                 ratio >= target ? "met" : "NOT met");
  }

  std::map<std::string, std::map<int64_t, double>> rates_;
  double clickMs_ = 0;
};

void RegisterAll() {
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {kReference, OpenSsl},          {"TextDigest", TextDigest},       {"Class1_Stream", Class1Stream},
      {"Md5_String_Calc", StringCalc}, {"Md5_File_Calc", FileCalc}, {"Native_Md5", NativeMd5},
  };
  for (const auto& [name, fn] : benchmarks) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn);
    for (const int64_t size : kSizes) b->Arg(size);
  }
  for (const digestclass::LaneIsa isa :
       {digestclass::LaneIsa::Avx512, digestclass::LaneIsa::Avx2, digestclass::LaneIsa::Baseline}) {
    if (!digestclass::LaneIsaSupported(isa)) continue;
    const std::string name = "Lanes_" + std::string(digestclass::LaneIsaName(isa));
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), Lanes<digestclass::Md5Lanes>, isa);
    for (const int n : lanes::kLaneCounts) b->Arg(n);
    const std::string nativeName = "NativeLanes_" + std::string(lanes::IsaName(isa));
    b = benchmark::RegisterBenchmark(nativeName.c_str(), Lanes<native::Md5Lanes>, isa);
    for (const int n : lanes::kLaneCounts) b->Arg(n);
  }
  benchmark::RegisterBenchmark("Click", Click)->Arg(32 * 1024)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  SummaryReporter reporter(isatty(STDOUT_FILENO) ? SummaryReporter::OO_ColorTabular : SummaryReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // MD5TWIN_COUNT_ROUNDS=0 skips the per-count table.
  const char* rounds = std::getenv("MD5TWIN_COUNT_ROUNDS");
  const int countRounds = rounds != nullptr ? std::atoi(rounds) : 5;
  if (countRounds > 0) PrintCountTable(stdout, MeasureCounts(countRounds), countRounds);
  Temp();  // removed at exit
  return 0;
}
