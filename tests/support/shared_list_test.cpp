/*
 * Tests the shared_list C-style API through its functions and, where a test needs to see inside,
 * through the first, last, next, prev, item, count and lock members directly. Each list is held in
 * a list_ptr, so list_destroy runs even when an assertion leaves a test early. Items are either
 * plain words stored in the pointer, for lists created without traits, or elements a traits
 * callback copies, frees, prints and compares, selected by an op code. Dumps are captured in
 * memory through open_memstream and compared byte for byte. The thread tests share globals with
 * their traits callbacks, so each test sets those globals before the list is used and sets them
 * back to null afterwards.
 */
#include "support/shared_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/result_codes.h"

namespace volm {
namespace {

// Lets unique_ptr release a list through list_destroy.
struct list_destroyer {
  void operator()(shared_list* list) const { list_destroy(list); }
};
using list_ptr = std::unique_ptr<shared_list, list_destroyer>;

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void; a failed create returns a null list_ptr, which later calls receive as null.
list_ptr make_list(list_traits_fn traits) {
  list_ptr list(list_create(traits));
  EXPECT_NE(list, nullptr);
  return list;
}

// Lists without traits keep the pointer value itself as their item, so small integers pass through
// intptr_t without being copied.
void* word(std::intptr_t value) { return reinterpret_cast<void*>(value); }
std::intptr_t value_of(void* item) { return reinterpret_cast<std::intptr_t>(item); }

// What list_dump writes, captured in memory.
std::string dump_of(shared_list* list) {
  char* data = nullptr;
  std::size_t size = 0;
  // open_memstream writes into a buffer that grows as needed; data and size are valid only after
  // fclose, and the buffer is released with free.
  std::FILE* stream = open_memstream(&data, &size);
  EXPECT_NE(stream, nullptr);
  // list_dump returns 1 when it wrote the dump.
  EXPECT_EQ(list_dump(list, stream), 1);
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

// The items of a text list in order, "<null>" standing for a null item.
std::vector<std::string> texts_of(shared_list* list) {
  std::vector<std::string> texts;
  // Walks the list with list_step, LIST_FIRST from the list and then LIST_NEXT from each node,
  // until a null node ends it.
  for (list_node* node = list_step(list, LIST_FIRST, 0); node != nullptr;
       node = list_step(node, LIST_NEXT, 0)) {
    void* item = nullptr;
    EXPECT_EQ(list_item(node, &item), 1);
    texts.emplace_back(item != nullptr ? static_cast<const char*>(item) : "<null>");
  }
  return texts;
}

std::vector<std::intptr_t> values_of(shared_list* list) {
  std::vector<std::intptr_t> values;
  // Reads first, next and item directly rather than through list_step.
  for (list_node* node = list->first; node != nullptr; node = node->next) {
    values.push_back(value_of(node->item));
  }
  return values;
}

// The invariants every operation must keep: count matches the nodes reachable
// both ways, and the ends have null outer links.
void expect_consistent(const shared_list* list) {
  // The walks stop one node past count so that a cycle cannot hang the test.
  std::vector<const list_node*> forward;
  // Allowing up to count + 1 nodes means a list whose links form a cycle still ends the walk, and
  // the size check below then reports the extra node.
  for (const list_node* node = list->first; node != nullptr && forward.size() <= list->count;
       node = node->next) {
    forward.push_back(node);
  }
  std::vector<const list_node*> backward;
  for (const list_node* node = list->last; node != nullptr && backward.size() <= list->count;
       node = node->prev) {
    backward.push_back(node);
  }
  // Once the backward walk is reversed it must hold the same nodes in the same order as the
  // forward one.
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward.size(), list->count);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(list->first == nullptr, list->count == 0);
  EXPECT_EQ(list->last == nullptr, list->count == 0);
}

// A list created with null traits, so each value is stored as a word.
list_ptr int_list(const std::vector<std::intptr_t>& values) {
  list_ptr list = make_list(nullptr);
  for (auto value : values) list_append(list.get(), word(value));
  return list;
}

// ---- the self-check sequence --------------------------------------------------

const char* const first_dump =
    "LIST (8)\n"
    "  |\n"
    "  +- 0: \"item 3\"\n"
    "  +- 1: \"item 2\"\n"
    "  +- 2: \"item 1\"\n"
    "  +- 3: \"\"\n"
    "  +- 4: (null)\n"
    "  +- 5: (null)\n"
    "  +- 6: \"item 7\"\n"
    "  +- 7: \"item 8\"\n"
    "\n";

// After the item at index 2 is replaced and the node at index 5 removed: one of the two null items
// is gone and the count drops from 8 to 7.
const char* const second_dump =
    "LIST (7)\n"
    "  |\n"
    "  +- 0: \"item 3\"\n"
    "  +- 1: \"item 2\"\n"
    "  +- 2: \"change of item 2\"\n"
    "  +- 3: \"\"\n"
    "  +- 4: (null)\n"
    "  +- 5: \"item 7\"\n"
    "  +- 6: \"item 8\"\n"
    "\n";

const char* const empty_dump = "LIST (0)\n\n";

TEST(SharedListDump, SelfCheckSequenceByteForByte) {
  list_ptr list = make_list(text_traits);
  shared_list* l = list.get();
  ASSERT_EQ(list_prepend(l, "item 1"), 1);
  ASSERT_EQ(list_prepend(l, "item 2"), 1);
  ASSERT_EQ(list_prepend(l, "item 3"), 1);
  // static_cast<unsigned>(-1) is UINT_MAX, far past the end, so the empty text is appended after
  // "item 1" as index 3.
  ASSERT_EQ(list_insert(l, static_cast<unsigned>(-1), ""), 1);
  // With four items, index 4 equals the count, so the null item is appended.
  ASSERT_EQ(list_insert(l, 4, nullptr), 1);
  list_node* first_null = list_node_at(l, 4);
  ASSERT_EQ(list_insert(l, 4, nullptr), 1);
  // The second insert at 4 lands before the null node the first one appended.
  EXPECT_EQ(list_node_at(l, 5), first_null);
  ASSERT_EQ(list_append(l, "item 7"), 1);
  ASSERT_EQ(list_append(l, "item 8"), 1);
  expect_consistent(l);
  EXPECT_EQ(dump_of(l), first_dump);

  // Index 2 holds "item 1" until it is replaced here; removing index 5 then takes out the second
  // of the two null nodes.
  ASSERT_EQ(list_set_item(l, list_node_at(l, 2), "change of item 2"), 1);
  ASSERT_EQ(list_remove_at(l, 5), 1);
  expect_consistent(l);
  EXPECT_EQ(dump_of(l), second_dump);

  int removed = 0;
  while (list_remove_at(l, static_cast<unsigned>(-1)) != 0) ++removed;
  EXPECT_EQ(removed, 7);
  expect_consistent(l);
  EXPECT_EQ(dump_of(l), empty_dump);
}

TEST(SharedListDump, NullListAndNullStream) {
  // A null list still produces a dump, while a null stream makes list_dump return 0.
  EXPECT_EQ(dump_of(nullptr), "LIST (NULL)\n\n");
  list_ptr list = make_list(text_traits);
  EXPECT_EQ(list_dump(list.get(), nullptr), 0);
}

TEST(SharedListDump, ListWithoutTraitsShowsWordAndNodeAddress) {
  // 4000000000 does not fit in a signed 32-bit int, so the dump has to print the whole word. Each
  // line also shows the low 32 bits of the node address as eight hex digits.
  list_ptr list = int_list({5, 4000000000});
  char expected[160];
  const auto low32 = [](const list_node* node) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(node) & 0xFFFFFFFFu);
  };
  std::snprintf(expected, sizeof expected,
                "LIST (2)\n  |\n  +- 0: 5 (%08X)\n  +- 1: 4000000000 (%08X)\n\n",
                low32(list->first), low32(list->last));
  EXPECT_EQ(dump_of(list.get()), expected);
}

// list_self_check writes into the working directory; run it in a private one.
class SelfCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/volm_list_XXXXXX";
    // mkdtemp creates the directory and writes its real name into pattern in place.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    std::filesystem::current_path(scratch_);
  }
  void TearDown() override {
    // The old working directory is restored before remove_all, so the scratch directory is not the
    // current one when it is deleted.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(scratch_);
  }
  std::filesystem::path previous_;
  std::filesystem::path scratch_;
};

TEST_F(SelfCheck, WritesTheThreeDumpsToListLog) {
  ASSERT_EQ(list_self_check(), 1);
  std::ifstream log("list.log", std::ios::binary);
  ASSERT_TRUE(log.is_open());
  std::stringstream contents;
  contents << log.rdbuf();
  // list.log has to hold exactly the three dumps of the self-check sequence, one after another.
  EXPECT_EQ(contents.str(), std::string(first_dump) + second_dump + empty_dump);
}

// ---- insert, remove, node_at --------------------------------------------------

TEST(SharedList, InsertLinksAtTheGivenIndex) {
  list_ptr list = int_list({});
  shared_list* l = list.get();
  ASSERT_EQ(list_insert(l, 0, word(2)), 1);   // into an empty list
  ASSERT_EQ(list_insert(l, 0, word(0)), 1);   // before the first
  ASSERT_EQ(list_insert(l, 1, word(1)), 1);   // in the middle
  ASSERT_EQ(list_insert(l, 3, word(3)), 1);   // index == count appends
  ASSERT_EQ(list_insert(l, 99, word(4)), 1);  // beyond the end appends
  ASSERT_EQ(list_prepend(l, word(-1)), 1);
  ASSERT_EQ(list_append(l, word(5)), 1);
  expect_consistent(l);
  EXPECT_EQ(values_of(l), (std::vector<std::intptr_t>{-1, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(list_count(l), 7u);
}

TEST(SharedList, NullListFailsEveryOperation) {
  // Every call on a null list fails, giving 0, or null for list_node_at.
  EXPECT_EQ(list_insert(nullptr, 0, "x"), 0);
  EXPECT_EQ(list_append(nullptr, "x"), 0);
  EXPECT_EQ(list_prepend(nullptr, "x"), 0);
  EXPECT_EQ(list_node_at(nullptr, 0), nullptr);
  EXPECT_EQ(list_remove_at(nullptr, 0), 0);
  EXPECT_EQ(list_remove_first(nullptr), 0);
  EXPECT_EQ(list_remove_last(nullptr), 0);
  EXPECT_EQ(list_count(nullptr), 0u);
  EXPECT_EQ(list_clear(nullptr), 0);
  EXPECT_EQ(list_destroy(nullptr), 0);
  EXPECT_EQ(list_sort(nullptr, 0), 0);
}

TEST(SharedList, NodeAtWalksFromTheNearerEnd) {
  // Counts 0 to 7 put every index in both the front and the back half of some list; index count
  // and LIST_END both give null.
  for (std::intptr_t count = 0; count <= 7; ++count) {
    std::vector<std::intptr_t> values;
    for (std::intptr_t i = 0; i < count; ++i) values.push_back(i * 10);
    list_ptr list = int_list(values);
    for (unsigned index = 0; index < static_cast<unsigned>(count); ++index) {
      list_node* node = list_node_at(list.get(), index);
      ASSERT_NE(node, nullptr) << "count " << count << " index " << index;
      EXPECT_EQ(value_of(node->item), static_cast<std::intptr_t>(index) * 10)
          << "count " << count << " index " << index;
    }
    EXPECT_EQ(list_node_at(list.get(), static_cast<unsigned>(count)), nullptr);
    EXPECT_EQ(list_node_at(list.get(), LIST_END), nullptr);
  }
}

TEST(SharedList, NodeAtThreeOfFiveIsOneStepBackFromLast) {
  list_ptr list = int_list({0, 1, 2, 3, 4});
  // In five nodes index 3 lies in the back half and must be the node just before the last.
  EXPECT_EQ(list_node_at(list.get(), 3), list->last->prev);
  EXPECT_EQ(list_node_at(list.get(), 5), nullptr);
}

TEST(SharedList, RemoveAtPastTheEndRemovesTheLast) {
  list_ptr list = int_list({1, 2, 3});
  EXPECT_EQ(list_remove_at(list.get(), 99), 1);
  EXPECT_EQ(values_of(list.get()), (std::vector<std::intptr_t>{1, 2}));
  expect_consistent(list.get());
}

// remove holds a plain function pointer; the lambdas in the table below capture nothing, so they
// convert to one.
struct remove_case {
  const char* name;
  int (*remove)(shared_list*);
  std::vector<std::intptr_t> left;
};

TEST(SharedList, RemoveFirstLastAndNodes) {
  const std::vector<remove_case> cases = {
      {"first", list_remove_first, {2, 3, 4}},
      {"last", list_remove_last, {1, 2, 3}},
      {"middle node",
       [](shared_list* l) { return list_remove_node(l, list_node_at(l, 1)); },
       {1, 3, 4}},
      {"first node", [](shared_list* l) { return list_remove_node(l, l->first); }, {2, 3, 4}},
      {"last node", [](shared_list* l) { return list_remove_node(l, l->last); }, {1, 2, 3}},
      {"index 2", [](shared_list* l) { return list_remove_at(l, 2); }, {1, 2, 4}},
  };
  for (const auto& c : cases) {
    list_ptr list = int_list({1, 2, 3, 4});
    EXPECT_EQ(c.remove(list.get()), 1) << c.name;
    EXPECT_EQ(values_of(list.get()), c.left) << c.name;
    expect_consistent(list.get());
  }
}

TEST(SharedList, RemovingFromAnEmptyListFails) {
  list_ptr list = int_list({});
  // A node that belongs to no list; removing it, or a null node, from an empty list fails with 0.
  list_node stray{};
  EXPECT_EQ(list_remove_at(list.get(), 0), 0);
  EXPECT_EQ(list_remove_first(list.get()), 0);
  EXPECT_EQ(list_remove_last(list.get()), 0);
  EXPECT_EQ(list_remove_node(list.get(), &stray), 0);
  EXPECT_EQ(list_remove_node(list.get(), nullptr), 0);
  EXPECT_EQ(list_remove_node(nullptr, &stray), 0);
}

TEST(SharedList, RemovingTheOnlyNodeEmptiesTheEnds) {
  list_ptr list = int_list({7});
  EXPECT_EQ(list_remove_node(list.get(), list->first), 1);
  expect_consistent(list.get());
  EXPECT_EQ(list_count(list.get()), 0u);
}

TEST(SharedList, ClearReleasesEverythingAndTheListStaysUsable) {
  list_ptr list = make_list(text_traits);
  for (const char* text : {"a", "b", "c"}) list_append(list.get(), text);
  // After list_clear the same list takes new items, and its ends and count stay consistent.
  EXPECT_EQ(list_clear(list.get()), 1);
  expect_consistent(list.get());
  EXPECT_EQ(list_count(list.get()), 0u);
  list_append(list.get(), "d");
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"d"}));
}

// ---- step and item ----------------------------------------------------------

TEST(SharedList, StepKinds) {
  list_ptr list = int_list({1, 2, 3});
  shared_list* l = list.get();
  list_node* first = l->first;
  list_node* middle = first->next;
  list_node* last = l->last;
  // Typed null pointers pick the list or the node form of list_step; a bare nullptr would not
  // choose between them.
  const list_node* no_node = nullptr;
  shared_list* no_list = nullptr;

  struct step_case {
    const char* name;
    list_node* got;
    list_node* expected;
  };
  // On a list, PREV and NEXT read the first and last links; on a node, FIRST and LAST act as PREV
  // and NEXT, and AT gives null. Unknown kinds give null.
  const std::vector<step_case> cases = {
      {"list FIRST", list_step(l, LIST_FIRST, 0), first},
      {"list LAST", list_step(l, LIST_LAST, 0), last},
      {"list PREV reads the first link", list_step(l, LIST_PREV, 0), first},
      {"list NEXT reads the last link", list_step(l, LIST_NEXT, 0), last},
      {"list AT 1", list_step(l, LIST_AT, 1), middle},
      {"list AT 3", list_step(l, LIST_AT, 3), nullptr},
      {"list kind 7", list_step(l, 7, 0), nullptr},
      {"list kind -1", list_step(l, -1, 0), nullptr},
      {"null list", list_step(no_list, LIST_FIRST, 0), nullptr},
      {"node NEXT", list_step(middle, LIST_NEXT, 0), last},
      {"node PREV", list_step(middle, LIST_PREV, 0), first},
      {"node FIRST is its previous", list_step(middle, LIST_FIRST, 0), first},
      {"node LAST is its next", list_step(middle, LIST_LAST, 0), last},
      {"NEXT of last", list_step(last, LIST_NEXT, 0), nullptr},
      {"PREV of first", list_step(first, LIST_PREV, 0), nullptr},
      {"node kind 7", list_step(middle, 7, 0), nullptr},
      {"node AT", list_step(middle, LIST_AT, 0), nullptr},
      {"null node", list_step(no_node, LIST_NEXT, 0), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(SharedList, ItemNeedsNodeAndOutPointer) {
  list_ptr list = int_list({42});
  void* item = nullptr;
  EXPECT_EQ(list_item(list->first, &item), 1);
  EXPECT_EQ(value_of(item), 42);
  EXPECT_EQ(list_item(list->first, nullptr), 0);
  // The output is set first so the test can see that a failing call leaves it untouched.
  item = word(1);
  EXPECT_EQ(list_item(nullptr, &item), 0);
  EXPECT_EQ(value_of(item), 1);
}

// ---- set_item -----------------------------------------------------------------

TEST(SharedList, SetItemCopiesWithTraitsAndReplacesWithout) {
  list_ptr texts = make_list(text_traits);
  list_append(texts.get(), "old");
  char buffer[] = "new";
  // With text_traits, set_item stores a copy: changing buffer afterwards leaves the item "new",
  // and the stored pointer differs from buffer.
  EXPECT_EQ(list_set_item(texts.get(), texts->first, buffer), 1);
  buffer[0] = 'X';
  EXPECT_EQ(texts_of(texts.get()), (std::vector<std::string>{"new"}));
  EXPECT_NE(texts->first->item, static_cast<void*>(buffer));

  list_ptr words = int_list({1});
  EXPECT_EQ(list_set_item(words.get(), words->first, word(9)), 1);
  EXPECT_EQ(value_of(words->first->item), 9);
  // A word list needs no traits, so a null list with a valid node still succeeds; a null node
  // fails.
  EXPECT_EQ(list_set_item(nullptr, words->first, word(8)), 1);
  EXPECT_EQ(value_of(words->first->item), 8);
  EXPECT_EQ(list_set_item(words.get(), nullptr, word(7)), 0);
}

// ---- traits failures and the copy contract -------------------------------------

TEST(SharedList, TraitsKeepTheirOwnCopy) {
  list_ptr list = make_list(text_traits);
  char buffer[16];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(buffer, sizeof buffer, "record %d", i);
    // Each append copies the text, so reusing buffer and then overwriting it leaves the three
    // records intact.
    list_append(list.get(), buffer);
  }
  std::strcpy(buffer, "overwritten");
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"record 0", "record 1", "record 2"}));
}

// A copy that fails: it leaves a null element and returns 0. Every other op is handed to
// text_traits.
int failing_copy_traits(void** slot, int op, void* arg) {
  if (slot != nullptr && op == ELEM_COPY) {
    *slot = nullptr;
    return 0;
  }
  return text_traits(slot, op, arg);
}

TEST(SharedList, FailedCopyStillInsertsANullItem) {
  list_ptr list = make_list(failing_copy_traits);
  // The failed copy still gives a successful append, holding a null item.
  EXPECT_EQ(list_append(list.get(), "lost"), 1);
  EXPECT_EQ(list_count(list.get()), 1u);
  void* item = word(1);
  EXPECT_EQ(list_item(list_step(list.get(), LIST_AT, 0), &item), 1);
  EXPECT_EQ(item, nullptr);
}

// Counts ELEM_COPY calls made by counting_traits; it is set to zero before the part of a test that
// checks it.
int copy_calls = 0;
int counting_traits(void** slot, int op, void* arg) {
  if (op == ELEM_COPY) ++copy_calls;
  return text_traits(slot, op, arg);
}

// Has the calloc signature (count, size) and always returns null.
void* no_memory(std::size_t, std::size_t) { return nullptr; }

// Swaps the allocator behind every list header and node for the test's span.
class OutOfMemory : public ::testing::Test {
 protected:
  void fail_allocations() { detail::set_list_calloc(no_memory); }
  // TearDown runs even after a failed expectation, and passes null to the setter before the next
  // test runs.
  void TearDown() override { detail::set_list_calloc(nullptr); }
};

TEST_F(OutOfMemory, InsertFailsAndLeavesTheListUnchanged) {
  list_ptr list = make_list(counting_traits);
  list_append(list.get(), "kept");
  const std::string before = dump_of(list.get());
  copy_calls = 0;

  fail_allocations();
  EXPECT_EQ(list_append(list.get(), "a"), 0);
  EXPECT_EQ(list_prepend(list.get(), "b"), 0);
  EXPECT_EQ(list_insert(list.get(), 0, "c"), 0);
  // No copy call shows that node allocation comes before the item copy, so a failed insert makes
  // no copy that would need releasing.
  EXPECT_EQ(copy_calls, 0);
  EXPECT_EQ(list_count(list.get()), 1u);
  EXPECT_EQ(dump_of(list.get()), before);
  expect_consistent(list.get());
}

TEST_F(OutOfMemory, CreateGivesNull) {
  fail_allocations();
  EXPECT_EQ(list_create(text_traits), nullptr);
}

// ---- assign and differ -----------------------------------------------------------

int text_equal(const void* a, const void* b) {
  // Returns the strcmp result, so 0 means equal, the sense list_differ expects from its compare
  // function.
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

TEST(SharedListAssign, CopiesItemsThroughTheDestinationTraits) {
  list_ptr source = make_list(text_traits);
  list_ptr destination = make_list(text_traits);
  for (const char* text : {"x", "y", "z"}) list_append(source.get(), text);
  list_append(destination.get(), "old");

  // The destination's old item is dropped and each source item is copied through the destination's
  // traits.
  EXPECT_EQ(list_assign(destination.get(), source.get()), RC_SUCCESS);
  EXPECT_EQ(texts_of(destination.get()), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_NE(destination->first->item, source->first->item);  // its own copies
  EXPECT_EQ(list_differ(destination.get(), source.get(), text_equal), 0);

  list_clear(source.get());
  EXPECT_EQ(texts_of(destination.get()), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(SharedListAssign, NullDestinationNullSourceAndSelf) {
  list_ptr list = make_list(text_traits);
  list_append(list.get(), "a");
  EXPECT_EQ(list_assign(nullptr, list.get()), RC_INVALID_HANDLE);

  // Assigning a list to itself keeps its items, while a null source empties the destination and
  // still succeeds.
  EXPECT_EQ(list_assign(list.get(), list.get()), RC_SUCCESS);
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"a"}));

  EXPECT_EQ(list_assign(list.get(), nullptr), RC_SUCCESS);
  EXPECT_EQ(list_count(list.get()), 0u);
  expect_consistent(list.get());
}

TEST(SharedListDiffer, Cases) {
  list_ptr two = make_list(text_traits);
  list_ptr three = make_list(text_traits);
  list_ptr two_same = make_list(text_traits);
  list_ptr two_other = make_list(text_traits);
  for (const char* t : {"a", "b"}) list_append(two.get(), t);
  for (const char* t : {"a", "b", "c"}) list_append(three.get(), t);
  for (const char* t : {"a", "b"}) list_append(two_same.get(), t);
  for (const char* t : {"a", "B"}) list_append(two_other.get(), t);

  struct differ_case {
    const char* name;
    const shared_list* a;
    const shared_list* b;
    list_compare_fn compare;
    int expected;
  };
  // Without a compare function only the counts are compared, so "a","b" and "a","B" count as
  // equal.
  const std::vector<differ_case> cases = {
      {"both null", nullptr, nullptr, text_equal, 0},
      {"first null", nullptr, two.get(), text_equal, 1},
      {"second null", two.get(), nullptr, text_equal, 1},
      {"2 and 3 nodes", two.get(), three.get(), text_equal, 1},
      {"2 and 3 nodes, no compare", two.get(), three.get(), nullptr, 1},
      {"equal counts, no compare", two.get(), two_other.get(), nullptr, 0},
      {"equal items", two.get(), two_same.get(), text_equal, 0},
      {"one item differs", two.get(), two_other.get(), text_equal, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(list_differ(c.a, c.b, c.compare), c.expected) << c.name;
}

// ---- sort ---------------------------------------------------------------------

struct sort_case {
  // 0 sorts ascending and 1 descending; the cases 2 and -1 expect the order to stay as it was.
  int order;
  std::vector<std::intptr_t> expected;
};

// Lets gtest show the order when it prints a failing parameter.
void PrintTo(const sort_case& c, std::ostream* os) { *os << "order " << c.order; }

class SharedListSort : public ::testing::TestWithParam<sort_case> {};

TEST_P(SharedListSort, IntItemsWithoutTraits) {
  list_ptr list = int_list({3, -1, 2});
  EXPECT_EQ(list_sort(list.get(), GetParam().order), 1);
  EXPECT_EQ(values_of(list.get()), GetParam().expected);
  expect_consistent(list.get());
}

INSTANTIATE_TEST_SUITE_P(Orders, SharedListSort,
                         ::testing::Values(sort_case{0, {-1, 2, 3}}, sort_case{1, {3, 2, -1}},
                                           sort_case{2, {3, -1, 2}}, sort_case{-1, {3, -1, 2}}));

TEST(SharedListSortMore, IntCompareUsesSigned32BitValues) {
  // Items are compared as signed 32-bit values, so INT32_MIN comes first and INT32_MAX last.
  list_ptr list = int_list({INT32_MAX, 0, INT32_MIN, -7, 7});
  list_sort(list.get(), 0);
  EXPECT_EQ(values_of(list.get()), (std::vector<std::intptr_t>{INT32_MIN, -7, 0, 7, INT32_MAX}));
}

TEST(SharedListSortMore, TraitsOrderTheItemsAndNodesKeepTheirPlaces) {
  list_ptr list = make_list(text_traits);
  for (const char* t : {"pear", "apple", "fig", "apple"}) list_append(list.get(), t);
  // The sort moves items between nodes and leaves the nodes in place, so the first node now holds
  // "apple".
  list_node* held = list->first;
  EXPECT_EQ(list_sort(list.get(), 0), 1);
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"apple", "apple", "fig", "pear"}));
  EXPECT_EQ(list->first, held);  // the node stayed, its item changed
  EXPECT_STREQ(static_cast<const char*>(held->item), "apple");
  list_sort(list.get(), 1);
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"pear", "fig", "apple", "apple"}));
}

TEST(SharedListSortMore, ShortListsStayAsTheyAre) {
  list_ptr empty = int_list({});
  // Empty and single-node lists return 1 and keep their node and item unchanged.
  EXPECT_EQ(list_sort(empty.get(), 0), 1);
  list_ptr one = int_list({5});
  list_node* node = one->first;
  EXPECT_EQ(list_sort(one.get(), 0), 1);
  EXPECT_EQ(one->first, node);
  EXPECT_EQ(value_of(node->item), 5);
}

// ---- provided traits ------------------------------------------------------------

std::string print_of(list_traits_fn traits, void* element) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  void* slot = element;
  // ELEM_PRINT takes the output stream as its argument and prints the element in the slot.
  EXPECT_EQ(traits(&slot, ELEM_PRINT, stream), 1);
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

// Gives the 4-byte block traits a plain function name for the table of cases.
int block4(void** slot, int op, void* arg) { return block_traits_for<4>(slot, op, arg); }

struct traits_case {
  const char* name;
  list_traits_fn traits;
  const void* sample;  // a valid element
};

class ProvidedTraits : public ::testing::TestWithParam<traits_case> {};

TEST_P(ProvidedTraits, NullSlotNullElementAndNullStream) {
  const auto& c = GetParam();
  void* sample = const_cast<void*>(c.sample);
  // A null slot makes every op return 1 without touching anything.
  for (int op : {ELEM_COPY, ELEM_FREE, ELEM_PRINT, ELEM_COMPARE}) {
    EXPECT_EQ(c.traits(nullptr, op, sample), 1) << "null slot, op " << op;
  }
  void* slot = word(1);
  // Copying a null element leaves the slot null, freeing a null slot still succeeds, and printing
  // null writes "(null)".
  EXPECT_EQ(c.traits(&slot, ELEM_COPY, nullptr), 1);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(c.traits(&slot, ELEM_FREE, nullptr), 1);
  EXPECT_EQ(print_of(c.traits, nullptr), "(null)");
  EXPECT_EQ(c.traits(&slot, ELEM_COMPARE, sample), 0);

  ASSERT_EQ(c.traits(&slot, ELEM_COPY, sample), 1);
  ASSERT_NE(slot, nullptr);
  // The copy is a new allocation, not the sample's own pointer.
  EXPECT_NE(slot, c.sample);
  EXPECT_EQ(c.traits(&slot, ELEM_PRINT, nullptr), 1);
  EXPECT_EQ(c.traits(&slot, ELEM_COMPARE, nullptr), 0);
  EXPECT_EQ(c.traits(&slot, ELEM_COMPARE, sample), 0);
  // An unknown op, 9 here, returns 0.
  EXPECT_EQ(c.traits(&slot, 9, sample), 0);
  // Freeing sets the slot back to null.
  EXPECT_EQ(c.traits(&slot, ELEM_FREE, nullptr), 1);
  EXPECT_EQ(slot, nullptr);
}

const unsigned char block_sample[4] = {0x00, 0xA1, 0xFF, 0x10};

INSTANTIATE_TEST_SUITE_P(All, ProvidedTraits,
                         ::testing::Values(traits_case{"text", text_traits, "abc"},
                                           traits_case{"wide", wide_text_traits, u"abc"},
                                           traits_case{"block", block4, block_sample}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ProvidedTraitsPrint, Forms) {
  unsigned char block[4] = {0x00, 0xA1, 0xFF, 0x10};
  char16_t wide[] = u"gr\u00FC\u00DF \U0001F600";
  char16_t lone_surrogate[] = u"a\xD800z";
  char text[] = "item \"1\"";
  // Text is printed between quotes, with the quotes inside it left as they are.
  EXPECT_EQ(print_of(text_traits, text), "\"item \"1\"\"");
  EXPECT_EQ(print_of(wide_text_traits, wide), "\"gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\"");
  // A lone surrogate is printed as a fixed three-byte sequence instead of being dropped, so the
  // letters around it stay in place.
  EXPECT_EQ(print_of(wide_text_traits, lone_surrogate), "\"a\xEF\xBF\xBDz\"");
  // A block is printed as two uppercase hex digits per byte, in byte order.
  EXPECT_EQ(print_of(block4, block), "\"00A1FF10\"");
}

// Only the sign of a comparison result is checked, so any magnitude is reduced to -1, 0 or 1.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(ProvidedTraitsCompare, Ordering) {
  struct compare_case {
    const char* name;
    list_traits_fn traits;
    const void* a;
    const void* b;
    int expected_sign;
  };
  const unsigned char low[4] = {1, 2, 3, 4};
  const unsigned char high[4] = {1, 2, 3, 0xFF};
  const std::vector<compare_case> cases = {
      {"text less", text_traits, "abc", "abd", -1},
      {"text equal", text_traits, "abc", "abc", 0},
      {"text greater", text_traits, "b", "abc", 1},
      {"text case", text_traits, "B", "a", -1},
      {"wide less", wide_text_traits, u"abc", u"abd", -1},
      {"wide prefix", wide_text_traits, u"ab", u"abc", -1},
      // Code units, not code points: a surrogate pair orders below U+FFFF.
      {"wide code units", wide_text_traits, u"\uFFFF", u"\U0001F600", 1},
      {"block less", block4, low, high, -1},
      {"block equal", block4, low, low, 0},
      {"block greater", block4, high, low, 1},
  };
  for (const auto& c : cases) {
    void* slot = nullptr;
    // Compares the copy held in the slot with the arg; the sign says how the slot's element orders
    // against the arg.
    ASSERT_EQ(c.traits(&slot, ELEM_COPY, const_cast<void*>(c.a)), 1);
    EXPECT_EQ(sign(c.traits(&slot, ELEM_COMPARE, const_cast<void*>(c.b))), c.expected_sign)
        << c.name;
    c.traits(&slot, ELEM_FREE, nullptr);
  }
}

TEST(ProvidedTraitsCompare, IntCompare) {
  void* slot = word(-5);
  // int_compare only compares: copy and print return 0 and leave the slot's word as it was.
  EXPECT_EQ(int_compare(&slot, ELEM_COMPARE, word(3)), -1);
  EXPECT_EQ(int_compare(&slot, ELEM_COMPARE, word(-5)), 0);
  EXPECT_EQ(int_compare(&slot, ELEM_COMPARE, word(-6)), 1);
  EXPECT_EQ(int_compare(&slot, ELEM_COPY, word(3)), 0);
  EXPECT_EQ(int_compare(&slot, ELEM_PRINT, word(3)), 0);
  EXPECT_EQ(value_of(slot), -5);
}

TEST(ProvidedTraits, WideListKeepsCopiesAndDumpsUtf8) {
  list_ptr list = make_list(wide_text_traits);
  char16_t buffer[] = u"K\u00D6LN";
  list_append(list.get(), buffer);
  // Changing buffer after the append must not change what the dump prints.
  buffer[0] = u'X';
  EXPECT_EQ(dump_of(list.get()), "LIST (1)\n  |\n  +- 0: \"K\xC3\x96LN\"\n\n");
}

TEST(ProvidedTraits, BlockListKeepsCopies) {
  list_ptr list = make_list(block_traits_for<3>);
  unsigned char record[3] = {1, 2, 3};
  list_append(list.get(), record);
  // Changing record after the first append gives the second append different bytes; the descending
  // sort then puts that item first.
  record[0] = 0xEE;
  list_append(list.get(), record);
  EXPECT_EQ(dump_of(list.get()), "LIST (2)\n  |\n  +- 0: \"010203\"\n  +- 1: \"EE0203\"\n\n");
  list_sort(list.get(), 1);
  EXPECT_EQ(dump_of(list.get()), "LIST (2)\n  |\n  +- 0: \"EE0203\"\n  +- 1: \"010203\"\n\n");
}

// ---- threads and the re-entrant lock ----------------------------------------------

TEST(SharedListThreads, ConcurrentAppendsLoseNothing) {
  constexpr int threads = 8;
  // 8 threads times 10000 appends, 80000 items in all.
  constexpr int per_thread = 10000;
  list_ptr list = make_list(text_traits);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([l = list.get(), t] {
      char buffer[32];
      for (int i = 0; i < per_thread; ++i) {
        // Each worker reuses one stack buffer; this works because text_traits copies the text
        // during each append.
        std::snprintf(buffer, sizeof buffer, "%d:%d", t, i);
        list_append(l, buffer);
      }
    });
  }
  for (auto& worker : workers) worker.join();

  ASSERT_EQ(list_count(list.get()), static_cast<unsigned>(threads * per_thread));
  expect_consistent(list.get());
  // Every value is there exactly once, and each thread's appends kept their
  // relative order.
  std::unordered_map<std::string, int> seen;
  std::vector<int> next_of_thread(threads, 0);
  for (const auto& text : texts_of(list.get())) {
    ++seen[text];
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d:%d", &t, &i), 2) << text;
    ASSERT_TRUE(t >= 0 && t < threads) << text;
    // Each thread's index must be exactly one more than its last one seen, so appends from one
    // thread keep their order.
    EXPECT_EQ(i, next_of_thread[static_cast<std::size_t>(t)]) << text;
    next_of_thread[static_cast<std::size_t>(t)] = i + 1;
  }
  // 80000 distinct keys for 80000 items means no text appears twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * per_thread));
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(next_of_thread[static_cast<std::size_t>(t)], per_thread);
}

// Runs the body on its own thread; a body that deadlocks cannot be recovered
// from, so the program stops with a clear message instead of hanging.
template <class Body>
void run_with_deadline(Body body) {
  std::promise<void> finished;
  auto done = finished.get_future();
  // The body and the promise are captured by reference; the main thread waits on the future with a
  // timeout, which a plain join cannot do.
  std::thread worker([&] {
    body();
    finished.set_value();
  });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fputs("deadlock: a traits callback could not re-enter its own list\n", stderr);
    // A deadlocked thread can be neither joined nor stopped, so the only way out is to abort the
    // program.
    std::abort();
  }
  worker.join();
}

shared_list* reentered_list = nullptr;
int reentries = 0;

// Traits that read and change the list they belong to while the list holds
// its lock around the callback.
int reentrant_traits(void** slot, int op, void* arg) {
  // Re-enters only while a test has set reentered_list and only for ops given a slot.
  if (reentered_list != nullptr && slot != nullptr) {
    ++reentries;
    list_node_at(reentered_list, 0);
    if (op == ELEM_PRINT) list_count(reentered_list);
    if (op == ELEM_COMPARE) list_node_at(reentered_list, list_count(reentered_list) - 1);
  }
  return text_traits(slot, op, arg);
}

TEST(SharedListThreads, TraitsMayCallBackIntoTheirList) {
  list_ptr list = make_list(reentrant_traits);
  reentered_list = list.get();
  reentries = 0;
  run_with_deadline([&] {
    shared_list* l = list.get();
    list_append(l, "b");
    list_append(l, "a");
    list_prepend(l, "c");
    list_set_item(l, list_node_at(l, 1), "d");
    list_sort(l, 0);
    dump_of(l);
    list_remove_at(l, 0);
    list_clear(l);
  });
  // Reset so later tests that create lists with these traits make no re-entrant calls.
  reentered_list = nullptr;
  // The sequence above makes well over ten callbacks, so more than ten re-entries shows the
  // callbacks really ran inside list calls.
  EXPECT_GT(reentries, 10);
}

shared_list* cleared_list = nullptr;
int consistency_checks = 0;

// Checks, from inside each release, that the list it is being cleared from
// is whole: a callback may look at its list while the list is being emptied.
int consistency_checking_traits(void** slot, int op, void* arg) {
  if (cleared_list != nullptr && slot != nullptr && op == ELEM_FREE) {
    ++consistency_checks;
    expect_consistent(cleared_list);
  }
  return text_traits(slot, op, arg);
}

TEST(SharedListThreads, ClearKeepsTheListWholeForCallbacks) {
  list_ptr list = make_list(consistency_checking_traits);
  for (const char* t : {"a", "b", "c", "d"}) list_append(list.get(), t);
  cleared_list = list.get();
  list_clear(list.get());
  list_append(list.get(), "e");
  list_remove_first(list.get());
  cleared_list = nullptr;
  // Five releases: four from the clear and one from removing "e".
  EXPECT_EQ(consistency_checks, 5);
}

std::atomic<int> locked_from_outside{0};
shared_list* watched_list = nullptr;

// Asks another thread to take the lock while the callback runs: it must not
// get it, because the list holds its lock around every callback.
int lock_probing_traits(void** slot, int op, void* arg) {
  if (watched_list != nullptr && slot != nullptr && op == ELEM_COPY) {
    // The check needs a second thread, because a re-entrant lock lets the thread that already
    // holds it lock it again.
    std::thread probe([] {
      if (watched_list->lock.try_lock()) {
        ++locked_from_outside;
        watched_list->lock.unlock();
      }
    });
    // Joining before return makes the probe run while the callback, and any lock held around it,
    // is still active.
    probe.join();
  }
  return text_traits(slot, op, arg);
}

TEST(SharedListThreads, CallbacksRunUnderTheLock) {
  list_ptr list = make_list(lock_probing_traits);
  watched_list = list.get();
  list_append(list.get(), "x");
  list_append(list.get(), "y");
  list_set_item(list.get(), list->first, "z");
  watched_list = nullptr;
  // Two appends and one set_item each ran one probe, and none of the three got the lock.
  EXPECT_EQ(locked_from_outside.load(), 0);
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"z", "y"}));
}

}  // namespace
}  // namespace volm
