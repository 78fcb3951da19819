// volmctl: the operations of VOLM Configuration from a terminal.
#include "cli/volmctl_app.h"

int main(int argc, char** argv) { return volm::run_volmctl(argc, argv); }
