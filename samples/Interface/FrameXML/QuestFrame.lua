-- The quest giver's window: a quest's details (accept), its progress (go
-- on, when it can be completed) and its reward (take it).

function QuestFrame_OnLoad()
    this:RegisterEvent("QUEST_DETAIL");
    this:RegisterEvent("QUEST_PROGRESS");
    this:RegisterEvent("QUEST_COMPLETE");
    this:RegisterEvent("QUEST_FINISHED");
end

function QuestFrame_OnEvent(event)
    if ( event == "QUEST_FINISHED" ) then
        HideUIPanel(QuestFrame);
        return;
    end
    QuestFrame.mode = event;
    QuestTitleText:SetText(GetTitleText() or "");
    if ( event == "QUEST_DETAIL" ) then
        QuestBodyText:SetText((GetQuestText() or "") .. "\n\n" .. (GetObjectiveText() or ""));
        QuestFrameActionButton:SetText(ACCEPT);
        QuestFrameActionButton:Enable();
    elseif ( event == "QUEST_PROGRESS" ) then
        QuestBodyText:SetText(GetProgressText() or "");
        QuestFrameActionButton:SetText(CONTINUE);
        if ( IsQuestCompletable() ) then
            QuestFrameActionButton:Enable();
        else
            QuestFrameActionButton:Disable();
        end
    else
        QuestBodyText:SetText(GetRewardText() or "");
        QuestFrameActionButton:SetText(COMPLETE_QUEST);
        QuestFrameActionButton:Enable();
    end
    ShowUIPanel(QuestFrame);
end

function QuestFrame_Action()
    local mode = QuestFrame.mode;
    if ( mode == "QUEST_DETAIL" ) then
        AcceptQuest();
        HideUIPanel(QuestFrame);
    elseif ( mode == "QUEST_PROGRESS" ) then
        CompleteQuest();
    else
        GetQuestReward(0);
    end
end

function QuestFrame_OnHide()
    QuestFrame.mode = nil;
    CloseQuest();
end
