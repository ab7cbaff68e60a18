#pragma once
// Physical memory that is free for use, in MB (MemAvailable); 0 when it cannot be read.
namespace platform {
int memory_available_mb();
// Sets the allocator up for the whole process: called once at the start of a program, before any thread.
void memory_setup_process();
}
