// Runs a fuzz target without a fuzzing engine: every seed of the given files and folders as it is, then a
// fixed number of byte mutations of each, from a fixed random seed so that every run tries the same inputs.
// An input that takes longer than the alarm counts as a hang and ends the run.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr unsigned kSecondsPerInput = 10;
constexpr int kDefaultMutations = 300;
constexpr std::size_t kMaxInputBytes = 1 << 20;

using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::filesystem::path> seed_files(const std::vector<std::string>& places) {
  std::vector<std::filesystem::path> files;
  for (const auto& place : places) {
    if (!std::filesystem::is_directory(place)) {
      files.emplace_back(place);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(place))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

// Bytes that matter to the readers: JSON punctuation, escapes, separators, and bytes of broken UTF-8.
constexpr std::string_view kInterestingBytes = "{}[]\":,\\u0+-.eE \t\n\xc3\xa9\xed\xa0\x80\xff\x00";

void mutate(Bytes& input, std::mt19937& random) {
  auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(random); };
  auto interesting = [&] { return static_cast<std::uint8_t>(kInterestingBytes[pick(kInterestingBytes.size() - 1)]); };
  switch (pick(4)) {
    case 0:
      if (!input.empty()) input[pick(input.size() - 1)] ^= static_cast<std::uint8_t>(1u << pick(7));
      break;
    case 1:
      if (!input.empty()) input[pick(input.size() - 1)] = interesting();
      break;
    case 2:
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size())), pick(8) + 1, interesting());
      break;
    case 3:
      if (!input.empty()) {
        const auto at = pick(input.size() - 1);
        input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                    input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + pick(16) + 1)));
      }
      break;
    default: {
      // A copy of a piece of the input inside itself: repeats and deepens nesting.
      if (input.empty() || input.size() > kMaxInputBytes / 2) break;
      const auto from = pick(input.size() - 1);
      const auto length = std::min(input.size() - from, pick(64) + 1);
      const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(from),
                        input.begin() + static_cast<std::ptrdiff_t>(from + length));
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size())), piece.begin(), piece.end());
    }
  }
}

void run(const Bytes& input) {
  ::alarm(kSecondsPerInput);
  LLVMFuzzerTestOneInput(input.data(), input.size());
  ::alarm(0);
}

}  // namespace

// fuzz_<target> [--mutations N] <file or folder>...
int main(int argc, char** argv) {
  int mutations = kDefaultMutations;
  std::vector<std::string> places;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
    } else {
      places.emplace_back(arg);
    }
  }
  const auto files = seed_files(places);
  if (files.empty()) {
    std::fprintf(stderr, "no seeds found\n");
    return 1;
  }
  std::mt19937 random(20261216);
  std::size_t runs = 0;
  for (const auto& file : files) {
    const Bytes seed = read_bytes(file);
    run(seed);
    ++runs;
    Bytes input = seed;
    for (int i = 0; i < mutations; ++i, ++runs) {
      if (i % 8 == 0) input = seed;  // short mutation chains stay near real inputs
      mutate(input, random);
      run(input);
    }
  }
  std::printf("%zu seeds, %zu inputs run, no crash, no hang\n", files.size(), runs);
  return 0;
}
