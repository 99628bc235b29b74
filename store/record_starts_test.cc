// The index of record starts against the starts and marks pushed into it:
// looked up, walked record by record and in runs marked alike, widened,
// joined.
#include "store/record_starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrel {
namespace {

// A list of record starts holds each start and mark pushed: looked up one by
// one, and walked from each of firsts to the end, the marks with the starts,
// record by record and with the unmarked ones joined.
using StartsPushed = std::vector<std::pair<std::uint64_t, bool>>;
void expectHolds(const RecordStarts& list, const StartsPushed& pushed,
                 const std::vector<std::size_t>& firsts) {
  ASSERT_EQ(list.size(), pushed.size());
  EXPECT_EQ(list.anyMarked(), std::any_of(pushed.begin(), pushed.end(),
                                          [](const auto& start) { return start.second; }));
  for (std::size_t k = 0; k < pushed.size(); ++k) {
    ASSERT_EQ(list.start(k), pushed[k].first) << k;
  }
  for (const std::size_t first : firsts) {
    std::size_t k = first;
    bool alike = true;  // a walk reports its first difference alone
    list.walk(first, list.size(), [&](std::uint64_t start, bool marked) {
      if (alike && (start != pushed[k].first || marked != pushed[k].second)) {
        ADD_FAILURE() << "from " << first << " at " << k << ": " << start
                      << (marked ? " marked" : "");
        alike = false;
      }
      ++k;
    });
    EXPECT_EQ(k, pushed.size());
  }
  // Walked joined, to the end and short of it: each run of unmarked records
  // in one range, each marked record in a range of its own.
  constexpr std::uint64_t kListEnd = ~std::uint64_t{0};
  for (const std::size_t first : firsts) {
    for (const std::size_t last : {pushed.size(), std::min(pushed.size(), first + 700)}) {
      std::vector<std::tuple<std::uint64_t, std::uint64_t, bool>> expected;
      for (std::size_t k = first; k < last; ++k) {
        const std::uint64_t end = k + 1 < pushed.size() ? pushed[k + 1].first : kListEnd;
        if (!expected.empty() && !pushed[k].second && !std::get<2>(expected.back())) {
          std::get<1>(expected.back()) = end;
        } else {
          expected.emplace_back(pushed[k].first, end, pushed[k].second);
        }
      }
      std::vector<std::tuple<std::uint64_t, std::uint64_t, bool>> walked;
      list.walkJoined(first, last, kListEnd,
                      [&](std::uint64_t begin, std::uint64_t end, bool marked) {
                        walked.emplace_back(begin, end, marked);
                      });
      EXPECT_TRUE(walked == expected) << "joined from " << first << " to " << last;
    }
  }
}

// The lengths of a group of records take a byte each until one is longer,
// then two, four or eight: a group widened where it lies or moved to a new
// chunk, with its marks, keeps every start and mark it held; so does a group
// whose marks are all alike, which keeps none.
TEST(RecordStartsTest, KeepsEveryStartAndMarkAsGroupsWiden) {
  RecordStarts starts;
  StartsPushed pushed;
  std::uint64_t start = 0;
  for (std::uint64_t k = 0; k < 200000; ++k) {
    // Small steps; late in each group of 256 one of 300 bytes; a few of gigabytes.
    const std::uint64_t step = k % 256 == 200 ? 300 : k % 7;
    start += k == 70000 ? (std::uint64_t{3} << 30) : k == 150001 ? (std::uint64_t{5} << 30) : step;
    // Runs of records all marked, none marked, and some.
    const std::uint64_t run = k / 1000 % 3;
    const bool mark = run == 0 || (run == 2 && k % 5 == 0);
    pushed.emplace_back(start, mark);
    starts.push(start, mark);
  }
  // The same records given as the ends the scan finds, in batches.
  constexpr std::uint64_t kMarkBit = std::uint64_t{1} << 63;
  RecordStarts fromEnds;
  std::vector<std::uint64_t> ends;
  for (std::size_t k = 0; k < pushed.size(); ++k) {
    const std::uint64_t end = k + 1 < pushed.size() ? pushed[k + 1].first : start + 1;
    ends.push_back(end | (pushed[k].second ? kMarkBit : 0));
  }
  std::uint64_t next = 0;
  for (std::size_t at = 0; at < ends.size(); at += 1000) {
    const std::size_t count = std::min<std::size_t>(1000, ends.size() - at);
    next = fromEnds.pushEnds(next, ends.data() + at, count, kMarkBit);
  }
  EXPECT_EQ(next, start + 1);
  for (const RecordStarts* list : {&starts, &fromEnds}) {
    expectHolds(*list, pushed, {0, 255, 256, 70001, 150100});
  }
}

// Whether any record is marked, told from the groups: none, one in a group
// that keeps its marks (closed or the last), or all of them.
TEST(RecordStartsTest, TellsWhetherAnyRecordIsMarked) {
  constexpr std::size_t kNone = ~std::size_t{0};
  const struct {
    std::size_t records;
    std::size_t marked;  // the one record marked, kNone, or records for all
  } cases[] = {{0, kNone}, {1000, kNone}, {1000, 3}, {1000, 999}, {512, 512}};
  for (const auto& c : cases) {
    RecordStarts starts;
    StartsPushed pushed;
    for (std::size_t k = 0; k < c.records; ++k) {
      const bool mark = c.marked == k || c.marked == c.records;
      starts.push(3 * k, mark);
      pushed.emplace_back(3 * k, mark);
    }
    expectHolds(starts, pushed, {0});
  }
}

// Lists made apart and joined: the joined list answers as one list pushed
// record by record, looked up or walked from anywhere, whether the earlier
// list ends with a full group or not, whether a group of a list joined holds
// a length of gigabytes, and it takes more records after the join.
TEST(RecordStartsTest, ListsJoinAsIfPushedAsOne) {
  constexpr std::size_t kGroup = 256;
  for (const std::size_t firstSize :
       {std::size_t{0}, std::size_t{5}, kGroup, kGroup + 3, std::size_t{70000}}) {
    for (const bool wideLater : {false, true}) {
      SCOPED_TRACE(testing::Message() << firstSize << (wideLater ? " wide" : ""));
      RecordStarts joined;
      StartsPushed pushed;
      std::uint64_t start = 0;
      // Some groups all marked, some none, some mixed.
      const auto mark = [](std::size_t k) { return k / 600 % 3 == 0 || k % 4 == 0; };
      const auto push = [&](std::size_t k) {
        start += k % 9;
        joined.push(start, mark(k));
        pushed.emplace_back(start, mark(k));
      };
      for (std::size_t k = 0; k < firstSize; ++k) {
        push(k);
      }
      for (const std::size_t laterSize : {std::size_t{65546}, std::size_t{7}}) {
        // Counted from an offset of its own, as a part of a file is.
        const std::uint64_t offset = start + 1000;
        start = offset;
        RecordStarts later;
        for (std::size_t k = 0; k < laterSize; ++k) {
          start += wideLater && k == 3 ? std::uint64_t{3} << 30 : k % 9;
          later.push(start - offset, !mark(k));
          pushed.emplace_back(start, !mark(k));
        }
        joined.append(std::move(later), offset);
      }
      for (std::size_t k = 0; k < 100; ++k) {
        push(k);
      }
      // Walks that start before, at and after the slots skipped at a join.
      expectHolds(joined, pushed, {0, firstSize, firstSize + 1, firstSize + 65547});
    }
  }
}

}  // namespace
}  // namespace kestrel
