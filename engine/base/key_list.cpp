/*
 * Keeps data blocks under integer keys in a doubly linked list that owns them. Putting and
 * removing share find_node and unlink_free, which keep head, tail and count in step with the
 * links. A list must have passed through list_init before another call follows its pointers.
 */
#include "engine/base/key_list.h"

#include <cstdlib>

// At least one byte is requested, so a null result means the allocation failed, not that the size
// was zero.
void* list_data_alloc(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void list_data_free(void* data) { std::free(data); }

char* list_data_dup_a(const char* text, size_t len)
{
    char* p = static_cast<char*>(list_data_alloc(len + 1));
    // The zero-filled block already ends in the terminator, and with len 0 the text is not read.
    if (p && len) std::memcpy(p, text, len);
    return p;
}

char16_t* list_data_dup_w(const char16_t* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    char16_t* p = static_cast<char16_t*>(list_data_alloc((n + 1) * sizeof(char16_t)));
    if (p) std::memcpy(p, text, n * sizeof(char16_t));
    return p;
}

void list_construct(CKEY_LIST* list) { list_init(list); }

void list_init(CKEY_LIST* list)
{
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
}

void list_new(CKEY_LIST** out)
{
    CKEY_LIST* list = new (std::nothrow) CKEY_LIST;
    if (list) list_init(list);
    *out = list;
}

void list_delete(CKEY_LIST** list)
{
    if (!list || !*list) return;
    list_clear(*list);
    delete *list;
    *list = nullptr;
}

void list_clear(CKEY_LIST* list)
{
    CKEY_NODE* n = list->head;
    while (n) {
        CKEY_NODE* next = n->next;
        list_data_free(n->data);
        delete n;
        n = next;
    }
    list_init(list);
}

static CKEY_NODE* find_node(const CKEY_LIST* list, int key)
{
    for (CKEY_NODE* n = list->head; n; n = n->next)
        if (n->key == key) return n;
    return nullptr;
}

static void unlink_free(CKEY_LIST* list, CKEY_NODE* n)
{
    // A missing neighbour means the node is an end, so head or tail moves instead; removing a sole
    // node leaves both null.
    if (n->prev)
        n->prev->next = n->next;
    else
        list->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        list->tail = n->prev;
    list_data_free(n->data);
    delete n;
    --list->count;
}

// With keys 0, 1, 2 and key 0 removed, count is 2, so the next append replaces the node with key
// 2; list_renumber from 0 first keeps both.
int list_append(CKEY_LIST* list, void* data) { return list_put(list, list->count, data); }

int list_put(CKEY_LIST* list, int key, void* data)
{
    // The node is allocated first, so a failure leaves the list and the data as they were.
    CKEY_NODE* n = new (std::nothrow) CKEY_NODE;
    if (!n) return 1;
    // This frees the old node's data, so the caller must pass a different block.
    if (CKEY_NODE* old = find_node(list, key)) unlink_free(list, old);
    n->key = key;
    n->data = data;
    n->next = nullptr;
    n->prev = list->tail;
    if (list->tail)
        list->tail->next = n;
    else
        list->head = n;
    list->tail = n;
    ++list->count;
    return 0;
}

void list_remove(CKEY_LIST* list, int key)
{
    if (CKEY_NODE* n = find_node(list, key)) unlink_free(list, n);
}

void* list_find(const CKEY_LIST* list, int key)
{
    CKEY_NODE* n = find_node(list, key);
    return n ? n->data : nullptr;
}

int list_set(CKEY_LIST* list, int key, void* data)
{
    CKEY_NODE* n = find_node(list, key);
    if (!n) return 1;
    n->data = data;
    return 0;
}

void list_renumber(CKEY_LIST* list, int first_key)
{
    for (CKEY_NODE* n = list->head; n; n = n->next) n->key = first_key++;
}

int list_count(const CKEY_LIST* list) { return list->count; }
