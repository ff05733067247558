-- A unit's frame: its name, level, health and power, kept up by the unit
-- events of its unit. A frame knows its unit as this.unit.

-- The power bar's colour by power type: mana, rage, focus, energy.
PowerBarColor = {
    [0] = { r = 0.0, g = 0.0, b = 1.0 },
    [1] = { r = 1.0, g = 0.0, b = 0.0 },
    [2] = { r = 1.0, g = 0.5, b = 0.25 },
    [3] = { r = 1.0, g = 1.0, b = 0.0 },
};

function UnitFrame_Initialize(frame, unit)
    frame.unit = unit;
    frame:RegisterEvent("UNIT_NAME_UPDATE");
    frame:RegisterEvent("UNIT_LEVEL");
    frame:RegisterEvent("UNIT_HEALTH");
    frame:RegisterEvent("UNIT_MAXHEALTH");
    frame:RegisterEvent("UNIT_MANA");
    frame:RegisterEvent("UNIT_MAXMANA");
    frame:RegisterEvent("UNIT_RAGE");
    frame:RegisterEvent("UNIT_ENERGY");
    frame:RegisterEvent("UNIT_FOCUS");
    frame:RegisterEvent("UNIT_DISPLAYPOWER");
    frame:RegisterEvent("UNIT_PORTRAIT_UPDATE");
end

-- value of most as "value / most" on the bar's text.
function UnitFrame_SetBar(bar, value, most)
    most = most or 0;
    value = value or 0;
    if ( most < 1 ) then
        most = 1;
    end
    bar:SetMinMaxValues(0, most);
    bar:SetValue(value);
    getglobal(bar:GetName() .. "Text"):SetText(value .. " / " .. most);
end

function UnitFrame_Update(frame)
    local unit = frame.unit;
    local name = frame:GetName();
    getglobal(name .. "Name"):SetText(UnitName(unit) or "");
    UnitFrame_UpdatePortrait(frame);
    local level = UnitLevel(unit) or 0;
    if ( level > 0 ) then
        getglobal(name .. "Level"):SetText(level);
    else
        getglobal(name .. "Level"):SetText("??");
    end
    local health = getglobal(name .. "HealthBar");
    if ( UnitIsDead(unit) ) then
        UnitFrame_SetBar(health, 0, UnitHealthMax(unit));
        getglobal(health:GetName() .. "Text"):SetText(DEAD);
    else
        UnitFrame_SetBar(health, UnitHealth(unit), UnitHealthMax(unit));
    end
    UnitFrame_UpdatePower(frame);
end

-- The unit's face, drawn by the client from its model.
function UnitFrame_UpdatePortrait(frame)
    if ( SetPortraitTexture ) then
        SetPortraitTexture(getglobal(frame:GetName() .. "Portrait"), frame.unit);
    end
end

-- A unit with no power (the most of it 0, as the townsfolk and the boar
-- have) shows no power bar.
function UnitFrame_UpdatePower(frame)
    local unit = frame.unit;
    local bar = getglobal(frame:GetName() .. "ManaBar");
    local most = UnitManaMax(unit) or 0;
    if ( most <= 0 ) then
        bar:Hide();
        return;
    end
    bar:Show();
    local color = PowerBarColor[UnitPowerType(unit) or 0] or PowerBarColor[0];
    bar:SetStatusBarColor(color.r, color.g, color.b);
    UnitFrame_SetBar(bar, UnitMana(unit), most);
end

function UnitFrame_OnEvent(event)
    if ( arg1 ~= this.unit ) then
        return;
    end
    if ( event == "UNIT_PORTRAIT_UPDATE" ) then
        UnitFrame_UpdatePortrait(this);
    elseif ( event == "UNIT_NAME_UPDATE" or event == "UNIT_LEVEL" or event == "UNIT_HEALTH"
         or event == "UNIT_MAXHEALTH" ) then
        UnitFrame_Update(this);
    else
        UnitFrame_UpdatePower(this);
    end
end

function UnitFrame_OnClick(button)
    if ( button == "LeftButton" ) then
        TargetUnit(this.unit);
    end
end
