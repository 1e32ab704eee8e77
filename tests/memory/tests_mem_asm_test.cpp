// The inner loops against the portable reference: on the target build these
// are the ARM routines running under emulation, on the host the stand-in.
// Fault traces on pages without access show that every access is really
// made, in ascending order, and none beyond the count.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "memory/tests_memASM-ARM.h"
#include "memory/tests_memASM-portable.h"

namespace {

// ---- Fault tracing -------------------------------------------------------

constexpr int kArenaPages = 8;
constexpr int kMaxFaults = 64;

char* g_arena = nullptr;
std::size_t g_pageBytes = 0;
volatile sig_atomic_t g_faultCount = 0;
volatile sig_atomic_t g_faults[kMaxFaults];

// Records the page of the first touch and opens it, so the access is retried
// and succeeds; any fault outside the arena is a real crash.
void OnFault(int, siginfo_t* info, void*) {
    char* address = static_cast<char*>(info->si_addr);
    if (address < g_arena || address >= g_arena + kArenaPages * g_pageBytes || g_faultCount >= kMaxFaults) {
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    const std::size_t page = static_cast<std::size_t>(address - g_arena) / g_pageBytes;
    g_faults[g_faultCount] = static_cast<sig_atomic_t>(page);
    g_faultCount = g_faultCount + 1;
    mprotect(g_arena + page * g_pageBytes, g_pageBytes, PROT_READ | PROT_WRITE);
}

// An arena of pages without access whose faults are traced page by page.
class FaultTrace {
public:
    FaultTrace() {
        g_pageBytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, kArenaPages * g_pageBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        g_arena = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        struct sigaction action {};
        action.sa_sigaction = &OnFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_);
    }
    ~FaultTrace() {
        sigaction(SIGSEGV, &previous_, nullptr);
        if (g_arena) munmap(g_arena, kArenaPages * g_pageBytes);
        g_arena = nullptr;
    }
    bool ok() const { return g_arena != nullptr; }
    char* Page(int i) const { return g_arena + i * g_pageBytes; }
    std::size_t PageBytes() const { return g_pageBytes; }

    // Takes all access away and forgets earlier faults.
    void Arm() {
        mprotect(g_arena, kArenaPages * g_pageBytes, PROT_NONE);
        g_faultCount = 0;
    }
    std::vector<int> Pages() const {
        std::vector<int> pages;
        for (int i = 0; i < g_faultCount; ++i) pages.push_back(int(g_faults[i]));
        return pages;
    }

private:
    struct sigaction previous_ {};
};

// Pages spanned by count words from byte offset `from` of the arena.
std::vector<int> SpannedPages(std::size_t from, uint32_t count, std::size_t pageBytes) {
    std::vector<int> pages;
    const std::size_t last = from + std::size_t(count) * 4 - 1;
    for (std::size_t page = from / pageBytes; page <= last / pageBytes; ++page) pages.push_back(int(page));
    return pages;
}

struct Span {
    const char* name;
    int page;           // arena page of the first word
    std::size_t words;  // word offset of the first word in that page
    uint32_t count;
};

std::vector<Span> Spans(std::size_t pageBytes) {
    const uint32_t wordsPerPage = uint32_t(pageBytes / 4);
    return {
        {"one word", 1, 0, 1},
        {"last word of a page", 1, wordsPerPage - 1, 1},
        {"straddling a page boundary", 1, wordsPerPage - 1, 2},
        {"exactly one page", 2, 0, wordsPerPage},
        {"ending on a page boundary", 1, wordsPerPage / 2, wordsPerPage / 2 + 2 * wordsPerPage},
        {"five pages from mid-page", 1, 7, 4 * wordsPerPage + 1},
    };
}

using ReadFn = void (*)(const uint32_t*, uint32_t);
using WriteFn = void (*)(uint32_t*, uint32_t, uint32_t);
using LatencyFn = void* (*)(void*, uint32_t);

struct Implementation {
    const char* name;
    ReadFn read;
    WriteFn write;
    LatencyFn latency;
};

const Implementation kImplementations[] = {
    {"routine", &tests_memASM_read_block, &tests_memASM_write_block, &tests_memASM_latency},
    {"reference", &memasm_portable::ReadBlock, &memasm_portable::WriteBlock, &memasm_portable::Latency},
};

// ---- Values --------------------------------------------------------------

constexpr uint32_t kSentinel = 0xDEADBEEFu;
constexpr uint32_t kValue = 0x01234567u;

TEST(MemAsmTest, WriteFillsExactlyCountWordsLikeTheReference) {
    struct Case {
        std::size_t offset;
        uint32_t count;
    };
    const Case cases[] = {{0, 1}, {5, 1}, {3, 17}, {0, 64}, {63, 1}, {10, 54}};
    for (const Case& c : cases) {
        std::vector<uint32_t> routine(64, kSentinel), reference(64, kSentinel), expected(64, kSentinel);
        for (std::size_t i = c.offset; i < c.offset + c.count; ++i) expected[i] = kValue;
        tests_memASM_write_block(routine.data() + c.offset, c.count, kValue);
        memasm_portable::WriteBlock(reference.data() + c.offset, c.count, kValue);
        EXPECT_EQ(routine, expected) << "offset " << c.offset << " count " << c.count;
        EXPECT_EQ(reference, expected) << "offset " << c.offset << " count " << c.count;
    }
}

TEST(MemAsmTest, ReadLeavesTheBufferAlone) {
    std::vector<uint32_t> words(32);
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = i * 2654435761u;
    const std::vector<uint32_t> before = words;
    tests_memASM_read_block(words.data(), uint32_t(words.size()));
    EXPECT_EQ(words, before);
}

// A hand-made chain of eight nodes in the order 0 3 6 1 4 7 2 5, each node a
// pointer-sized slot, so the n-th step's node is known.
TEST(MemAsmTest, LatencyFollowsTheChainAndReturnsTheLastPointer) {
    constexpr int kOrder[8] = {0, 3, 6, 1, 4, 7, 2, 5};
    void* nodes[8];
    for (int i = 0; i < 8; ++i) nodes[kOrder[i]] = &nodes[kOrder[(i + 1) % 8]];
    for (uint32_t count = 1; count <= 20; ++count) {
        void* expected = &nodes[kOrder[count % 8]];
        EXPECT_EQ(tests_memASM_latency(&nodes[0], count), expected) << "count " << count;
        EXPECT_EQ(memasm_portable::Latency(&nodes[0], count), expected) << "count " << count;
    }
    // From the middle of the chain too.
    EXPECT_EQ(tests_memASM_latency(&nodes[4], 3), &nodes[5]);
}

// ---- Traced accesses -----------------------------------------------------

TEST(MemAsmTest, ReadLoadsEveryWordOfItsSpanInAscendingOrderAndNoMore) {
    FaultTrace trace;
    ASSERT_TRUE(trace.ok());
    for (const Implementation& impl : kImplementations) {
        for (const Span& span : Spans(trace.PageBytes())) {
            trace.Arm();
            const std::size_t from = span.page * trace.PageBytes() + span.words * 4;
            impl.read(reinterpret_cast<const uint32_t*>(trace.Page(0) + from), span.count);
            EXPECT_EQ(trace.Pages(), SpannedPages(from, span.count, trace.PageBytes()))
                << impl.name << ": " << span.name;
        }
    }
}

TEST(MemAsmTest, WriteStoresEveryWordOfItsSpanInAscendingOrderAndNoMore) {
    FaultTrace trace;
    ASSERT_TRUE(trace.ok());
    for (const Implementation& impl : kImplementations) {
        for (const Span& span : Spans(trace.PageBytes())) {
            trace.Arm();
            const std::size_t from = span.page * trace.PageBytes() + span.words * 4;
            impl.write(reinterpret_cast<uint32_t*>(trace.Page(0) + from), span.count, kValue);
            EXPECT_EQ(trace.Pages(), SpannedPages(from, span.count, trace.PageBytes()))
                << impl.name << ": " << span.name;
            const auto* words = reinterpret_cast<const uint32_t*>(trace.Page(0) + from);
            EXPECT_EQ(words[0], kValue) << impl.name << ": " << span.name;
            EXPECT_EQ(words[span.count - 1], kValue) << impl.name << ": " << span.name;
        }
    }
}

// One node at the start of each page, linked 1 -> 5 -> 2 -> 6 -> 3 -> 1: the
// pages fault in the order of the chain, one dependent load after another.
TEST(MemAsmTest, LatencyLoadsEachNodeOfTheChainInTurn) {
    FaultTrace trace;
    ASSERT_TRUE(trace.ok());
    const int order[] = {1, 5, 2, 6, 3};
    for (const Implementation& impl : kImplementations) {
        for (int i = 0; i < 5; ++i) {
            *reinterpret_cast<void**>(trace.Page(order[i])) = trace.Page(order[(i + 1) % 5]);
        }
        trace.Arm();
        EXPECT_EQ(impl.latency(trace.Page(1), 4), trace.Page(3)) << impl.name;
        EXPECT_EQ(trace.Pages(), (std::vector<int>{1, 5, 2, 6})) << impl.name;
        trace.Arm();
        EXPECT_EQ(impl.latency(trace.Page(1), 5), trace.Page(1)) << impl.name;
        EXPECT_EQ(trace.Pages(), (std::vector<int>{1, 5, 2, 6, 3})) << impl.name;
    }
}

}  // namespace
