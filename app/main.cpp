/*
 * Sets up process memory before the application shell starts running.
 */
#include "app/shell.h"
#include "platform/memory.h"

int main(int argc, char** argv)
{
    platform::memory_setup_process();
    return app_winmain(argc, argv, 1);
}
