// The executable: everything happens in OvraniMain.
#include "shell/startup.h"

int main(int argc, char** argv) { return OvraniMain(argc, argv); }
