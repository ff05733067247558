#ifndef DB_DBCHAT_H
#define DB_DBCHAT_H

// Foreign speech: words of a language the listener does not understand are
// replaced by words of that language's word list, the same word always by
// the same replacement.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "db/DBRecords.h"

class ChatWordLists {
public:
    //                  interface
    // Groups the LanguageWords rows by language and word length (file order).
    void Build();
    const std::vector<const LanguageWordsRec*>* Find(int32_t language, uint32_t length) const;

private:
    std::map<std::pair<int32_t, uint32_t>, std::vector<const LanguageWordsRec*>> m_lists;
};

//                      interface
// Renders `text` of `language` for a listener of skill `skill` into `out`;
// returns the output length. With `keepTags` a run from '<' to '>' is kept.
uint32_t ChatTranslateMessage(const char* text, int32_t language, int32_t skill, bool keepTags,
                              const ChatWordLists& lists, char* out, uint32_t size);

#endif
