// A stand-in for libFuzzer's driver in the sanitizer test build: feeds a fuzz target every file
// of its corpus, then a fixed number of mutants of those files made with a fixed seed, so the
// test build checks the same properties without a second build of the sources with clang.
//   fuzz_x [-mutants=N] [-seed=S] [-artifact_prefix=P] FILE_OR_FOLDER...
// An input that fails (a sanitizer report, a failed property) is written to
// P<target>-failed-input before the process dies; run the target on that file to replay it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The sanitizers' runtime, when the build has one.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kMaxLength = 65536;  // as the libFuzzer runs' -max_len

struct Corpus {
  std::vector<std::string> names;
  std::vector<Bytes> inputs;
};

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void addPath(const std::filesystem::path& path, Corpus& corpus) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const auto& file : files) {
    corpus.names.push_back(file.string());
    corpus.inputs.push_back(readFile(file));
  }
}

// What is being run, for the failure handler (which may only call async-signal-safe functions).
struct Current {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  char what[512] = {};
  char artifact[512] = {};
};
Current current;

void writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Called by the sanitizers as they die, and for abort() (a failed property, or a sanitizer
// report with abort_on_error); the first call reports.
void reportFailure() {
  static volatile std::sig_atomic_t reported = 0;
  if (reported) return;
  reported = 1;
  writeAll(2, current.what, std::strlen(current.what));
  const int fd = open(current.artifact, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    writeAll(fd, current.data, current.size);
    close(fd);
    const char saved[] = "replay: the input is saved as ";
    writeAll(2, saved, sizeof saved - 1);
    writeAll(2, current.artifact, std::strlen(current.artifact));
    writeAll(2, "\n", 1);
  }
}

extern "C" void onDeath() { reportFailure(); }

extern "C" void onAbort(int signal) {
  reportFailure();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The input in an allocation of its own size, as libFuzzer passes it, so that reading one byte
// past its end is a sanitizer report.
void run(const Bytes& input, const std::string& what) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[std::max<std::size_t>(input.size(), 1)]);
  std::copy(input.begin(), input.end(), copy.get());
  current.data = copy.get();
  current.size = input.size();
  std::snprintf(current.what, sizeof current.what, "replay: failed on %s\n", what.c_str());
  LLVMFuzzerTestOneInput(copy.get(), input.size());
}

// One to four edits of the kinds libFuzzer's mutator makes most: bits, bytes, values that
// parsers treat specially, erased, repeated and inserted runs, and pieces of another input.
Bytes mutate(Bytes input, const Corpus& corpus, std::mt19937_64& random) {
  auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % n); };
  static constexpr std::uint8_t kSpecial[] = {0, 0xff, 0x7f, 0x80, '\n', '%', '"', '0', '9', '-', '.', 'e', '{', '<'};
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = pick(input.size() + 1);
    switch (random() % 8) {
      case 0:
        if (at < input.size()) input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (at < input.size()) input[at] = static_cast<std::uint8_t>(random());
        break;
      case 2:
        if (at < input.size()) input[at] = kSpecial[pick(std::size(kSpecial))];
        break;
      case 3: {
        const std::size_t n = std::min(input.size() - std::min(at, input.size()), 1 + pick(16));
        input.erase(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 4: {
        if (input.empty()) break;
        const std::size_t from = pick(input.size());
        const std::size_t n = std::min(input.size() - from, 1 + pick(64));
        const Bytes run(input.begin() + static_cast<std::ptrdiff_t>(from), input.begin() + static_cast<std::ptrdiff_t>(from + n));
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
        break;
      }
      case 5: {
        Bytes run(1 + pick(8));
        for (auto& b : run) b = static_cast<std::uint8_t>(random());
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
        break;
      }
      case 6:
        input.resize(at);
        break;
      default: {
        const Bytes& other = corpus.inputs[pick(corpus.inputs.size())];
        if (other.empty()) break;
        const std::size_t from = pick(other.size());
        const std::size_t n = std::min(other.size() - from, 1 + pick(256));
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
    }
  }
  if (input.size() > kMaxLength) input.resize(kMaxLength);
  return input;
}

bool option(const char* arg, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long mutants = 0;
  std::uint64_t seed = 1;
  std::string prefix = "./";
  Corpus corpus;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (option(argv[i], "-mutants", value)) mutants = std::strtol(value.c_str(), nullptr, 10);
    else if (option(argv[i], "-seed", value)) seed = std::strtoull(value.c_str(), nullptr, 10);
    else if (option(argv[i], "-artifact_prefix", value)) prefix = value;
    else addPath(argv[i], corpus);
  }
  const std::string target = std::filesystem::path(argv[0]).filename().string();
  std::snprintf(current.artifact, sizeof current.artifact, "%s%s-failed-input", prefix.c_str(), target.c_str());
  // Crashes are the sanitizers' to report (they die through the death callback).
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(onDeath);
  std::signal(SIGABRT, onAbort);

  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < corpus.inputs.size(); ++i) run(corpus.inputs[i], corpus.names[i]);
  std::mt19937_64 random(seed);
  for (long m = 0; m < mutants && !corpus.inputs.empty(); ++m) {
    const std::size_t from = static_cast<std::size_t>(m) % corpus.inputs.size();
    run(mutate(corpus.inputs[from], corpus, random),
        "mutant " + std::to_string(m) + " (seed " + std::to_string(seed) + ") of " + corpus.names[from]);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("replay: %zu corpus inputs and %ld mutants passed in %.1f s\n", corpus.inputs.size(),
              corpus.inputs.empty() ? 0 : mutants, seconds);
  return corpus.inputs.empty() ? 1 : 0;
}
