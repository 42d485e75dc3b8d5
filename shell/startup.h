// Start-up, the outer loop and shutdown of the program.
#pragma once

int OvraniMain(int argc, char** argv);
