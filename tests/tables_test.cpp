// Every slot of the six tables against the model of the fill rules.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tests/support/library.h"
#include "tools/table_check.h"

namespace {

using testlib::PerBuild;

TEST_P(PerBuild, EverySlotMatchesTheModel) {
  const host::Tables& t = testlib::tables(GetParam());
  tablecheck::Report r = tablecheck::check(t);
  // Each problem becomes its own non-fatal failure, so one run shows everything the check
  // reported.
  for (const std::string& p : r.problems) ADD_FAILURE() << p;
}

TEST_P(PerBuild, NamedSlotsFromTheRules) {
  const host::Build b = GetParam();
  const std::string t = "__illegal_sampler_mode__";
  struct Case {
    bool plain;
    unsigned slot;
    std::string name;
  } cases[] = {
      {false, 3076 + 19, t + "read_imagei_and_read_imageu_must_use_nearest_filter_mode"},
      {false, 4614 + 20, t + "read_imagei_and_read_imageu_must_use_nearest_filter_mode"},
      {false, 256 + 27, t + "integer_coords_may_not_use_clamp_repeat"},
      {false, 512 + 64, t + "linear_mip_filtering_is_not_a_feature_of_OpenCL_1_0"},
      {true, 770 + 255, t + "unknown_mip_mode"},
      {false, 1280 + 48, t + "unknown_filter_mode"},
      {true, 0 + 5, t + "unknown_address_mode"},
      {false, 2304 + 3, t + "clamp_repeat_must_use_normalized_coords"},
      {false, 1024 + 8, t + "integer_coords_may_not_use_normalized_coords"},
      {false, 2048 + 16, t + "integer_coords_must_use_nearest_filter_mode"},
  };
  // The cases record plain, while the lookup is passed the inverse, so the flag is negated here.
  for (const Case& c : cases)
    EXPECT_EQ(testlib::slot_name(b, !c.plain, c.slot), c.name) << "slot " << c.slot;
}

TEST_P(PerBuild, OneDimensionalSubtablesShareTheTwoDimensionalMembers) {
  const host::Tables& t = testlib::tables(GetParam());
  // Each index pairs slots 512 apart in two places: i = 17 compares slot 17 with 529 and slot 1809
  // with 2321.
  for (unsigned i = 0; i < 256; ++i) {
    if (i == 17 || i == 25) {
      EXPECT_NE(t.transposed[i], t.transposed[512 + i]);
      EXPECT_NE(t.transposed[1792 + i], t.transposed[2304 + i]);
    } else if (tablecheck::expected(false, 512 + i, GetParam()).rfind("__illegal", 0) != 0) {
      // Reached only when the model's name for slot 512 + i does not begin with __illegal; rfind
      // with position 0 tests just the prefix. That one answer also decides whether the pair at
      // 1792 and 2304 is compared.
      EXPECT_EQ(t.transposed[i], t.transposed[512 + i]) << i;
      EXPECT_EQ(t.transposed[1792 + i], t.transposed[2304 + i]) << i;
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(PerBuild);

// Every table has trap entry points of its own: no trap address is shared
// between two of the six tables.
TEST(Tables, TrapsArePerTable) {
  // One set spans all builds and both layouts, so insert reports false if the address already
  // turned up in any earlier table.
  std::set<host::Slot> seen;
  for (host::Build b : host::kBuilds) {
    const host::Tables& t = testlib::tables(b);
    const unsigned trap_slot = 5;  // unknown_address_mode in both tables
    for (const host::Slot* table : {t.plain, t.transposed})
      EXPECT_TRUE(seen.insert(table[trap_slot]).second) << host::build_name(b);
    // The distinct addresses are expected to carry one and the same symbol name, so the lookup has
    // to go by address.
    const std::string name = testlib::symbols().name_at(reinterpret_cast<uintptr_t>(t.plain[5]));
    EXPECT_EQ(name, "__illegal_sampler_mode__unknown_address_mode");
  }
}

TEST(Tables, ExportedSymbolsAreTheSixTables) {
  std::set<std::string> exported;
  // The symbol list holds local symbols too, so the binding decides what counts as exported.
  for (const elfsym::Symbol& s : testlib::symbols().symbols())
    if (s.global || s.weak) exported.insert(s.name);
  const std::set<std::string> want = {
      "__FunctionTable_SSE3",           "__FunctionTable_SSE41",
      "__FunctionTable_AVX10",          "__FunctionTableTransposed_SSE3",
      "__FunctionTableTransposed_SSE41", "__FunctionTableTransposed_AVX10"};
  for (const std::string& w : want) EXPECT_TRUE(exported.count(w)) << w;
}

// Calling a trap ends the process abnormally with the trap's name on stderr.
TEST(Tables, TrapsAbortWithTheirName) {
  struct Case {
    host::Build build;
    bool plain;
    unsigned slot;
    const char* name;
  } cases[] = {
      {host::Build::SSE3, true, 64, "__illegal_sampler_mode__linear_mip_filtering_is_not_a_feature_of_OpenCL_1_0"},
      {host::Build::SSE41, false, 256 + 3, "__illegal_sampler_mode__integer_coords_may_not_use_clamp_repeat"},
      {host::Build::AVX10, false, 3076 + 16, "__illegal_sampler_mode__read_imagei_and_read_imageu_must_use_nearest_filter_mode"},
  };
  for (const Case& c : cases) {
    host::Slot fn = testlib::slot_at(c.build, !c.plain, c.slot);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The trap kills the process it runs in, so it is called in a child and the test survives to
    // inspect the result.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      fn();
      // Exit status 0 makes the WIFSIGNALED check below fail, and _exit skips the exit handlers
      // and stdio buffers inherited from the parent.
      _exit(0);  // a trap must never get here
    }
    // The parent must drop its copy of the write end, or the read loop would never see end of file
    // after the child dies.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waits only after the pipe is drained, so the child cannot block on a full pipe while the
    // parent waits for it.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << c.name;
    // The comparison is exact, so any extra output on the child's stderr fails as well.
    EXPECT_EQ(out, std::string(c.name) + "\n");
  }
}

}  // namespace
