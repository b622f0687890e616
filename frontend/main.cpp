// Program entry.
#include "frontend/startup.h"

// Passes the arguments on unchanged; korvane_main's result becomes the exit status.
int main(int argc, char **argv) { return korvane_main(argc, argv); }
