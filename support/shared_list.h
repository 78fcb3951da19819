// The program's one general-purpose container: a doubly linked list of
// one-word items guarded by its own re-entrant lock. What an item is, how it
// is copied, released, printed and ordered is told by a traits callback given
// when the list is made. A list with traits owns deep copies of its items; a
// list without traits stores the item words as they are and owns only its
// nodes. Search workers append to one list from several threads at once.
//
// Results are 1 for success and 0 for failure unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace volm {

// Operations of a traits callback.
inline constexpr int ELEM_COPY = 0;     // arg: source element (may be null)
inline constexpr int ELEM_FREE = 1;     // arg: ignored
inline constexpr int ELEM_PRINT = 2;    // arg: std::FILE* (may be null)
inline constexpr int ELEM_COMPARE = 3;  // arg: the other item word

// Kinds of list_step.
inline constexpr int LIST_FIRST = 0;
inline constexpr int LIST_LAST = 1;
inline constexpr int LIST_NEXT = 2;
inline constexpr int LIST_PREV = 3;
inline constexpr int LIST_AT = 4;

// The index with all bits set: inserting there appends, removing there takes
// the last node.
inline constexpr unsigned LIST_END = 0xFFFFFFFFu;

// The item word comes first, so a node's address is also its item slot.
struct list_node {
  void* item;
  list_node* prev;
  list_node* next;
};

// slot: the node's item word; op: ELEM_*; arg: see the ELEM_* constants.
// Every callback returns 1 and does nothing when the slot itself is null.
using list_traits_fn = int (*)(void** slot, int op, void* arg);

// Compares two item words for list_differ: 0 when they are equal.
using list_compare_fn = int (*)(const void* a, const void* b);

// Made by list_create, released by list_destroy; the lock guards count,
// links and items.
struct shared_list {
  std::uint32_t count;
  list_node* first;
  list_node* last;
  list_traits_fn traits;
  std::recursive_mutex lock;
};

shared_list* list_create(list_traits_fn traits);
int list_destroy(shared_list* list);
int list_clear(shared_list* list);

// The item is the caller's element; with traits the list keeps its own copy,
// so the caller may reuse its buffer at once. A failed copy still inserts the
// node, holding a null item. 0 only for a null list or when no node can be
// allocated, and then the list is unchanged.
int list_insert(shared_list* list, unsigned index, const void* item);
int list_append(shared_list* list, const void* item);
int list_prepend(shared_list* list, const void* item);

// The node at the 0-based index, walking from the nearer end; null when
// index >= count.
list_node* list_node_at(shared_list* list, unsigned index);

// An index past the end removes the last node; 0 when the list is empty.
int list_remove_at(shared_list* list, unsigned index);
int list_remove_first(shared_list* list);
int list_remove_last(shared_list* list);
// The node must belong to the list; that is not checked.
int list_remove_node(shared_list* list, list_node* node);

// count, first/last and the items are read without the lock: walk or read a
// list only while no other thread changes it.
unsigned list_count(const shared_list* list);
// List form: LIST_FIRST and LIST_PREV give the first node, LIST_LAST and
// LIST_NEXT the last, LIST_AT the node at the index. Node form: LIST_FIRST
// and LIST_PREV give the previous node, LIST_LAST and LIST_NEXT the next one;
// LIST_AT has no meaning for a node and gives null. Any other kind or a null
// start gives null.
list_node* list_step(shared_list* list, int kind, unsigned index);
list_node* list_step(const list_node* node, int kind, unsigned index);
int list_item(const list_node* node, void** item);

// With traits the old item is released and a copy of the new one stored;
// otherwise (or without a list) the item word is simply replaced.
int list_set_item(shared_list* list, list_node* node, const void* item);

// Replaces the destination's items with copies of the source's (locks source,
// then destination). 0 on success, 6 for a null destination. A null source
// leaves the destination empty; assigning a list to itself changes nothing.
int list_assign(shared_list* destination, shared_list* source);

// 0 when both lists hold the same number of items and compare finds every
// pair equal (or compare is null); 1 otherwise. Two null lists are equal.
int list_differ(const shared_list* a, const shared_list* b, list_compare_fn compare);

// Writes the list in readable form; 0 only for a null stream.
int list_dump(shared_list* list, std::FILE* stream);

// Bubble sort that moves item words, not nodes: a node pointer held across a
// sort then carries another item. order 0 ascending, 1 descending, anything
// else leaves the order as it is. 0 for a null list.
int list_sort(shared_list* list, int order);

// Writes the three dumps of a fixed insert/change/remove sequence to
// "list.log" in the working directory. 1 when the file was written.
int list_self_check();

// Provided traits.
// Narrow NUL-terminated text: printed as "\"%s\"", ordered by strcmp.
int text_traits(void** slot, int op, void* arg);
// UTF-16 NUL-terminated text (char16_t): printed quoted as UTF-8, ordered by
// code units.
int wide_text_traits(void** slot, int op, void* arg);
// A byte block of a fixed length: printed quoted as upper-case hexadecimal,
// ordered by memcmp. Lists take it through block_traits_for<length>.
int block_traits(std::size_t length, void** slot, int op, void* arg);
template <std::size_t Length>
int block_traits_for(void** slot, int op, void* arg) {
  return block_traits(Length, slot, op, arg);
}
// The item words as signed 32-bit integers; used by list_sort for lists
// without traits. 0 for any operation but ELEM_COMPARE.
int int_compare(void** slot, int op, void* arg);

namespace detail {
// Every list header and node is allocated zeroed through this function
// (std::calloc unless replaced); the tests swap it to prove the out-of-memory
// paths. Passing null restores std::calloc. Not for use while other threads
// use lists.
using list_calloc_fn = void* (*)(std::size_t count, std::size_t size);
void set_list_calloc(list_calloc_fn allocate);
}  // namespace detail

}  // namespace volm
