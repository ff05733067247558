#ifndef APP_SOUNDIMPORTS_H
#define APP_SOUNDIMPORTS_H

// What the sound system asks of the layers above it, answered by the
// client: the game clock, object and player positions, the liquids and
// buildings around the player from the world, and whether the login screens
// run. Every entry answers "none" while no game runs.

struct SOUNDIMPORTS;

//                      interface
void ClientFillSoundImports(SOUNDIMPORTS& imports);

#endif
