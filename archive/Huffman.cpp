#include "archive/Huffman.h"

#include <cstring>

#include "archive/Comp.h"
#include "archive/KafConstants.h"
#include "base/Quarn.h"

// ---------------------------------------------------------------------------
// Bit input

/// Reads `size` bytes at `source`.
CBitInput::CBitInput(const void* source, uint32_t size)
    : m_next(static_cast<const uint8_t*>(source)),
      m_end(static_cast<const uint8_t*>(source) + size),
      m_buffer(0),
      m_count(0),
      m_consumed(0),
      m_available(static_cast<uint64_t>(size) * 8) {}

/// Tops the bit buffer up to at least 56 bits, with zeros past the end.
void CBitInput::Fill() {
    while (m_count <= 56) {
        uint64_t byte = 0;
        if (m_next < m_end) {
            byte = *m_next++;
        }
        m_buffer |= byte << m_count;
        m_count += 8;
    }
}

/// The next `bits` bits without consuming them.
uint32_t CBitInput::Peek(uint32_t bits) {
    if (m_count < bits) {
        Fill();
    }
    return static_cast<uint32_t>(m_buffer & ((1ull << bits) - 1));
}

/// Drops `bits` bits.
void CBitInput::Consume(uint32_t bits) {
    if (m_count < bits) {
        Fill();
    }
    m_buffer >>= bits;
    m_count -= bits;
    m_consumed += bits;
}

/// The next `bits` bits.
uint32_t CBitInput::Get(uint32_t bits) {
    uint32_t v = Peek(bits);
    Consume(bits);
    return v;
}

/// True once a read went past the source.
bool CBitInput::Overrun() const { return m_consumed > m_available; }

// ---------------------------------------------------------------------------
// Tree model

/// An empty model; BuildTree makes a tree.
CHuffman::CHuffman() : m_used(0), m_head(nullptr), m_tail(nullptr), m_leaf{}, m_version(0), m_adaptive(false) {}

/// Takes a node out of the list.
void CHuffman::Unlink(HUFFNODE* node) {
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        m_head = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        m_tail = node->prev;
    }
    node->prev = node->next = nullptr;
}

/// Links an unlinked node in front of `before`, or at the end for null.
void CHuffman::LinkBefore(HUFFNODE* node, HUFFNODE* before) {
    if (before == nullptr) {
        node->prev = m_tail;
        node->next = nullptr;
        if (m_tail != nullptr) {
            m_tail->next = node;
        } else {
            m_head = node;
        }
        m_tail = node;
        return;
    }
    node->next = before;
    node->prev = before->prev;
    if (before->prev != nullptr) {
        before->prev->next = node;
    } else {
        m_head = node;
    }
    before->prev = node;
}

/// Links an unlinked node at the front.
void CHuffman::LinkFront(HUFFNODE* node) { LinkBefore(node, m_head); }

/// A fresh node from the pool, linked at the front (1) or the end (2).
HUFFNODE* CHuffman::AllocNode(uint32_t linktype) {
    if (linktype != 1 && linktype != 2) {
        QErrDisplayErrorFmt(QERR_ASSERTION, __FILE__, __LINE__, false, 1, "Invalid case: %s=%u", "linktype", linktype);
        return nullptr;
    }
    if (m_used >= kNodes) {
        return nullptr;
    }
    HUFFNODE* node = &m_nodes[m_used++];
    std::memset(node, 0, sizeof *node);
    if (linktype == 1) {
        LinkFront(node);
    } else {
        LinkBefore(node, nullptr);
    }
    return node;
}

/// Builds the starting tree of a type from its weight row.
bool CHuffman::BuildTree(uint8_t type) {
    m_used = 0;
    m_head = m_tail = nullptr;
    std::memset(m_leaf, 0, sizeof m_leaf);
    m_version = 0;
    if (type >= KafConstants::kHuffmanTypes) {
        return false;
    }
    m_adaptive = type == 0;
    const uint8_t* row = KafConstants::g_huffmanWeights.data() + type * KafConstants::kHuffmanStride;
    uint32_t largest = 0;
    for (uint32_t sym = 0; sym < 256; ++sym) {
        if (row[sym] == 0) {
            continue;
        }
        HUFFNODE* leaf = AllocNode(2);
        leaf->symbol = sym;
        leaf->weight = row[sym];
        m_leaf[sym] = leaf;
        if (leaf->weight < largest) {
            HUFFNODE* at = m_head;
            while (at->weight < leaf->weight) {
                at = at->next;
            }
            Unlink(leaf);
            LinkBefore(leaf, at);
        } else {
            largest = leaf->weight;
        }
    }
    for (uint32_t sym = SYM_END; sym <= SYM_ESCAPE; ++sym) {
        HUFFNODE* leaf = AllocNode(1);
        leaf->symbol = sym;
        leaf->weight = 1;
        m_leaf[sym] = leaf;
    }
    HUFFNODE* cur = m_head;
    while (cur->next != nullptr) {
        HUFFNODE* a = cur;
        HUFFNODE* b = cur->next;
        HUFFNODE* parent = AllocNode(2);
        parent->symbol = kSymbols;
        parent->weight = a->weight + b->weight;
        parent->child = a;
        a->parent = parent;
        b->parent = parent;
        if (parent->weight < largest) {
            HUFFNODE* at = b->next;
            while (at != parent && at->weight < parent->weight) {
                at = at->next;
            }
            if (at != parent) {
                Unlink(parent);
                LinkBefore(parent, at);
            }
        } else {
            largest = parent->weight;
        }
        cur = b->next;
    }
    m_version = 1;
    return true;
}

/// Exchanges two nodes' places in the list and their parents.
void CHuffman::SwapNodes(HUFFNODE* a, HUFFNODE* b) {
    if (a->next == b) {
        Unlink(a);
        LinkBefore(a, b->next);
    } else if (b->next == a) {
        Unlink(b);
        LinkBefore(b, a->next);
    } else {
        HUFFNODE* aNext = a->next;
        HUFFNODE* bNext = b->next;
        Unlink(a);
        LinkBefore(a, bNext);
        Unlink(b);
        LinkBefore(b, aNext);
    }
    HUFFNODE* pa = a->parent;
    HUFFNODE* pb = b->parent;
    bool aFirst = pa != nullptr && pa->child == a;
    bool bFirst = pb != nullptr && pb->child == b;
    a->parent = pb;
    b->parent = pa;
    if (aFirst) {
        pa->child = b;
    }
    if (bFirst) {
        pb->child = a;
    }
}

/// Adds 1 to the weight of a node and each ancestor; a node that now
/// outweighs the nodes after it changes places with the farthest of them.
void CHuffman::IncrementWeight(HUFFNODE* leaf) {
    uint32_t guard = kNodes;
    for (HUFFNODE* node = leaf; node != nullptr && guard != 0; node = node->parent, --guard) {
        ++node->weight;
        HUFFNODE* target = nullptr;
        for (HUFFNODE* m = node->next; m != nullptr && m->weight < node->weight; m = m->next) {
            target = m;
        }
        if (target != nullptr && target != node->parent) {
            SwapNodes(node, target);
            ++m_version;
        }
    }
}

/// Splits the lightest leaf to give `byte` a leaf of its own.
bool CHuffman::AddSymbol(uint8_t byte) {
    HUFFNODE* lightest = m_head;
    if (m_leaf[byte] != nullptr || lightest == nullptr || lightest->child != nullptr || m_used + 2 > kNodes) {
        return false;
    }
    HUFFNODE* oldLeaf = AllocNode(1);
    oldLeaf->symbol = lightest->symbol;
    oldLeaf->weight = lightest->weight;
    oldLeaf->parent = lightest;
    HUFFNODE* newLeaf = AllocNode(1);
    newLeaf->symbol = byte;
    newLeaf->weight = 0;
    newLeaf->parent = lightest;
    lightest->child = newLeaf;
    lightest->symbol = kSymbols;
    m_leaf[oldLeaf->symbol] = oldLeaf;
    m_leaf[byte] = newLeaf;
    // The tree's shape changed: codes cached for the split leaf are stale.
    ++m_version;
    IncrementWeight(newLeaf);
    return true;
}

// ---------------------------------------------------------------------------
// Decoder

/// A decoder whose cache holds nothing valid.
CHuffmanDecoder::CHuffmanDecoder() { std::memset(m_cache, 0, sizeof m_cache); }

/// Decodes one symbol, through the 7-bit cache where it is valid.
uint32_t CHuffmanDecoder::DecodeSymbol(CBitInput* input) {
    uint32_t peek = input->Peek(7);
    CacheEntry& entry = m_cache[peek];
    HUFFNODE* node;
    uint32_t length;
    if (entry.version == m_version) {
        if (entry.length <= 7) {
            input->Consume(entry.length);
            return entry.symbol;
        }
        input->Consume(7);
        node = entry.node;
        length = 7;
        while (node->child != nullptr && length < kNodes) {
            node = input->Get(1) ? node->child->next : node->child;
            ++length;
            if (node == nullptr) {
                return kSymbols;
            }
        }
        return node->symbol;
    }
    node = Root();
    length = 0;
    uint32_t code = 0;
    HUFFNODE* at7 = nullptr;
    while (node->child != nullptr && length < kNodes) {
        uint32_t bit = input->Get(1);
        if (length < 7) {
            code |= bit << length;
        }
        node = bit ? node->child->next : node->child;
        ++length;
        if (node == nullptr) {
            return kSymbols;
        }
        if (length == 7) {
            at7 = node;
        }
    }
    if (length <= 7) {
        for (uint32_t j = code; j < 128; j += 1u << length) {
            m_cache[j] = {m_version, length, node->symbol, nullptr};
        }
    } else {
        entry = {m_version, length, 0, at7};
    }
    return node->symbol;
}

/// Decodes a stream: type byte, then symbols until the end symbol, the end of
/// the destination or the end of the source.
uint32_t CHuffmanDecoder::Decompress(uint8_t* dest, uint32_t destsize, CBitInput* input) {
    uint32_t type = input->Get(8);
    if (type >= KafConstants::kHuffmanTypes || !BuildTree(static_cast<uint8_t>(type))) {
        return 0;
    }
    uint32_t written = 0;
    while (written < destsize) {
        uint32_t sym = DecodeSymbol(input);
        if (input->Overrun() || sym >= kSymbols || sym == SYM_END) {
            break;
        }
        if (sym == SYM_ESCAPE) {
            uint32_t byte = input->Get(8);
            if (input->Overrun() || !AddSymbol(static_cast<uint8_t>(byte))) {
                break;
            }
            if (!m_adaptive) {
                IncrementWeight(Leaf(byte));
            }
            sym = byte;
        }
        dest[written++] = static_cast<uint8_t>(sym);
        if (written == destsize) {
            break;
        }
        if (m_adaptive) {
            IncrementWeight(Leaf(sym));
        }
    }
    return written;
}

/// The Huffman method: decodes the source into the destination.
int HuffmanDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                      const char* /*archivename*/) {
    CBitInput input(source, sourcesize);
    CHuffmanDecoder decoder;
    *destsize = decoder.Decompress(static_cast<uint8_t*>(dest), *destsize, &input);
    return 1;
}
