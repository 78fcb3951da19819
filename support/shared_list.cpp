// The shared list: nodes and header come from calloc and go back with free,
// because the list is handed across a C-like interface and a failed
// allocation must be reported as 0, never thrown. Everything that changes
// links or items holds the list's re-entrant lock, so traits callbacks may
// call back into the same list.
#include "support/shared_list.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/result_codes.h"

namespace volm {

namespace {

using list_guard = std::lock_guard<std::recursive_mutex>;

// The default allocator; set_list_calloc can replace it.
void* plain_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

// Atomic so the allocator can be swapped while other threads allocate. Only list headers and nodes
// come from it; element copies use malloc.
std::atomic<detail::list_calloc_fn> list_calloc{plain_calloc};

// Always a single zeroed object, so a new node starts with null links and a null item.
void* allocate_zeroed(std::size_t size) { return list_calloc.load()(1, size); }

list_node* allocate_node() { return static_cast<list_node*>(allocate_zeroed(sizeof(list_node))); }

// Traits get the address of the node's item slot, so ELEM_COPY and ELEM_FREE replace the stored
// word in place.
int call_traits(const shared_list* list, list_node* node, int op, void* arg) {
  return list->traits(&node->item, op, arg);
}

// Links the node in front of `at`, or behind the last node when `at` is null.
void link_before(shared_list* list, list_node* node, list_node* at) {
  // Appending: the node becomes the last one, and also the first when the list was empty.
  if (at == nullptr) {
    node->prev = list->last;
    if (list->last != nullptr) {
      list->last->next = node;
    } else {
      list->first = node;
    }
    list->last = node;
    return;
  }
  // Inserting: the node takes at's place in the chain and becomes the head when at had no
  // predecessor.
  node->prev = at->prev;
  node->next = at;
  if (at->prev != nullptr) {
    at->prev->next = node;
  } else {
    list->first = node;
  }
  at->prev = node;
}

// Repairs the head or tail when the node sits at either end. The node's own links are left as they
// were.
void unlink(shared_list* list, list_node* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    list->first = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    list->last = node->prev;
  }
}

// Caller holds the lock.
void remove_locked(shared_list* list, list_node* node) {
  // The element is released while the node is still linked. The count drops after the node is
  // freed.
  if (list->traits != nullptr) call_traits(list, node, ELEM_FREE, nullptr);
  unlink(list, node);
  std::free(node);
  --list->count;
}

// Returns null when the steps run past the end of the chain.
list_node* walk_forward(list_node* node, unsigned steps) {
  for (; steps > 0 && node != nullptr; --steps) node = node->next;
  return node;
}

list_node* walk_back(list_node* node, unsigned steps) {
  for (; steps > 0 && node != nullptr; --steps) node = node->prev;
  return node;
}

// Order 0 sorts ascending (swap when the first is greater) and order 1 descending. Any other order
// never swaps, so the sort ends after one pass.
bool should_exchange(int order, int comparison) {
  return (order == 0 && comparison > 0) || (order == 1 && comparison < 0);
}

// One bubble pass over adjacent pairs; true when anything was exchanged.
bool sort_pass(shared_list* list, list_traits_fn compare, int order) {
  bool exchanged = false;
  // Items are swapped, not nodes, so a node handle keeps its position but may carry another item
  // afterwards.
  for (list_node* a = list->first; a != nullptr && a->next != nullptr; a = a->next) {
    list_node* b = a->next;
    if (should_exchange(order, compare(&a->item, ELEM_COMPARE, b->item))) {
      std::swap(a->item, b->item);
      exchanged = true;
    }
  }
  return exchanged;
}

void dump_node(const shared_list* list, list_node* node, unsigned long position,
               std::FILE* stream) {
  if (list->traits != nullptr) {
    std::fprintf(stream, "  +- %lu: ", position);
    call_traits(list, node, ELEM_PRINT, stream);
    std::fputs("\n", stream);
    return;
  }
  // Without traits the item is an opaque word. It is printed as an unsigned number next to the low
  // 32 bits of the node's address.
  const auto word = reinterpret_cast<std::uintptr_t>(node->item);
  const auto address = reinterpret_cast<std::uintptr_t>(node);
  std::fprintf(stream, "  +- %lu: %lu (%08X)\n", position, static_cast<unsigned long>(word),
               static_cast<unsigned>(address & 0xFFFFFFFFu));
}

// ---- element kinds behind the provided traits -------------------------------

// What distinguishes one element type from another; `param` is the block
// length for byte blocks and unused otherwise.
struct element_kind {
  // Bytes to copy for one element, terminator included.
  std::size_t (*size_of)(const void* element, std::size_t param);
  void (*print)(std::FILE* stream, const void* element, std::size_t param);
  int (*compare)(const void* a, const void* b, std::size_t param);
};

// A null source stores null and still succeeds. A zero size allocates one byte, so a successful
// copy of a non-null source is never null.
int copy_element(const element_kind& kind, std::size_t param, void** slot, const void* source) {
  *slot = nullptr;
  if (source == nullptr) return 1;
  const std::size_t size = kind.size_of(source, param);
  void* copy = std::malloc(size == 0 ? 1 : size);
  if (copy == nullptr) return 0;
  if (size != 0) std::memcpy(copy, source, size);
  *slot = copy;
  return 1;
}

// A null slot succeeds for every op, and unknown ops return 0. ELEM_COMPARE with a null on either
// side reports the two as equal.
int apply_traits(const element_kind& kind, std::size_t param, void** slot, int op, void* arg) {
  if (slot == nullptr) return 1;
  switch (op) {
    case ELEM_COPY:
      return copy_element(kind, param, slot, arg);
    case ELEM_FREE:
      std::free(*slot);
      *slot = nullptr;
      return 1;
    case ELEM_PRINT: {
      auto* stream = static_cast<std::FILE*>(arg);
      if (stream == nullptr) return 1;
      if (*slot == nullptr) {
        std::fputs("(null)", stream);
      } else {
        kind.print(stream, *slot, param);
      }
      return 1;
    }
    case ELEM_COMPARE:
      if (*slot == nullptr || arg == nullptr) return 0;
      return kind.compare(*slot, arg, param);
    default:
      return 0;
  }
}

// "abc" gives 4 bytes, and "" gives 1.
std::size_t text_size(const void* element, std::size_t) {
  return std::strlen(static_cast<const char*>(element)) + 1;
}

void text_print(std::FILE* stream, const void* element, std::size_t) {
  std::fprintf(stream, "\"%s\"", static_cast<const char*>(element));
}

int text_compare(const void* a, const void* b, std::size_t) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// Counts UTF-16 code units up to the zero terminator.
std::size_t wide_length(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// u"ab" gives (2 + 1) * 2 = 6 bytes.
std::size_t wide_size(const void* element, std::size_t) {
  return (wide_length(static_cast<const char16_t*>(element)) + 1) * sizeof(char16_t);
}

// One to four bytes by range; for example, 0xFFFD becomes EF BF BD.
void put_utf8(std::FILE* stream, char32_t code) {
  auto put = [stream](char32_t bits) { std::fputc(static_cast<int>(bits), stream); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Log files and terminals read UTF-8; a surrogate without its partner is
// shown as the replacement character rather than as broken bytes.
void wide_print(std::FILE* stream, const void* element, std::size_t) {
  const auto* text = static_cast<const char16_t*>(element);
  std::fputc('"', stream);
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const char16_t unit = text[i];
    // A terminator after a high surrogate is not a low surrogate, so the look-ahead stops at the
    // end. D83D DE00 gives high 0x3D and low 0x200, so 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (is_high_surrogate(unit) && is_low_surrogate(text[i + 1])) {
      const char32_t high = unit - 0xD800u;
      const char32_t low = text[i + 1] - 0xDC00u;
      put_utf8(stream, 0x10000u + (high << 10) + low);
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      put_utf8(stream, 0xFFFD);
    } else {
      put_utf8(stream, unit);
    }
  }
  std::fputc('"', stream);
}

// Compares code unit by code unit. A string that is a prefix of the other sorts first, because its
// terminating 0 is smaller.
int wide_compare(const void* a, const void* b, std::size_t) {
  const auto* x = static_cast<const char16_t*>(a);
  const auto* y = static_cast<const char16_t*>(b);
  for (; *x != 0 && *x == *y; ++x, ++y) {
  }
  if (*x == *y) return 0;
  return *x < *y ? -1 : 1;
}

// Blocks carry no terminator, so their length comes from the traits' param.
std::size_t block_size(const void*, std::size_t length) { return length; }

void block_print(std::FILE* stream, const void* element, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(element);
  std::fputc('"', stream);
  for (std::size_t i = 0; i < length; ++i) std::fprintf(stream, "%02X", bytes[i]);
  std::fputc('"', stream);
}

int block_compare(const void* a, const void* b, std::size_t length) {
  return std::memcmp(a, b, length);
}

constexpr element_kind text_kind{text_size, text_print, text_compare};
constexpr element_kind wide_kind{wide_size, wide_print, wide_compare};
constexpr element_kind block_kind{block_size, block_print, block_compare};

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct list_destroyer {
  void operator()(shared_list* list) const { list_destroy(list); }
};

}  // namespace

namespace detail {
// A null allocator restores the default calloc.
void set_list_calloc(list_calloc_fn allocate) {
  list_calloc.store(allocate != nullptr ? allocate : plain_calloc);
}
}  // namespace detail

// construct_at starts the header's lifetime in the calloc memory, so its lock is built before use;
// list_destroy ends it with destroy_at. With null traits, items are stored as bare words and never
// copied or freed.
shared_list* list_create(list_traits_fn traits) {
  void* memory = allocate_zeroed(sizeof(shared_list));
  if (memory == nullptr) return nullptr;
  shared_list* list = std::construct_at(static_cast<shared_list*>(memory));
  list->traits = traits;
  return list;
}

int list_destroy(shared_list* list) {
  if (list == nullptr) return 0;
  // Each element is released through the traits before the header and its lock are destroyed.
  list_clear(list);
  std::destroy_at(list);
  std::free(list);
  return 1;
}

int list_clear(shared_list* list) {
  if (list == nullptr) return 0;
  list_guard guard(list->lock);
  // The head moves on before each element is released, so a callback that
  // looks at the list meanwhile sees only live nodes.
  while (list->first != nullptr) {
    list_node* node = list->first;
    list->first = node->next;
    if (list->first != nullptr) {
      list->first->prev = nullptr;
    } else {
      list->last = nullptr;
    }
    --list->count;
    if (list->traits != nullptr) call_traits(list, node, ELEM_FREE, nullptr);
    std::free(node);
  }
  list->count = 0;
  list->last = nullptr;
  return 1;
}

int list_insert(shared_list* list, unsigned index, const void* item) {
  if (list == nullptr) return 0;
  // Allocated before the lock is taken; on failure the list is unchanged and 0 is returned.
  list_node* node = allocate_node();
  if (node == nullptr) return 0;
  // With traits this is only the source; the copy below replaces it.
  void* word = const_cast<void*>(item);
  node->item = word;
  list_guard guard(list->lock);
  if (list->traits != nullptr) call_traits(list, node, ELEM_COPY, word);
  // list_node_at returns null for any index at or past the count, so LIST_END or any too-large
  // index appends, and index 0 prepends. The lock is re-entered there.
  link_before(list, node, list_node_at(list, index));
  ++list->count;
  return 1;
}

int list_append(shared_list* list, const void* item) { return list_insert(list, LIST_END, item); }

int list_prepend(shared_list* list, const void* item) { return list_insert(list, 0, item); }

list_node* list_node_at(shared_list* list, unsigned index) {
  if (list == nullptr) return nullptr;
  list_guard guard(list->lock);
  if (index >= list->count) return nullptr;
  // Walks from the nearer end. With a count of 8, index 6 goes back 1 step from the last node,
  // while index 4 goes forward 4 steps from the first.
  if (index > list->count / 2) return walk_back(list->last, list->count - 1 - index);
  return walk_forward(list->first, index);
}

int list_remove_at(shared_list* list, unsigned index) {
  if (list == nullptr) return 0;
  list_guard guard(list->lock);
  if (list->count == 0) return 0;
  // Out-of-range indexes are clamped to the last element, so LIST_END removes the last. With a
  // count of 3, index 9 becomes 2.
  if (index >= list->count) index = list->count - 1;
  list_node* node = list_node_at(list, index);
  if (node == nullptr) return 0;
  remove_locked(list, node);
  return 1;
}

int list_remove_first(shared_list* list) { return list_remove_at(list, 0); }

int list_remove_last(shared_list* list) { return list_remove_at(list, LIST_END); }

// The node must belong to this list; only the count is checked, and only for being nonzero.
int list_remove_node(shared_list* list, list_node* node) {
  if (list == nullptr || node == nullptr) return 0;
  list_guard guard(list->lock);
  if (list->count == 0) return 0;
  remove_locked(list, node);
  return 1;
}

// Read without the lock.
unsigned list_count(const shared_list* list) { return list != nullptr ? list->count : 0; }

// From the list, FIRST and PREV both give the first node, and LAST and NEXT the last one. AT gives
// the node at the index, or null past the end.
list_node* list_step(shared_list* list, int kind, unsigned index) {
  if (list == nullptr) return nullptr;
  switch (kind) {
    case LIST_FIRST:
    case LIST_PREV:
      return list->first;
    case LIST_LAST:
    case LIST_NEXT:
      return list->last;
    case LIST_AT:
      return list_node_at(list, index);
    default:
      return nullptr;
  }
}

// From a node, FIRST and PREV step to the previous node and LAST and NEXT to the next one; the
// index is ignored.
list_node* list_step(const list_node* node, int kind, unsigned) {
  if (node == nullptr) return nullptr;
  switch (kind) {
    case LIST_FIRST:
    case LIST_PREV:
      return node->prev;
    case LIST_LAST:
    case LIST_NEXT:
      return node->next;
    default:
      return nullptr;
  }
}

int list_item(const list_node* node, void** item) {
  if (node == nullptr || item == nullptr) return 0;
  *item = node->item;
  return 1;
}

int list_set_item(shared_list* list, list_node* node, const void* item) {
  if (node == nullptr) return 0;
  void* word = const_cast<void*>(item);
  // Without traits, or without a list, the word is stored as given and no lock is taken. With
  // traits, the old element is freed and a copy of the new one is made in the same node.
  if (list == nullptr || list->traits == nullptr) {
    node->item = word;
    return 1;
  }
  list_guard guard(list->lock);
  call_traits(list, node, ELEM_FREE, nullptr);
  call_traits(list, node, ELEM_COPY, word);
  return 1;
}

int list_assign(shared_list* destination, shared_list* source) {
  if (destination == nullptr) return RC_INVALID_HANDLE;
  // Clearing the destination first would empty the source as well.
  if (destination == source) return RC_SUCCESS;
  if (source == nullptr) {
    list_clear(destination);
    return RC_SUCCESS;
  }
  // The source is locked before the destination. Each item goes through list_append, so the
  // destination's own traits copy it. Unlike most list functions, this one returns RC codes.
  list_guard source_guard(source->lock);
  list_guard destination_guard(destination->lock);
  list_clear(destination);
  for (list_node* node = source->first; node != nullptr; node = node->next) {
    list_append(destination, node->item);
  }
  return RC_SUCCESS;
}

// Returns 1 when the lists differ and 0 when they match. With no compare function, equal counts
// count as equal. Neither list is locked.
int list_differ(const shared_list* a, const shared_list* b, list_compare_fn compare) {
  if (a == nullptr && b == nullptr) return 0;
  if (a == nullptr || b == nullptr) return 1;
  if (a->count != b->count) return 1;
  if (compare == nullptr) return 0;
  const list_node* x = a->first;
  const list_node* y = b->first;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    if (compare(x->item, y->item) != 0) return 1;
  }
  return 0;
}

int list_dump(shared_list* list, std::FILE* stream) {
  if (stream == nullptr) return 0;
  if (list == nullptr) {
    std::fputs("LIST (NULL)\n\n", stream);
    return 1;
  }
  list_guard guard(list->lock);
  std::fprintf(stream, "LIST (%lu)\n", static_cast<unsigned long>(list->count));
  if (list->count != 0) {
    std::fputs("  |\n", stream);
    unsigned long position = 0;
    for (list_node* node = list->first; node != nullptr; node = node->next) {
      dump_node(list, node, position++, stream);
    }
  }
  std::fputs("\n", stream);
  return 1;
}

int list_sort(shared_list* list, int order) {
  if (list == nullptr) return 0;
  // The lock costs nothing on the window thread and keeps a sort from tearing
  // links that a late appender is writing.
  list_guard guard(list->lock);
  if (list->count < 2) return 1;
  // Without traits, items compare as 32-bit integers through int_compare.
  const list_traits_fn compare = list->traits != nullptr ? list->traits : int_compare;
  // Bubble passes repeat until one exchanges nothing, so n items take at most n passes.
  while (sort_pass(list, compare, order)) {
  }
  return 1;
}

int list_self_check() {
  std::unique_ptr<std::FILE, file_closer> log(std::fopen("list.log", "w"));
  if (!log) return 0;
  std::unique_ptr<shared_list, list_destroyer> owner(list_create(text_traits));
  shared_list* list = owner.get();
  if (list == nullptr) return 0;
  // After the three prepends the list reads "item 3", "item 2", "item 1".
  list_prepend(list, "item 1");
  list_prepend(list, "item 2");
  list_prepend(list, "item 3");
  list_insert(list, LIST_END, "");
  // Index 4 equals the count here, so this null is appended; the next insert at 4 lands in front
  // of it.
  list_insert(list, 4, nullptr);
  list_insert(list, 4, nullptr);
  list_append(list, "item 7");
  list_append(list, "item 8");
  // Eight entries are dumped, and the two nulls print as (null).
  list_dump(list, log.get());

  // At this point the node at index 2 holds "item 1"; its item is freed and replaced by a copy of
  // the new text.
  list_set_item(list, list_node_at(list, 2), "change of item 2");
  // Removes one of the two null entries, leaving seven.
  list_remove_at(list, 5);
  list_dump(list, log.get());

  // Ends when the list is empty, because list_remove_at returns 0 for a count of 0.
  while (list_remove_at(list, LIST_END) != 0) {
  }
  list_dump(list, log.get());
  return 1;
}

// Copies NUL-terminated byte strings.
int text_traits(void** slot, int op, void* arg) {
  return apply_traits(text_kind, 0, slot, op, arg);
}

// Copies zero-terminated UTF-16 strings.
int wide_text_traits(void** slot, int op, void* arg) {
  return apply_traits(wide_kind, 0, slot, op, arg);
}

// Copies byte blocks of the given length.
int block_traits(std::size_t length, void** slot, int op, void* arg) {
  return apply_traits(block_kind, length, slot, op, arg);
}

// Compares only the low 32 bits of each word. Every op other than ELEM_COMPARE returns 0.
int int_compare(void** slot, int op, void* arg) {
  if (slot == nullptr) return 1;
  if (op != ELEM_COMPARE) return 0;
  const auto self = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(*slot));
  const auto other = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(arg));
  if (self > other) return 1;
  if (self < other) return -1;
  return 0;
}

}  // namespace volm
