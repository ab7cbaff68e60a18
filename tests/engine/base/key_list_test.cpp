#include "engine/base/key_list.h"
#include "engine/base/work_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

char* text(const char* s) { return list_data_dup_a(s, std::strlen(s)); }

// Keys and texts from head to tail, walked through the links in both directions.
std::string dump(const CKEY_LIST& list)
{
    std::string out, back;
    for (CKEY_NODE* n = list.head; n; n = n->next)
        out += std::to_string(n->key) + "=" + static_cast<const char*>(n->data) + " ";
    for (CKEY_NODE* n = list.tail; n; n = n->prev)
        back = std::to_string(n->key) + "=" + static_cast<const char*>(n->data) + " " + back;
    EXPECT_EQ(out, back);
    return out;
}

}  // namespace

TEST(KeyList, AppendPutRemoveFind)
{
    CKEY_LIST l;
    list_construct(&l);
    EXPECT_EQ(list_find(&l, 0), nullptr);
    EXPECT_EQ(list_append(&l, text("a")), 0);
    EXPECT_EQ(list_append(&l, text("b")), 0);
    EXPECT_EQ(list_append(&l, text("c")), 0);
    EXPECT_EQ(dump(l), "0=a 1=b 2=c ");
    list_put(&l, 0, text("A"));  // a replaced entry moves to the tail
    EXPECT_EQ(dump(l), "1=b 2=c 0=A ");
    list_put(&l, 7, text("x"));
    EXPECT_EQ(list_count(&l), 4);
    list_remove(&l, 2);
    list_remove(&l, 99);
    EXPECT_EQ(dump(l), "1=b 0=A 7=x ");
    list_remove(&l, 1);
    list_remove(&l, 7);
    EXPECT_EQ(dump(l), "0=A ");
    list_remove(&l, 0);
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);
    EXPECT_EQ(list_count(&l), 0);
    list_clear(&l);
}

TEST(KeyList, AppendAfterRenumberReplacesTheNodeWithTheCountKey)
{
    CKEY_LIST l;
    list_construct(&l);
    for (const char* s : {"a", "b", "c"}) list_append(&l, text(s));
    list_renumber(&l, 1);
    EXPECT_EQ(dump(l), "1=a 2=b 3=c ");
    list_append(&l, text("d"));  // key 3 = count: the old key 3 goes
    EXPECT_EQ(dump(l), "1=a 2=b 3=d ");
    EXPECT_EQ(list_count(&l), 3);
    list_clear(&l);
}

TEST(KeyList, DuplicatesSetAndDelete)
{
    CKEY_LIST* l = nullptr;
    list_new(&l);
    ASSERT_NE(l, nullptr);
    list_append(l, text("first"));
    list_append(l, text("x"));
    list_renumber(l, 5);  // both keys... 5 and 6
    l->head->next->key = 5;  // duplicate keys
    EXPECT_STREQ(static_cast<char*>(list_find(l, 5)), "first");
    EXPECT_EQ(list_set(l, 9, nullptr), 1);
    EXPECT_EQ(dump(*l), "5=first 5=x ");
    char* mine = text("mine");
    char* old = static_cast<char*>(list_find(l, 5));
    EXPECT_EQ(list_set(l, 5, mine), 0);
    list_data_free(old);  // list_set hands the old data back to the caller
    EXPECT_EQ(dump(*l), "5=mine 5=x ");
    list_delete(&l);
    EXPECT_EQ(l, nullptr);
    list_delete(&l);
}

TEST(WorkBuffer, AlignmentTailAndSizes)
{
    CWORK_BUFFER b;
    workbuf_construct(&b);
    EXPECT_EQ(workbuf_data(&b), nullptr);
    uint8_t* p = workbuf_alloc(&b, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 64, 0u);
    EXPECT_EQ(workbuf_size_kb(&b), 3);
    EXPECT_EQ(workbuf_tail(&b, 100), p + 3 * 1024 - 100);
    p[3 * 1024 - 1] = 1;  // the whole size is usable
    EXPECT_EQ(workbuf_tail(&b, 4000), nullptr);
    EXPECT_EQ(workbuf_alloc(&b, 0), nullptr);
    EXPECT_EQ(workbuf_size_kb(&b), 0);
    // A size whose byte count overflows 32 bits is computed in 64 bits (and may simply fail to allocate).
    CWORK_BUFFER big;
    workbuf_construct(&big);
    EXPECT_EQ(workbuf_size_bytes(&big), 0);
    big.size_kb = 2048 * 1024;
    EXPECT_EQ(workbuf_size_bytes(&big), 2048ll * 1024 * 1024);
    big.size_kb = 0;
    workbuf_free(&b);
}

TEST(WorkBuffer, LockWaitsForTheHolder)
{
    CWORK_BUFFER b;
    workbuf_construct(&b);
    workbuf_lock(&b);
    std::atomic<int> got{0};
    std::thread t([&] {
        workbuf_lock(&b);
        got = 1;
        workbuf_unlock(&b);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got.load(), 0);
    workbuf_unlock(&b);
    t.join();
    EXPECT_EQ(got.load(), 1);
    workbuf_unlock(&b);  // unlocking a free buffer does nothing
    EXPECT_EQ(b.busy.load(), 0);
}

// What a borrower wrote does not stay resident after it returns the buffer; the next borrower has the whole
// buffer to use. Unlocking a buffer nobody borrowed leaves its pages alone.
TEST(WorkBuffer, ReturnedPagesGoBackToTheSystem)
{
    CWORK_BUFFER b;
    workbuf_construct(&b);
    ASSERT_NE(workbuf_alloc(&b, 1024), nullptr);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    uint8_t* first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(workbuf_data(&b)) + page - 1) & ~(page - 1));
    const size_t pages = 64;
    auto resident = [&] {
        std::vector<unsigned char> in(pages);
        if (mincore(first, pages * page, in.data()) != 0) return size_t(0);
        size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    };
    workbuf_lock(&b);
    std::memset(first, 0x5A, pages * page);
    EXPECT_EQ(resident(), pages);
    workbuf_unlock(&b);
    EXPECT_EQ(resident(), 0u);

    workbuf_lock(&b);
    std::memset(workbuf_data(&b), 0x33, size_t(workbuf_size_bytes(&b)));
    EXPECT_EQ(workbuf_data(&b)[workbuf_size_bytes(&b) - 1], 0x33);
    workbuf_unlock(&b);
    first[0] = 1;
    workbuf_unlock(&b);  // not borrowed: nothing is given back
    EXPECT_EQ(first[0], 1);
    workbuf_free(&b);
}
