-- The combat log: each line of the fight the client words (arg1) in the
-- colour of its kind, over a dark backdrop while there are lines to read.

CombatLogColor = {
    COMBAT_SELF_HITS = { r = 1.0, g = 1.0, b = 1.0 },
    COMBAT_SELF_MISSES = { r = 1.0, g = 1.0, b = 1.0 },
    COMBAT_CREATURE_VS_SELF_HITS = { r = 1.0, g = 0.5, b = 0.5 },
    COMBAT_CREATURE_VS_SELF_MISSES = { r = 1.0, g = 1.0, b = 1.0 },
    COMBAT_HOSTILE_DEATH = { r = 0.63, g = 0.63, b = 0.63 },
    COMBAT_FRIENDLY_DEATH = { r = 1.0, g = 0.63, b = 0.63 },
    SPELL_SELF_DAMAGE = { r = 1.0, g = 0.69, b = 0.69 },
    SPELL_SELF_BUFF = { r = 1.0, g = 1.0, b = 1.0 },
    SPELL_CREATURE_VS_SELF_DAMAGE = { r = 1.0, g = 0.69, b = 0.69 },
    COMBAT_MISC_INFO = { r = 0.5, g = 0.5, b = 1.0 },
    COMBAT_ERROR = { r = 1.0, g = 1.0, b = 0.5 },
};

-- Seconds since the newest line, or nil while the log is empty. The lines
-- stay for their display time and then fade (the frame's displayDuration
-- and fadeDuration); the backdrop goes with the last of them, so an empty
-- log hides nothing of the world.
CombatLogQuietFor = nil;
local COMBAT_LOG_SHOWN = 60;
local COMBAT_LOG_FADE = 3;

function CombatLog_OnLoad()
    for kind in pairs(CombatLogColor) do
        this:RegisterEvent("CHAT_MSG_" .. kind);
    end
    CombatLogFrameBackdrop:Hide();
end

function CombatLog_OnEvent(event)
    local color = CombatLogColor[string.sub(event, 10)] or CombatLogColor.COMBAT_MISC_INFO;
    this:AddMessage(arg1 or "", color.r, color.g, color.b);
    CombatLogQuietFor = 0;
    CombatLogFrameBackdrop:SetAlpha(1.0);
    CombatLogFrameBackdrop:Show();
end

function CombatLog_OnUpdate(elapsed)
    if ( not CombatLogQuietFor ) then
        return;
    end
    CombatLogQuietFor = CombatLogQuietFor + elapsed;
    local left = COMBAT_LOG_SHOWN + COMBAT_LOG_FADE - CombatLogQuietFor;
    if ( left <= 0 ) then
        CombatLogQuietFor = nil;
        CombatLogFrameBackdrop:Hide();
    elseif ( left < COMBAT_LOG_FADE ) then
        CombatLogFrameBackdrop:SetAlpha(left / COMBAT_LOG_FADE);
    end
end
