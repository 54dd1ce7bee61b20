// zentravo: the desktop program.
#include "ui/Program.h"

int main(int argc, char** argv) { return zv::ui::RunZentravo(argc, argv); }
