#pragma once
// CMap: the framework's chained hash map, with its exact storage behaviour.
//
// - The bucket table has a fixed size (17 unless InitHashTable says otherwise)
//   and is never resized; it is created, all empty, at the first insertion
//   after construction or after RemoveAll.
// - Hash of a key: HashKey(key) = key >> 4; bucket = hash % table size. Each
//   association stores its hash.
// - A new association goes to the head of its bucket's chain.
// - Associations are taken from blocks of `blockSize` (10) associations; a
//   free list recycles removed ones; RemoveAll frees the table and every block.
// Allocation failure throws std::bad_alloc. Keys and values are taken by
// const reference whatever ARG_KEY and ARG_VALUE say, so temporaries work.
#include <cstddef>
#include <cstdint>
#include <new>

template <class KEY>
inline unsigned HashKey(KEY key) {
    return static_cast<unsigned>(static_cast<std::uintptr_t>(key) >> 4);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
public:
    struct CAssoc {
        CAssoc* pNext;
        unsigned nHashValue;
        KEY key;
        VALUE value;
    };

    explicit CMap(std::size_t blockSize = 10) : m_nBlockSize(blockSize == 0 ? 10 : blockSize) {}
    ~CMap() { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    std::size_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    unsigned GetHashTableSize() const { return m_nHashTableSize; }
    bool HasHashTable() const { return m_pHashTable != nullptr; }
    std::size_t GetBlockCount() const {
        std::size_t n = 0;
        for (Block* b = m_pBlocks; b; b = b->next) ++n;
        return n;
    }

    // Takes effect when the table is next created.
    void InitHashTable(unsigned size) {
        RemoveAll();
        m_nHashTableSize = size == 0 ? 17 : size;
    }

    bool Lookup(const KEY& key, VALUE& value) const {
        unsigned hash;
        const CAssoc* a = GetAssocAt(key, hash);
        if (!a) return false;
        value = a->value;
        return true;
    }

    void SetAt(const KEY& key, const VALUE& value) { (*this)[key] = value; }

    VALUE& operator[](const KEY& key) {
        unsigned hash;
        CAssoc* a = GetAssocAt(key, hash);
        if (a) return a->value;
        if (!m_pHashTable) {
            m_pHashTable = new CAssoc*[m_nHashTableSize]();
        }
        a = NewAssoc(key);
        a->nHashValue = hash;
        const unsigned bucket = hash % m_nHashTableSize;
        a->pNext = m_pHashTable[bucket];
        m_pHashTable[bucket] = a;
        return a->value;
    }

    bool RemoveKey(const KEY& key) {
        if (!m_pHashTable) return false;
        const unsigned hash = HashKey<KEY>(key);
        for (CAssoc** link = &m_pHashTable[hash % m_nHashTableSize]; *link; link = &(*link)->pNext) {
            CAssoc* a = *link;
            if (a->nHashValue == hash && a->key == key) {
                *link = a->pNext;
                FreeAssoc(a);
                return true;
            }
        }
        return false;
    }

    void RemoveAll() {
        if (m_pHashTable) {
            for (unsigned i = 0; i < m_nHashTableSize; ++i)
                for (CAssoc* a = m_pHashTable[i]; a; a = a->pNext) {
                    a->key.~KEY();
                    a->value.~VALUE();
                }
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
        }
        m_nCount = 0;
        m_pFreeList = nullptr;
        while (m_pBlocks) {
            Block* next = m_pBlocks->next;
            ::operator delete(m_pBlocks);
            m_pBlocks = next;
        }
    }

    // The chain of one bucket, for tests of the storage behaviour.
    const CAssoc* GetBucketHead(unsigned bucket) const {
        return m_pHashTable && bucket < m_nHashTableSize ? m_pHashTable[bucket] : nullptr;
    }

private:
    struct Block {
        Block* next;
    };

    CAssoc* GetAssocAt(const KEY& key, unsigned& hash) const {
        hash = HashKey<KEY>(key);
        if (!m_pHashTable) return nullptr;
        for (CAssoc* a = m_pHashTable[hash % m_nHashTableSize]; a; a = a->pNext)
            if (a->nHashValue == hash && a->key == key) return a;
        return nullptr;
    }

    CAssoc* NewAssoc(const KEY& key) {
        if (!m_pFreeList) {
            // One block: a header, then m_nBlockSize associations, chained into the free list.
            const std::size_t header = (sizeof(Block) + alignof(CAssoc) - 1) / alignof(CAssoc) * alignof(CAssoc);
            auto* raw = static_cast<unsigned char*>(::operator new(header + m_nBlockSize * sizeof(CAssoc)));
            auto* block = reinterpret_cast<Block*>(raw);
            block->next = m_pBlocks;
            m_pBlocks = block;
            auto* assocs = reinterpret_cast<CAssoc*>(raw + header);
            for (std::size_t i = m_nBlockSize; i-- > 0;) {
                assocs[i].pNext = m_pFreeList;
                m_pFreeList = &assocs[i];
            }
        }
        CAssoc* a = m_pFreeList;
        m_pFreeList = a->pNext;
        ++m_nCount;
        ::new (static_cast<void*>(&a->key)) KEY(key);
        ::new (static_cast<void*>(&a->value)) VALUE();
        return a;
    }

    void FreeAssoc(CAssoc* a) {
        a->key.~KEY();
        a->value.~VALUE();
        a->pNext = m_pFreeList;
        m_pFreeList = a;
        --m_nCount;
    }

    CAssoc** m_pHashTable = nullptr;
    unsigned m_nHashTableSize = 17;
    std::size_t m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    Block* m_pBlocks = nullptr;
    std::size_t m_nBlockSize;
};
