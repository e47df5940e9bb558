#include "core/variable_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/expression.h"

namespace orv {
namespace {

class VariableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGlobalVariables();
    ClearLocalVariables();
  }
};

TEST_F(VariableStoreTest, NamesChooseTheirHalfAndLookupsCreateOnlyWhereTheyShould) {
  EXPECT_FALSE(GetOrCreateVariable("plain").has_value());
  EXPECT_FALSE(GetOrCreateVariable("").has_value());
  EXPECT_FALSE(FindVariable("$x").has_value());
  auto g = GetOrCreateVariable("#x");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->type, kVarNone);
  EXPECT_EQ(g->used, 1u);
  EXPECT_EQ(g->nameHash, uint32_t('#') + 'x');
  EXPECT_FALSE(FindVariable("$x").has_value());  // the other half
  EXPECT_EQ(CountUsedVariables(VariableHalf::kGlobal), 1u);
  // Looking up a member creates it and its prefix, with the prefix's type.
  SetVariableText("$s", "abc");
  auto member = FindVariable("$s/3");
  ASSERT_TRUE(member.has_value());
  EXPECT_EQ(member->type, kVarText);
  auto m = FindVariable("$x/3");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(FindVariable("$x")->type, kVarNone);
  // Names are cut to 127 bytes, never inside a double-byte character.
  std::string longName = "$" + std::string(125, 'n') + "\x82\xa0";
  auto cut = GetOrCreateVariable(longName);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->name, "$" + std::string(125, 'n'));
}

// The in-place truth read agrees with reading the copy's value as text.
TEST_F(VariableStoreTest, ReadsTrueLikeTheValueText) {
  GetOrCreateVariable("#typeless");
  EXPECT_FALSE(VariableReadsTrue("#missing"));
  EXPECT_FALSE(VariableReadsTrue("#typeless"));
  EXPECT_FALSE(VariableReadsTrue("plain"));
  const struct {
    double number;
    bool expected;
  } numbers[] = {{0, false}, {0.75, false}, {-0.5, false}, {1, true}, {-2, true}, {1e12, true}};
  for (const auto& c : numbers) {
    SetVariableNumber("$n", c.number);
    EXPECT_EQ(VariableReadsTrue("$n"), c.expected) << c.number;
  }
  const struct {
    const char* text;
    bool expected;
  } texts[] = {{"", false}, {"0", false}, {"00", true}, {" 0", true}, {"x", true}};
  for (const auto& c : texts) {
    SetVariableText("#t", c.text);
    EXPECT_EQ(VariableReadsTrue("#t"), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(VariableStoreTest, SubscriptsAreRewritten) {
  SetVariableNumber("$n", 2);
  SetVariableText("$k", "red");
  SetVariableText("$empty", "x");
  SetVariableText("$empty", "");
  UpdateVariable("$m/0", [](ScriptVariable& v) { v.key = "blue"; });
  UpdateVariable("$m/1", [](ScriptVariable& v) { v.key = "red"; });
  UpdateVariable("$mx/0", [](ScriptVariable& v) { v.key = "green"; });
  struct Row {
    const char* written;
    const char* expanded;
  };
  const Row rows[] = {
      {"$a[2]", "$a/2"},
      {"$a[1.7]", "$a/1"},
      {"$a[-1]", "$a[-1]"},          // a negative subscript leaves the name as written
      {"$a[$n]", "$a/2"},            // a number variable
      {"$a[$none]", "$a/0"},         // a missing variable counts as 0
      {"$a[1][2]", "$a/1/2"},
      {"$a[1+1]", "$a/2"},
      {"$m[\"red\"]", "$m/1"},       // a key
      {"$m[$k]", "$m/1"},            // a key held by a text variable
      {"$m[red]", "$m/1"},           // a bare word is a key too
      {"$m[\"gold\"]", "$m[\"gold\"]"},  // no member has the key
      {"$m[\"green\"]", "$m[\"green\"]"},  // keys of "$mx" are not members of "$m"
      {"$m[$empty]", "$m/0"},
      {"$plain", "$plain"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.written);
    EXPECT_EQ(ExpandArrayName(r.written), r.expanded);
  }
  SetVariableNumber("$a[2]", 9);
  EXPECT_EQ(FindVariable("$a/2")->value, 9);
  EXPECT_EQ(FindVariableByKey("$m", "red")->name, "$m/1");
  EXPECT_FALSE(FindVariableByKey("$m", "").has_value());
}

TEST_F(VariableStoreTest, CountsDirectMembersThatHoldSomething) {
  SetVariableNumber("$a/0", 1);
  SetVariableText("$a/1", "x");
  SetVariableNumber("$a/1/2", 3);  // not a direct member
  GetOrCreateVariable("$a/5");     // holds nothing
  SetVariableNumber("$ab/0", 1);   // another variable's member
  EXPECT_EQ(CountVariableMembers("$a"), 2);
  EXPECT_EQ(CountVariableMembers("$a/1"), 1);
  EXPECT_EQ(CountVariableMembers("$nothing"), 0);
}

TEST_F(VariableStoreTest, DeleteThenCreateGivesOneRecord) {
  SetVariableNumber("$a", 1);
  SetVariableNumber("$ab", 2);
  SetVariableNumber("$b", 3);
  SetVariableNumber("$c", 4);
  DeleteVariables("$a");  // a plain prefix: "$ab" goes too
  EXPECT_FALSE(FindVariable("$a").has_value());
  EXPECT_FALSE(FindVariable("$ab").has_value());
  EXPECT_EQ(CountUsedVariables(VariableHalf::kLocal), 2u);
  // "$b" now lies behind a hole; re-creating names must neither duplicate it
  // nor lose it.
  SetVariableNumber("$b", 30);
  SetVariableNumber("$a", 10);
  SetVariableNumber("$a", 11);
  EXPECT_EQ(CountUsedVariables(VariableHalf::kLocal), 3u);
  std::vector<ScriptVariable> all = SnapshotVariables(VariableHalf::kLocal);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "$a");  // the lowest free slot is reused
  EXPECT_EQ(all[0].value, 11);
  EXPECT_EQ(all[1].name, "$b");
  EXPECT_EQ(all[1].value, 30);
  EXPECT_EQ(all[2].name, "$c");
}

TEST_F(VariableStoreTest, AFullHalfCreatesNothing) {
  for (size_t i = 0; i < kLocalVariableCount; ++i) ASSERT_TRUE(GetOrCreateVariable("$v" + std::to_string(i)));
  EXPECT_FALSE(GetOrCreateVariable("$extra").has_value());
  EXPECT_FALSE(SetVariableNumber("$extra", 1));
  EXPECT_EQ(EvaluateText("$extra=5").number, 5);  // the assignment does nothing
  EXPECT_FALSE(FindVariable("$extra").has_value());
  EXPECT_TRUE(SetVariableNumber("$v17", 1));  // existing ones still change
  DeleteVariables("$v1");
  EXPECT_TRUE(GetOrCreateVariable("$extra").has_value());
}

TEST_F(VariableStoreTest, MarkImageSeenTable) {
  struct Row {
    const char* file;
    int result;
    const char* marked;  // the variable set to 1, or null
  };
  const Row rows[] = {
      {"ev_001.png", 1, "#ev_001"},
      {"bg02.JPG", 1, "#bg02"},
      {"data/img/obj_cup.bmp", 1, "#obj_cup"},
      {"img01.gif", 1, nullptr},   // unknown extension: the base ends before the last byte ("img01.gi")
      {"cg01.png", 1, nullptr},
      {"evthumb.png", 1, nullptr},
      {"ev.png", 1, "#ev"},       // six bytes are enough
      {"ev1.p", 0, nullptr},       // five bytes or fewer
      {"ev-01.png", 1, nullptr},   // not a plain name: nothing is evaluated
      {"ev$x=0.png", 1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    ClearGlobalVariables();
    EXPECT_EQ(MarkImageSeen(r.file), r.result);
    if (r.marked) {
      auto v = FindVariable(r.marked);
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->type, kVarNumber);
      EXPECT_EQ(v->value, 1);
    }
    EXPECT_EQ(CountUsedVariables(VariableHalf::kGlobal), r.marked ? 1u : 0u);
  }
  // A text variable of that name becomes the number 1, as "#ev_001=TRUE" makes it.
  SetVariableText("#ev_002", "seen");
  MarkImageSeen("ev_002.png");
  EXPECT_EQ(FindVariable("#ev_002")->type, kVarNumber);
  EXPECT_EQ(FindVariable("#ev_002")->text, "");
}

TEST_F(VariableStoreTest, ConcurrentWritersKeepOneRecordPerName) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        EvaluateText("$count+=1");
        EvaluateText("$k" + std::to_string(i % 50) + "=" + std::to_string(i));
        if (i % 100 == 0) DeleteVariables("$k1");
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(FindVariable("$count")->value, 2000);
  std::vector<ScriptVariable> all = SnapshotVariables(VariableHalf::kLocal);
  std::set<std::string> names;
  for (const ScriptVariable& v : all) EXPECT_TRUE(names.insert(v.name).second) << v.name;
}

}  // namespace
}  // namespace orv
