// The world's settings join the console with the client's subsystems, before
// the world starts: a value the configuration gave before the settings were
// registered takes effect at once.

#include <gtest/gtest.h>

#include "app/ClientInit.h"
#include "events/Events.h"
#include "world/World.h"

TEST(WorldSettingsStart, TheClientsStartRegistersTheWorldSettingsAndAppliesTheirValues) {
    ConsoleCommandInitialize();
    // As the configuration file leaves it: a value with no setting behind it.
    CVar::Register("trilinear", nullptr, 0, "1", nullptr, 0, false, nullptr);
    CWorld::enables &= ~0x800000u;
    EXPECT_EQ(CVar::Lookup("farclip"), nullptr);
    ASSERT_TRUE(ZynClientRunStep("CWorldParam::Initialize", true));
    CVar* farclip = CVar::Lookup("farclip");
    ASSERT_NE(farclip, nullptr);
    EXPECT_FLOAT_EQ(CWorld::farClip, farclip->GetFloat());
    EXPECT_NE(CWorld::enables & 0x800000u, 0u) << "trilinear filtering from the configuration's value";
    CVar::Destroy();
    ConsoleCommandDestroy();
    QRegDestroy();  // the step's trace read its switch from the preferences
}
