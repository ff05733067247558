// The keyword text form of model files: the block readers that fill parsed
// model data from the scanner's tokens (MDLScanner.h). Every block reports
// its syntax errors with their line and stops the read after it.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "model/mdl/MDLReader.h"
#include "model/mdl/MDLScanner.h"
#include "model/MDLTracks.h"

namespace {

using MDLScan::kTokFatal;
using MDLScan::kTokFloat;
using MDLScan::kTokLong;
using MDLScan::kTokString;
using MDLScan::kTokUnknown;
using MDLScan::s_tokentext;
using MDLScan::Scanner;

// One block's reading state; any error marks it, and the read stops after
// the block.
class Parser {
public:
    // Holds references to the caller's scanner and status and the pointer to the data being
    // filled. MDLTextRead makes a new parser for each top-level block over one shared scanner, so
    // the place in the text carries on from block to block while `error`, `tok` and the end mark
    // start afresh.
    Parser(Scanner& s, MDLDATA* d, CMDLStatus& status) : data(d), m_s(s), m_status(status) {}

    MDLDATA* data;
    // Sticky: no method here clears it, so a block reader can go on through its later entries and
    // still return `!p.error` at the end. Warnings and missing required keys do not set it.
    bool error = false;
    // The current token: a character code such as '{', one of the scanner's token numbers, or 0 at
    // the end. The loops call Next() before they test it, so whatever reads an entry has to return
    // standing on the last token of that entry, not on the one after it.
    int tok = 0;

    // Moves to the next token. Once the end or a fatal token has been met, `m_eof` answers later
    // calls with 0 without asking the scanner again, so the end-of-file message comes at most once
    // from a parser, however many reads follow it.
    int Next() {
        if (m_eof) {
            return tok = 0;
        }
        tok = m_s.Next();
        // Both cases become token 0, so the loops need just one test for the end. The message is
        // added for the end of the text alone; for a fatal token nothing is added here.
        if (tok == 0 || tok == kTokFatal) {
            if (tok == 0) {
                Sink()->Add(STATUS_FATAL, "Error (line %d): Unexpected end of file\n", m_s.line);
            }
            m_eof = true;
            error = true;
            tok = 0;
        }
        return tok;
    }
    const char* Found() const { return tok >= 259 && tok < 482 ? s_tokentext[tok - 256] : FoundText(); }
    // The found part of an error message. For a literal it is the name of the token kind, taken
    // from the token table, so a stray number shows as a kind and not as its value; any other
    // token shows the scanner's text.
    const char* FoundText() const {
        if (tok == kTokLong || tok == kTokFloat || tok == kTokString) {
            return s_tokentext[tok - 256];
        }
        return m_s.text;
    }
    // Reports and marks the block but reads nothing, so the token that did not fit stays current.
    void Expected(const char* what) {
        Sink()->Add(STATUS_FATAL, "Error (line %d): Expected \"%s\", but found \"%s\"\n", m_s.line, what, FoundText());
        error = true;
    }
    void Unexpected() {
        Sink()->Add(STATUS_FATAL, "Error (line %d): Unexpected token \"%s\"\n", m_s.line, FoundText());
        error = true;
    }
    // For rules that concern more than the current token, such as the entry count of a primitive;
    // the message leaves out what was found.
    void NotFound(const char* what) {
        Sink()->Add(STATUS_FATAL, "Error (line %d): Expected \"%s\"\n", m_s.line, what);
        error = true;
    }
    // A key the block does not take; the entry's comma is read after it.
    void UnexpectedKey() {
        Unexpected();
        Comma();
    }
    void Duplicate() {
        Sink()->Add(STATUS_FATAL, "Error (line %d): Found duplicate \"%s\"\n", m_s.line, FoundText());
        error = true;
    }
    // Whether a block's entries go on: an error does not end the block (its
    // later keys still count), its "}" or the end of the text does.
    bool InBlock() const { return tok != '}' && tok != 0; }
    // Reads one token and compares it. A token that does not match is used up all the same: it
    // stays current and the next read starts after it, so one missing comma can lead to further
    // messages in the same block.
    bool Expect(int want) {
        Next();
        if (tok != want) {
            // Tokens below 256 are single characters and are spelled by MDL::TokenText; the others
            // index the token table, whose first entry belongs to token 256.
            Expected(want < 256 ? MDL::TokenText(uint32_t(want)) : s_tokentext[want - 256]);
            return false;
        }
        return true;
    }
    // Compares the keyword's text, not its number, so callers need no token constants. The range
    // test keeps the table index within the keywords, 259 to 481; punctuation and the 0 of the end
    // therefore match nothing.
    bool Is(const char* keyword) const {
        return tok > 258 && tok < 482 && std::strcmp(s_tokentext[tok - 256], keyword) == 0;
    }
    // Reads one whole number. Any other token, a float included, is an error and gives 0, so
    // callers can store the result without a test and leave the failure to `error`.
    int32_t Int() {
        Next();
        if (tok != kTokLong) {
            Expected("Literal Long");
            return 0;
        }
        return m_s.intValue;
    }
    // A whole number is accepted where a float is wanted, so "1" and "1.0" give the same value. On
    // any other token the result is 0 and the block is marked.
    float Float() {
        Next();
        if (tok == kTokLong) {
            return float(m_s.intValue);
        }
        if (tok != kTokFloat) {
            Expected("Literal Float");
            return 0.0f;
        }
        return m_s.floatValue;
    }
    // The result points at the scanner's text for the current token, so it has to be used before
    // the next read; null means another token stood there and has been reported.
    const char* String() {
        Next();
        if (tok != kTokString) {
            Expected("Literal String");
            return nullptr;
        }
        return m_s.text;
    }
    void Comma() { Expect(','); }
    // "{" n floats separated by commas "}".
    void Floats(float* out, int n) {
        // {1, 2, 3} takes seven tokens: no comma follows the last number, unlike the lists of
        // vectors and keys, where each entry ends with one. Reading does not stop at an error; a
        // bad element becomes 0 and the rest still go to their own places.
        Expect('{');
        for (int i = 0; i < n; ++i) {
            out[i] = Float();
            if (i + 1 < n) {
                Expect(',');
            }
        }
        Expect('}');
    }
    C3Vector Vector() {
        float v[3] = {0, 0, 0};
        Floats(v, 3);
        return C3Vector(v[0], v[1], v[2]);
    }
    void Ints(int32_t* out, int n) {
        Expect('{');
        for (int i = 0; i < n; ++i) {
            out[i] = Int();
            if (i + 1 < n) {
                Expect(',');
            }
        }
        Expect('}');
    }
    // An optional count before a list's brace; returns the token after it.
    int32_t OptionalCount() {
        // After "Vertices 8 {" the result is 8, after "Vertices {" it is -1, and in both cases "{"
        // is already current. Callers therefore test `tok` themselves; an Expect('{') here would
        // skip past the brace.
        Next();
        if (tok == kTokLong) {
            int32_t n = m_s.intValue;
            Next();
            return n;
        }
        return -1;
    }
    void Warn(const char* list, int32_t expected, uint32_t found) {
        // The written count is never used to size or limit a list: the entries read are kept, and
        // a difference gives a warning that leaves `error` alone. With 4 written and 3 read the
        // list has 3 entries and one warning. A negative count, such as the -1 of OptionalCount,
        // is not compared.
        if (expected >= 0 && uint32_t(expected) != found) {
            Sink()->Add(STATUS_WARNING, "Warning (line %d): Expected %d \"%s\", but found %u\n", m_s.line, expected,
                        list, found);
        }
    }
    CStatus* Sink() { return m_status.Sink(); }
    // The value of the whole number the parser already stands on. Loops that test `tok ==
    // kTokLong` take the number from here, since Int() would read past it.
    int32_t LastInt() const { return m_s.intValue; }
    int Line() const { return m_s.line; }
    template <uint32_t N>
    void Text(CMdlString<N>& field) {
        // When no string follows, the field keeps what it held and the error is already marked.
        if (const char* s = String()) {
            field.Set(s);
        }
    }

private:
    Scanner& m_s;
    CMDLStatus& m_status;
    bool m_eof = false;
};

// The keys of one block: a key registered as single that stands twice is
// reported as a duplicate (its later value is still read); a required key
// never seen is reported after the block, which does not fail for it. Keys
// a block accepts without registering them may repeat.
class TSet {
public:
    TSet& Single(std::initializer_list<const char*> keys) { return Add(keys, false, false); }
    TSet& Required(std::initializer_list<const char*> keys) { return Add(keys, true, false); }
    TSet& RequiredRepeatable(std::initializer_list<const char*> keys) { return Add(keys, true, true); }
    // Checks the entry key the parser stands on; reports a duplicate.
    void Check(Parser& p) {
        // Looks at the current token, so it has to run before the entry's value is read. A key
        // that is not registered matches no entry and passes without effect; judging unknown keys
        // is left to the block.
        for (uint32_t i = 0; i < m_count; ++i) {
            Entry& e = m_entries[i];
            if (p.Is(e.key)) {
                if (e.found && !e.repeatable) {
                    p.Duplicate();
                }
                e.found = true;
                return;
            }
        }
    }
    // Reports every required key not seen, in registration order.
    void Complete(Parser& p) const {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_entries[i].required && !m_entries[i].found) {
                p.Sink()->Add(STATUS_FATAL, "Error: Expected \"%s\"\n", m_entries[i].key);
            }
        }
    }

private:
    struct Entry {
        const char* key;
        bool required;
        bool repeatable;
        bool found;
    };
    TSet& Add(std::initializer_list<const char*> keys, bool required, bool repeatable) {
        for (const char* key : keys) {
            // Keys beyond the limit are dropped without a message and would then be neither
            // checked for repeats nor reported when missing. The largest set here is that of
            // ReadParticleEmitter2: 38 keys of its own and the 10 that NodeBlock adds make 48 of
            // the 64.
            if (m_count < kMaxKeys) {
                m_entries[m_count++] = {key, required, repeatable, false};
            }
        }
        return *this;
    }
    static constexpr uint32_t kMaxKeys = 64;
    Entry m_entries[kMaxKeys];
    uint32_t m_count = 0;
};

// A keyword list in braces ("{", keywords separated by commas, "}"), each
// keyword at most once; `keyword` takes the ones it knows and returns false
// for others, which are unexpected tokens.
template <class Keyword>
void KeywordList(Parser& p, std::initializer_list<const char*> keywords, Keyword keyword) {
    // A new set for each list, so a word counts as a duplicate only within its own braces.
    TSet keys;
    keys.Single(keywords);
    p.Expect('{');
    // {Pitch, Roll} takes two passes: the first reads Pitch and the comma, the second Roll and the
    // closing brace, which stays current. An empty list, or a comma before the brace, is an error,
    // because `keyword` is then asked about "}" and refuses it.
    for (p.Next(); !p.error; p.Next()) {
        keys.Check(p);
        if (!keyword()) {
            p.Unexpected();
        }
        p.Next();
        if (p.tok == '}') {
            break;
        }
        if (p.tok != ',') {
            p.Expected(",");
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Values and key tracks

void Value(Parser& p, float& v) { v = p.Float(); }
void Value(Parser& p, C3Vector& v) { v = p.Vector(); }
void Value(Parser& p, C3Color& v) { p.Floats(v.c, 3); }
// The four numbers are taken in the order x, y, z, w and stored as written; making them unit
// length is left to the caller, as ObjectKey does.
void Value(Parser& p, C4Quaternion& v) {
    float q[4] = {0, 0, 0, 1};
    p.Floats(q, 4);
    v = C4Quaternion(q[0], q[1], q[2], q[3]);
}

template <class T>
void Track(Parser& p, MDLKEYTRACK<T>& track) {
    // "Translation 2 { Linear, 0: {0, 0, 0}, 1000: {0, 0, 5}, }" sets interpolation 1 and adds two
    // keys. The closing brace stays current and no comma is read after it, so a block must not ask
    // for one after a track.
    int32_t count = p.OptionalCount();
    if (p.tok != '{') {
        p.Expected("{");
        return;
    }
    // The options come before the first key, in any order, each with its comma; of two
    // interpolation words the later one holds. The first token that is no option ends the loop and
    // is kept for the key loop, so an option written after a key is reported as a missing "}".
    for (;;) {
        p.Next();
        if (p.Is("DontInterp")) {
            track.m_interpolation = 0;
        } else if (p.Is("Linear")) {
            track.m_interpolation = 1;
        } else if (p.Is("Hermite")) {
            track.m_interpolation = 2;
        } else if (p.Is("Bezier")) {
            track.m_interpolation = 3;
        } else if (p.Is("GlobalSeqId")) {
            track.m_globalSeqId = p.Int();
        } else {
            break;
        }
        p.Comma();
    }
    uint32_t keys = 0;
    // Key times are whole numbers, and the keys are appended in file order without sorting. A
    // record is added before its value is read, so a failed track can end in a partly filled key;
    // the block then reports failure through `error`.
    while (p.tok == kTokLong) {
        MDLKEYFRAME<T>* key = track.m_keys.New();
        key->m_time = p.LastInt();
        p.Expect(':');
        Value(p, key->m_value);
        p.Comma();
        // Hermite (2) and Bezier (3) keys carry two tangents of the value's own type: "0: 1.0,
        // InTan 0.5, OutTan 0.5,". Whether they are expected depends on the option read above,
        // which is why the options have to come before the keys.
        if (track.m_interpolation >= 2) {
            if (p.Next(), !p.Is("InTan")) {
                p.Expected("InTan");
            }
            Value(p, key->m_inTan);
            p.Comma();
            if (p.Next(), !p.Is("OutTan")) {
                p.Expected("OutTan");
            }
            Value(p, key->m_outTan);
            p.Comma();
        }
        ++keys;
        p.Next();
        // Tested after the key and not in the loop's condition, so a track entered with an error
        // already marked still reads its first key before it stops.
        if (p.error) {
            break;
        }
    }
    if (p.tok != '}') {
        p.Expected("}");
    }
    p.Warn("key frames", count, keys);
}

// Integer and event tracks share one layout: options, then `time` keys whose
// value part (if any) `value` reads.
template <class Key, class ReadValue>
void SimpleTrack(Parser& p, MDLSIMPLEKEYTRACK<Key>& track, const char* what, ReadValue value) {
    // `value` is called while the parser stands on the key's time and must read up to the last
    // token of the value; the comma after it is read here.
    int32_t count = p.OptionalCount();
    if (p.tok != '{') {
        p.Expected("{");
        return;
    }
    for (;;) {
        p.Next();
        // Accepted with nothing to store. The other interpolation words are not options here: they
        // end this loop and, not being a key time, are reported as a missing "}".
        if (p.Is("DontInterp")) {
        } else if (p.Is("GlobalSeqId")) {
            track.m_globalSeqId = p.Int();
        } else {
            break;
        }
        p.Comma();
    }
    uint32_t keys = 0;
    // The error is part of this condition, so a track entered with an error already marked reads
    // no keys, unlike Track, which reads one.
    while (p.tok == kTokLong && !p.error) {
        Key* key = track.m_keys.New();
        key->m_time = p.LastInt();
        value(*key);
        p.Comma();
        ++keys;
        p.Next();
    }
    if (p.tok != '}') {
        p.Expected("}");
    }
    p.Warn(what, count, keys);
}

void IntTrack(Parser& p, MDLSIMPLEKEYTRACK<MDLINTKEY>& track) {
    // A key is "0: 3,": the time, a colon, a whole number. The number is stored unsigned.
    SimpleTrack(p, track, "key frames", [&](MDLINTKEY& key) {
        p.Expect(':');
        key.m_value = uint32_t(p.Int());
    });
}

void EventTrack(Parser& p, MDLSIMPLEKEYTRACK<MDLEVENTKEY>& track) {
    // The keys are bare times, so nothing is read between a time and its comma: "EventTrack 2 {
    // 100, 250, }" gives two keys.
    SimpleTrack(p, track, "event key frames", [](MDLEVENTKEY&) {});
}

// Divides a rotation by its length; false for one too short to divide.
bool Normalize(C4Quaternion& q) {
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The limit is 2 to the power of -23. Written as "not greater", the test also refuses a length
    // that is not a number, which would pass a plain "less than". A refused rotation is left
    // unchanged; (0, 0, 0, 2) becomes (0, 0, 0, 1).
    if (!(len > 1.0f / 8388608.0f)) {
        return false;
    }
    q = C4Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
    return true;
}

// An animated value: a track, or after "static" its fixed value and ",".
template <class T, class V>
void Animated(Parser& p, bool fixed, MDLKEYTRACK<T>& track, V& value) {
    // The two forms end differently: "static Alpha 0.5," has a comma, which is read here, while
    // "Alpha 2 { ... }" ends with its brace. Callers must not read a comma after either.
    if (fixed) {
        Value(p, value);
        p.Comma();
    } else {
        Track(p, track);
    }
}

// One row of a node kind's track table: its keyword read as a track, or in a
// "static" block as the record's fixed value. A row with no fixed value is a
// track only; a row without a keyword is read by the node's own rule.
template <class T, class V>
bool TextTrack(Parser& p, bool fixed, const char* keyword, MDLKEYTRACK<T>& track, V& value) {
    // A keyword that does not match reads nothing, so the rows of a table can be tried one after
    // another on the same token.
    if (!p.Is(keyword)) {
        return false;
    }
    Animated(p, fixed, track, value);
    return true;
}

template <class T>
bool TextTrack(Parser& p, bool fixed, const char* keyword, MDLKEYTRACK<T>& track) {
    // With "static" before it, a key that has no fixed value counts as not known here, so the
    // block reports it and does not read a track.
    if (fixed || !p.Is(keyword)) {
        return false;
    }
    Track(p, track);
    return true;
}

// Lets a table row whose keyword is nullptr expand like the others: overload resolution picks this
// version, and the row never matches. `T` stands for whatever the row's track type is.
template <class T>
bool TextTrack(Parser&, bool, std::nullptr_t, T&) {
    return false;
}

// Turns one row of a track table into an attempt to read it, returning true from the enclosing
// function on a match. It uses the names `p`, `fixed` and `record` of the place where it is
// expanded, so these must exist there. __VA_OPT__ passes the fixed value only for rows that name
// one, which selects the TextTrack overload; the message, setter, default and clamp columns are
// not used.
#define MDL_TEXT_ROW(tag, rec, anim, message, setter, def, clamp, keyword, ...)      \
    if (TextTrack(p, fixed, keyword, record.rec __VA_OPT__(, record.__VA_ARGS__))) { \
        return true;                                                                 \
    }

// A vector list: optional count, "{", vectors each followed by ",", "}".
void Vectors(Parser& p, TQGrowableArray<C3Vector>& out, const char* name) {
    // Appends to `out` without clearing it, so two lists read into the same array stand one after
    // the other; the count is compared with the vectors of this list alone.
    int32_t count = p.OptionalCount();
    if (p.tok != '{') {
        p.Expected("{");
        return;
    }
    uint32_t n = 0;
    // The loop has already read the vector's "{" as its test for another entry, so the three
    // numbers are read here one by one; Parser::Vector would ask for a second brace.
    for (p.Next(); p.tok == '{' && !p.error; p.Next()) {
        float v[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            v[i] = p.Float();
            if (i < 2) {
                p.Comma();
            }
        }
        p.Expect('}');
        p.Comma();
        *out.New() = C3Vector(v[0], v[1], v[2]);
        ++n;
    }
    if (p.tok != '}') {
        p.Expected("}");
    }
    p.Warn(name, count, n);
}

// The object keys every node block takes; true when the entry was one.
bool ObjectKey(Parser& p, MDLGENOBJECT& o) {
    // Each branch reads its entry completely: plain values and flags with their comma, the three
    // tracks up to their closing brace. When the result is false nothing has been read, and the
    // caller can try the key against its own list.
    if (p.Is("ObjectId")) {
        o.m_objectId = uint32_t(p.Int());
        p.Comma();
        return true;
    }
    if (p.Is("Parent")) {
        o.m_parentId = p.Int();
        p.Comma();
        return true;
    }
    if (p.Is("Billboarded")) {
        // The flag keys add their bit and never clear one, so their order in the block does not
        // matter.
        o.m_flags |= 0x8;
        p.Comma();
        return true;
    }
    if (p.Is("BillboardedLockX")) {
        o.m_flags |= 0x10;
        p.Comma();
        return true;
    }
    if (p.Is("BillboardedLockY")) {
        o.m_flags |= 0x20;
        p.Comma();
        return true;
    }
    if (p.Is("BillboardedLockZ")) {
        o.m_flags |= 0x40;
        p.Comma();
        return true;
    }
    if (p.Is("Project")) {
        o.m_flags |= 0x4000;
        p.Comma();
        return true;
    }
    if (p.Is("DontInherit")) {
        // {Translation, Rotation} sets 1 and 4, so the low three bits become 5. The words are the
        // same as the track keywords further down, but inside this list they are read by
        // KeywordList and cannot start a track.
        KeywordList(p, {"Translation", "Scaling", "Rotation"}, [&] {
            if (p.Is("Translation")) {
                o.m_flags |= 1;
            } else if (p.Is("Scaling")) {
                o.m_flags |= 2;
            } else if (p.Is("Rotation")) {
                o.m_flags |= 4;
            } else {
                return false;
            }
            return true;
        });
        p.Comma();
        return true;
    }
    if (p.Is("Translation")) {
        Track(p, o.m_translationKeys);
        return true;
    }
    if (p.Is("Scaling")) {
        Track(p, o.m_scalingKeys);
        return true;
    }
    if (p.Is("Rotation")) {
        Track(p, o.m_rotationKeys);
        // All three rotations of a key are brought to unit length whatever the interpolation. In a
        // track without tangents the two tangents hold what a new key record starts with, so those
        // starting values have to pass Normalize as well.
        for (uint32_t i = 0; i < o.m_rotationKeys.m_keys.Count(); ++i) {
            MDLKEYFRAME<C4Quaternion>& k = o.m_rotationKeys.m_keys[i];
            if (!Normalize(k.m_value) || !Normalize(k.m_inTan) || !Normalize(k.m_outTan)) {
                // The whole track has been read by now, so the line given is the one where the
                // track ended, not that of the key.
                p.Sink()->Add(STATUS_FATAL, "Error (line %d): Rotation key of zero length\n", p.Line());
                p.error = true;
            }
        }
        return true;
    }
    return false;
}

// What a node block makes of an entry that starts with "static".
enum STATICRULE {
    STATIC_REFUSED,  // the word is an unexpected token; the entry after it is read as usual
    STATIC_LIGHT,    // it may stand before the light's fixed values only; before another key it is
                     // reported and the key is read as usual
    STATIC_EMITTER,  // the object keys and the keys without a value are read as if it were absent
};

// Whether a node block reads the comma of an entry whose key it does not take.
// After "static" the comma is always read.
enum KEYRULE {
    KEY_THEN_COMMA,  // the key is reported and its entry's comma read after it
    KEY_ALONE,       // the key is reported and reading goes on with the next token
};

// The keys a light gives a fixed value after "static".
bool LightFixedKey(const Parser& p) {
    for (const char* key : {"AttenuationStart", "AttenuationEnd", "Color", "Intensity", "AmbColor", "AmbIntensity"}) {
        if (p.Is(key)) {
            return true;
        }
    }
    return false;
}

// Runs `entry` for each entry of a node block until its "}"; registers the
// object afterwards, then reports the missing keys of `keys` (the block's
// own, to which the object keys are added).
template <class T, class Entry>
bool NodeBlock(Parser& p, TQGrowableArray<T>& array, MDLOBJKIND kind, bool pivot, STATICRULE rule, KEYRULE other,
               TSet keys, Entry entry) {
    // `keys` is a copy of the caller's set, so adding the object keys and marking what was found
    // stays within this one block. They are added after the caller's own keys and none of them is
    // required.
    keys.Single({"ObjectId", "Parent", "Position", "Translation", "Rotation", "Scaling", "Billboarded",
                 "BillboardedLockY", "BillboardedLockZ", "Project"});
    T* record = array.New();
    // The record is fetched again by this index for each entry and after the loop, so nothing
    // depends on its address staying the same.
    uint32_t index = array.Count() - 1;
    p.Text(record->m_name);
    C3Vector* pivotPoint = nullptr;
    uint32_t pivotIndex = 0;
    // Below version 500 a node gives its pivot in its own block. The pivot is reserved before any
    // entry is read, so the pivots follow the order of the nodes and a node without "Position"
    // still has its place in the list. From 500 on "Position" is not an object key here and goes
    // to `entry`.
    if (pivot && p.data->m_formatVersion < 500) {
        pivotIndex = p.data->m_pivotPoints.Count();
        p.data->m_pivotPoints.New();
    }
    p.Expect('{');
    bool given = false;
    for (p.Next(); p.InBlock(); p.Next()) {
        bool fixed = false;
        if (p.Is("static")) {
            if (rule == STATIC_REFUSED) {
                // The `continue` lets the loop read the next token as an ordinary key, so "static
                // Parent 3," gives one message and still stores the parent.
                p.Unexpected();
                continue;
            }
            fixed = true;
            p.Next();
            // After a wrong key `fixed` is taken back, so a light's "static Visibility" is
            // reported and its track is then read normally.
            if (rule == STATIC_LIGHT && !LightFixedKey(p)) {
                p.Unexpected();
                fixed = false;
            }
        }
        T& r = array[index];
        // Has to come before the readers below, which move the parser off the key.
        keys.Check(p);
        if (p.Is("ObjectId")) {
            given = true;
        }
        // The object keys are tried first, so `entry` sees them only when this test is skipped, as
        // for a light's fixed value. Emitters allow the word "static" before them, where it
        // changes nothing.
        if ((!fixed || rule == STATIC_EMITTER) && ObjectKey(p, r)) {
            continue;
        }
        if (pivot && p.data->m_formatVersion < 500 && p.Is("Position")) {
            pivotPoint = &p.data->m_pivotPoints[pivotIndex];
            *pivotPoint = p.Vector();
            p.Comma();
            continue;
        }
        if (!entry(r, fixed)) {
            // Decides how much of an unknown entry is skipped. With KEY_ALONE the key is reported
            // and the loop goes on with the token after it, so the rest of that entry is judged
            // token by token.
            if (other == KEY_THEN_COMMA || fixed) {
                p.UnexpectedKey();
            } else {
                p.Unexpected();
            }
        }
    }
    T& r = array[index];
    // A node without "ObjectId" gets the current size of the object list: with five objects known
    // it becomes object 5. Ids given in the file are passed on as they stand.
    uint32_t id = given ? r.m_objectId : p.data->m_objects.Count();
    // Runs even when the block had errors, since the record is already in its array; a refused id
    // marks the block as failed.
    if (!ReadTextObjectEnd(p.data, &r, id, index, kind)) {
        p.Sink()->Add(STATUS_FATAL, "Error (line %d): Object id %u is out of range\n", p.Line(), id);
        p.error = true;
    }
    keys.Complete(p);
    return !p.error;
}

// ---------------------------------------------------------------------------
// Model-level blocks

bool ReadVersion(Parser& p) {
    TSet keys;
    keys.Required({"FormatVersion"});
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        keys.Check(p);
        if (p.Is("FormatVersion")) {
            // Blocks are read in file order, and several of them choose their layout by this
            // number, so the Version block has to stand before those for its value to count there.
            p.data->m_formatVersion = uint32_t(p.Int());
            p.Comma();
        } else {
            p.UnexpectedKey();
        }
    }
    keys.Complete(p);
    // The newest version read is 1500, so 1500 passes and 1501 ends the read. The number is
    // compared unsigned: a negative one becomes very large and is refused too.
    if (p.data->m_formatVersion > 1500) {
        p.Sink()->Add(STATUS_FATAL, "Error: File version (%u) is newer than newest version (%u) supported by app\n",
                      p.data->m_formatVersion, 1500u);
        return false;
    }
    return !p.error;
}

void Bounds(Parser& p, CMdlBounds& b) {
    // Reads the entry the parser stands on, its comma included. ReadModel, ReadSequences and
    // ReadGeoset ask IsBoundsKey first; BoundsBlock does not, and relies on the last branch to
    // report other keys.
    if (p.Is("MinimumExtent")) {
        b.m_minimumExtent = p.Vector();
    } else if (p.Is("MaximumExtent")) {
        b.m_maximumExtent = p.Vector();
    } else if (p.Is("BoundsRadius")) {
        b.m_boundsRadius = p.Float();
    } else {
        p.Unexpected();
    }
    p.Comma();
}

bool IsBoundsKey(const Parser& p) { return p.Is("MinimumExtent") || p.Is("MaximumExtent") || p.Is("BoundsRadius"); }

// A bounds sub-block: "{", its three keys each at most once, "}".
void BoundsBlock(Parser& p, CMdlBounds& b) {
    TSet keys;
    keys.Single({"MinimumExtent", "MaximumExtent", "BoundsRadius"});
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        keys.Check(p);
        Bounds(p, b);
    }
}

bool ReadModel(Parser& p) {
    MDLMODELSECTION& m = p.data->m_model;
    TSet keys;
    // "AnimationFile", "AlwaysAnimate", "BlendTime", "NumGeosets" and "NumGeosetAnims" are
    // accepted without being registered, so they may repeat and the last value holds. None of the
    // model's keys is required.
    keys.Single({"BoundsRadius", "MinimumExtent", "MaximumExtent", "GroundTrack", "NumBones", "NumLights", "NumHelpers",
                 "NumAttachments", "NumParticleEmitters", "NumParticleEmitters2", "NumRibbonEmitters", "NumEvents"});
    p.Text(m.m_name);
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        keys.Check(p);
        if (p.Is("AnimationFile")) {
            p.Text(m.m_animationFile);
            p.Comma();
        } else if (p.Is("AlwaysAnimate")) {
            m.m_flags |= 4;
            p.Comma();
        } else if (p.Is("BlendTime")) {
            m.m_blendTime = uint32_t(p.Int());
            p.Comma();
        } else if (IsBoundsKey(p)) {
            Bounds(p, m.m_bounds);
        } else if (p.Is("GroundTrack")) {
            // The words are collected first and turned into one value afterwards, so their order
            // does not matter. "Yaw" is accepted without effect.
            bool pitch = false, roll = false;
            KeywordList(p, {"Pitch", "Yaw", "Roll"}, [&] {
                if (p.Is("Pitch")) {
                    pitch = true;
                } else if (p.Is("Roll")) {
                    roll = true;
                } else if (!p.Is("Yaw")) {
                    return false;
                }
                return true;
            });
            // The low two bits hold one choice, not two flags: Roll gives 2 and wins over Pitch,
            // which gives 1, and neither gives 0. {Pitch, Roll} is therefore 2. The mask replaces
            // an earlier choice and keeps bit 4 of "AlwaysAnimate".
            m.m_flags = uint8_t((m.m_flags & ~3u) | (roll ? 2u : pitch ? 1u : 0u));
            p.Comma();
        } else {
            // The counts are kept as the file gives them (size hints).
            const struct {
                const char* key;
                uint32_t* field;
            } counts[] = {{"NumGeosets", &m.m_numGeosets},
                          {"NumGeosetAnims", &m.m_numGeosetAnims},
                          {"NumBones", &m.m_numBones},
                          {"NumMeshes", &m.m_numBones},
                          {"NumLights", &m.m_numLights},
                          {"NumHelpers", &m.m_numHelpers},
                          {"NumAttachments", &m.m_numAttachments},
                          {"NumParticleEmitters", &m.m_numParticleEmitters},
                          {"NumParticleEmitters2", &m.m_numParticleEmitters2},
                          {"NumRibbonEmitters", &m.m_numRibbonEmitters},
                          {"NumEvents", &m.m_numEvents}};
            uint32_t* field = nullptr;
            for (const auto& c : counts) {
                if (p.Is(c.key)) {
                    field = c.field;
                }
            }
            // An unknown key is reported, and its entry is still read as a number and a comma, the
            // form of the counts, so that a misspelled count does not upset the entries after it.
            if (field == nullptr) {
                p.Unexpected();
            }
            int32_t value = p.Int();
            if (field != nullptr) {
                *field = uint32_t(value);
            }
            p.Comma();
        }
    }
    keys.Complete(p);
    return !p.error;
}

// A section of named entries: an optional count, "{", the entries (each
// starting with `entry`, read by `readEntry`), "}"; a count that disagrees
// with the entries read is warned about.
template <class ReadEntry>
bool ReadEntries(Parser& p, const char* entry, const char* what, ReadEntry&& readEntry) {
    // `readEntry` is called on the entry's keyword and must stop on the entry's last token; the
    // loop then reads the token after it. An empty section is accepted here, and reading stops
    // after the first entry that has an error.
    int32_t count = p.OptionalCount();
    if (p.tok != '{') {
        p.Expected("{");
        return false;
    }
    uint32_t n = 0;
    for (p.Next(); p.Is(entry) && !p.error; p.Next()) {
        readEntry();
        ++n;
    }
    if (p.tok != '}') {
        p.Expected("}");
    }
    p.Warn(what, count, n);
    return !p.error;
}

bool ReadSequences(Parser& p) {
    return ReadEntries(p, "Anim", "sequences", [&] {
        // The address is kept for the whole entry, which holds because the sequence list does not
        // grow until the next "Anim".
        MDLSEQUENCESSECTION* s = p.data->m_sequences.New();
        p.Text(s->m_name);
        bool blend = false;
        TSet keys;
        keys.Required({"Interval"})
            .Single({"MoveSpeed", "NonLooping", "MinimumExtent", "MaximumExtent", "BoundsRadius", "Frequency", "Replay",
                     "BlendTime"});
        p.Expect('{');
        for (p.Next(); p.InBlock(); p.Next()) {
            keys.Check(p);
            if (p.Is("Interval")) {
                int32_t v[2] = {0, 0};
                p.Ints(v, 2);
                s->m_intervalStart = v[0];
                s->m_intervalEnd = v[1];
                p.Comma();
            } else if (p.Is("MoveSpeed")) {
                s->m_moveSpeed = p.Float();
                p.Comma();
            } else if (p.Is("NonLooping")) {
                // A sequence loops unless this key is given: the bit marks the exception.
                s->m_flags |= 1;
                p.Comma();
            } else if (IsBoundsKey(p)) {
                Bounds(p, s->m_bounds);
            } else if (p.Is("Frequency")) {
                s->m_frequency = p.Float();
                p.Comma();
            } else if (p.Is("Replay")) {
                int32_t v[2] = {0, 0};
                p.Ints(v, 2);
                s->m_replayMin = v[0];
                s->m_replayMax = v[1];
                p.Comma();
            } else if (p.Is("BlendTime")) {
                s->m_blendTime = uint32_t(p.Int());
                blend = true;
                p.Comma();
            } else if (p.Is("Geoset")) {
                // Bounds given for one geoset are read, so that their errors are found, and then
                // dropped. The key is not registered and may repeat, and no comma follows its
                // closing brace.
                CMdlBounds skip;
                BoundsBlock(p, skip);
            } else {
                p.UnexpectedKey();
            }
        }
        keys.Complete(p);
        // Below version 900 a sequence without its own "BlendTime" takes the model's: with 150 in
        // the Model block it gets 150. The Model block therefore has to come before the sequences.
        // From 900 on the record keeps the value it started with.
        if (!blend && p.data->m_formatVersion < 900) {
            s->m_blendTime = p.data->m_model.m_blendTime;
        }
    });
}

bool ReadGlobalSequences(Parser& p) {
    int32_t count = p.OptionalCount();
    if (p.tok != '{') {
        p.Expected("{");
        return false;
    }
    uint32_t n = 0;
    // The first entry chooses the form; an entry of the other form ends the block.
    p.Next();
    const bool durations = p.Is("Duration");
    const char* form = durations ? "Duration" : "Interval";
    for (; p.Is(form) && !p.error; p.Next()) {
        MDLGLOBALSEQSECTION* g = p.data->m_globalSequences.New();
        if (durations) {
            g->m_duration = uint32_t(p.Int());
        } else {
            int32_t v[2] = {0, 0};
            p.Ints(v, 2);
            // An interval is kept as its length: {1000, 4000} gives a duration of 3000, and the
            // start itself is not stored.
            g->m_duration = uint32_t(v[1] - v[0]);
        }
        p.Comma();
        ++n;
    }
    // Unlike the sections read by ReadEntries, this one may not be empty: "{ }" is reported
    // although the brace is there. An entry of the other form also ends up here, since it stops
    // the loop without being a "}".
    if (p.tok != '}' || n == 0) {
        p.Expected("}");
    }
    p.Warn("global sequences", count, n);
    return !p.error;
}

bool ReadTextures(Parser& p) {
    return ReadEntries(p, "Bitmap", "textures", [&] {
        MDLTEXTURESECTION* t = p.data->m_textures.New();
        TSet keys;
        // Each key of a bitmap ends with a comma, read once after the branches; that includes an
        // unknown key.
        keys.Required({"Image"}).Single({"ReplaceableId", "WrapWidth", "WrapHeight"});
        p.Expect('{');
        for (p.Next(); p.InBlock(); p.Next()) {
            keys.Check(p);
            if (p.Is("Image")) {
                p.Text(t->m_image);
            } else if (p.Is("ReplaceableId")) {
                t->m_replaceableId = uint32_t(p.Int());
            } else if (p.Is("WrapWidth")) {
                t->m_flags |= 1;
            } else if (p.Is("WrapHeight")) {
                t->m_flags |= 2;
            } else {
                p.Unexpected();
            }
            p.Comma();
        }
        keys.Complete(p);
    });
}

bool ReadMaterials(Parser& p) {
    // The place of a name in this list is the number stored as the filter mode ("Additive" is 3),
    // so the order is part of the data and the loop limit of 7 has to follow the list.
    static const char* const s_filters[] = {"None",     "Transparent", "Blend",     "Additive",
                                            "AddAlpha", "Modulate",    "Modulate2x"};
    // The place of a name is its bit in the layer's shading: "TwoSided" is entry 4 and sets 0x10,
    // "NoFallback" is entry 8 and sets 0x100. Moving a name changes the meaning of the data, and
    // the loop limit of 9 has to follow the list.
    static const char* const s_shading[] = {"Unshaded", "SphereEnvMap", "WrapWidth",  "WrapHeight", "TwoSided",
                                            "Unfogged", "NoDepthTest",  "NoDepthSet", "NoFallback"};
    return ReadEntries(p, "Material", "materials", [&] {
        // The index is taken before New(), so it is that of the new material; the record is
        // fetched through it for each entry.
        uint32_t materialIndex = p.data->m_materials.Count();
        p.data->m_materials.New();
        TSet keys;
        // A material needs at least one layer and may have several, so "Layer" is the one key here
        // that is required and still allowed to repeat.
        keys.RequiredRepeatable({"Layer"}).Single(
            {"PriorityPlane", "ConstantColor", "SortPrimsFarZ", "SortPrimsNearZ"});
        p.Expect('{');
        for (p.Next(); p.InBlock(); p.Next()) {
            keys.Check(p);
            MDLMATERIALSECTION& mat = p.data->m_materials[materialIndex];
            if (p.Is("PriorityPlane")) {
                mat.m_priorityPlane = p.Int();
                p.Comma();
                continue;
            }
            // Accepted for the whole material and dropped: no field is set. Inside a layer,
            // "TwoSided" and "Unfogged" are stored as shading bits.
            if (p.Is("ConstantColor") || p.Is("SortPrimsFarZ") || p.Is("SortPrimsNearZ") || p.Is("FullResolution") ||
                p.Is("TwoSided") || p.Is("Unfogged")) {
                p.Comma();
                continue;
            }
            if (!p.Is("Layer")) {
                p.UnexpectedKey();
                continue;
            }
            MDLTEXLAYER* l = mat.m_layers.New();
            TSet layerKeys;
            // "Alpha" is accepted below without being registered, so a layer may leave it out or
            // repeat it.
            layerKeys.Required({"TextureID"})
                .Single({"FilterMode", "Unshaded", "SphereEnvMap", "TwoSided", "Unfogged", "NoDepthTest", "NoDepthSet",
                         "NoFallback", "CoordId", "TVertexAnimId"});
            p.Expect('{');
            for (p.Next(); p.InBlock(); p.Next()) {
                bool fixed = false;
                if (p.Is("static")) {
                    fixed = true;
                    p.Next();
                }
                layerKeys.Check(p);
                // Only Alpha and TextureID take "static"; another key after
                // it is reported, then read as usual.
                if (fixed && !p.Is("Alpha") && !p.Is("TextureID")) {
                    p.Unexpected();
                }
                if (p.Is("FilterMode")) {
                    // The mode is a keyword of its own after the key: "FilterMode Blend,". An
                    // unknown word leaves mode 0 and is reported, and the comma is read in either
                    // case.
                    p.Next();
                    l->m_filterMode = 0;
                    bool known = false;
                    for (uint32_t f = 0; f < 7; ++f) {
                        if (p.Is(s_filters[f])) {
                            l->m_filterMode = f;
                            known = true;
                        }
                    }
                    if (!known) {
                        p.Unexpected();
                    }
                    p.Comma();
                    continue;
                }
                bool shading = false;
                for (uint32_t b = 0; b < 9; ++b) {
                    if (p.Is(s_shading[b])) {
                        l->m_shading |= 1u << b;
                        // Entry 1 is "SphereEnvMap": it also sets the coordinate id to all ones. A
                        // "CoordId" after it in the layer replaces that value, while one before it
                        // is overwritten, so the order of these two keys matters.
                        if (b == 1) {
                            l->m_coordId = 0xFFFFFFFFu;
                        }
                        shading = true;
                    }
                }
                if (shading) {
                    p.Comma();
                    continue;
                }
                if (p.Is("CoordId")) {
                    l->m_coordId = uint32_t(p.Int());
                    p.Comma();
                } else if (p.Is("TVertexAnimId")) {
                    l->m_textureAnimId = uint32_t(p.Int());
                    p.Comma();
                } else if (p.Is("TextureID")) {
                    // Below version 800 "TextureID" is a single number with or without "static".
                    // From 800 on the plain key starts a track, and the word is needed to give a
                    // single number.
                    if (fixed || p.data->m_formatVersion < 800) {
                        l->m_textureId = uint32_t(p.Int());
                        p.Comma();
                    } else {
                        IntTrack(p, l->m_textureIdKeys);
                    }
                } else if (p.Is("Alpha")) {
                    Animated(p, fixed, l->m_alphaKeys, l->m_alpha);
                } else {
                    p.UnexpectedKey();
                }
            }
            layerKeys.Complete(p);
        }
        keys.Complete(p);
    });
}

bool ReadTextureAnims(Parser& p) {
    return ReadEntries(p, "TVertexAnim", "texture animations", [&] {
        // The three keys are tracks and nothing else: "static" is not taken here, and no commas
        // are read between them.
        MDLTEXANIMSECTION* a = p.data->m_textureAnims.New();
        TSet keys;
        keys.Single({"Translation", "Rotation", "Scaling"});
        p.Expect('{');
        for (p.Next(); p.InBlock(); p.Next()) {
            keys.Check(p);
            if (p.Is("Translation")) {
                Track(p, a->m_translationKeys);
            } else if (p.Is("Rotation")) {
                Track(p, a->m_rotationKeys);
            } else if (p.Is("Scaling")) {
                Track(p, a->m_scalingKeys);
            } else {
                p.Unexpected();  // no comma follows here
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Geosets

// The vertex groups of the Group form: one entry per vertex, group k's
// VertexCount entries holding k in order (all 0 with fewer than two
// groups); entries past the vertices are not written, those the counts do
// not reach stay 0.
void SetVertexGroupIndices(MDLGEOSETSECTION& g, const TQGrowableArray<uint32_t>& vertexCounts) {
    // The vertices have to be read before the groups, because their count at this moment sets the
    // size of the list. With the groups first the list stays empty, and ReadGeoset then refuses
    // the geoset for unequal counts.
    uint32_t n = g.m_vertices.Count();
    g.m_vertexGroups.SetCount(n);
    for (uint32_t v = 0; v < n; ++v) {
        g.m_vertexGroups[v] = 0;
    }
    if (vertexCounts.Count() < 2) {
        return;
    }
    // Counts of 2 and 3 with six vertices give 0, 0, 1, 1, 1, 0: `v` runs on through all the
    // groups, and the sixth vertex keeps its 0. Testing `v < n` in both loops stops counts that
    // add up to more than the vertices. A group number is stored in one byte.
    uint32_t v = 0;
    for (uint32_t k = 0; k < vertexCounts.Count() && v < n; ++k) {
        for (uint32_t i = 0; i < vertexCounts[k] && v < n; ++i) {
            g.m_vertexGroups[v++] = uint8_t(k);
        }
    }
}

// The count rule of a vertex list of a primitive type, or null.
const char* BrokenCountRule(int type, uint32_t entries) {
    // The types are the places in the name list of ReadBatches: 1 lines, 2 line strip, 3
    // triangles, 4 triangle strip, 5 triangle fan; points (0) have no rule. Seven entries for
    // triangles break the rule, and the text returned becomes the message.
    switch (type) {
        case 1: return entries % 2 != 0 ? "an even number of entries" : nullptr;
        case 2: return entries < 2 ? "at least two entries" : nullptr;
        case 3: return entries % 3 != 0 ? "a multiple of three entries" : nullptr;
        case 4:
        case 5: return entries < 3 ? "at least three entries" : nullptr;
        default: return nullptr;
    }
}

// An optional count, and a second one only after a count of 1 or more;
// the token after them is current.
void TwoCounts(Parser& p, int32_t* first, int32_t* second) {
    *first = p.OptionalCount();
    *second = -1;
    // "Groups 2 5 {" gives 2 and 5, and "Groups 2 {" gives 2 and -1. After a first count of 0 a
    // second number is left current, and the caller then reports the missing brace.
    if (*first >= 1 && p.tok == kTokLong) {
        *second = p.LastInt();
        p.Next();
    }
}

void ReadBatches(Parser& p, MDLGEOSETSECTION& g) {
    // The place of a name is the primitive type stored in the batch and the type BrokenCountRule
    // goes by, so the order may not change on its own.
    static const char* const s_prims[] = {"Points", "Lines", "LineStrip", "Triangles", "TriangleStrip", "TriangleFan"};
    int32_t primitives = -1, indices = -1;
    TwoCounts(p, &primitives, &indices);
    if (p.tok != '{') {
        p.Expected("{");
        return;
    }
    // The sizes before the read, so that the warnings at the end compare the written counts with
    // what this block added and not with the totals of the geoset.
    uint32_t firstBatch = g.m_batches.Count();
    uint32_t firstIndex = g.m_indices.Count();
    for (p.Next(); p.InBlock(); p.Next()) {
        int type = -1;
        for (int t = 0; t < 6; ++t) {
            if (p.Is(s_prims[t])) {
                type = t;
            }
        }
        if (type < 0) {
            p.Unexpected();
            continue;
        }
        p.Expect('{');
        // One type may hold several primitives, each an index list with a comma after it:
        // "Triangles { {0, 1, 2}, {2, 1, 3}, }" makes two batches of type 3.
        for (p.Next(); p.tok == '{' && !p.error; p.Next()) {
            MDLBATCH* b = g.m_batches.New();
            b->m_primitiveType = type;
            // Taken before any index is added: a batch is a run in the geoset's shared index list,
            // given by this start and the count set after the loop.
            b->m_firstIndex = g.m_indices.Count();
            // The starting limits are reversed, so the first index sets both. The list {4, 2, 7}
            // ends with lowest 2, highest 7 and count 3. The first number is read without a test
            // for "}", so an empty list is an error.
            uint16_t lo = 0xFFFF, hi = 0, count = 0;
            for (;;) {
                uint16_t index = uint16_t(p.Int());
                *g.m_indices.New() = index;
                lo = index < lo ? index : lo;
                hi = index > hi ? index : hi;
                ++count;
                p.Next();
                if (p.tok != ',' || p.error) {
                    break;
                }
            }
            if (p.tok != '}') {
                p.Expected("}");
            }
            p.Comma();
            b->m_indexCount = count;
            b->m_minVertex = lo;
            b->m_maxVertex = hi;
            // Checked once the list is complete; the batch stays in the geoset, and the error
            // makes the block fail.
            if (const char* rule = BrokenCountRule(type, count)) {
                p.NotFound(rule);
            }
        }
        if (p.tok != '}') {
            p.Expected("}");
        }
    }
    p.Warn("primitive vertices", indices, g.m_indices.Count() - firstIndex);
    p.Warn("primitives", primitives, g.m_batches.Count() - firstBatch);
}

void ReadGroups(Parser& p, MDLGEOSETSECTION& g) {
    int32_t groups = -1, matrices = -1;
    TwoCounts(p, &groups, &matrices);
    if (p.tok != '{') {
        p.Expected("{");
        return;
    }
    uint32_t firstGroup = g.m_matrixGroupSizes.Count();
    uint32_t firstMatrix = g.m_matrixIndices.Count();
    // Reads one "{", numbers, "}" list and appends it to the flat matrix list, returning its
    // length. The groups are runs in that list, told apart by their sizes alone: {0, 1} and {2}
    // are stored as 0, 1, 2 with sizes 2 and 1. An empty list is an error.
    auto matrixList = [&] {
        p.Expect('{');
        uint32_t size = 0;
        for (;;) {
            *g.m_matrixIndices.New() = uint32_t(p.Int());
            ++size;
            p.Next();
            if (p.tok != ',' || p.error) {
                break;
            }
        }
        if (p.tok != '}') {
            p.Expected("}");
        }
        return size;
    };
    p.Next();
    // The first entry chooses the form, and an entry of the other form ends the loop and is
    // reported as a missing "}". In this form a group also says how many vertices belong to it.
    if (p.Is("Group")) {
        TQGrowableArray<uint32_t> vertexCounts;
        for (; p.Is("Group") && !p.error; p.Next()) {
            TSet keys;
            keys.Required({"VertexCount", "Matrices"});
            // Both start at 0, so a group that lacks one of its keys still adds an entry to both
            // lists and the numbers of the later groups do not shift.
            uint32_t vertexCount = 0, size = 0;
            p.Expect('{');
            for (p.Next(); p.InBlock(); p.Next()) {
                keys.Check(p);
                if (p.Is("VertexCount")) {
                    vertexCount = uint32_t(p.Int());
                    p.Comma();
                } else if (p.Is("Matrices")) {
                    size = matrixList();
                    p.Comma();
                } else {
                    p.UnexpectedKey();
                }
            }
            keys.Complete(p);
            *g.m_matrixGroupSizes.New() = size;
            *vertexCounts.New() = vertexCount;
        }
        // Sets the vertex groups from the counts, replacing values read before, so a geoset in
        // this form needs no "VertexGroup" list of its own.
        SetVertexGroupIndices(g, vertexCounts);
    } else {
        // The plain form: a comma follows each matrix list, and the vertex groups have to come
        // from the geoset's "VertexGroup" key.
        for (; p.Is("Matrices") && !p.error; p.Next()) {
            *g.m_matrixGroupSizes.New() = matrixList();
            p.Comma();
        }
    }
    if (p.tok != '}') {
        p.Expected("}");
    }
    p.Warn("groups", groups, g.m_matrixGroupSizes.Count() - firstGroup);
    p.Warn("matrices", matrices, g.m_matrixIndices.Count() - firstMatrix);
}

bool ReadGeoset(Parser& p) {
    uint32_t gi = p.data->m_geosets.Count();
    p.data->m_geosets.New();
    // Older files give each geoset its animation inside it.
    bool withAnim = p.data->m_formatVersion < 600;
    uint32_t ai = p.data->m_geosetAnims.Count();
    if (withAnim) {
        // The record is made even when the geoset gives no animated value, so each geoset of such
        // a file has its animation entry, tied to it by the geoset's index.
        p.data->m_geosetAnims.New()->m_geosetId = gi;
    }
    TSet keys;
    // Required and single keys alternate because missing keys are reported in the order they are
    // registered here.
    keys.Required({"Vertices"})
        .Single({"Normals"})
        .Required({"Batches", "Groups"})
        .Single({"BoneIndices", "BoneWeights", "MinimumExtent", "MaximumExtent", "BoundsRadius", "MaterialID",
                 "SelectionGroup", "Unselectable", "Project2D", "ShaderSkin"});
    if (withAnim) {
        keys.Single({"Alpha", "Color", "GeosetId"});
    }
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        bool fixed = false;
        // Outside the older files "static" is no key of a geoset and is reported by the last
        // branch.
        if (withAnim && p.Is("static")) {
            fixed = true;
            p.Next();
            if (!p.Is("Alpha") && !p.Is("Color") && !p.Is("Opacity")) {
                p.Unexpected();
            }
        }
        keys.Check(p);
        MDLGEOSETSECTION& g = p.data->m_geosets[gi];
        if (withAnim && (p.Is("Alpha") || p.Is("Opacity") || p.Is("Color"))) {
            MDLGEOSETANIMSECTION& a = p.data->m_geosetAnims[ai];
            if (p.Is("Color")) {
                Animated(p, fixed, a.m_colorKeys, a.m_color);
                // Marks that a colour was given; "Alpha" and "Opacity" fill the same fields and
                // set no flag.
                a.m_flags |= 1;
            } else {
                Animated(p, fixed, a.m_alphaKeys, a.m_alpha);
            }
        } else if (p.Is("Vertices")) {
            Vectors(p, g.m_vertices, "vertices");
        } else if (p.Is("Normals")) {
            Vectors(p, g.m_normals, "normals");
        } else if (p.Is("TVertices")) {
            // Each "TVertices" adds one more coordinate set, which is why the key is not
            // registered. The sizes of the sets are compared with the vertices after the block.
            TQGrowableArray<C2Vector>* set = g.m_texCoordSets.New();
            int32_t count = p.OptionalCount();
            if (p.tok != '{') {
                p.Expected("{");
                // Ends the reading of the whole geoset and not just of this entry; the error is
                // already marked, so the block fails below.
                break;
            }
            uint32_t n = 0;
            for (p.Next(); p.tok == '{' && !p.error; p.Next()) {
                float uv[2] = {0, 0};
                uv[0] = p.Float();
                p.Comma();
                uv[1] = p.Float();
                p.Expect('}');
                p.Comma();
                *set->New() = C2Vector(uv[0], uv[1]);
                ++n;
            }
            if (p.tok != '}') {
                p.Expected("}");
            }
            p.Warn("vertices", count, n);
        } else if (p.Is("VertexGroup")) {
            // This list has no count before its brace. The numbers are kept as bytes, one for each
            // vertex, and are appended to the list.
            p.Expect('{');
            for (p.Next(); p.tok == kTokLong && !p.error; p.Next()) {
                *g.m_vertexGroups.New() = uint8_t(p.LastInt());
                p.Comma();
            }
            if (p.tok != '}') {
                p.Expected("}");
            }
        } else if (p.Is("BoneIndices") || p.Is("BoneWeights")) {
            TQGrowableArray<uint32_t>& list = p.Is("BoneIndices") ? g.m_boneIndices : g.m_boneWeights;
            // Here the count is not optional and it drives the loop: "BoneIndices 2 { 5, 7, }"
            // reads two numbers with their commas and then wants the brace, so a wrong count is an
            // error and not a warning.
            int32_t n = p.Int();
            p.Expect('{');
            for (int32_t i = 0; i < n && !p.error; ++i) {
                *list.New() = uint32_t(p.Int());
                p.Comma();
            }
            p.Expect('}');
        } else if (p.Is("Batches")) {
            ReadBatches(p, g);
        } else if (p.Is("Groups")) {
            ReadGroups(p, g);
        } else if (p.Is("Duplicates")) {
            // Read and discarded.
            p.OptionalCount();
            if (p.tok != '{') {
                p.Expected("{");
                break;
            }
            for (p.Next(); p.tok == kTokLong && !p.error; p.Next()) {
                p.Comma();
            }
            if (p.tok != '}') {
                p.Expected("}");
            }
        } else if (p.Is("Anim")) {
            // One bounds record for each "Anim" block, in file order; no comma follows the block.
            BoundsBlock(p, *g.m_sequenceBounds.New());
        } else if (IsBoundsKey(p)) {
            Bounds(p, g.m_bounds);
        } else if (p.Is("MaterialID")) {
            g.m_materialId = uint32_t(p.Int());
            p.Comma();
        } else if (p.Is("SelectionGroup")) {
            g.m_selectionGroup = uint32_t(p.Int());
            p.Comma();
        } else if (p.Is("Unselectable")) {
            g.m_flags |= 1;
            p.Comma();
        } else if (p.Is("Project2D")) {
            g.m_flags |= 0x10;
            p.Comma();
        } else if (p.Is("ShaderSkin")) {
            g.m_flags |= 0x20;
            p.Comma();
        } else {
            p.UnexpectedKey();
        }
    }
    keys.Complete(p);
    // The comparisons below make sense for a geoset read in full, so a block with errors ends here
    // without adding messages about counts.
    if (p.error) {
        return false;
    }
    const MDLGEOSETSECTION& g = p.data->m_geosets[gi];
    // The three lists run in parallel, one entry for each vertex. "Normals" is not registered as
    // required, but a geoset that has vertices and no normals fails here. No vertex count can be
    // repaired afterwards, so the read stops.
    if (g.m_vertices.Count() != g.m_normals.Count() || g.m_vertices.Count() != g.m_vertexGroups.Count()) {
        p.Sink()->Add(STATUS_FATAL, "Error (line %d): Vertex count doesn't match normals and group indices\n",
                      p.Line());
        return false;
    }
    for (uint32_t s = 0; s < g.m_texCoordSets.Count(); ++s) {
        if (g.m_texCoordSets[s].Count() != g.m_vertices.Count()) {
            p.Sink()->Add(STATUS_FATAL, "Error (line %d): Vertex count doesn't match texture coordinates\n", p.Line());
            return false;
        }
    }
    return true;
}

bool ReadGeosetAnim(Parser& p) {
    uint32_t ai = p.data->m_geosetAnims.Count();
    // Without a "GeosetId" the animation belongs to the geoset of its own number: the third record
    // starts with 2. The key replaces this value.
    p.data->m_geosetAnims.New()->m_geosetId = ai;
    TSet keys;
    keys.Single({"Alpha", "Color", "GeosetId"});
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        MDLGEOSETANIMSECTION& a = p.data->m_geosetAnims[ai];
        bool fixed = false;
        if (p.Is("static")) {
            fixed = true;
            p.Next();
            // A wrong key after "static" is reported and then read in its usual form; for
            // "GeosetId" the word changes nothing further.
            if (!p.Is("Alpha") && !p.Is("Color") && !p.Is("Opacity")) {
                p.Unexpected();
            }
        }
        keys.Check(p);
        if (p.Is("Alpha") || p.Is("Opacity")) {
            Animated(p, fixed, a.m_alphaKeys, a.m_alpha);
        } else if (p.Is("Color")) {
            Animated(p, fixed, a.m_colorKeys, a.m_color);
            a.m_flags |= 1;
        } else if (p.Is("GeosetId")) {
            a.m_geosetId = uint32_t(p.Int());
            p.Comma();
        } else {
            p.UnexpectedKey();
        }
    }
    keys.Complete(p);
    return !p.error;
}

// ---------------------------------------------------------------------------
// Node objects, pivots, cameras, collision

bool ReadBone(Parser& p) {
    bool animGiven = false;
    uint32_t index = p.data->m_bones.Count();
    bool ok = NodeBlock(p, p.data->m_bones, MDLKIND_BONE, true, STATIC_REFUSED, KEY_THEN_COMMA, TSet().Required({"GeosetId"}).Single({"GeosetAnimId"}),
                        [&](MDLBONESECTION& b, bool) {
                            if (p.Is("GeosetId") || p.Is("GeosetAnimId")) {
                                // A geoset id may be "Multiple", a geoset animation id "None".
                                bool anim = p.Is("GeosetAnimId");
                                // Each key has its own word for "no single id", stored as -1. The
                                // words are not exchangeable: "GeosetId None," is an error.
                                const char* none = anim ? "None" : "Multiple";
                                p.Next();
                                // The token is tested here and not through Int(), because either a
                                // keyword or a number may stand there. Anything else is reported
                                // and stored as 0.
                                int32_t v = p.Is(none) ? -1 : (p.tok == kTokLong ? p.LastInt() : 0);
                                if (p.tok != kTokLong && !p.Is(none)) {
                                    p.Expected("Literal Long");
                                }
                                (anim ? b.m_geosetAnimId : b.m_geosetId) = v;
                                animGiven |= anim;
                                p.Comma();
                                return true;
                            }
                            return false;
                        });
    // A bone without its own animation id follows its geoset id: "GeosetId 3," alone gives 3 for
    // both, and "Multiple" gives -1 for both. This waits until after the block, as the keys may
    // come in any order.
    if (!animGiven && index < p.data->m_bones.Count()) {
        p.data->m_bones[index].m_geosetAnimId = p.data->m_bones[index].m_geosetId;
    }
    return ok;
}

bool ReadHelper(Parser& p) {
    // A helper has the object keys and nothing else, so `entry` refuses whatever ObjectKey did not
    // take.
    return NodeBlock(p, p.data->m_helpers, MDLKIND_HELPER, true, STATIC_REFUSED, KEY_ALONE, TSet(), [](MDLGENOBJECT&, bool) { return false; });
}

bool ReadLight(Parser& p) {
    TSet keys;
    // The three type words are registered apart from each other, so two different ones in a block
    // are no duplicates and the later one holds.
    keys.Single({"Omnidirectional", "Directional", "Ambient"})
        .Required({"AttenuationStart", "AttenuationEnd", "Color", "Intensity"})
        .Single({"AmbColor", "AmbIntensity", "Visibility"});
    return NodeBlock(p, p.data->m_lights, MDLKIND_LIGHT, true, STATIC_LIGHT, KEY_THEN_COMMA, keys, [&](MDLLIGHTSECTION& record, bool fixed) {
        if (p.Is("Omnidirectional")) {
            record.m_type = 0;
        } else if (p.Is("Directional")) {
            record.m_type = 1;
        } else if (p.Is("Ambient")) {
            record.m_type = 2;
        } else {
            // Before version 700 an ambient light's colour and intensity are
            // its ambient pair.
            if (p.data->m_formatVersion < 700 && record.m_type == 2 &&
                (TextTrack(p, fixed, "Color", record.m_ambColorKeys, record.m_ambColor) ||
                 TextTrack(p, fixed, "Intensity", record.m_ambIntensityKeys, record.m_ambIntensity))) {
                return true;
            }
            // The rows return true by themselves on a match and read their own commas; the comma
            // below belongs to the type words.
            MDL_LIGHT_TRACKS(MDL_TEXT_ROW)
            return false;
        }
        p.Comma();
        return true;
    });
}

bool ReadAttachment(Parser& p) {
    uint32_t index = p.data->m_attachments.Count();
    bool idGiven = false;
    bool ok =
        NodeBlock(p, p.data->m_attachments, MDLKIND_ATTACHMENT, true, STATIC_REFUSED, KEY_ALONE,
                  TSet().Single({"Path", "AttachmentID", "Visibility"}), [&](MDLATTACHMENTSECTION& a, bool fixed) {
                      if (fixed) {
                          return false;
                      }
                      if (p.Is("Path")) {
                          p.Text(a.m_path);
                          p.Comma();
                      } else if (p.Is("AttachmentID")) {
                          a.m_attachmentId = uint32_t(p.Int());
                          idGiven = true;
                          p.Comma();
                      } else if (p.Is("Visibility")) {
                          Track(p, a.m_visibilityKeys);
                      } else {
                          return false;
                      }
                      return true;
                  });
    // Without an "AttachmentID" the attachment gets its place in the list: the first one gets 0.
    if (!idGiven && index < p.data->m_attachments.Count()) {
        p.data->m_attachments[index].m_attachmentId = index;
    }
    return ok;
}

bool ReadEventObject(Parser& p) {
    // An event object has its times as its one entry besides the object keys. It takes no pivot,
    // so "Position" is an unknown key here.
    return NodeBlock(p, p.data->m_eventObjects, MDLKIND_EVENT, false, STATIC_REFUSED, KEY_ALONE, TSet(), [&](MDLEVENTSECTION& e, bool fixed) {
        if (fixed || !p.Is("EventTrack")) {
            return false;
        }
        EventTrack(p, e.m_eventKeys);
        return true;
    });
}

bool ReadHitTest(Parser& p) {
    // Points and radius are collected outside the record, because where they belong depends on the
    // shape, whose keyword may come after them.
    TQGrowableArray<C3Vector> vertices;
    float radius = 0.0f;
    uint32_t index = p.data->m_hitTestShapes.Count();
    bool ok =
        NodeBlock(p, p.data->m_hitTestShapes, MDLKIND_HITTEST, false, STATIC_REFUSED, KEY_THEN_COMMA, TSet(), [&](MDLHITTESTSHAPE& h, bool fixed) {
            if (fixed) {
                return false;
            }
            if (p.Is("Box")) {
                h.m_shapeType = 0;
                p.Comma();
            } else if (p.Is("Cylinder")) {
                h.m_shapeType = 1;
                p.Comma();
            } else if (p.Is("Sphere")) {
                h.m_shapeType = 2;
                p.Comma();
            } else if (p.Is("Plane")) {
                h.m_shapeType = 3;
                p.Comma();
            } else if (p.Is("Vertices")) {
                Vectors(p, vertices, "vertices");
            } else if (p.Is("BoundsRadius")) {
                radius = p.Float();
                p.Comma();
            } else if (p.Is("Length")) {
                // Length and width go straight into the first two numbers of the shape. That is
                // the plane's layout, and a plane is not touched after the block; for the other
                // shapes the first point is stored there later.
                h.m_shape[0] = p.Float();
                p.Comma();
            } else if (p.Is("Width")) {
                h.m_shape[1] = p.Float();
                p.Comma();
            } else {
                return false;
            }
            return true;
        });
    if (index < p.data->m_hitTestShapes.Count()) {
        MDLHITTESTSHAPE& h = p.data->m_hitTestShapes[index];
        // Missing points have a fallback: with none the first is a default vector, and with one
        // the second equals the first. A box given one point then has two equal corners.
        C3Vector a = vertices.Count() > 0 ? vertices[0] : C3Vector();
        C3Vector b = vertices.Count() > 1 ? vertices[1] : a;
        if (h.m_shapeType == 0) {
            h.SetVec(0, a);
            h.SetVec(3, b);
        }
        // A cylinder keeps its base point, its height along z and its radius. The points (0, 0,
        // 10) and (0, 0, 90) with radius 20 are stored as 0, 0, 10, 80, 20; the x and y of the
        // second point are not used.
        if (h.m_shapeType == 1) {
            h.SetVec(0, a);
            h.m_shape[3] = b.z - a.z;
            h.m_shape[4] = radius;
        }
        // A sphere is its centre and, right after it, the radius: four numbers in all.
        if (h.m_shapeType == 2) {
            h.SetVec(0, a);
            h.m_shape[3] = radius;
        }
    }
    return ok;
}

// Appends to the same list that node blocks below version 500 fill from their "Position" keys.
bool ReadPivotPoints(Parser& p) { return Vectors(p, p.data->m_pivotPoints, "pivot points"), !p.error; }

bool ReadCamera(Parser& p) {
    uint32_t ci = p.data->m_cameras.Count();
    p.Text(p.data->m_cameras.New()->m_name);
    TSet keys;
    keys.Single({"Position", "Translation", "Rotation"})
        .Required({"FieldOfView", "FarClip"})
        .Single({"NearClip", "Target", "Visibility"});
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        keys.Check(p);
        MDLCAMERASECTION& c = p.data->m_cameras[ci];
        if (p.Is("Position")) {
            c.m_position = p.Vector();
            p.Comma();
        } else if (p.Is("Translation")) {
            Track(p, c.m_translationKeys);
        } else if (p.Is("Rotation")) {
            // For a camera "Rotation" means the roll: the keys go to the roll track and are not
            // brought to unit length as node rotations are.
            Track(p, c.m_rollKeys);
        } else if (p.Is("FieldOfView")) {
            c.m_fieldOfView = p.Float();
            p.Comma();
        } else if (p.Is("FarClip")) {
            c.m_farClip = p.Float();
            p.Comma();
        } else if (p.Is("NearClip")) {
            c.m_nearClip = p.Float();
            p.Comma();
        } else if (p.Is("Visibility")) {
            Track(p, c.m_visibilityKeys);
        } else if (p.Is("Target")) {
            // The target repeats two of the camera's own key names, so it needs a set of its own;
            // with the outer one its "Position" would be a duplicate. None of its keys is
            // required, and no comma follows its brace.
            TSet targetKeys;
            targetKeys.Single({"Position", "Translation"});
            p.Expect('{');
            for (p.Next(); p.InBlock(); p.Next()) {
                targetKeys.Check(p);
                if (p.Is("Position")) {
                    c.m_target.m_position = p.Vector();
                    p.Comma();
                } else if (p.Is("Translation")) {
                    Track(p, c.m_target.m_translationKeys);
                } else {
                    p.UnexpectedKey();
                }
            }
        } else {
            p.UnexpectedKey();
        }
    }
    keys.Complete(p);
    return !p.error;
}

bool ReadCollision(Parser& p) {
    TSet keys;
    keys.Required({"Vertices", "Normals", "Triangles"});
    p.Expect('{');
    for (p.Next(); p.InBlock(); p.Next()) {
        keys.Check(p);
        if (p.Is("Vertices")) {
            Vectors(p, p.data->m_collisionVertices, "vertices");
        } else if (p.Is("Normals")) {
            Vectors(p, p.data->m_collisionNormals, "normals");
        } else if (p.Is("Triangles")) {
            // Triangles are written as {0, 1, 2}, and stored flat, three numbers each: two
            // triangles add six indices. The written count is one of triangles and is compared
            // with `n`, not with the indices.
            int32_t count = p.OptionalCount();
            if (p.tok != '{') {
                p.Expected("{");
                break;
            }
            uint32_t n = 0;
            for (p.Next(); p.tok == '{' && !p.error; p.Next()) {
                for (int i = 0; i < 3; ++i) {
                    *p.data->m_collisionTriIndices.New() = uint16_t(p.Int());
                    if (i < 2) {
                        p.Comma();
                    }
                }
                p.Expect('}');
                p.Comma();
                ++n;
            }
            if (p.tok != '}') {
                p.Expected("}");
            }
            p.Warn("collision triangle indices", count, n);
        } else {
            p.UnexpectedKey();
        }
    }
    keys.Complete(p);
    return !p.error;
}

// ---------------------------------------------------------------------------
// Emitters

bool ReadParticleEmitter(Parser& p) {
    TSet keys;
    keys.Required({"EmissionRate", "Gravity", "Latitude", "Longitude"}).Single({"Visibility"}).Required({"Particle"});
    return NodeBlock(p, p.data->m_particleEmitters, MDLKIND_EMITTER, false, STATIC_EMITTER, KEY_ALONE, keys,
                     [&](MDLPARTICLEEMITTER& e, bool fixed) {
                         if (p.Is("EmissionRate")) {
                             // The four motion values take either form: "static Gravity 5," sets
                             // the number, "Gravity 2 { ... }" fills the track.
                             Animated(p, fixed, e.m_emissionRateKeys, e.m_emissionRate);
                         } else if (p.Is("Gravity")) {
                             Animated(p, fixed, e.m_gravityKeys, e.m_gravity);
                         } else if (p.Is("Longitude")) {
                             Animated(p, fixed, e.m_longitudeKeys, e.m_longitude);
                         } else if (p.Is("Latitude")) {
                             Animated(p, fixed, e.m_latitudeKeys, e.m_latitude);
                         } else if (p.Is("Visibility") && !fixed) {
                             // "Visibility" and "Particle" have no fixed form. With "static"
                             // before them they fall through to the last branch and are reported
                             // by NodeBlock.
                             Track(p, e.m_visibilityKeys);
                         } else if (p.Is("EmitterUsesMDL")) {
                             e.m_flags |= 0x8000;
                             p.Comma();
                         } else if (p.Is("EmitterUsesTGA")) {
                             e.m_flags |= 0x10000;
                             p.Comma();
                         } else if (p.Is("Particle") && !fixed) {
                             // The nested block has its own "static" handling and its own required
                             // keys, which are reported when it closes, before those of the
                             // emitter. Its path is a plain string and takes no track.
                             TSet particleKeys;
                             particleKeys.Required({"LifeSpan", "InitVelocity", "Path"});
                             p.Expect('{');
                             for (p.Next(); p.InBlock(); p.Next()) {
                                 bool st = false;
                                 if (p.Is("static")) {
                                     st = true;
                                     p.Next();
                                 }
                                 particleKeys.Check(p);
                                 if (p.Is("LifeSpan")) {
                                     Animated(p, st, e.m_particle.m_lifeSpanKeys, e.m_particle.m_lifeSpan);
                                 } else if (p.Is("InitVelocity")) {
                                     Animated(p, st, e.m_particle.m_initVelocityKeys, e.m_particle.m_initVelocity);
                                 } else if (p.Is("Path")) {
                                     p.Text(e.m_particle.m_path);
                                     p.Comma();
                                 } else {
                                     p.UnexpectedKey();
                                 }
                             }
                             particleKeys.Complete(p);
                         } else {
                             return false;
                         }
                         return true;
                     });
}

bool ReadParticleEmitter2(Parser& p) {
    // The place of a name gives its bit, counted up from 0x8000: "ModelSpace" is entry 4 and sets
    // 0x80000. The lower bits of the same field hold the object flags from ObjectKey, so the order
    // and the starting bit have to stay. The loop limit of 15 has to follow the list.
    static const char* const s_flags[] = {"Unshaded",        "SortPrimsFarZ",   "LineEmitter",
                                          "Unfogged",        "ModelSpace",      "ParticleInheritScale",
                                          "ParticleIVelLin", "Particle0XKill",  "ParticleZVelOnly",
                                          "ParticleTumbleR", "TailGrows",       "ParticleExtrude",
                                          "ParticleXYQuads", "ParticleProject", "ParticleFollow"};
    // The place of a name is the stored blend mode: "Modulate" is 2. The word stands alone as an
    // entry, without a key before it, and of several the last one holds.
    static const char* const s_blend[] = {"Blend", "Additive", "Modulate", "Modulate2x", "AlphaKey"};
    // Stored by place as well: 0 head, 1 tail, 2 both.
    static const char* const s_head[] = {"Head", "Tail", "Both"};
    TSet keys;
    keys.Required({"EmissionRate", "Latitude", "TextureID", "Rows", "Columns", "Time"})
        .Single({"Gravity",
                 "Visibility",
                 "SegmentColor",
                 "ParticleScaling",
                 "Alpha",
                 "LifeSpanUVAnim",
                 "DecayUVAnim",
                 "TailDecayUVAnim",
                 "TailUVAnim",
                 "Width",
                 "Height",
                 "LineEmitter",
                 "TailLength",
                 "ReplaceableId",
                 "Unfogged",
                 "ModelSpace",
                 "ParticleIVelLin",
                 "ParticleIVelScale",
                 "ParticleGeometryMdl",
                 "ParticleRecursionMdl",
                 "ParticleTumble",
                 "ParticleTwinkleOnOff",
                 "ParticleTwinkleScale",
                 "ParticleRotation",
                 "FPS",
                 "Drag",
                 "Wind",
                 "Spline",
                 "ParticleZSource",
                 "ParticleProject",
                 "ParticleFollow",
                 "ParticleFollowParams"});
    return NodeBlock(p, p.data->m_particleEmitters2, MDLKIND_EMITTER2, false, STATIC_EMITTER, KEY_ALONE, keys,
                     [&](MDLPARTICLEEMITTER2& e, bool fixed) {
                         for (uint32_t b = 0; b < 15; ++b) {
                             if (p.Is(s_flags[b])) {
                                 e.m_flags |= 0x8000u << b;
                                 p.Comma();
                                 return true;
                             }
                         }
                         if (p.Is("Type")) {
                             e.m_emitterType = uint32_t(p.Int());
                             p.Comma();
                             return true;
                         }
                         for (uint32_t b = 0; b < 5; ++b) {
                             if (p.Is(s_blend[b])) {
                                 e.m_blendMode = b;
                                 p.Comma();
                                 return true;
                             }
                         }
                         for (uint32_t b = 0; b < 3; ++b) {
                             if (p.Is(s_head[b])) {
                                 e.m_headOrTail = b;
                                 p.Comma();
                                 return true;
                             }
                         }
                         // The rows of the track table refer to the record by this name.
                         MDLPARTICLEEMITTER2& record = e;
                         MDL_EMITTER2_TRACKS(MDL_TEXT_ROW)
                         if (fixed) {
                             // What follows has no fixed form, so after "static" it is refused.
                             // The flags, the type, the blend words and the head words were tried
                             // before this test and ignore the word.
                             return false;
                         }
                         // Three whole numbers, each stored in one byte. The entries from here on
                         // leave their comma to the one read at the end of the chain.
                         if (p.Is("Alpha")) {
                             int32_t v[3] = {0, 0, 0};
                             p.Ints(v, 3);
                             for (int i = 0; i < 3; ++i) {
                                 e.m_alpha[i] = uint8_t(v[i]);
                             }
                         } else if (p.Is("SegmentColor")) {
                             p.Expect('{');
                             // Exactly three colours, each with its own keyword and comma: "{
                             // Color {1, 1, 1}, Color {1, 0, 0}, Color {0, 0, 0}, }". Another
                             // token in place of "Color" ends the loop, and the brace is then
                             // looked for after it.
                             for (int i = 0; i < 3; ++i) {
                                 p.Next();
                                 if (!p.Is("Color")) {
                                     p.Expected("Color");
                                     break;
                                 }
                                 p.Floats(e.m_segmentColor[i].c, 3);
                                 p.Comma();
                             }
                             p.Expect('}');
                         } else if (p.Is("ParticleScaling")) {
                             p.Floats(e.m_particleScaling, 3);
                         } else if (p.Is("LifeSpanUVAnim")) {
                             // Ints writes signed 32-bit numbers, so this field and the three like
                             // it are viewed as such; each has to hold three such numbers side by
                             // side.
                             p.Ints(reinterpret_cast<int32_t*>(e.m_lifeSpanUVAnim), 3);
                         } else if (p.Is("DecayUVAnim")) {
                             p.Ints(reinterpret_cast<int32_t*>(e.m_decayUVAnim), 3);
                         } else if (p.Is("TailUVAnim")) {
                             p.Ints(reinterpret_cast<int32_t*>(e.m_tailUVAnim), 3);
                         } else if (p.Is("TailDecayUVAnim")) {
                             p.Ints(reinterpret_cast<int32_t*>(e.m_tailDecayUVAnim), 3);
                         } else if (p.Is("Rows")) {
                             e.m_rows = uint32_t(p.Int());
                         } else if (p.Is("Columns")) {
                             e.m_columns = uint32_t(p.Int());
                         } else if (p.Is("TextureID")) {
                             e.m_textureId = uint32_t(p.Int());
                         } else if (p.Is("ReplaceableId")) {
                             e.m_replaceableId = uint32_t(p.Int());
                         } else if (p.Is("PriorityPlane")) {
                             e.m_priorityPlane = p.Int();
                         } else if (p.Is("Time")) {
                             e.m_time = p.Float();
                         } else if (p.Is("TailLength")) {
                             e.m_tailLength = p.Float();
                         } else if (p.Is("FPS")) {
                             e.m_fps = p.Float();
                         } else if (p.Is("Drag")) {
                             e.m_drag = p.Float();
                         } else if (p.Is("ParticleRotation")) {
                             e.m_particleRotation = p.Float();
                         } else if (p.Is("ParticleIVelScale")) {
                             e.m_ivelScale = p.Float();
                         } else if (p.Is("ParticleTwinkleOnOff")) {
                             e.m_twinkleOnOff = p.Float();
                         } else if (p.Is("ParticleTwinkleScale")) {
                             float v[2] = {1, 1};
                             p.Floats(v, 2);
                             e.m_twinkleScaleMin = v[0];
                             e.m_twinkleScaleMax = v[1];
                         } else if (p.Is("ParticleTumble")) {
                             p.Floats(e.m_tumble, 6);
                         } else if (p.Is("ParticleFollowParams")) {
                             p.Floats(e.m_followParams, 4);
                         } else if (p.Is("Wind")) {
                             // A vector and one more number inside an outer pair of braces: "Wind
                             // { {1, 0, 0}, 0.5 },".
                             p.Expect('{');
                             e.m_wind = p.Vector();
                             p.Comma();
                             e.m_windParam = p.Float();
                             p.Expect('}');
                         } else if (p.Is("ParticleGeometryMdl")) {
                             p.Text(e.m_geometryModel);
                         } else if (p.Is("ParticleRecursionMdl")) {
                             p.Text(e.m_recursionModel);
                         } else if (p.Is("Squirt")) {
                             e.m_squirt = 1;
                         } else if (p.Is("Spline")) {
                             // Written as "Spline { Bezier Vertices 4 { ... } }", with no comma
                             // between the two words. The entry ends with its brace, so it returns
                             // here and does not reach the shared comma below.
                             p.Expect('{');
                             p.Next();
                             if (!p.Is("Bezier")) {
                                 p.Expected("Bezier");
                             }
                             p.Next();
                             if (!p.Is("Vertices")) {
                                 p.Expected("Vertices");
                             }
                             Vectors(p, e.m_splinePoints, "Vertices");
                             p.Expect('}');
                             return true;
                         } else {
                             return false;
                         }
                         p.Comma();
                         return true;
                     });
}

bool ReadRibbonEmitter(Parser& p) {
    TSet keys;
    keys.Required({"HeightAbove", "HeightBelow", "Alpha", "Color", "TextureSlot"})
        .Single({"Visibility"})
        .Required({"EmissionRate", "LifeSpan", "Rows", "Columns", "MaterialID"});
    return NodeBlock(p, p.data->m_ribbonEmitters, MDLKIND_RIBBON, false, STATIC_EMITTER, KEY_ALONE, keys, [&](MDLRIBBONEMITTER& r, bool fixed) {
        // The name the rows of the track table expect; the plain keys below use `r`.
        MDLRIBBONEMITTER& record = r;
        MDL_RIBBON_TRACKS(MDL_TEXT_ROW)
        if (p.Is("TextureSlot")) {
            if (fixed) {
                // This value is a whole number, so it is handled outside the table: after "static"
                // it is read as one number, otherwise as a track of whole numbers.
                r.m_textureSlot = uint32_t(p.Int());
                p.Comma();
            } else {
                IntTrack(p, r.m_textureSlotKeys);
            }
        } else if (fixed) {
            return false;
        } else if (p.Is("EmissionRate")) {
            // A ribbon's rate is one whole number and cannot be animated; "EmissionRate 10.5," is
            // an error here, while ReadParticleEmitter takes floats and tracks for the key of the
            // same name.
            r.m_emissionRate = uint32_t(p.Int());
            p.Comma();
        } else if (p.Is("LifeSpan")) {
            r.m_lifeSpan = p.Float();
            p.Comma();
        } else if (p.Is("Gravity")) {
            r.m_gravity = p.Float();
            p.Comma();
        } else if (p.Is("Rows")) {
            r.m_rows = uint32_t(p.Int());
            p.Comma();
        } else if (p.Is("Columns")) {
            r.m_columns = uint32_t(p.Int());
            p.Comma();
        } else if (p.Is("MaterialID")) {
            r.m_materialId = uint32_t(p.Int());
            p.Comma();
        } else {
            return false;
        }
        return true;
    });
}

}  // namespace

const char* MDLTokenTextKeyword(uint32_t token) {
    // The table covers tokens 256 to 482. Any other number gives entry 226, the text of token 482,
    // so the result can be shown without a test of the token first.
    return token >= 256 && token <= 482 ? s_tokentext[token - 256] : s_tokentext[226];
}

int MDLTextRead(const char* text, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    (void)size;
    // The scanner is given the text without its size, so the text itself has to mark where it
    // ends.
    Scanner scanner(text, status);
    using Reader = bool (*)(Parser&);
    // The top-level keywords and their readers. Blocks may come in any order and repeat, as
    // geosets and bones do, but a reader sees just what earlier blocks have stored, the format
    // version above all. Two keywords share ReadHitTest.
    static const struct {
        const char* keyword;
        Reader reader;
    } s_blocks[] = {
        {"Version", ReadVersion},
        {"Model", ReadModel},
        {"Sequences", ReadSequences},
        {"GlobalSequences", ReadGlobalSequences},
        {"TextureAnims", ReadTextureAnims},
        {"Textures", ReadTextures},
        {"Materials", ReadMaterials},
        {"Geoset", ReadGeoset},
        {"GeosetAnim", ReadGeosetAnim},
        {"Bone", ReadBone},
        {"Light", ReadLight},
        {"Helper", ReadHelper},
        {"Attachment", ReadAttachment},
        {"PivotPoints", ReadPivotPoints},
        {"ParticleEmitter", ReadParticleEmitter},
        {"ParticleEmitter2", ReadParticleEmitter2},
        {"Camera", ReadCamera},
        {"EventObject", ReadEventObject},
        {"HitTestShape", ReadHitTest},
        {"CollisionShape", ReadHitTest},
        {"RibbonEmitter", ReadRibbonEmitter},
        {"Collision", ReadCollision},
    };
    for (;;) {
        int tok = scanner.Next();
        // The end between two blocks is the normal end of the file. Inside a block the parser's
        // Next() treats the same token as an error.
        if (tok == 0) {
            break;
        }
        Parser parser(scanner, data, status);
        // The keyword has already been read, so it is handed to the new parser as its current
        // token; the readers start with the token after it.
        parser.tok = tok;
        Reader reader = nullptr;
        for (const auto& b : s_blocks) {
            if (parser.Is(b.keyword)) {
                reader = b.reader;
            }
        }
        // An unknown word at this level stops the whole read, because nothing tells how long its
        // block is. The data read so far stays in `data`, and the result is 0.
        if (reader == nullptr) {
            parser.Unexpected();
            return 0;
        }
        // The first block that fails ends the read, so errors of several blocks are not collected;
        // within one block they are.
        if (!reader(parser)) {
            return 0;
        }
    }
    // Runs after the last block, when all nodes are in their arrays, and its answer is the result
    // of the read.
    return ReadObjectPtrs(data, status);
}
