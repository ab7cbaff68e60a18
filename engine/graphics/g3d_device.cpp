#include "engine/graphics/g3d.h"

CG3D_IF* g3d_create_device(void* window)
{
    (void)window;
    return nullptr;
}
