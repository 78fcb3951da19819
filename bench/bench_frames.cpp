// Throughput of the CRC engine and of the device frame codec. The bit-by-bit
// CRC is the yardstick the table-driven engine is measured against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "comm/crc32.h"
#include "protocol/dev_frame.h"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes random_buffer(std::size_t n) {
  // A fixed seed gives every run the same bytes; each byte is the low 8 bits of one draw.
  std::mt19937 rng(2024);
  bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

volm::crc_st make_state(int mode) {
  volm::crc_st st{};
  volm::crc32_init_mode(&st, mode);
  return st;
}

std::uint32_t bitwise_mpeg2(const std::uint8_t* p, std::size_t n) {
  // Starts from all ones, feeds each byte into the top of the register most significant bit first,
  // and returns the register with no final inversion; for n = 0 the result is 0xFFFFFFFF.
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    reg ^= static_cast<std::uint32_t>(p[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
  }
  return reg;
}

void set_bytes(benchmark::State& state, std::size_t n) {
  // Iterations times bytes per pass, so the report shows throughput: 1000 passes over 2048 bytes
  // count as 2,048,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

// Argument 0: buffer size; argument 1: CRC mode (0 reflected default, 1 MPEG-2).
void BM_crc32_compute(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // The mode comes from the second argument, so the engine is set up once, outside the timed loop.
  const volm::crc_st st = make_state(static_cast<int>(state.range(1)));
  const bytes buf = random_buffer(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(volm::crc32_compute(&st, buf.data(), static_cast<std::ptrdiff_t>(n)));
  }
  set_bytes(state, n);
}
// The product gives four runs: 64 and 2048 bytes, each in mode 0 and mode 1.
BENCHMARK(BM_crc32_compute)->ArgsProduct({{64, 2048}, {0, 1}});

void BM_crc32_words(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // Only mode 1 is measured here.
  const volm::crc_st st = make_state(1);
  const bytes buf = random_buffer(n);
  for (auto _ : state) benchmark::DoNotOptimize(volm::crc32_words(&st, buf.data(), n));
  set_bytes(state, n);
}
BENCHMARK(BM_crc32_words)->Arg(64)->Arg(2048);

void BM_crc_bitwise_reference(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bytes buf = random_buffer(n);
  for (auto _ : state) benchmark::DoNotOptimize(bitwise_mpeg2(buf.data(), n));
  set_bytes(state, n);
}
// Same sizes as the table-driven runs, so the figures line up with their mode 1 results.
BENCHMARK(BM_crc_bitwise_reference)->Arg(64)->Arg(2048);

// One frame sealed by the sender and checked by the receiver per item.
void BM_dev_frame_seal_check(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  // Room for length bytes of payload plus 12.
  bytes frame = random_buffer(length + 12);
  // The length goes into bytes 4 and 5, low byte first.
  frame[4] = static_cast<std::uint8_t>(length);
  frame[5] = static_cast<std::uint8_t>(length >> 8);
  // Prepares the CRC used by frame_seal and frame_check; it is called before the first seal.
  volm::frame_crc_setup();
  // One sealed-and-checked round trip is tried before timing; a frame the check refuses skips the
  // benchmark rather than timing a failing check.
  if (volm::frame_seal(frame.data()) != 0 || !volm::frame_check(frame.data(), frame.size())) {
    state.SkipWithError("frame does not survive a round trip");
    return;
  }
  for (auto _ : state) {
    // Each pass seals again, so every check sees a freshly sealed frame.
    volm::frame_seal(frame.data());
    benchmark::DoNotOptimize(volm::frame_check(frame.data(), frame.size()));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  set_bytes(state, frame.size());
}
BENCHMARK(BM_dev_frame_seal_check)->Arg(0)->Arg(192)->Arg(2048);

void BM_net_frame_seal_check(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  bytes frame = random_buffer(length + 12);
  // A reply's magic, so that the check accepts what the seal produced; a
  // successful check turns the header back, ready for the next seal.
  frame[0] = 0x8F;
  frame[1] = 0xB3;
  // Here the length sits in bytes 2 and 3, low byte first.
  frame[2] = static_cast<std::uint8_t>(length);
  frame[3] = static_cast<std::uint8_t>(length >> 8);
  volm::frame_crc_setup();
  if (volm::net_frame_seal(frame.data()) != 0 ||
      !volm::net_frame_check(frame.data(), frame.size())) {
    state.SkipWithError("frame does not survive a round trip");
    return;
  }
  for (auto _ : state) {
    volm::net_frame_seal(frame.data());
    benchmark::DoNotOptimize(volm::net_frame_check(frame.data(), frame.size()));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  set_bytes(state, frame.size());
}
BENCHMARK(BM_net_frame_seal_check)->Arg(0)->Arg(50)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
