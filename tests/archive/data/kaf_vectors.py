#!/usr/bin/env python3
# Known answers of the archive's name hash and table cipher, computed from
# the algorithms as written (archive/KafConstants.h) without the client's
# code; test_vectors.cpp holds what this prints.
M = 0xFFFFFFFF

def table():
    x, words = 0x6D2B79F5, []
    for _ in range(5 * 256):
        x ^= (x << 13) & M
        x ^= x >> 17
        x ^= (x << 5) & M
        words.append(x)
    return words

T = table()

def name_hash(name, kind):
    row = T[kind * 256:(kind + 1) * 256]
    s1, s2 = 0x7FED7FED, 0x3C9A52E1
    for ch in name.encode():
        c = ch
        if ord('a') <= c <= ord('z'):
            c -= 32
        elif c == ord('/'):
            c = ord('\\')
        s1 = row[c] ^ ((s1 + s2) & M)
        s2 = (c + s1 + s2 * 37 + 0x0B) & M
    return s1

def encipher(words, key):
    row = T[4 * 256:]
    s2, out = 0x9A7C4E1D, []
    for plain in words:
        s2 = (s2 + row[key & 0xFF]) & M
        out.append(plain ^ ((key + s2) & M))
        key = ((((key << 11) | (key >> 21)) & M) + 0x3C6E2F59) & M
        s2 = (plain + s2 * 29 + 7) & M
    return out

print("table[0..2], table[1279]:", [hex(w) for w in T[:3]], hex(T[1279]))
for name in ["(hash index)", "(block index)", "Interface\\GlueXML\\GlueStrings.lua", "a"]:
    print(repr(name), [hex(name_hash(name, k)) for k in range(4)])
print("encipher:", [hex(w) for w in encipher([0, 1, 0xDEADBEEF, 0x80000000], 0x12345678)])
