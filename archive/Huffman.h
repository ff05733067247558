#ifndef ARCHIVE_HUFFMAN_H
#define ARCHIVE_HUFFMAN_H

// The adaptive Huffman code of compressed sectors. CHuffman is the tree
// model shared by the decoder here and the archive writer's encoder: a list
// of nodes ordered by weight (lightest first, the root last), where the
// second child of a node is the node that follows its first child in the
// list. Types 0 to 8 start from the weight rows of KafConstants; type 0 is
// adaptive (every decoded byte adds to its weight), the others stay fixed
// except for bytes added by the escape symbol.

#include <cstdint>

struct HUFFNODE {
    HUFFNODE* prev;   // lighter neighbour in the list
    HUFFNODE* next;   // heavier neighbour in the list
    uint32_t symbol;  // leaves: 0-255, 256 end, 257 escape
    uint32_t weight;
    HUFFNODE* parent;
    HUFFNODE* child;  // first child; null for a leaf
};

// Bits least significant first from consecutive source bytes. It never
// loads past the source; bits beyond it read as 0 and mark an overrun.
class CBitInput {
public:
    //                  interface
    CBitInput(const void* source, uint32_t size);
    uint32_t Peek(uint32_t bits);  // at most 24 bits
    void Consume(uint32_t bits);
    uint32_t Get(uint32_t bits);  // at most 24 bits
    // True when more bits were consumed than the source holds.
    bool Overrun() const;

private:
    void Fill();

    const uint8_t* m_next;
    const uint8_t* m_end;
    uint64_t m_buffer;
    uint32_t m_count;
    uint64_t m_consumed;
    uint64_t m_available;
};

class CHuffman {
public:
    static constexpr uint32_t kNodes = 515;
    static constexpr uint32_t kSymbols = 258;
    static constexpr uint32_t SYM_END = 256;
    static constexpr uint32_t SYM_ESCAPE = 257;

    //                  interface
    CHuffman();
    // Starting tree of a type; false (no tree) for a type above 8.
    bool BuildTree(uint8_t type);
    // Adds a leaf for a byte the tree lacks; false when the byte has a leaf
    // or the node pool is used up.
    bool AddSymbol(uint8_t byte);
    // Adds 1 to a leaf and its ancestors, keeping the list ordered.
    void IncrementWeight(HUFFNODE* leaf);
    // A node linked at the front (1) or the end (2) of the list; null when
    // the pool is used up.
    HUFFNODE* AllocNode(uint32_t linktype);
    HUFFNODE* Root() const { return m_tail; }
    HUFFNODE* Leaf(uint32_t symbol) const { return m_leaf[symbol]; }
    uint32_t Version() const { return m_version; }
    bool Adaptive() const { return m_adaptive; }

protected:
    void Unlink(HUFFNODE* node);
    void LinkBefore(HUFFNODE* node, HUFFNODE* before);  // null: at the end
    void LinkFront(HUFFNODE* node);
    void SwapNodes(HUFFNODE* a, HUFFNODE* b);

    HUFFNODE m_nodes[kNodes];
    uint32_t m_used;
    HUFFNODE* m_head;
    HUFFNODE* m_tail;
    HUFFNODE* m_leaf[kSymbols];
    uint32_t m_version;
    bool m_adaptive;
};

class CHuffmanDecoder : public CHuffman {
public:
    //                  interface
    CHuffmanDecoder();
    // Decodes a whole stream (type byte first) into at most `destsize` bytes;
    // returns the bytes written (0 for a refused type).
    uint32_t Decompress(uint8_t* dest, uint32_t destsize, CBitInput* input);

private:
    struct CacheEntry {
        uint32_t version;  // valid while it equals the tree version
        uint32_t length;   // code length; above 7 the walk resumes at `node`
        uint32_t symbol;
        HUFFNODE* node;
    };

    // Next symbol, or kSymbols when the tree is broken.
    uint32_t DecodeSymbol(CBitInput* input);

    CacheEntry m_cache[128];
};

#endif
