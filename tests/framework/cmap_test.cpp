/*
 * Pins down the internal layout of CMap as well as its lookups: when the bucket table appears,
 * which bucket a key falls into, the order inside a bucket and how storage blocks are counted.
 * Chain walks one bucket through pNext, so the newest insertion comes first in its result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/cmap.h"

using IndexMap = CMap<unsigned long, unsigned long&, int*, int*&>;

namespace {
std::vector<unsigned long> Chain(const IndexMap& map, unsigned bucket) {
    std::vector<unsigned long> keys;
    for (auto* a = map.GetBucketHead(bucket); a; a = a->pNext) keys.push_back(a->key);
    return keys;
}
}  // namespace

TEST(CMap, TableCreatedAtFirstInsertionAndNeverResized) {
    IndexMap map;
    int v = 0;
    int* out = nullptr;
    EXPECT_FALSE(map.HasHashTable());
    EXPECT_FALSE(map.Lookup(5, out));
    EXPECT_FALSE(map.HasHashTable()) << "lookup never creates the table";
    int* p = &v;
    for (unsigned long k = 0; k < 1000; ++k) map.SetAt(k, p);
    // A thousand keys in 17 buckets: growth lengthens the chains and leaves the table alone.
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    EXPECT_EQ(map.GetCount(), 1000u);
    EXPECT_EQ(map.GetBlockCount(), 100u) << "blocks of 10 associations";
    map.RemoveAll();
    EXPECT_FALSE(map.HasHashTable());
    EXPECT_EQ(map.GetBlockCount(), 0u);
    EXPECT_EQ(map.GetCount(), 0u);
}

TEST(CMap, HashIsKeyShiftedByFourAndNewAssociationsGoToTheHead) {
    IndexMap map;
    int a = 1, b = 2, c = 3;
    int *pa = &a, *pb = &b, *pc = &c;
    // 0x10 >> 4 = 1; 0x120 >> 4 = 18 = 1 mod 17; 0x11 >> 4 = 1 as well.
    map.SetAt(0x10, pa);
    map.SetAt(0x120, pb);
    map.SetAt(0x11, pc);
    EXPECT_EQ(Chain(map, 1), (std::vector<unsigned long>{0x11, 0x120, 0x10}));
    EXPECT_EQ(map.GetBucketHead(1)->nHashValue, 1u);
    int* out = nullptr;
    ASSERT_TRUE(map.Lookup(0x120, out));
    EXPECT_EQ(out, pb);
    EXPECT_FALSE(map.Lookup(0x12, out));  // same bucket and hash, other key
    // Replacing a value keeps the association where it is.
    map.SetAt(0x10, pc);
    EXPECT_EQ(Chain(map, 1), (std::vector<unsigned long>{0x11, 0x120, 0x10}));
    ASSERT_TRUE(map.Lookup(0x10, out));
    EXPECT_EQ(out, pc);
}

TEST(CMap, RemoveKeyRecyclesStorage) {
    IndexMap map;
    int v = 0;
    int* p = &v;
    // Ten associations fill the one block exactly. Removing key 3 frees a slot, and key 100 must
    // take it although it hashes to 100 >> 4 = 6 and keys 0 to 9 hash to 0; a second block would
    // mean the slot was not reused.
    for (unsigned long k = 0; k < 10; ++k) map.SetAt(k, p);
    EXPECT_TRUE(map.RemoveKey(3));
    EXPECT_FALSE(map.RemoveKey(3));
    map.SetAt(100, p);
    EXPECT_EQ(map.GetBlockCount(), 1u);
    EXPECT_EQ(map.GetCount(), 10u);
}
