#pragma once
// CKEY_LIST: a short doubly linked list of (int key, owned data) nodes. Keys need not be unique; lookups take
// the first node from the head. Code may walk head -> next and read key and data; it changes the list only
// through the list_ functions.
//
// The data of a node is one block from list_data_alloc (or list_data_new / list_data_dup_*): the list frees
// it with list_data_free when the node goes away.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

struct CKEY_NODE {
    CKEY_NODE* prev;
    CKEY_NODE* next;
    int key;
    void* data;
};

struct CKEY_LIST {
    CKEY_NODE* head;
    CKEY_NODE* tail;
    int count;
};

// Node data allocator (zero-filled; null when memory is short).
void* list_data_alloc(size_t bytes);
void list_data_free(void* data);
// A zero-filled record of a type without destructor.
template <typename T>
T* list_data_new()
{
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>,
                  "list data is freed without running destructors");
    return static_cast<T*>(list_data_alloc(sizeof(T)));
}
// Heap copies of a text with its terminator.
char* list_data_dup_a(const char* text, size_t len);
char16_t* list_data_dup_w(const char16_t* text);

void list_construct(CKEY_LIST* list);
// Empty list on fresh memory; frees nothing.
void list_init(CKEY_LIST* list);
// A new empty list on the heap (null in *out when memory is short); list_delete clears and frees it and sets
// the pointer to null.
void list_new(CKEY_LIST** out);
void list_delete(CKEY_LIST** list);
void list_clear(CKEY_LIST* list);
// Appends data with key = count before the call (a node with that key is removed first). 0, or 1 when no
// node could be allocated (the data is then not taken over).
int list_append(CKEY_LIST* list, void* data);
// Removes the first node with the key and appends (key, data) at the tail. 0 or 1 as above.
int list_put(CKEY_LIST* list, int key, void* data);
void list_remove(CKEY_LIST* list, int key);
void* list_find(const CKEY_LIST* list, int key);
// Replaces the data pointer of the first node with the key without freeing the old one: 0, 1 when missing.
int list_set(CKEY_LIST* list, int key, void* data);
void list_renumber(CKEY_LIST* list, int first_key);
int list_count(const CKEY_LIST* list);
