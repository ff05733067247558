// The client program.

#include "app/Client.h"

int main(int argc, char** argv) { return ClientMain(argc, argv); }
