-- The minimap's zone name and the game clock under it (hours and minutes of
-- the game's day, which runs faster than real time on the sample realm).

function Minimap_OnLoad()
    this:RegisterEvent("PLAYER_ENTERING_WORLD");
    this:RegisterEvent("ZONE_CHANGED");
    this:RegisterEvent("ZONE_CHANGED_NEW_AREA");
    this:RegisterEvent("MINIMAP_ZONE_CHANGED");
    this.sinceClock = 0;
end

function Minimap_UpdateZone()
    local zone = nil;
    if ( GetMinimapZoneText ) then
        zone = GetMinimapZoneText();
    end
    MinimapZoneText:SetText(zone or "");
end

-- The clock's text as "HH:MM", once a second.
function Minimap_OnUpdate(elapsed)
    this.sinceClock = (this.sinceClock or 0) + (elapsed or 0);
    if ( this.sinceClock < 1 and MinimapClockText:GetText() ) then
        return;
    end
    this.sinceClock = 0;
    local hour, minute = -1, -1;
    if ( GetGameTime ) then
        hour, minute = GetGameTime();
    end
    -- A clock the server has not set yet shows nothing.
    if ( (hour or -1) < 0 or (minute or -1) < 0 ) then
        MinimapClockText:SetText("");
    else
        MinimapClockText:SetText(string.format("%02d:%02d", hour, minute));
    end
end
