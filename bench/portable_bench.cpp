// Throughput of the routines that meet the largest inputs: a friends file of many addresses, a
// full feed, a program update.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wire/base64.h"
#include "wire/base64_encoder.h"
#include "wire/feed_encoder.h"
#include "wire/feed_format.h"
#include "text/web_text.h"

namespace {

// The generator starts from a fixed seed, so each run sorts the same text. The remainder by count
// + 1 gives numbers from 0 to count, so lines can repeat and leave the routine duplicates to drop.
std::string AddressLines(int count) {
    std::string text;
    uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += "friend" + std::to_string(seed % (count + 1)) + "@example.org\r\n";
    }
    return text;
}

void SortFriends(benchmark::State& state) {
    const std::string input = AddressLines(static_cast<int>(state.range(0)));
    std::vector<char> text(input.size() + 1), scratch(input.size() + 1);
    std::vector<char*> table(static_cast<size_t>(state.range(0)) + 1);
    for (auto _ : state) {
        // Restores the unsorted input with its terminating zero, so that no iteration starts from
        // the sorted result of the one before. The copy is part of the measured time.
        std::copy(input.c_str(), input.c_str() + input.size() + 1, text.begin());
        SortUniqueLines(text.data(), scratch.data(), table.data());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SortFriends)->Arg(1000)->Arg(10000)->Arg(100000);

void NormalizeFriends(benchmark::State& state) {
    std::string input;
    for (int i = 0; i < state.range(0); ++i)
        input += "\"Friend " + std::to_string(i) + "\",<Friend" + std::to_string(i) +
                 "@Example.org>,555-0100\r\n";
    // text has twice the bytes the copy fills, so the rewritten list may be longer than its input.
    std::vector<char> text(input.size() * 2 + 2), scratch(input.size() + 1);
    for (auto _ : state) {
        std::copy(input.c_str(), input.c_str() + input.size() + 1, text.begin());
        NormalizeAddressList(text.data(), scratch.data());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(NormalizeFriends)->Arg(10000);

void ReadFullFeed(benchmark::State& state) {
    FeedSlotText slots[6];
    const std::string text(600, 'x');
    for (FeedSlotText& slot : slots) {
        slot.QuestionCode = "hr1234";
        slot.Title = "Renew the clean water funding for small towns";
        slot.Text = text;
        for (auto& recipient : slot.Recipients)
            recipient = "Senator Jane Roe~sen1~1";
        slot.Link = "http://www.narvel.org/actions/hr1234";
    }
    const std::string feed = EncodeFeed({1, 200000, 6}, slots, 6);
    static ActionSlot read[6];
    uint8_t checks[RecipientTotal];
    for (auto _ : state) {
        // A reader moves forward through the feed, so each iteration needs a new one, and the
        // header has to be read before the first slot.
        FeedReader reader(reinterpret_cast<const unsigned char*>(feed.data()), feed.size());
        reader.ReadHeader();
        for (ActionSlot& slot : read)
            reader.ReadSlot(slot, checks);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(feed.size()));
}
BENCHMARK(ReadFullFeed);

void DecodeUpdate(benchmark::State& state) {
    std::vector<unsigned char> program(static_cast<size_t>(state.range(0)), 0x5A);
    const std::string encoded = EncodeBase64(program.data(), program.size(), 76);
    std::vector<char> text(encoded.size() + 1);
    // Holds the whole program with three bytes to spare; its size is also the limit handed to
    // DecodeBase64.
    std::vector<unsigned char> decoded(program.size() + 3);
    for (auto _ : state) {
        // RemoveLineBreaks shortens the text in place, so the broken lines are put back each time.
        // It must run before DecodeBase64, and the time covers copy, removal and decoding.
        std::copy(encoded.c_str(), encoded.c_str() + encoded.size() + 1, text.begin());
        size_t length = RemoveLineBreaks(text.data(), encoded.size());
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(DecodeBase64(text.data(), decoded.data(), decoded.size()));
    }
    // Counts decoded program bytes, not the longer base64 text: 1 << 20 is 1 MiB per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeUpdate)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
