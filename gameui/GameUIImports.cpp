// The objects' calls into the interface (GAMEUIIMPORTS), filled from this
// library while a game runs: events, unit events, game errors, localised
// texts and the target, the party and the tutorials, with the entries of
// chat, the world frame's camera and the spells. Entries of modules still to
// come stay null.

#include <cstdarg>

#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/Actions.h"
#include "gameui/chat/Chat.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/panels/character/Character.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"
#include "worldframe/maps/MinimapFrame.h"
#include "worldframe/maps/NamePlateFrame.h"
#include "worldframe/maps/TaxiMap.h"

using namespace gameui;

namespace {

// Builds the table of functions through which the objects reach the interface, and takes it away
// again. GameUIFillImports assigns the entries one by one, passes the table through
// PanelsFillImports and ActionsFillImports, and only then hands it to GameUISetImports;
// GameUIClearImports hands over null instead. Many entries just forward to a static method, while
// others add a guard, convert an argument or turn a GUID into an object. The event helpers share
// the guard EventsStand, and DisplayError relies on ArgsFromKinds to turn a variadic list into
// typed values.
constexpr uint32_t kMaxErrorArgs = 9;

// The order of the tests matters: the event count is asked for only once the interface is
// initialised and a script context exists. The bound is strict, so with 400 events slot 399 passes
// and slot 400 does not.
bool EventsStand(uint32_t slot) {
    return CGGameUI::IsInitialized() && FrameScript_HasContext() && slot < FrameScript_GetEventCount();
}

// An event raised while the interface is down, or with a slot out of range, is dropped here and
// not kept for later.
void SignalEvent(uint32_t slot, const char* format, va_list* args) {
    if (!EventsStand(slot)) {
        return;
    }
    // The values can be read only with both the format and the list; if either is null the event
    // still fires, but without arguments.
    if (format == nullptr || args == nullptr) {
        FrameScript_SignalEvent(slot);
    } else {
        FrameScript_SignalEventV(slot, format, args);
    }
}

// The slot is compared as unsigned before it is narrowed to int, so an out-of-range number never
// reaches the script call.
void SendUnitSignal(uint64_t guid, uint32_t slot) {
    if (EventsStand(slot)) {
        Script_SendUnitSignal(guid, int(slot));
    }
}

// Reads the variadic values into a typed table first, so DisplayErrorArgs receives values and a
// count instead of a va_list. A null format or list gives a count of 0, and the error is shown
// without arguments.
void DisplayError(uint32_t error, const char* format, va_list* args) {
    // Only the first count entries are filled from the list, so the table must always travel
    // together with its count.
    QSTRARG table[kMaxErrorArgs];
    uint32_t count = ArgsFromKinds(format, args, table, kMaxErrorArgs);
    CGGameUI::DisplayErrorArgs(error, table, count);
}

// Falls back to the key itself, so a caller with a key always gets something to show; a null key
// comes back as null. getGenderText below differs in that it answers null when there is no text.
const char* GetText(const char* key) {
    if (!CGGameUI::IsInitialized() || !FrameScript_HasContext() || key == nullptr) {
        return key;
    }
    // An empty text counts as missing, just as a null one does, and gives the key.
    const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
    return text != nullptr && text[0] != 0 ? text : key;
}

// The reference acts as a switch: any value but 0 registers the unit and 0 unregisters it. The
// number itself is not passed on.
void UnitScriptReference(uint64_t guid, int reference) {
    if (reference != 0) {
        CGUnitRegisterScript(guid);
    } else {
        CGUnitUnregisterScript(guid);
    }
}

// The model events of an area effect: "$SHK" shakes the camera, "$SND"
// plays a sound; the rest of the event's name is the record's id.
void SpellAnimEvent(uint32_t tag, const char* rest, const float position[3], uint32_t value) {
    // The position must point to three readable floats; they are copied before the tag is looked
    // at, so this holds for ignored events too.
    const NVeltrax::C3Vector at(position[0], position[1], position[2]);
    // The tag is four characters packed into one 32-bit number, so the comparison is exact and
    // case-sensitive. An event with another tag does nothing.
    if (tag == QFourCC("$SHK")) {
        SpellCameraShakeCallback(rest, at, value);
    } else if (tag == QFourCC("$SND")) {
        SpellSoundEffectCallback(rest, at, value);
    }
}

int CastSpell(int32_t spell, uint64_t item, uint64_t target) {
    // The lookup runs only for a GUID other than 0 and with an object manager present; otherwise
    // the cast goes ahead without an item.
    CGObject_C* object = item != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(item) : nullptr;
    // static_cast checks nothing at run time, so IsA must come first. The GUID of a unit, for
    // example, gives a null item here, not a unit treated as an item.
    CGItem_C* cast = object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
    return Spell_C_CastSpell(spell, cast, target);
}

}  // namespace

namespace gameui {

/// Reads the values a format of kinds names into the table; an unknown
/// kind ends the reading (the values after it cannot be located).
uint32_t ArgsFromKinds(const char* kinds, va_list* args, QSTRARG* table, uint32_t capacity) {
    if (kinds == nullptr || args == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    // Stopping at capacity keeps the table from overflowing; values beyond it stay unread. For
    // "%s: %d/%u" with a capacity of 9, the loop stores three values and returns 3.
    for (const char* p = kinds; *p != 0 && count < capacity; ++p) {
        // Plain text between the kinds is skipped, and so is a percent sign at the very end, which
        // has no kind after it.
        if (*p != '%' || p[1] == 0) {
            continue;
        }
        // Moves onto the kind's letter; the loop's own step then passes it.
        ++p;
        switch (*p) {
            // The list is read through a pointer, so each va_arg also advances the caller's list.
            // The types must match what was passed, in the same order.
            case 's': table[count++] = QStrArg(va_arg(*args, const char*)); break;
            case 'd':
            case 'i':
            // A char passed through variadic arguments is promoted to int, so it is read as one
            // and stored as a number: 'A' becomes 65.
            case 'c': table[count++] = QStrArg(int32_t(va_arg(*args, int))); break;
            case 'u': table[count++] = QStrArg(uint32_t(va_arg(*args, unsigned))); break;
            // A float is promoted to double in a variadic call; reading it as float would be
            // undefined.
            case 'f': table[count++] = QStrArg(va_arg(*args, double)); break;
            // The size of an unknown value is not known, so nothing after it can be read: "%d %x
            // %s" returns 1. A doubled percent sign ends the reading in the same way.
            default: return count;
        }
    }
    return count;
}

}  // namespace gameui

/// Fills the objects' imports with this library's entries.
void GameUIFillImports() {
    GAMEUIIMPORTS imports;
    imports.signalEvent = SignalEvent;
    imports.sendUnitSignal = SendUnitSignal;
    imports.displayError = DisplayError;
    imports.getText = GetText;
    // A lambda without captures converts to a plain function pointer, so entries written this way
    // carry no state and ask the interface afresh at each call.
    imports.lockedTarget = [] { return CGGameUI::GetLockedTarget(); };
    imports.cursorFromName = CursorGetSequenceFromName;
    imports.setCursorMode = CursorSetCursorMode;
    imports.interactTarget = [] { return CGGameUI::GetInteractTarget(); };
    imports.target = [](uint64_t guid, int flag) { CGGameUI::Target(guid, flag); };
    imports.clearTarget = CGGameUI::ClearTarget;
    imports.isPartyMember = [](uint64_t guid) { return CGGameUI::IsPartyMember(guid); };
    imports.unitScriptReference = UnitScriptReference;
    imports.unitScriptInRange = CGUnitScriptInRange;
    imports.unitTooltipUpdate = CGGameUI::UnitTooltipUpdate;
    imports.setInteractTarget = [](uint64_t guid, float rangeSq) { CGGameUI::SetInteractTarget(guid, rangeSq); };
    imports.clearInteractTarget = [](uint64_t guid) { CGGameUI::ClearInteractTarget(guid); };
    imports.targetNearestEnemy = [](int reverse) { CGGameUI::TargetNearestEnemy(reverse); };
    imports.hasControl = [] { return CGGameUI::HasControl(); };
    imports.onClientControlChanged = [](int controlled) { CGGameUI::OnClientControlChanged(controlled); };
    // While a cinematic plays the update is dropped by this entry, not postponed.
    imports.chatZoneUpdate = [] {
        if (!CinematicPlaying()) {
            CGChat::ZoneUpdate();
        }
    };
    imports.updateActivePlayer = [] { CGGameUI::UpdateActivePlayer(); };
    imports.unitModelUpdate = CGGameUI::UnitModelUpdate;
    imports.setRepopTimeLeft = [](uint32_t milliseconds) { CGGameUI::SetRepopTimeLeft(milliseconds); };
    imports.setRestStartTime = CGGameUI::SetRestStartTime;
    imports.startCinematic = CGGameUI::StartCinematic;
    imports.setActiveCorpse = [](uint64_t corpse) { CGGameUI::SetActiveCorpse(corpse); };
    imports.registerFadeoutModel = WorldFrameRegisterFadeoutModel;
    imports.openResurrectRequest = [](const char* name) { CGGameUI::OpenResurrectRequest(name); };
    // The kind is compared by equality, not tested as bits, so one call asks for one refresh. The
    // second argument is not used here.
    imports.refresh = [](uint32_t what, int32_t) {
        // the other refreshes belong to the panels and books
        if (what == GAMEUIREFRESH_CORPSE_LOCATION) {
            CGGameUI::UpdateCorpseLocation();
        }
        if (what == GAMEUIREFRESH_TALENT_POINTS) {
            CGTalentInfo::UpdateSpentPoints();
        }
    };
    imports.namePlateDamageFeedback = NamePlateDamageFeedback;
    imports.namePlateUpdateLevel = NamePlateUpdateLevel;
    imports.setPingPosition = [](uint64_t guid, float x, float y) {
        CGMinimapFrame::SetPingPosition(guid, NVeltrax::C2Vector(x, y));
    };
    imports.setupTaxiMap = [](uint64_t flightMaster, uint32_t node, uint64_t knownMask, uint64_t secondMask) {
        CGTaxiMap::SetupMap(flightMaster, node, knownMask, secondMask);
    };
    imports.closeTaxiMap = CGTaxiMap::CloseMap;
    // Reads the static when called; a value stored while filling the table would go stale as soon
    // as the map opened for another unit.
    imports.taxiMapUnit = [] { return CGTaxiMap::m_unit; };
    imports.addChatMessage = ChatAddObjectMessage;
    imports.addTextEmote = [](uint64_t speaker, int32_t emote, const char* target) {
        CGChat::AddTextEmoteMessage(speaker, emote, target);
    };
    imports.isIgnored = [](uint64_t guid) { return FriendList::IsIgnored(guid); };
    imports.activeCamera = WorldFrameActiveCamera;
    imports.setCameraTarget = CGGameUI::ResetCamera;
    imports.cameraMakeRelativeTo = WorldFrameCameraMakeRelativeTo;
    imports.cameraCanTurnPlayer = WorldFrameCameraCanTurnPlayer;
    imports.mouseDragMoving = WorldFrameMouseDragMoving;
    imports.refreshPlayerAlpha = WorldFrameRefreshPlayerAlpha;
    imports.inputUpdatePlayer = [](uint32_t time, int allowed) {
        // Without an active input control the update is skipped.
        if (CGInputControl* control = CGInputControl::GetActive()) {
            control->UpdatePlayer(time, allowed);
        }
    };
    imports.castSpell = CastSpell;
    imports.currentCastItem = [] { return Spell_C_GetModalItem(); };
    imports.cancelSpell = [](int report, int tellServer, int32_t reason) {
        // The flags become bools, and the reason keeps only its low eight bits, so 257 would
        // arrive as 1.
        Spell_C_CancelSpell(report != 0, tellServer != 0, uint8_t(reason));
    };
    imports.cancelAura = Spell_C_CancelAura;
    imports.cancelAutoRepeat = Spell_C_CancelAutoRepeat;
    imports.cancelCombatSpell = Spell_C_CancelCombatSpell;
    // The current target is reported only while a spell is modal; otherwise the answer is 0, which
    // callers must read as no target.
    imports.modalSpellTarget = [] { return Spell_C_IsModal() ? Spell_C_GetCurrentTarget() : uint64_t(0); };
    imports.cancelChannelSpell = [](int32_t spell) { Spell_C_CancelChannelSpell(spell); };
    imports.spellMinPoints = [](int32_t spell, uint32_t effect) {
        int32_t minimum = 0;
        int32_t maximum = 0;
        // The first of the three zeros stands where the skinning entry in LibraryImports.cpp
        // passes the player's level, so this minimum is computed without one.
        Spell_C_GetMinMaxPoints(g_spellDB.GetRecord(spell), effect, minimum, maximum, 0, 0, 0);
        return minimum;
    };
    imports.spellMaxRange = [](int32_t spell) {
        float minimum = 0.0f;
        float maximum = 0.0f;
        // The call fills both ends of the range, and only the far one is returned.
        Spell_C_GetMinMaxRange(spell, minimum, maximum);
        return maximum;
    };
    imports.spellTargetObject = [](uint64_t object) {
        // A GUID of 0 is passed on as a click on no object; any other is looked up first.
        Spell_C_HandleSpriteClick(object != 0 ? ClntObjMgrObjectPtr(object, __FILE__, __LINE__) : nullptr);
    };
    imports.createShardVisual = [](const float position[3], float radius, int32_t spell, uint8_t kind,
                                   float rate) -> void* {
        // The visual goes back as an untyped pointer, so the objects can hold it without knowing
        // its class and return it to destroyShardVisual.
        return SpellVisualsKorvestaCreate(NVeltrax::C3Vector(position[0], position[1], position[2]), radius, spell,
                                          kind, rate);
    };
    imports.destroyShardVisual = [](void* visual) {
        // The cast from void* is unchecked, so only a pointer that came from createShardVisual may
        // be given here.
        auto* area = static_cast<KorvestaObject*>(visual);
        SpellVisualsKorvestaDestroy(area);
    };
    imports.spellAnimEvent = SpellAnimEvent;
    imports.setCooldownLeft = [](int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft,
                                 int onHold, int pet) {
        // The pet flag picks which spell history takes the cooldown: any value but 0 means the
        // pet's, 0 the player's.
        Spell_C_SetCooldownLeft(spell, item, category, left, categoryLeft, onHold != 0,
                                pet != 0 ? SPELL_HISTORY_PET : SPELL_HISTORY_PLAYER);
    };
    imports.getGenderText = [](const char* key, int gender) -> const char* {
        if (!CGGameUI::IsInitialized() || !FrameScript_HasContext() || key == nullptr) {
            return nullptr;
        }
        const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER(gender));
        // Null tells the caller that no text exists, leaving the fallback to it.
        return text != nullptr && text[0] != 0 ? text : nullptr;
    };
    imports.getCursorItem = [](uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) -> uint32_t {
        // All four outputs are written whatever the cursor holds, so none of the pointers may be
        // null. The return value tells the caller how to read them.
        const CURSORCONTENTS& c = CursorContents();
        *item = c.item;
        *container = c.itemContainer;
        *slot = c.itemSlot;
        *itemId = int32_t(c.virtualID);
        switch (c.type) {
            case UICURSOR_NONE: return CURSOR_EMPTY;
            case UICURSOR_ITEM: return CURSOR_ITEM;
            case UICURSOR_MERCHANTITEM:
            case UICURSOR_LOOTITEM:
            case UICURSOR_ACTIONITEM:
            case UICURSOR_AMMO: return CURSOR_VIRTUAL_ITEM;
            // A type without a case is returned as its own number, so a new cursor type needs a
            // case here if it should read as one of the CURSOR_ kinds.
            default: return uint32_t(c.type);
        }
    };
    imports.setCursorItem = [](uint64_t item, uint64_t container, int32_t slot, int unlock) {
        CursorSetItem(item, container, slot, unlock, 0);
    };
    imports.clearCursor = [](int unlock) { CursorClear(unlock); };
    imports.deleteCursorItem = [] { CursorDeleteCursorItem(); };
    imports.lockItem = [](uint64_t item) { CGGameUI::LockItem(item); };
    imports.unlockItem = [](uint64_t item) { CGGameUI::UnlockItem(item); };
    imports.unlockAllItems = CGGameUI::UnlockAllItems;
    imports.onItemPush = [](uint64_t receiver, uint32_t bagSlot, int32_t itemId, int32_t count, uint32_t randomProperty,
                            int32_t pushed, int32_t announce) {
        CGGameUI::OnItemPush(receiver, bagSlot, itemId, count, randomProperty, pushed, announce);
    };
    imports.combatFeedback = [](uint64_t guid, int32_t damage, int32_t school, uint32_t flags) {
        CGGameUI::ShowCombatFeedback(guid, damage, school, flags);
    };
    imports.healingFeedback = [](uint64_t guid, int32_t amount) { CGGameUI::ShowHealingFeedback(guid, amount); };
    imports.registerScriptFunction = FrameScript_RegisterFunction;
    imports.unregisterScriptFunction = FrameScript_UnregisterFunction;
    // The interface's plural rule; a form the scripts cannot give is form 0.
    imports.pluralIndex = [](int32_t count) {
        const int form = FrameScript_GetPluralIndex(count);
        // The sign is tested before the conversion: -1 gives form 0, where a bare cast would give
        // 4294967295. Form 2 stays 2.
        return form > 0 ? uint32_t(form) : 0u;
    };
    // Ends in the same method as healingFeedback, so raising both for one heal would call it
    // twice.
    imports.showHealingFeedback = [](uint64_t guid, int32_t amount) { CGGameUI::ShowHealingFeedback(guid, amount); };
    imports.showSpellMissFeedback = [](uint64_t guid, uint32_t reason) {
        CGGameUI::ShowSpellMissFeedback(guid, reason);
    };
    imports.showCombatFeedbackEnvDmg = [](uint32_t kind, int32_t damage) {
        CGGameUI::ShowCombatFeedbackEnvDmg(kind, damage);
    };
    imports.showCombatFeedbackAttackRoundInfo = [](const ATTACKROUNDINFO& round) {
        CGGameUI::ShowCombatFeedbackAttackRoundInfo(round);
    };
    imports.newZoneFeedback = [](int32_t zoneId, const char* zone, const char* subZone, const char* own, int inside) {
        CGGameUI::NewZoneFeedback(zoneId, zone, subZone, own, inside);
    };
    imports.setMinimapZoneText = [](const char* text) { CGGameUI::SetMinimapZoneText(text); };
    imports.triggerTutorial = CGTutorial::TriggerTutorial;
    imports.flagTutorial = [](uint32_t tutorial) { CGTutorial::FlagTutorial(tutorial); };
    imports.getPartyMember = [](uint32_t index) { return CGGameUI::GetPartyMember(index); };
    imports.numPartyMembers = CGPartyInfo::NumMembers;
    imports.addPartyMember = [](uint64_t guid, int online) { CGGameUI::AddPartyMember(guid, online); };
    imports.removeAllPartyMembers = [] { CGGameUI::RemoveAllPartyMembers(); };
    imports.setPartyLeader = [](uint64_t guid) { CGGameUI::SetPartyLeader(guid); };
    imports.setLootMethod = [](uint32_t method, uint64_t master) { CGGameUI::SetLootMethod(method, master); };
    imports.partyRemoveActivePlayer = CGPartyInfo::RemoveActivePlayer;
    imports.partyMemberStats = CGPartyInfo::SetMemberStats;
    imports.enablePartyMember = [](uint64_t guid, int enable) { CGGameUI::EnablePartyMember(guid, enable); };
    imports.openPartyInvite = [](const char* inviter) { CGGameUI::OpenPartyInvite(inviter); };
    imports.cancelPartyInvite = [] { CGGameUI::CancelPartyInvite(); };
    imports.openGuildInvite = [](const char* inviter, const char* guild) { CGGameUI::OpenGuildInvite(inviter, guild); };
    imports.loadingScreenSetTransparent = [](int transparent) {
        // The peer's hook is optional and is looked up at each call, so one set after the table
        // was filled is still used.
        if (State().peers.loadingScreenSetTransparent != nullptr) {
            State().peers.loadingScreenSetTransparent(transparent);
        }
    };
    imports.loadingScreenDrawing = [] {
        // Without the hook the answer is false: no loading screen is being drawn.
        return State().peers.loadingScreenDrawing != nullptr && State().peers.loadingScreenDrawing();
    };
    imports.loadingScreenDisable = [] {
        if (State().peers.loadingScreenDisable != nullptr) {
            State().peers.loadingScreenDisable();
        }
    };
    imports.activePlayerInWorld = [](int entered) {
        if (entered != 0) {
            CGGameUI::EnterWorld();
        } else {
            CGGameUI::LeaveWorld();
        }
    };
    // These run after the assignments above, so whatever they set in the table stands over an
    // entry made here.
    PanelsFillImports(imports);
    ActionsFillImports(imports);
    // Installing comes last, so the objects are not given a half-filled table.
    GameUISetImports(&imports);
}

/// Empties the imports: nothing the objects raise reaches a torn-down
/// interface.
void GameUIClearImports() { GameUISetImports(nullptr); }
