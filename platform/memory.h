#pragma once
// Physical memory that is free for use, in MB (MemAvailable); 0 when it cannot be read.
namespace platform {
int memory_available_mb();
}
