#include "CoreGraphics/CGColorSpace.h"

CGColorSpaceRef CGColorSpaceCreateDeviceRGB()
{
    // Never destroyed: a worker may still draw after the end of main.
    static const auto* space = new CGColorSpaceRef(std::make_shared<CGColorSpace>());
    return *space;
}
