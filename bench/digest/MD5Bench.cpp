// MD5Bench.cpp - orv::MD5 against OpenSSL's MD5() and EVP interface
//
// Every case hashes one message of the given size from scratch per iteration. The hex cases
// turn the digest into 32 digits as a caller would: orv::MD5 through hexdigest(), OpenSSL
// through the same table-driven encoding that hexdigest() uses.

#include <orv/MD5.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(ORV_BENCH_OPENSSL)
#include <openssl/evp.h>
#include <openssl/md5.h>
#endif

namespace {

// Times MD5 over pseudo-random messages, and the hex encoding of its digest. Each benchmark that
// takes a size fetches its message here before the timed loop, so generating the bytes isn't
// measured, and calls setBytes() after the loop to report throughput. The generator is seeded with
// the size, so every library hashes the same bytes in every run. The OpenSSL cases are compiled
// only when ORV_BENCH_OPENSSL is defined.
const std::string& message(std::size_t size)
{
    static std::vector<std::string> cache;
    for (const std::string& m : cache)
        if (m.size() == size)
            return m;
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    std::string m(size, '\0');
    for (char& c : m)
        c = static_cast<char>(random() & 0xff);
    // This can reallocate the vector, so a returned reference is good only until a call with a new
    // size.
    cache.push_back(std::move(m));
    return cache.back();
}

// Reads exactly 16 bytes, high nibble first: byte i fills digits 2i and 2i+1, so 0xd4 at index 0
// gives "d4" at the front.
std::string hexOf(const unsigned char* bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (std::size_t i = 0; i < 16; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xf];
    }
    return text;
}

void setBytes(benchmark::State& state)
{
    // Call it after the loop, in benchmarks registered with an argument: 1000 iterations at 64
    // bytes report 64000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void OrvDigest(benchmark::State& state)
{
    const std::string& m = message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        orv::MD5 md5;
        // The length is narrowed to 32 bits; the largest registered size, 16777216, fits.
        md5.update(m.data(), static_cast<std::uint32_t>(m.size()));
        benchmark::DoNotOptimize(md5.finalize().digest());
    }
    setBytes(state);
}

void OrvHex(benchmark::State& state)
{
    const std::string& m = message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::MD5(m).hexdigest());
    setBytes(state);
}

// What hexdigest() would cost through a string stream (the form it does not use).
void StringStreamHexOnly(benchmark::State& state)
{
    // Computed before the loop, so only the formatting is timed.
    const std::array<unsigned char, 16> bytes = orv::MD5("abc").digest();
    for (auto _ : state) {
        std::ostringstream out;
        // std::setw lasts for one insertion and must be repeated. Without the cast the byte would
        // print as a character.
        for (unsigned char byte : bytes)
            out << std::hex << std::setfill('0') << std::setw(2) << static_cast<unsigned>(byte);
        benchmark::DoNotOptimize(out.str());
    }
}

#if defined(ORV_BENCH_OPENSSL)
void OpenSslMD5(benchmark::State& state)
{
    const std::string& m = message(static_cast<std::size_t>(state.range(0)));
    unsigned char out[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(reinterpret_cast<const unsigned char*>(m.data()), m.size(), out);
        // The result is never read, so these two calls keep the writes to the buffer from being
        // optimised away.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void OpenSslMD5Hex(benchmark::State& state)
{
    const std::string& m = message(static_cast<std::size_t>(state.range(0)));
    unsigned char out[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(reinterpret_cast<const unsigned char*>(m.data()), m.size(), out);
        benchmark::DoNotOptimize(hexOf(out));
    }
    setBytes(state);
}

void OpenSslEvp(benchmark::State& state)
{
    const std::string& m = message(static_cast<std::size_t>(state.range(0)));
    // Sized for any EVP digest; MD5 fills the first 16 bytes, which are all that hexOf() reads.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(m.data(), m.size(), out, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void OpenSslEvpHex(benchmark::State& state)
{
    const std::string& m = message(static_cast<std::size_t>(state.range(0)));
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(m.data(), m.size(), out, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(hexOf(out));
    }
    setBytes(state);
}
#endif

void sizes(benchmark::internal::Benchmark* b)
{
    // With MD5's padding, 16 bytes fit one 64-byte block, while 64 bytes already need a second.
    for (std::int64_t size : {16, 64, 1024, 64 * 1024, 16 * 1024 * 1024})
        b->Arg(size);
}

}  // namespace

BENCHMARK(OrvDigest)->Apply(sizes);
BENCHMARK(OrvHex)->Arg(64);
BENCHMARK(StringStreamHexOnly);
#if defined(ORV_BENCH_OPENSSL)
BENCHMARK(OpenSslMD5)->Apply(sizes);
BENCHMARK(OpenSslMD5Hex)->Arg(64);
BENCHMARK(OpenSslEvp)->Apply(sizes);
BENCHMARK(OpenSslEvpHex)->Arg(64);
#endif

BENCHMARK_MAIN();
