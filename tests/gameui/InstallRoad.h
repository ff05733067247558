// The world road with the game interface's host in the gameui tests'
// install: the install copied into the test's folder and its archives
// opened, the script host with the default frame kinds, the simple regions,
// the script events and the game interface's frame kinds; all ended again,
// in the reverse order, before the road's own end.
#pragma once

#include <filesystem>

#include "../app/WorldRoad.h"

#include "archive/Archive.h"
#include "gameui/GameUI.h"
#include "ui/FrameScript.h"

class InstallRoad : public WorldRoad {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        namespace fs = std::filesystem;
        fs::copy(GAMEUI_TEST_INSTALL, m_root.Path(), fs::copy_options::recursive | fs::copy_options::skip_existing);
        QFile::SetBasePath(m_root.Path().c_str());
        QFile::RebuildHash();
        OpenArchives();
        FrameScript_Initialize();
        FrameXML_RegisterDefault();
        SimpleRegionsInitialize();
        ScriptEventsInitialize();
        CGGameUI::RegisterFrameFactories();
    }
    void TearDown() override {
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
        FrameScript_Destroy();
        CloseArchives();
        QFile::Destroy();
        WorldRoad::TearDown();
    }
};
