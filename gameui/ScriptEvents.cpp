// The game's script events: the name of every event slot, the unit events
// that follow the fields of the units the interface watches, and the
// firing of an event once for every unit token that names a unit.

#include <cstring>
#include <map>
#include <utility>

#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using gameui::UnitOf;

namespace {

// Slots 0 to 157 follow the unit field words of the same number.
const char* const kScriptEventNames[NUM_SCRIPT_EVENTS] = {
    /*   0 */ nullptr,
    /*   1 */ nullptr,
    /*   2 */ nullptr,
    /*   3 */ nullptr,
    /*   4 */ nullptr,
    /*   5 */ nullptr,
    /*   6 */ nullptr,
    /*   7 */ nullptr,
    /*   8 */ nullptr,
    /*   9 */ nullptr,
    /*  10 */ nullptr,
    /*  11 */ nullptr,
    /*  12 */ nullptr,
    /*  13 */ nullptr,
    /*  14 */ "UNIT_HEALTH",
    /*  15 */ "UNIT_MANA",
    /*  16 */ "UNIT_RAGE",
    /*  17 */ "UNIT_FOCUS",
    /*  18 */ "UNIT_ENERGY",
    /*  19 */ "UNIT_HAPPINESS",
    /*  20 */ "UNIT_MAXHEALTH",
    /*  21 */ "UNIT_MAXMANA",
    /*  22 */ "UNIT_MAXRAGE",
    /*  23 */ "UNIT_MAXFOCUS",
    /*  24 */ "UNIT_MAXENERGY",
    /*  25 */ "UNIT_MAXHAPPINESS",
    /*  26 */ "UNIT_LEVEL",
    /*  27 */ "UNIT_FACTION",
    /*  28 */ "UNIT_DISPLAYPOWER",
    /*  29 */ nullptr,
    /*  30 */ nullptr,
    /*  31 */ nullptr,
    /*  32 */ nullptr,
    /*  33 */ nullptr,
    /*  34 */ nullptr,
    /*  35 */ nullptr,
    /*  36 */ nullptr,
    /*  37 */ nullptr,
    /*  38 */ nullptr,
    /*  39 */ "UNIT_AURA",
    /*  40 */ "UNIT_AURA",
    /*  41 */ "UNIT_AURA",
    /*  42 */ "UNIT_AURA",
    /*  43 */ "UNIT_AURA",
    /*  44 */ "UNIT_AURA",
    /*  45 */ "UNIT_AURA",
    /*  46 */ "UNIT_AURA",
    /*  47 */ "UNIT_AURA",
    /*  48 */ "UNIT_AURA",
    /*  49 */ "UNIT_AURA",
    /*  50 */ "UNIT_AURA",
    /*  51 */ "UNIT_AURA",
    /*  52 */ "UNIT_AURA",
    /*  53 */ "UNIT_AURA",
    /*  54 */ "UNIT_AURA",
    /*  55 */ "UNIT_AURA",
    /*  56 */ "UNIT_AURA",
    /*  57 */ "UNIT_AURA",
    /*  58 */ "UNIT_AURA",
    /*  59 */ "UNIT_AURA",
    /*  60 */ "UNIT_AURA",
    /*  61 */ "UNIT_AURA",
    /*  62 */ "UNIT_AURA",
    /*  63 */ "UNIT_AURA",
    /*  64 */ "UNIT_AURA",
    /*  65 */ "UNIT_AURA",
    /*  66 */ "UNIT_AURA",
    /*  67 */ "UNIT_AURA",
    /*  68 */ "UNIT_AURA",
    /*  69 */ "UNIT_AURA",
    /*  70 */ "UNIT_AURA",
    /*  71 */ "UNIT_AURA",
    /*  72 */ "UNIT_AURA",
    /*  73 */ "UNIT_AURA",
    /*  74 */ "UNIT_AURA",
    /*  75 */ "UNIT_AURA",
    /*  76 */ "UNIT_AURA",
    /*  77 */ "UNIT_AURA",
    /*  78 */ "UNIT_AURA",
    /*  79 */ nullptr,
    /*  80 */ nullptr,
    /*  81 */ nullptr,
    /*  82 */ nullptr,
    /*  83 */ nullptr,
    /*  84 */ nullptr,
    /*  85 */ nullptr,
    /*  86 */ nullptr,
    /*  87 */ nullptr,
    /*  88 */ nullptr,
    /*  89 */ nullptr,
    /*  90 */ nullptr,
    /*  91 */ nullptr,
    /*  92 */ nullptr,
    /*  93 */ nullptr,
    /*  94 */ nullptr,
    /*  95 */ nullptr,
    /*  96 */ nullptr,
    /*  97 */ nullptr,
    /*  98 */ nullptr,
    /*  99 */ nullptr,
    /* 100 */ nullptr,
    /* 101 */ nullptr,
    /* 102 */ nullptr,
    /* 103 */ nullptr,
    /* 104 */ nullptr,
    /* 105 */ nullptr,
    /* 106 */ nullptr,
    /* 107 */ nullptr,
    /* 108 */ nullptr,
    /* 109 */ nullptr,
    /* 110 */ nullptr,
    /* 111 */ nullptr,
    /* 112 */ nullptr,
    /* 113 */ nullptr,
    /* 114 */ nullptr,
    /* 115 */ "UNIT_AURA",
    /* 116 */ "UNIT_AURA",
    /* 117 */ "UNIT_AURA",
    /* 118 */ "UNIT_AURA",
    /* 119 */ "UNIT_AURA",
    /* 120 */ nullptr,
    /* 121 */ nullptr,
    /* 122 */ "UNIT_AURASTATE",
    /* 123 */ "UNIT_ATTACK_SPEED",
    /* 124 */ "UNIT_ATTACK_SPEED",
    /* 125 */ nullptr,
    /* 126 */ nullptr,
    /* 127 */ nullptr,
    /* 128 */ nullptr,
    /* 129 */ nullptr,
    /* 130 */ "UNIT_DAMAGE",
    /* 131 */ "UNIT_DAMAGE",
    /* 132 */ "UNIT_LOYALTY",
    /* 133 */ nullptr,
    /* 134 */ nullptr,
    /* 135 */ "UNIT_PET_EXPERIENCE",
    /* 136 */ "UNIT_PET_EXPERIENCE",
    /* 137 */ "UNIT_DYNAMIC_FLAGS",
    /* 138 */ nullptr,
    /* 139 */ nullptr,
    /* 140 */ nullptr,
    /* 141 */ nullptr,
    /* 142 */ nullptr,
    /* 143 */ "UNIT_PET_TRAINING_POINTS",
    /* 144 */ "UNIT_STATS",
    /* 145 */ "UNIT_STATS",
    /* 146 */ "UNIT_STATS",
    /* 147 */ "UNIT_STATS",
    /* 148 */ "UNIT_STATS",
    /* 149 */ "UNIT_RESISTANCES",
    /* 150 */ "UNIT_RESISTANCES",
    /* 151 */ "UNIT_RESISTANCES",
    /* 152 */ "UNIT_RESISTANCES",
    /* 153 */ "UNIT_RESISTANCES",
    /* 154 */ "UNIT_RESISTANCES",
    /* 155 */ nullptr,
    /* 156 */ "UNIT_ATTACK_POWER",
    /* 157 */ nullptr,
    /* 158 */ "UNIT_COMBAT",
    /* 159 */ "UNIT_SPELLMISS",
    /* 160 */ "UNIT_PVP_UPDATE",
    /* 161 */ "UNIT_NAME_UPDATE",
    /* 162 */ "UNIT_PORTRAIT_UPDATE",
    /* 163 */ "UNIT_MODEL_CHANGED",
    /* 164 */ "UNIT_INVENTORY_CHANGED",
    /* 165 */ "ITEM_LOCK_CHANGED",
    /* 166 */ "PLAYER_XP_UPDATE",
    /* 167 */ "PLAYER_REGEN_DISABLED",
    /* 168 */ "PLAYER_REGEN_ENABLED",
    /* 169 */ "PLAYER_AURAS_CHANGED",
    /* 170 */ "PLAYER_ENTER_COMBAT",
    /* 171 */ "PLAYER_LEAVE_COMBAT",
    /* 172 */ "PLAYER_TARGET_CHANGED",
    /* 173 */ "PLAYER_PET_CHANGED",
    /* 174 */ "PLAYER_CONTROL_LOST",
    /* 175 */ "PLAYER_CONTROL_GAINED",
    /* 176 */ "PLAYER_LEVEL_UP",
    /* 177 */ "PLAYER_MONEY",
    /* 178 */ "PLAYER_DAMAGE_DONE_MODS",
    /* 179 */ "PLAYER_COMBO_POINTS",
    /* 180 */ "ZONE_CHANGED",
    /* 181 */ "ZONE_CHANGED_INDOORS",
    /* 182 */ "ZONE_CHANGED_NEW_AREA",
    /* 183 */ "MINIMAP_ZONE_CHANGED",
    /* 184 */ "MINIMAP_UPDATE_ZOOM",
    /* 185 */ "SCREENSHOT_SUCCEEDED",
    /* 186 */ "SCREENSHOT_FAILED",
    /* 187 */ "ACTIONBAR_SHOWGRID",
    /* 188 */ "ACTIONBAR_HIDEGRID",
    /* 189 */ "ACTIONBAR_PAGE_CHANGED",
    /* 190 */ "ACTIONBAR_SLOT_CHANGED",
    /* 191 */ "ACTIONBAR_UPDATE_STATE",
    /* 192 */ "ACTIONBAR_UPDATE_USABLE",
    /* 193 */ "ACTIONBAR_UPDATE_COOLDOWN",
    /* 194 */ "UPDATE_BONUS_ACTIONBAR",
    /* 195 */ "PARTY_MEMBERS_CHANGED",
    /* 196 */ "PARTY_LEADER_CHANGED",
    /* 197 */ "PARTY_MEMBER_ENABLE",
    /* 198 */ "PARTY_MEMBER_DISABLE",
    /* 199 */ "PARTY_LOOT_METHOD_CHANGED",
    /* 200 */ "SYSMSG",
    /* 201 */ "UI_ERROR_MESSAGE",
    /* 202 */ "UI_INFO_MESSAGE",
    /* 203 */ "UPDATE_CHAT_COLOR",
    /* 204 */ "CHAT_MSG_SAY",
    /* 205 */ "CHAT_MSG_PARTY",
    /* 206 */ "CHAT_MSG_GUILD",
    /* 207 */ "CHAT_MSG_OFFICER",
    /* 208 */ "CHAT_MSG_YELL",
    /* 209 */ "CHAT_MSG_WHISPER",
    /* 210 */ "CHAT_MSG_WHISPER_INFORM",
    /* 211 */ "CHAT_MSG_EMOTE",
    /* 212 */ "CHAT_MSG_TEXT_EMOTE",
    /* 213 */ "CHAT_MSG_SYSTEM",
    /* 214 */ "CHAT_MSG_MONSTER_SAY",
    /* 215 */ "CHAT_MSG_MONSTER_YELL",
    /* 216 */ "CHAT_MSG_MONSTER_WHISPER",
    /* 217 */ "CHAT_MSG_MONSTER_EMOTE",
    /* 218 */ "CHAT_MSG_CHANNEL",
    /* 219 */ "CHAT_MSG_CHANNEL_JOIN",
    /* 220 */ "CHAT_MSG_CHANNEL_LEAVE",
    /* 221 */ "CHAT_MSG_CHANNEL_LIST",
    /* 222 */ "CHAT_MSG_CHANNEL_NOTICE",
    /* 223 */ "CHAT_MSG_CHANNEL_NOTICE_USER",
    /* 224 */ "CHAT_MSG_AFK",
    /* 225 */ "CHAT_MSG_DND",
    /* 226 */ "CHAT_MSG_COMBAT_LOG",
    /* 227 */ "CHAT_MSG_IGNORED",
    /* 228 */ "CHAT_MSG_SKILL",
    /* 229 */ "CHAT_MSG_LOOT",
    /* 230 */ "LANGUAGE_LIST_CHANGED",
    /* 231 */ "TIME_PLAYED_MSG",
    /* 232 */ "SPELLS_CHANGED",
    /* 233 */ "CURRENT_SPELL_CAST_CHANGED",
    /* 234 */ "SPELL_UPDATE_COOLDOWN",
    /* 235 */ "SPELL_UPDATE_USABLE",
    /* 236 */ "CHARACTER_POINTS_CHANGED",
    /* 237 */ "SKILL_LINES_CHANGED",
    /* 238 */ "ITEM_PUSH",
    /* 239 */ "LOOT_OPENED",
    /* 240 */ "LOOT_SLOT_CLEARED",
    /* 241 */ "LOOT_CLOSED",
    /* 242 */ "PLAYER_ENTERING_WORLD",
    /* 243 */ "PLAYER_LEAVING_WORLD",
    /* 244 */ "PLAYER_ALIVE",
    /* 245 */ "PLAYER_DEAD",
    /* 246 */ "PLAYER_CAMPING",
    /* 247 */ "PLAYER_QUITING",
    /* 248 */ "PLAYER_STAND",
    /* 249 */ "PLAYER_SIT",
    /* 250 */ "RESURRECT_REQUEST",
    /* 251 */ "PARTY_INVITE_REQUEST",
    /* 252 */ "PARTY_INVITE_CANCEL",
    /* 253 */ "GUILD_INVITE_REQUEST",
    /* 254 */ "GUILD_INVITE_CANCEL",
    /* 255 */ "GUILD_MOTD",
    /* 256 */ "TRADE_REQUEST",
    /* 257 */ "TRADE_REQUEST_CANCEL",
    /* 258 */ "LOOT_BIND_CONFIRM",
    /* 259 */ "EQUIP_BIND_CONFIRM",
    /* 260 */ "AUTOEQUIP_BIND_CONFIRM",
    /* 261 */ "USE_BIND_CONFIRM",
    /* 262 */ "DELETE_ITEM_CONFIRM",
    /* 263 */ "CURSOR_UPDATE",
    /* 264 */ "ITEM_TEXT_BEGIN",
    /* 265 */ "ITEM_TEXT_TRANSLATION",
    /* 266 */ "ITEM_TEXT_READY",
    /* 267 */ "ITEM_TEXT_CLOSED",
    /* 268 */ "GOSSIP_SHOW",
    /* 269 */ "GOSSIP_CLOSED",
    /* 270 */ "QUEST_GREETING",
    /* 271 */ "QUEST_DETAIL",
    /* 272 */ "QUEST_PROGRESS",
    /* 273 */ "QUEST_COMPLETE",
    /* 274 */ "QUEST_FINISHED",
    /* 275 */ "QUEST_ITEM_UPDATE",
    /* 276 */ "TAXIMAP_OPENED",
    /* 277 */ "TAXIMAP_CLOSED",
    /* 278 */ "QUEST_LOG_UPDATE",
    /* 279 */ "TRAINER_SHOW",
    /* 280 */ "TRAINER_UPDATE",
    /* 281 */ "TRAINER_CLOSED",
    /* 282 */ "CVAR_UPDATE",
    /* 283 */ "TRADE_SKILL_SHOW",
    /* 284 */ "TRADE_SKILL_UPDATE",
    /* 285 */ "TRADE_SKILL_CLOSE",
    /* 286 */ "MERCHANT_SHOW",
    /* 287 */ "MERCHANT_UPDATE",
    /* 288 */ "MERCHANT_CLOSED",
    /* 289 */ "TRADE_SHOW",
    /* 290 */ "TRADE_CLOSED",
    /* 291 */ "TRADE_UPDATE",
    /* 292 */ "TRADE_ACCEPT_UPDATE",
    /* 293 */ "TRADE_TARGET_ITEM_CHANGED",
    /* 294 */ "TRADE_PLAYER_ITEM_CHANGED",
    /* 295 */ "TRADE_MONEY_CHANGED",
    /* 296 */ "PLAYER_TRADE_MONEY",
    /* 297 */ "BAG_OPEN",
    /* 298 */ "BAG_UPDATE",
    /* 299 */ "BAG_CLOSED",
    /* 300 */ "BAG_UPDATE_COOLDOWN",
    /* 301 */ "LOCALPLAYER_PET_RENAMED",
    /* 302 */ "UNIT_ATTACK",
    /* 303 */ "UNIT_DEFENSE",
    /* 304 */ "PET_ATTACK_START",
    /* 305 */ "PET_ATTACK_STOP",
    /* 306 */ "UPDATE_MOUSEOVER_UNIT",
    /* 307 */ "SPELLCAST_START",
    /* 308 */ "SPELLCAST_STOP",
    /* 309 */ "SPELLCAST_FAILED",
    /* 310 */ "SPELLCAST_INTERRUPTED",
    /* 311 */ "SPELLCAST_DELAYED",
    /* 312 */ "SPELLCAST_CHANNEL_START",
    /* 313 */ "SPELLCAST_CHANNEL_UPDATE",
    /* 314 */ "CLEAR_TOOLTIP",
    /* 315 */ "TOOLTIP_ANCHOR_DEFAULT",
    /* 316 */ "TOOLTIP_ADD_MONEY",
    /* 317 */ "PLAYER_GUILD_UPDATE",
    /* 318 */ "QUEST_ACCEPT_CONFIRM",
    /* 319 */ "PLAYERBANKSLOTS_CHANGED",
    /* 320 */ "BANKFRAME_OPENED",
    /* 321 */ "BANKFRAME_CLOSED",
    /* 322 */ "PLAYERBANKBAGSLOTS_CHANGED",
    /* 323 */ "FRIENDLIST_UPDATE",
    /* 324 */ "IGNORELIST_UPDATE",
    /* 325 */ "PET_BAR_UPDATE",
    /* 326 */ "PET_BAR_UPDATE_COOLDOWN",
    /* 327 */ "PET_BAR_SHOWGRID",
    /* 328 */ "PET_BAR_HIDEGRID",
    /* 329 */ "MINIMAP_PING",
    /* 330 */ "CHAT_MSG_COMBAT_ERROR",
    /* 331 */ "CHAT_MSG_COMBAT_MISC_INFO",
    /* 332 */ "CRAFT_SHOW",
    /* 333 */ "CRAFT_UPDATE",
    /* 334 */ "CRAFT_CLOSE",
    /* 335 */ "MIRROR_TIMER_START",
    /* 336 */ "MIRROR_TIMER_PAUSE",
    /* 337 */ "MIRROR_TIMER_STOP",
    /* 338 */ "WORLD_MAP_UPDATE",
    /* 339 */ "AUTOFOLLOW_BEGIN",
    /* 340 */ "AUTOFOLLOW_END",
    /* 341 */ nullptr,
    /* 342 */ "CINEMATIC_START",
    /* 343 */ "CINEMATIC_STOP",
    /* 344 */ "UPDATE_FACTION",
    /* 345 */ "CLOSE_WORLD_MAP",
    /* 346 */ "OPEN_TABARD_FRAME",
    /* 347 */ "CLOSE_TABARD_FRAME",
    /* 348 */ "TABARD_CANSAVE_CHANGED",
    /* 349 */ "SHOW_COMPARE_TOOLTIP",
    /* 350 */ "GUILD_REGISTRAR_SHOW",
    /* 351 */ "GUILD_REGISTRAR_CLOSED",
    /* 352 */ "DUEL_REQUESTED",
    /* 353 */ "DUEL_OUTOFBOUNDS",
    /* 354 */ "DUEL_INBOUNDS",
    /* 355 */ "DUEL_FINISHED",
    /* 356 */ "TUTORIAL_TRIGGER",
    /* 357 */ "PET_DISMISS_START",
    /* 358 */ "UPDATE_BINDINGS",
    /* 359 */ "UPDATE_SHAPESHIFT_FORMS",
    /* 360 */ "WHO_LIST_UPDATE",
    /* 361 */ "UPDATE_LFG",
    /* 362 */ "PETITION_SHOW",
    /* 363 */ "PETITION_CLOSED",
    /* 364 */ "EXECUTE_CHAT_LINE",
    /* 365 */ "UPDATE_MACROS",
    /* 366 */ "UPDATE_TICKET",
    /* 367 */ "UPDATE_CHAT_WINDOWS",
    /* 368 */ "CONFIRM_XP_LOSS",
    /* 369 */ "CORPSE_IN_RANGE",
    /* 370 */ "CORPSE_OUT_OF_RANGE",
    /* 371 */ "UPDATE_GM_STATUS",
    /* 372 */ "PLAYER_UNGHOST",
    /* 373 */ "REPLACE_ENCHANT",
    /* 374 */ "TRADE_REPLACE_ENCHANT",
    /* 375 */ "PLAYER_UPDATE_RESTING",
    /* 376 */ "UPDATE_EXHAUSTION",
    /* 377 */ "PLAYER_FLAGS_CHANGED",
    /* 378 */ "GUILD_ROSTER_SHOW",
    /* 379 */ "GUILD_ROSTER_UPDATE",
    /* 380 */ "GM_PLAYER_INFO",
    /* 381 */ "MAIL_SHOW",
    /* 382 */ "MAIL_CLOSED",
    /* 383 */ "SEND_MAIL_MONEY_CHANGED",
    /* 384 */ "SEND_MAIL_COD_CHANGED",
    /* 385 */ "MAIL_SEND_INFO_UPDATE",
    /* 386 */ "MAIL_SEND_SUCCESS",
    /* 387 */ "MAIL_INBOX_UPDATE",
    /* 388 */ "BATTLEFIELDS_SHOW",
    /* 389 */ "BATTLEFIELDS_CLOSED",
    /* 390 */ "AUCTION_HOUSE_SHOW",
    /* 391 */ "AUCTION_HOUSE_CLOSED",
    /* 392 */ "NEW_AUCTION_UPDATE",
    /* 393 */ "AUCTION_ITEM_LIST_UPDATE",
    /* 394 */ "AUCTION_OWNED_LIST_UPDATE",
    /* 395 */ "AUCTION_BIDDER_LIST_UPDATE",
    /* 396 */ "PET_UI_UPDATE",
    /* 397 */ "PET_UI_CLOSE",
    /* 398 */ "VARIABLES_LOADED",
    /* 399 */ "MEMORY_EXHAUSTED",
    /* 400 */ "START_AUTOREPEAT_SPELL",
    /* 401 */ "STOP_AUTOREPEAT_SPELL",
    /* 402 */ "PET_STABLE_SHOW",
    /* 403 */ "PET_STABLE_UPDATE",
    /* 404 */ "PET_STABLE_UPDATE_PAPERDOLL",
    /* 405 */ "PET_STABLE_CLOSED",
    /* 406 */ "CHAT_MSG_COMBAT_SELF_HITS",
    /* 407 */ "CHAT_MSG_COMBAT_SELF_MISSES",
    /* 408 */ "CHAT_MSG_COMBAT_PET_HITS",
    /* 409 */ "CHAT_MSG_COMBAT_PET_MISSES",
    /* 410 */ "CHAT_MSG_COMBAT_PARTY_HITS",
    /* 411 */ "CHAT_MSG_COMBAT_PARTY_MISSES",
    /* 412 */ "CHAT_MSG_COMBAT_FRIENDLYPLAYER_HITS",
    /* 413 */ "CHAT_MSG_COMBAT_FRIENDLYPLAYER_MISSES",
    /* 414 */ "CHAT_MSG_COMBAT_HOSTILEPLAYER_HITS",
    /* 415 */ "CHAT_MSG_COMBAT_HOSTILEPLAYER_MISSES",
    /* 416 */ "CHAT_MSG_COMBAT_CREATURE_VS_SELF_HITS",
    /* 417 */ "CHAT_MSG_COMBAT_CREATURE_VS_SELF_MISSES",
    /* 418 */ "CHAT_MSG_COMBAT_CREATURE_VS_PARTY_HITS",
    /* 419 */ "CHAT_MSG_COMBAT_CREATURE_VS_PARTY_MISSES",
    /* 420 */ "CHAT_MSG_COMBAT_CREATURE_VS_CREATURE_HITS",
    /* 421 */ "CHAT_MSG_COMBAT_CREATURE_VS_CREATURE_MISSES",
    /* 422 */ "CHAT_MSG_COMBAT_FRIENDLY_DEATH",
    /* 423 */ "CHAT_MSG_COMBAT_HOSTILE_DEATH",
    /* 424 */ "CHAT_MSG_SPELL_SELF_DAMAGE",
    /* 425 */ "CHAT_MSG_SPELL_SELF_BUFF",
    /* 426 */ "CHAT_MSG_SPELL_PET_DAMAGE",
    /* 427 */ "CHAT_MSG_SPELL_PET_BUFF",
    /* 428 */ "CHAT_MSG_SPELL_PARTY_DAMAGE",
    /* 429 */ "CHAT_MSG_SPELL_PARTY_BUFF",
    /* 430 */ "CHAT_MSG_SPELL_FRIENDLYPLAYER_DAMAGE",
    /* 431 */ "CHAT_MSG_SPELL_FRIENDLYPLAYER_BUFF",
    /* 432 */ "CHAT_MSG_SPELL_HOSTILEPLAYER_DAMAGE",
    /* 433 */ "CHAT_MSG_SPELL_HOSTILEPLAYER_BUFF",
    /* 434 */ "CHAT_MSG_SPELL_CREATURE_VS_SELF_DAMAGE",
    /* 435 */ "CHAT_MSG_SPELL_CREATURE_VS_SELF_BUFF",
    /* 436 */ "CHAT_MSG_SPELL_CREATURE_VS_PARTY_DAMAGE",
    /* 437 */ "CHAT_MSG_SPELL_CREATURE_VS_PARTY_BUFF",
    /* 438 */ "CHAT_MSG_SPELL_CREATURE_VS_CREATURE_DAMAGE",
    /* 439 */ "CHAT_MSG_SPELL_CREATURE_VS_CREATURE_BUFF",
    /* 440 */ "CHAT_MSG_SPELL_TRADESKILLS",
    /* 441 */ "CHAT_MSG_SPELL_DAMAGESHIELDS_ON_SELF",
    /* 442 */ "CHAT_MSG_SPELL_DAMAGESHIELDS_ON_OTHERS",
    /* 443 */ "CHAT_MSG_SPELL_AURA_GONE_SELF",
    /* 444 */ "CHAT_MSG_SPELL_AURA_GONE_PARTY",
    /* 445 */ "CHAT_MSG_SPELL_AURA_GONE_OTHER",
    /* 446 */ "CHAT_MSG_SPELL_ITEM_ENCHANTMENTS",
    /* 447 */ "CHAT_MSG_SPELL_BREAK_AURA",
    /* 448 */ "CHAT_MSG_SPELL_PERIODIC_SELF_DAMAGE",
    /* 449 */ "CHAT_MSG_SPELL_PERIODIC_SELF_BUFFS",
    /* 450 */ "CHAT_MSG_SPELL_PERIODIC_PARTY_DAMAGE",
    /* 451 */ "CHAT_MSG_SPELL_PERIODIC_PARTY_BUFFS",
    /* 452 */ "CHAT_MSG_SPELL_PERIODIC_FRIENDLYPLAYER_DAMAGE",
    /* 453 */ "CHAT_MSG_SPELL_PERIODIC_FRIENDLYPLAYER_BUFFS",
    /* 454 */ "CHAT_MSG_SPELL_PERIODIC_HOSTILEPLAYER_DAMAGE",
    /* 455 */ "CHAT_MSG_SPELL_PERIODIC_HOSTILEPLAYER_BUFFS",
    /* 456 */ "CHAT_MSG_SPELL_PERIODIC_CREATURE_DAMAGE",
    /* 457 */ "CHAT_MSG_SPELL_PERIODIC_CREATURE_BUFFS",
};
static_assert(sizeof kScriptEventNames / sizeof kScriptEventNames[0] == NUM_SCRIPT_EVENTS);

// Bounds both the handlers installed per player and the slots UnitInventoryUpdate reads back. Each
// slot is a GUID of two words, so the range covers 46 words or 184 bytes.
constexpr uint32_t kEquipmentSlots = 23;
// Field indices count words of four bytes while the mirror handlers are keyed by byte offsets,
// hence the factor of 4 here and in the two constants below.
constexpr uint32_t kInventoryOffset = 4 * PLAYER_FIELD_INV_SLOT_HEAD;
constexpr uint32_t kXPOffset = 4 * PLAYER_XP;
constexpr uint32_t kNextLevelXPOffset = 4 * (PLAYER_XP + 1);

// The interface's references to each watched unit, and whether its
// handlers are on the unit object now.
struct WATCH {
    // Raised by CGUnitRegisterScript and lowered by CGUnitUnregisterScript, whether or not the
    // unit is here. An entry is erased when this reaches 0, so a stored watch has at least one
    // reference.
    uint32_t references = 0;
    // Guards against installing the handlers twice. It goes false when the unit leaves range,
    // while the references stay, and true again when they are put back.
    bool installed = false;
    bool player = false;
    bool active = false;
};
// The map is built on the first call, so no other static object can meet it before its
// construction. It is handed out by reference because callers insert, erase and swap out the whole
// content.
std::map<uint64_t, WATCH>& Watches() {
    static std::map<uint64_t, WATCH> s_watches;
    return s_watches;
}

// Without the interface's event table (a client run without its script
// host) a unit's watch fires nothing.
bool EventTableHas(uint32_t slot) { return FrameScript_HasContext() && slot < FrameScript_GetEventCount(); }

// Looks up the tokens that name the GUID at this moment and fires the slot once for each, with the
// token as the event's argument. A unit named by two tokens gives two events; one named by none
// gives no event. The slot's name is not checked here, so callers pass only slots that have one.
void SignalTokens(uint64_t guid, uint32_t slot) {
    // Tested before the token lookup, so a client without a script host does no work for a watched
    // field change.
    if (!EventTableHas(slot)) {
        return;
    }
    // Filled in by the lookup through a reference; while it is 0 both loops are skipped.
    uint32_t count = 0;
    char** names = Script_GetNamesFromGUID(guid, count);
    // The token list is overwritten by the next lookup, which a handler may
    // make: fire from a copy.
    char tokens[GAMEUI_MAX_TOKENS][GAMEUI_TOKEN_CHARS];
    // The whole list has to be copied before the first event fires. Copying and firing in one loop
    // would let the first handler spoil the names still to come. The copy has GAMEUI_MAX_TOKENS
    // rows, so the count must stay within that.
    for (uint32_t i = 0; i < count; ++i) {
        QStrCopy(tokens[i], names[i], GAMEUI_TOKEN_CHARS);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The token travels as an argument of the "%s" format and not as the format itself, so its
        // characters are never read as format directives.
        FrameScript_SignalEvent(slot, "%s", tokens[i]);
    }
}

// One handler serves all the unit fields: the byte offset it is called with tells which event to
// fire. Offset 56 gives slot 14, UNIT_HEALTH, and offset 164 gives slot 41, UNIT_AURA. The old
// value is not looked at, since the event carries only the token.
int UnitUpdateHandler(uint64_t guid, uint32_t offset, uint32_t, const void*, void*) {
    uint32_t slot = offset / 4;
    // The bound has to be tested before the table is indexed. It also keeps out the slots past the
    // unit fields, whose numbers have nothing to do with a field's offset.
    if (slot < NUM_UNIT_EVENT_SLOTS && kScriptEventNames[slot] != nullptr) {
        SignalTokens(guid, slot);
    }
    return 1;
}

// Runs for every watched player, but only the active player's own slots reach the item unlocking;
// for the others it just passes the change on as an event. The previous value is the slot's old
// GUID, compared with the one now in the fields.
int UnitInventoryUpdate(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitOf(guid);
    // With the unit gone there are no fields to compare, and the inventory event is not fired
    // either.
    if (unit == nullptr) {
        return 1;
    }
    // The type test must hold before the cast to CGPlayer_C below. The offset test keeps the
    // unsigned subtraction from wrapping round to a huge slot number.
    if (guid == ClntObjMgrGetActivePlayer() && unit->IsA(TYPE_PLAYER) && offset >= kInventoryOffset) {
        // Eight bytes make one slot: an offset of kInventoryOffset + 16 is slot 2, whose GUID lies
        // in the words PLAYER_FIELD_INV_SLOT_HEAD + 4 and + 5.
        uint32_t slot = (offset - kInventoryOffset) / 8;
        auto* player = static_cast<CGPlayer_C*>(unit);
        uint64_t now = 0;
        // A slot past the equipment range leaves the GUID at 0 instead of reading words that
        // belong to other fields.
        if (slot < kEquipmentSlots) {
            uint32_t word = PLAYER_FIELD_INV_SLOT_HEAD + 2 * slot;
            // The low word comes first: words 1 and 2 make 0x0000000200000001. The high word is
            // widened before the shift, because shifting a 32-bit value by 32 is undefined.
            now = uint64_t(player->GetPlayerField(word)) | (uint64_t(player->GetPlayerField(word + 1)) << 32);
        }
        uint64_t before = 0;
        // Without an old value the slot counts as having been empty, so whatever item is there now
        // is taken as a change. The copy by bytes asks no alignment of the pointer.
        if (previous != nullptr) {
            std::memcpy(&before, previous, sizeof before);
        }
        // An update that leaves the same GUID in place must not release a lock. The GUID passed on
        // is that of the slot's new content, which is 0 when the slot was emptied.
        if (now != before) {
            CGGameUI::UnlockItem(now);
        }
    }
    // Outside the comparison on purpose of reach: it fires for other players as well, and also
    // when the active player's slot holds the same GUID as before.
    SignalTokens(guid, EVENT_UNIT_INVENTORY_CHANGED);
    return 1;
}

// Serves both the current XP and the XP of the next level, so a change of either fires the same
// event. It concerns only the active player, so it goes out once and without a token instead of
// through SignalTokens.
int PlayerXPUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    if (EventTableHas(EVENT_PLAYER_XP_UPDATE)) {
        FrameScript_SignalEvent(EVENT_PLAYER_XP_UPDATE);
    }
    return 1;
}

}  // namespace

/// Nothing to fill: the table is constant. Kept as the start-up's step.
void ScriptEventsInitialize() {}

// The table is indexed by slot and has NUM_SCRIPT_EVENTS entries. Unnamed slots, such as 29 or
// 341, are null, so a reader has to test each entry before using it as a string.
const char* const* ScriptEventsNames() { return kScriptEventNames; }

/// Installs the unit's field-change handlers and fires its events once.
void ScriptEventsRegisterUnit(CGUnit_C* unit) {
    const uint64_t guid = unit->GetGUID();
    // Each named word gets its own handler and its own event, even where several share a name.
    // UNIT_AURA stands for words 39 to 78 and 115 to 119, so a script may see it up to 45 times
    // per token here.
    for (uint32_t slot = 0; slot < NUM_UNIT_EVENT_SLOTS; ++slot) {
        if (kScriptEventNames[slot] == nullptr) {
            continue;
        }
        // Watches one word of four bytes. The offset is the slot times 4, which UnitUpdateHandler
        // divides again to find the slot.
        ClntObjMgrSetObjMirrorHandler(guid, ID_UNIT, 4 * slot, 4, UnitUpdateHandler, nullptr, HANDLER_PRIORITY_LOW);
        // The handler reports only later changes, so this event makes the scripts read the value
        // the unit already has. Script code may run here, in the middle of the installation.
        SignalTokens(guid, slot);
    }
    // The inventory words are player fields, which other units do not have.
    if (unit->IsA(TYPE_PLAYER)) {
        for (uint32_t i = 0; i < kEquipmentSlots; ++i) {
            // The width of 8 covers a whole GUID, which is why UnitInventoryUpdate takes the
            // previous value as eight bytes and divides the offset by 8.
            ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, kInventoryOffset + 8 * i, 8, UnitInventoryUpdate, nullptr,
                                          HANDLER_PRIORITY_LOW);
        }
        // Fired once after the loop and not once for each of the 23 slots, since the event does
        // not say which slot changed.
        SignalTokens(guid, EVENT_UNIT_INVENTORY_CHANGED);
    }
    // Only the active player's XP is followed. ScriptEventsUnregisterUnit makes the same
    // comparison, so both must see the same active player for the handlers to pair up.
    if (guid == ClntObjMgrGetActivePlayer()) {
        ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, kXPOffset, 4, PlayerXPUpdateHandler, nullptr,
                                      HANDLER_PRIORITY_LOW);
        ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, kNextLevelXPOffset, 4, PlayerXPUpdateHandler, nullptr,
                                      HANDLER_PRIORITY_LOW);
        // PlayerXPUpdateHandler makes the same test; it is repeated here because the first event
        // is fired directly and not through the handler.
        if (EventTableHas(EVENT_PLAYER_XP_UPDATE)) {
            FrameScript_SignalEvent(EVENT_PLAYER_XP_UPDATE);
        }
    }
}

/// Removes exactly the handlers ScriptEventsRegisterUnit installs.
void ScriptEventsUnregisterUnit(CGUnit_C* unit) {
    // The offsets, handler functions and null parameter must match those of
    // ScriptEventsRegisterUnit, so a handler added there needs its counterpart here. No event is
    // fired on the way out.
    const uint64_t guid = unit->GetGUID();
    for (uint32_t slot = 0; slot < NUM_UNIT_EVENT_SLOTS; ++slot) {
        // The same test on the constant table as at installation, so exactly the named slots are
        // visited again.
        if (kScriptEventNames[slot] != nullptr) {
            ClntObjMgrUnsetObjMirrorHandler(guid, ID_UNIT, 4 * slot, UnitUpdateHandler, nullptr);
        }
    }
    if (unit->IsA(TYPE_PLAYER)) {
        for (uint32_t i = 0; i < kEquipmentSlots; ++i) {
            ClntObjMgrUnsetObjMirrorHandler(guid, ID_PLAYER, kInventoryOffset + 8 * i, UnitInventoryUpdate, nullptr);
        }
    }
    // This has to run while the active player's GUID is still the one known at installation. If it
    // has already changed or been cleared, the branch is skipped and the two XP handlers are not
    // removed.
    if (guid == ClntObjMgrGetActivePlayer()) {
        ClntObjMgrUnsetObjMirrorHandler(guid, ID_PLAYER, kXPOffset, PlayerXPUpdateHandler, nullptr);
        ClntObjMgrUnsetObjMirrorHandler(guid, ID_PLAYER, kNextLevelXPOffset, PlayerXPUpdateHandler, nullptr);
    }
}

/// One more reference of the interface to the unit; the first installs
/// its handlers (when the unit is here).
void CGUnitRegisterScript(uint64_t guid) {
    // GUID 0 stands for no unit. Without this return the lookup below would create an entry for
    // it.
    if (guid == 0) {
        return;
    }
    // Creates the entry with 0 references and no handlers if the GUID is new. The call counts even
    // when the unit is not here, so each one needs its own CGUnitUnregisterScript.
    WATCH& watch = Watches()[guid];
    ++watch.references;
    // Tests the flag and not the count, so a unit that was missing at its first reference gets its
    // handlers at a later one, if it has not come into range before.
    if (!watch.installed) {
        if (CGUnit_C* unit = UnitOf(guid)) {
            // Set before the call, because registering fires events. A script handler that leads
            // back here for the same GUID then finds the flag set and does not install a second
            // time. The entry is not touched after the call either, as such a handler could also
            // drop the last reference and erase it.
            watch.installed = true;
            ScriptEventsRegisterUnit(unit);
        }
    }
}

/// One reference fewer; the last removes the handlers.
void CGUnitUnregisterScript(uint64_t guid) {
    // A find, and not the index operator, so that a GUID nobody watches is left without an entry.
    // This also covers GUID 0, which is never stored.
    auto it = Watches().find(guid);
    if (it == Watches().end()) {
        return;
    }
    // Going from 2 to 1 leaves the handlers alone; going from 1 to 0 carries on to the removal.
    // The count cannot drop below 0, because an entry is erased as soon as it gets there.
    if (--it->second.references != 0) {
        return;
    }
    // Read before the erase, which makes the iterator invalid.
    bool installed = it->second.installed;
    Watches().erase(it);
    // A unit that is out of range has given up its handlers already, so forgetting the watch is
    // enough. A unit that can no longer be found is passed over as well.
    if (installed) {
        if (CGUnit_C* unit = UnitOf(guid)) {
            ScriptEventsUnregisterUnit(unit);
        }
    }
}

/// A watched unit leaving range gives up its handlers; back in range it
/// takes them again (and fires its events once). The references stay.
void CGUnitScriptInRange(uint64_t guid, int inRange) {
    auto it = Watches().find(guid);
    // Acts only on a real change of state: a second call with inRange 1 for an installed unit
    // returns here and does not fire all the events again. Comparing inRange with 0 first makes 1
    // and any other nonzero value count the same.
    if (it == Watches().end() || it->second.installed == (inRange != 0)) {
        return;
    }
    // The unit object must be reachable at both moments, so the call for leaving range has to come
    // before the object is gone. If it is not found, the flag keeps its old value, since no
    // handler was changed.
    CGUnit_C* unit = UnitOf(guid);
    if (unit == nullptr) {
        return;
    }
    // As in CGUnitRegisterScript, the flag is settled before events can fire, and the iterator is
    // not used afterwards, because a script handler may change the map.
    it->second.installed = inRange != 0;
    if (inRange != 0) {
        ScriptEventsRegisterUnit(unit);
    } else {
        ScriptEventsUnregisterUnit(unit);
    }
}

// Gives 0 for a GUID that is not watched, without creating an entry. A unit out of range still
// reports its full count, as leaving range does not touch the references.
uint32_t CGUnitScriptReferences(uint64_t guid) {
    auto it = Watches().find(guid);
    return it != Watches().end() ? it->second.references : 0;
}

/// Every watch ends: the world is left.
void ScriptEventsUnregisterAllUnits() {
    // Taken out whole first: unregistering a unit may reach the watches.
    std::map<uint64_t, WATCH> watches = std::exchange(Watches(), {});
    // Goes through the local copy while the shared map is already empty. References still held
    // elsewhere are forgotten: a late CGUnitUnregisterScript finds no entry and returns. The units
    // and the active player should still be known at this point, or their handlers are not taken
    // off.
    for (const auto& [guid, watch] : watches) {
        // A watch without handlers needs no more than being dropped with the copy.
        if (watch.installed) {
            if (CGUnit_C* unit = UnitOf(guid)) {
                ScriptEventsUnregisterUnit(unit);
            }
        }
    }
}

/// Fires the slot's event once per unit token naming the GUID.
void Script_SendUnitSignal(const uint64_t& guid, int slot) {
    // The bounds come first, because the last test indexes the table with the slot. A slot without
    // a name is ignored: 162 fires UNIT_PORTRAIT_UPDATE, while 341 does nothing.
    if (slot < 0 || uint32_t(slot) >= NUM_SCRIPT_EVENTS || kScriptEventNames[slot] == nullptr) {
        return;
    }
    // The unit need not be watched for this. The tokens are looked up from the GUID alone, and
    // slots past the unit fields are allowed, unlike in UnitUpdateHandler.
    SignalTokens(guid, uint32_t(slot));
}
