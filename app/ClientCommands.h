#ifndef APP_CLIENTCOMMANDS_H
#define APP_CLIENTCOMMANDS_H

// The client's console commands: the client group with the client's console
// variables (from start-up to shutdown) and the game group (while a game is
// loaded). Each handler returns 1 when done, 0 when not.

//                      interface
void ClientRegisterConsoleCommands();
void ClientUnregisterConsoleCommands();
void InstallGameConsoleCommands();
// Some game commands stay registered after the game (a later game entry
// finds them present).
void UninstallGameConsoleCommands();

#endif
