// The reading window: an item's own text, or the chain of pages of an item
// or a text game object, each page naming the next; an unread item is read
// through the server first.

#include <cstring>
#include <vector>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/quests/Quests.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

uint64_t CGItemText::m_itemGUID = 0;
int32_t CGItemText::m_itemTextID = 0;
int32_t CGItemText::m_currentPage = 0;
char CGItemText::m_text[CGItemText::TEXT_SIZE] = {};

namespace {

constexpr uint32_t kTranslatedFlag = 0x2;
// A page is expanded for its reader into at most this much.
constexpr uint32_t kParsedBytes = 1024;

// Entry i + 1 is the page after page i as learnt from page i's record.
std::vector<uint32_t>& Pages() {
    static std::vector<uint32_t> s_pages(2, 0);
    return s_pages;
}

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

CGItem_C* ItemOf(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

}  // namespace

void CGItemText::InitializeGame() {
    m_itemGUID = 0;
    m_itemTextID = 0;
    m_currentPage = 0;
    Pages().assign(2, 0);
    m_text[0] = '\0';
}

void CGItemText::LeaveWorld() { SetItem(0, 0); }

void CGItemText::ShutdownGame() { Pages().assign(2, 0); }

void CGItemText::ItemTextCallback(int32_t, const uint64_t& guid, void*, bool found) {
    if (found && guid != 0 && guid == m_itemGUID) {
        SetItem(guid, 1);
    }
}

void CGItemText::ItemTextCreatorCallback(int32_t, const uint64_t& guid, void*, bool found) {
    if (found && guid != 0 && guid == m_itemGUID) {
        SetItem(guid, 1);
    }
}

/// Asking again for the object being read closes the window; missing
/// records delay it until their callbacks ask again.
void CGItemText::SetItem(uint64_t guid, int32_t refresh) {
    if (refresh == 0 && guid != 0 && guid == m_itemGUID) {
        m_itemGUID = 0;
        PanelsClearInteractTarget(guid);
        Signal(EVENT_ITEM_TEXT_CLOSED);
        return;
    }
    if (guid != m_itemGUID) {
        const uint64_t old = m_itemGUID;
        m_itemGUID = guid;
        m_currentPage = 0;
        m_itemTextID = 0;
        Pages().assign(2, 0);
        m_text[0] = '\0';
        if (old != 0) {
            PanelsClearInteractTarget(old);
        }
        if (guid == 0) {
            if (old != 0) {
                Signal(EVENT_ITEM_TEXT_CLOSED);
            }
            return;
        }
    }
    CGObject_C* object = OBJECT_PTR(guid);
    if (object == nullptr) {
        m_itemGUID = 0;
        return;
    }
    CGItem_C* item = ItemOf(object);
    int32_t page = 0, itemText = 0;
    if (item != nullptr) {
        page = item->GetPageTextID(ItemTextCallback);
        itemText = int32_t(item->m_block[ITEM_FIELD_ITEM_TEXT_ID]);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        page = static_cast<CGGameObject_C*>(object)->GetPageTextID();
    }
    if (page == 0 && itemText == 0) {
        return;
    }
    if (Pages()[0] == 0) {
        Pages()[0] = uint32_t(page);
    }
    m_itemTextID = itemText;
    const bool cached =
        m_itemTextID != 0 && Pages()[0] == 0
            ? g_itemTextDBCache.GetRecord(m_itemTextID, guid, ItemTextCallback) != nullptr
            : g_pageTextCache.GetRecord(int32_t(Pages()[size_t(m_currentPage)]), guid, ItemTextCallback) != nullptr;
    if (!cached) {
        return;
    }
    // A refresh of the open window keeps its interaction: setting it again
    // would close the window first.
    if (PanelsInteractTarget() != guid) {
        PanelsSetInteractTarget(guid, PANEL_INTERACT_DIST_SQ);
    }
    Signal(EVENT_ITEM_TEXT_BEGIN);
    if (item != nullptr && m_itemTextID == 0 && (item->GetItemFlags() & kTranslatedFlag) == 0) {
        CGPlayer_C* player = ActivePlayer();
        uint8_t bag = 0, slot = 0;
        if (player != nullptr && player->GetPackAndSlot(guid, &bag, &slot)) {
            player->ReadItem(item->GetContainedIn(), slot);
        }
        return;
    }
    DisplayText(guid, 1);
}

/// Page text written in a language reads as the player understands it:
/// a translated item's text as it stands, anything else through the
/// player's skill in the page's language (none without the translate flag).
void CGItemText::ShowPage(CGObject_C* object, const char* text, int translate) {
    char parsed[kParsedBytes];
    QuestParserParseText(text, parsed, sizeof parsed, ClntObjMgrGetActivePlayer());
    int32_t language = 0;
    if (CGItem_C* item = ItemOf(object)) {
        if ((item->GetItemFlags() & kTranslatedFlag) == 0) {
            const ItemStats_C* record = ItemRecord(uint32_t(item->GetEntryID()));
            language = record != nullptr ? record->m_pageLanguage : 0;
        }
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        language = static_cast<CGGameObject_C*>(object)->GetPageTextLanguage();
    }
    if (language <= 0) {
        QStrCopy(m_text, parsed, TEXT_SIZE);
        return;
    }
    int32_t skill = 0;
    CGPlayer_C* player = ActivePlayer();
    if (translate != 0 && player != nullptr && player->GetLanguageSkill(uint32_t(language), &skill) == 0) {
        skill = 0;
    }
    CGChat::TranslateMessage(uint32_t(language), skill > 0 ? uint32_t(skill) : 0, parsed, m_text, TEXT_SIZE, false);
}

/// The page shown learns the page after it, growing the chain as needed.
void CGItemText::DisplayText(uint64_t guid, int translate) {
    CGObject_C* object = guid != 0 && guid == m_itemGUID ? OBJECT_PTR(guid) : nullptr;
    if (object == nullptr) {
        return;
    }
    if (m_itemTextID != 0 && Pages()[0] == 0) {
        const ItemTextCache_C* rec = g_itemTextDBCache.GetRecord(m_itemTextID);
        if (rec == nullptr) {
            return;
        }
        QStrCopy(m_text, rec->m_text, TEXT_SIZE);
    } else {
        std::vector<uint32_t>& pages = Pages();
        const PageTextCache_C* rec = g_pageTextCache.GetRecord(int32_t(pages[size_t(m_currentPage)]));
        if (rec == nullptr) {
            return;
        }
        if (size_t(m_currentPage) + 1 >= pages.size() - 1) {
            pages.resize(pages.size() * 2, 0);
        }
        pages[size_t(m_currentPage) + 1] = rec->m_nextPage > 0 ? uint32_t(rec->m_nextPage) : 0;
        ShowPage(object, rec->m_text, translate);
    }
    Signal(EVENT_ITEM_TEXT_READY);
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

bool ShowsPages() { return CGItemText::m_itemGUID != 0 && Pages()[0] != 0; }

}  // namespace

int CGItemText::Script_ItemTextGetItem(lua_State* L) {
    CGObject_C* object = m_itemGUID != 0 ? OBJECT_PTR(m_itemGUID) : nullptr;
    if (CGItem_C* item = ItemOf(object)) {
        char name[256] = {};
        item->GetFullItemName(name, sizeof name);
        lua_pushstring(L, name);
    } else if (object != nullptr && object->IsA(TYPE_GAMEOBJECT) &&
               static_cast<CGGameObject_C*>(object)->GetName() != nullptr) {
        lua_pushstring(L, static_cast<CGGameObject_C*>(object)->GetName());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

/// An item's creator by name; a name still to come asks for it and the
/// window shows again when it arrives.
int CGItemText::Script_ItemTextGetCreator(lua_State* L) {
    CGItem_C* item = ItemOf(m_itemGUID != 0 ? OBJECT_PTR(m_itemGUID) : nullptr);
    const uint64_t creator = item != nullptr ? FieldGUID(item->m_block, ITEM_FIELD_CREATOR) : 0;
    const NameCache* name = creator != 0 ? g_nameDBCache.GetRecord(creator, m_itemGUID, ItemTextCreatorCallback) : nullptr;
    if (name == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, name->m_name);
    return 1;
}

int CGItemText::Script_ItemTextGetMaterial(lua_State* L) {
    return QuestsPushPageMaterial(L, m_itemGUID != 0 ? OBJECT_PTR(m_itemGUID) : nullptr);
}

int CGItemText::Script_ItemTextGetPage(lua_State* L) {
    lua_pushnumber(L, m_currentPage + 1);
    return 1;
}

int CGItemText::Script_ItemTextGetText(lua_State* L) {
    lua_pushstring(L, m_text);
    return 1;
}

int CGItemText::Script_ItemTextHasNextPage(lua_State* L) {
    return FrameScript_PushFlag(L, ShowsPages() && Pages()[size_t(m_currentPage) + 1] != 0);
}

int CGItemText::Script_ItemTextPrevPage(lua_State*) {
    if (ShowsPages() && m_currentPage > 0) {
        --m_currentPage;
        DisplayText(m_itemGUID, 1);
    }
    return 0;
}

/// A page whose record is not here yet waits for it; the callback shows it.
int CGItemText::Script_ItemTextNextPage(lua_State*) {
    if (!ShowsPages() || Pages()[size_t(m_currentPage) + 1] == 0) {
        return 0;
    }
    ++m_currentPage;
    if (g_pageTextCache.GetRecord(int32_t(Pages()[size_t(m_currentPage)]), m_itemGUID, ItemTextCallback) != nullptr) {
        DisplayText(m_itemGUID, 1);
    }
    return 0;
}

int CGItemText::Script_CloseItemText(lua_State*) {
    SetItem(0, 0);
    return 0;
}

void CGItemText::WalkScriptFunctions(bool registering) {
    static const FrameScript_Method rows[] = {
        {"ItemTextGetItem", Script_ItemTextGetItem},
        {"ItemTextGetCreator", Script_ItemTextGetCreator},
        {"ItemTextGetMaterial", Script_ItemTextGetMaterial},
        {"ItemTextGetPage", Script_ItemTextGetPage},
        {"ItemTextGetText", Script_ItemTextGetText},
        {"ItemTextHasNextPage", Script_ItemTextHasNextPage},
        {"ItemTextPrevPage", Script_ItemTextPrevPage},
        {"ItemTextNextPage", Script_ItemTextNextPage},
        {"CloseItemText", Script_CloseItemText},
    };
    if (registering) {
        FrameScript_RegisterFunctions(rows);
    } else {
        FrameScript_UnregisterFunctions(rows);
    }
}

void CGItemText::RegisterScriptFunctions() { WalkScriptFunctions(true); }
void CGItemText::UnregisterScriptFunctions() { WalkScriptFunctions(false); }
