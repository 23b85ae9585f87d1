#include "framework/core/random_id.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/domain/ids.h"

namespace framework {
namespace {

TEST(RandomId, UsesOnlyTheAlphabetAtTheAskedLength) {
  auto id = lib::domain::new_job_id(21);
  EXPECT_EQ(id.size(), 21u);
  EXPECT_TRUE(lib::domain::is_job_id(id));
  EXPECT_NE(id, lib::domain::new_job_id(21));
}

// With an alphabet of 3 symbols, a modulo of a random byte would favour the first symbol
// (256 = 3 * 85 + 1); rejection sampling keeps the counts even.
TEST(RandomId, HasNoModuloBias) {
  std::map<char, int> counts;
  for (char c : random_id("abc", 300000)) ++counts[c];
  ASSERT_EQ(counts.size(), 3u);
  for (auto [c, n] : counts) EXPECT_NEAR(n, 100000, 1500) << c;
}

TEST(JobId, RejectsAnythingThatCouldLeaveTheFolder) {
  for (const char* bad : {"", "a/b", "..", "a.b", "a b", "\xc3\xa9t\xc3\xa9"})
    EXPECT_FALSE(lib::domain::is_job_id(bad)) << bad;
  EXPECT_TRUE(lib::domain::is_job_id("batch-3_X"));
}

}  // namespace
}  // namespace framework
