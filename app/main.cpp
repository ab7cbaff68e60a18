#include "app/shell.h"

int main(int argc, char** argv) { return app_winmain(argc, argv, 1); }
